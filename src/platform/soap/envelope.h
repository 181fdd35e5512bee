#pragma once
// SOAP 1.1 envelopes in the remote procedure style with SOAP encoding, shared by the client proxies and the server.
//
// Client: writeRequest() builds the body of a call; parseEnvelope() reads the answer; Envelope::result() gives the
// "return" child (or the only element child); an answer of kind Fault becomes a SoapError with the fault's text.
//
// Server:
//     Envelope req = parseEnvelope(body);            // throws SoapError(Malformed); refuses DOCTYPE and entities
//     req.operation / req.ns                         // the Body element's local name and namespace URI
//     const Element *p = req.child(u"NIF");          // parameters by their wire names (nullptr when missing)
//     req.countOf(u"NIF")                            // to refuse duplicates
//     p->text, p->typeName ("string", "int", "TDate"...), p->contentId() for href="cid:..." attachments
//     requireNoMandatoryHeaders(req)                 // header entries to refuse with a MustUnderstand fault
//   answer:  writeResponse(ns, req.operation, Param::string(u"return", text))   -> "<op>Response"
//            writeResponse(ns, u"DownloadFile", Param::attachment(u"return", cid))
//   fault:   writeFault(message)                    // send with HTTP 500, content type text/xml; charset=utf-8
//
// Texts are escaped (&, <, >, and " in attributes), a carriage return travels as "&#13;" so it comes back
// unchanged, and characters XML 1.0 forbids (most C0 controls, U+FFFE, U+FFFF, lone surrogates) are replaced by
// U+FFFD, one code unit for one, so lengths stay the same.
#include "platform/soap/values.h"
#include "platform/xml/reader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>

namespace tv::soap {

// One parameter (or result) as it goes on the wire: its element name, declared type and wire text.
struct Param
{
    QString name;
    ValueType type = ValueType::String;
    QString text; // the wire text; for Attachment the Content-ID the href points at

    static Param string(const QString &name, const QString &value);
    static Param wideString(const QString &name, const QString &value);
    static Param integer(const QString &name, qint32 value);
    static Param number(const QString &name, double value);
    static Param number(const QString &name, const Decimal &value);
    static Param date(const QString &name, const QDate &value);
    static Param dateTime(const QString &name, const QDateTime &value);
    static Param boolean(const QString &name, bool value);
    static Param attachment(const QString &name, const QByteArray &contentId);
};

// The body of a call: Body/<ns:operation> with one unqualified child per parameter, in the given order.
QByteArray writeRequest(QStringView ns, QStringView operation, std::span<const Param> params);
inline QByteArray writeRequest(QStringView ns, QStringView operation, const QList<Param> &params)
{
    return writeRequest(ns, operation, std::span<const Param>(params.constData(), size_t(params.size())));
}
// The body of an answer: Body/<ns:operation + "Response"> with the one result element.
QByteArray writeResponse(QStringView ns, QStringView operation, const Param &result);
// A SOAP 1.1 fault with faultcode (default "SOAP-ENV:Server") and faultstring.
QByteArray writeFault(QStringView faultString, QStringView faultCode = u"SOAP-ENV:Server");

// One child element of the Body element.
struct Element
{
    QString name;     // local name
    QString text;     // text content (empty for an empty element)
    QString typeNs;   // namespace URI of the xsi:type value's prefix (empty when no xsi:type)
    QString typeName; // local part of the xsi:type value ("string", "int", "double", "dateTime", "TDate"...)
    QString href;     // the href attribute, e.g. "cid:xyz"; empty when none
    bool nil = false; // xsi:nil="true"

    // href without "cid:" (and without angle brackets), empty when the href is not a cid reference.
    QByteArray contentId() const;
};

struct Envelope
{
    enum class Kind { Message, Fault };
    Kind kind = Kind::Message;
    QString operation; // local name of the Body element ("login", "loginResponse")
    QString ns;        // its namespace URI
    QList<Element> children;
    QString faultCode;   // for faults
    QString faultString; // for faults
    // Header entries marked mustUnderstand="1" for this node ("{namespace}name"); none is understood here.
    QStringList mustUnderstand;

    // The first child of that name, nullptr when there is none.
    const Element *child(QStringView name) const;
    qsizetype countOf(QStringView name) const;
    // The answer's result: the child named "return", else the only element child. Throws SoapError(Malformed)
    // when there is none, or more than one "return".
    const Element &result() const;
};

// Neither side understands any header entry: one that must be understood (Envelope::mustUnderstand) is refused
// with a SoapError(Malformed) whose fault code is "MustUnderstand" and whose text names the entries.
void requireNoMandatoryHeaders(const Envelope &env);

// Reads an envelope (UTF-8 or any encoding its XML declaration names). Throws SoapError(Malformed) for bad XML,
// a DOCTYPE, an entity reference other than the predefined ones, nesting deeper than 32 levels, a missing
// Envelope/Body or an empty Body, an Envelope whose children are not an optional Header followed by the Body
// (a Header after the Body, a second Header or Body, another element before the Body), parameters that hold
// elements and an xsi:nil element with content; an envelope of another SOAP version (SOAP 1.2) with the fault
// code "VersionMismatch".
// Multi-reference values: a child with href="#id" takes the value of the element with that id anywhere in the Body
// (an independent element after the call, another parameter, an element nested in one), following a chain of such
// references for a few steps; a reference to no element, a cycle and a repeated id are Malformed, naming it.
Envelope parseEnvelope(QByteArrayView xml);
// The same under stricter limits (the server reads requests with these); a document beyond one of them is refused
// as soon as the reader meets it.
Envelope parseEnvelope(QByteArrayView xml, const tv::xml::ReaderLimits &limits);

// XML text escaping as used by the writer (exposed for the record writer and tests).
void appendEscaped(QByteArray &out, QStringView text, bool inAttribute);

} // namespace tv::soap
