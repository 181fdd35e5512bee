#pragma once
// The one table of the operations of both services (library service_ops, Qt Core only): names as they travel,
// parameters in declaration order with their wire names and types, result type and kind, the access level the
// server requires, and the record answered (its root and the elements the client reads). The client proxies and the
// server dispatcher both use it, and the client's record readers and the server's record writers go through it
// (service/records.h), so spellings such as NaturazaJuridica, NovaPassord, the parameter Local_ travelling as "Local"
// or an element's name cannot drift apart.
//
// Server side:
//     auto iface = interfaceForPath(path);                          // std::nullopt: 404
//     const OperationDef *op = findOperation(*iface, req.operation);  // nullptr: unknown operation -> fault
//     if (req.ns != interfaceNamespace(*iface)) ...                 // wrong namespace -> fault
//     if (op->neverCalled) ...                                      // declared but not served -> fault
//     if (!sessionHas(op->access)) ...                              // refused -> fault
//     for (const ParamDef &p : op->params) { const auto *e = req.child(p.wire()); ... decode by p.type ... }
//     answer with writeResponse(interfaceNamespace(*iface), op->qname(), Param of op->resultType named "return")
#include "platform/soap/values.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <optional>
#include <span>
#include <string_view>

namespace tv::service {

enum class Interface { Data, Transf }; // IKZQData, IKZQTransfData

// How the caller reads the answer.
enum class ResultKind {
    Write,     // "" on success, else an error text
    Record,    // one XML record; "" means none
    Rows,      // one record per call with a row counter, until ""
    PlainText, // plain text (the entity's history)
    Special,   // a form of its own ("0" for an open period, the fixed-width closing answer, "" for a free name)
    Boolean,   // "true" / "false"
    Text,      // a free text (the query console)
    File,      // an attachment
};

// Who may call an operation, by the program's session (its cookie) as the server checks it.
enum class AccessLevel {
    None,       // not served (an operation the client never calls)
    Public,     // anyone, signed in or not
    Read,       // the back office, or the entity whose NIF the call names
    Write,      // the entity whose NIF the call names
    BackOffice, // the back office and the administrators
    Admin,      // the administrators
    SuperAdmin, // the reserved administrator, from the server's own machine
};

struct ParamDef
{
    std::string_view name;     // declared name ("Local_")
    std::string_view wireName; // element name on the wire ("Local")
    soap::ValueType type;

    QLatin1StringView qname() const { return QLatin1StringView(name.data(), qsizetype(name.size())); }
    QLatin1StringView wire() const { return QLatin1StringView(wireName.data(), qsizetype(wireName.size())); }
};

struct OperationDef
{
    Interface iface;
    std::string_view name;
    std::span<const ParamDef> params;
    soap::ValueType resultType; // String, WideString, Boolean or Attachment
    ResultKind kind;
    AccessLevel access;                             // what the caller's session must be (None: not served)
    std::span<const std::string_view> recordFields; // elements of the answered record that the client reads
    bool neverCalled = false;                       // declared by the interface, never used by the client, not served
    std::string_view recordRoot = {};               // the answered record's root element (never checked by readers)
    std::span<const std::string_view> recordAlso = {}; // elements the server writes besides, which no reader asks for

    QLatin1StringView qname() const { return QLatin1StringView(name.data(), qsizetype(name.size())); }
    // The parameter with that wire name, nullptr when none.
    const ParamDef *paramByWireName(QStringView wireName) const;
};

// Every operation of an interface, in declaration order.
std::span<const OperationDef> operations(Interface iface);
// By exact (case-sensitive) name; nullptr when unknown.
const OperationDef *findOperation(Interface iface, QStringView name);
// As findOperation; a name that is not in the table is a programming error (std::logic_error).
const OperationDef &operation(Interface iface, std::string_view name);

QString interfaceName(Interface iface);      // "IKZQData", "IKZQTransfData"
QString interfaceNamespace(Interface iface); // "urn:UKZQData-IKZQData", "urn:KZQTransfDataIntf-IKZQTransfData"
// The SOAP action: the namespace, "#" and the operation name.
QString soapAction(Interface iface, QStringView operation);

// Endpoints: the base address of each kind is a client setting; the paths are fixed.
enum class EndpointKind { Development, Test, Production };
// "/KZQ/KZQAppServer.dll/soap/IKZQData" (development, test) or "/KZQAppServer.dll/soap/IKZQData" (production).
QString servicePath(EndpointKind kind, Interface iface);
// The interface served at a path of either family; std::nullopt for any other path.
std::optional<Interface> interfaceForPath(QStringView path);

// The fault of a call whose session cookie names no session the server still keeps (past its idle limit, ended by
// a password change, lost by the server): the program believed itself signed in. A call without any session, or
// with a session of too low a level, is refused with another fault.
inline constexpr char kSessionEndedFaultCode[] = "Client.Session"; // the faultcode's local part
inline constexpr char kSessionEndedText[] = "A sessão terminou. Inicie sessão de novo.";
// The fault of a call the server refused for the moment because it is too busy (its password hashing is full):
// nothing was done, and the same call may succeed a moment later.
inline constexpr char kServerBusyFaultCode[] = "Server.Busy"; // the faultcode's local part
inline constexpr char kServerBusyText[] = "Servidor ocupado: tente de novo dentro de momentos.";
// The fault of a sign-in held back after too many failed ones (of its user, or from its address): its text says
// from when it may be tried again. The password was not checked; it is never told as a wrong one.
inline constexpr char kHeldBackFaultCode[] = "Client.HeldBack"; // the faultcode's local part

} // namespace tv::service
