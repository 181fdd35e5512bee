#pragma once
// What the server's fuzz targets share: one server for the whole run (never bound: its endpoint is called
// directly), and requests written as a client writes them, for the seeds.
#include "server/appserver.h"
#include "server/http/http.h"

#include <QByteArray>
#include <QList>

namespace fuzzsrv {

// Trusted as proxies by the server below.
inline const QStringList kTrustedProxies = {QStringLiteral("127.0.0.1"), QStringLiteral("10.0.0.1"),
                                            QStringLiteral("fd00::1")};

// Made on first use in a temporary folder, with the proxies above trusted.
kzq::AppServer &server();

// A whole HTTP request as the client sends it: a POST to path with the content type and the body.
QByteArray httpPost(const QByteArray &path, const QByteArray &contentType, const QByteArray &body,
                    const QList<QByteArray> &extraHeaders = {});
// The same body in chunks of `piece` bytes.
QByteArray httpPostChunked(const QByteArray &path, const QByteArray &contentType, const QByteArray &body,
                           qsizetype piece);

// A few calls of both services as the client writes them (envelopes, an upload), as HTTP requests.
QList<QByteArray> clientRequests();

} // namespace fuzzsrv
