#pragma once
// One request read up to the call it makes: the envelope (the root part of an upload), the operation it names for
// the path's interface and its SOAPAction, and the parameters decoded by name with the types of the operation
// table. Nothing here touches the store.
#include "platform/xml/reader.h"
#include "server/endpoint/values.h"
#include "server/http/http.h"
#include "service/operations.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kzq {

struct RequestCall
{
    const tv::service::OperationDef *op = nullptr;
    Params params;
};

// The largest envelope a request may carry (a text/xml body, or an upload's root part).
inline constexpr qsizetype kMaxXmlBody = 1024 * 1024;

// The XML limits a request's envelope is read under: a request is a handful of parameters, far fewer elements and
// attributes than an answer may hold.
tv::xml::ReaderLimits requestLimits();

// Reads the call of a request whose path is one of the services; body is the request's body (an upload's may be
// mapped from its file, request.bodyFile). Throws Fault for what the client sees as a SOAP fault and
// tv::soap::SoapError for a malformed message; std::nullopt when an upload's envelope is past kMaxXmlBody.
// opName is set (cut to 64 characters) as soon as the envelope names an operation, for the log.
std::optional<RequestCall> readCall(const HttpRequest &request, QByteArrayView body, QString &opName);

} // namespace kzq
