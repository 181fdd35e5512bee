// One request as the server reads it, up to the call it makes: the HTTP reader, the endpoint's admission from the
// head (path families, method, Host, content type, size), then the envelope (an upload's root part), the operation,
// the SOAPAction and every parameter decoded by its declared type. Only a fault or a malformed-message error may
// end the reading; a call read has every parameter its operation declares. Nothing reaches the store.
#include "fuzz.h"
#include "support.h"

#include "platform/soap/soaperror.h"
#include "server/endpoint/call.h"
#include "server/http/reader.h"

#include <cstdlib>

TV_FUZZ_TARGET(server_request)
{
    using Event = kzq::RequestReader::Event;
    const kzq::Endpoint &endpoint = fuzzsrv::server().endpoint();
    kzq::RequestReader r(kzq::HttpLimits{}.maxHeaderBytes);
    r.beginRequest(QStringLiteral("127.0.0.1"));
    r.append(reinterpret_cast<const char *>(data), qsizetype(size));
    for (;;) {
        switch (r.next()) {
        case Event::Head: {
            const kzq::Admission a = endpoint.admit(r.request());
            if (a.reply || r.request().contentLength > a.maxBody)
                return;
            // An upload's body is read from memory here (the server reads it from its file the same way).
            r.admit(a.maxBody, true);
            break;
        }
        case Event::Data:
            break;
        case Event::Done: {
            const kzq::HttpRequest &request = r.request();
            QString opName;
            try {
                const std::optional<kzq::RequestCall> call = kzq::readCall(request, request.body, opName);
                if (!call)
                    return; // an upload's envelope past the limit
                for (const tv::service::ParamDef &p : call->op->params)
                    if (!call->params.has(QString(p.wire())))
                        std::abort();
            } catch (const kzq::Fault &) {
            } catch (const tv::soap::SoapError &) {
            }
            return;
        }
        case Event::More:
        case Event::Refused:
        case Event::TooLarge:
            return;
        }
    }
}

TV_FUZZ_SEEDS(server_request)
{
    const QList<QByteArray> requests = fuzzsrv::clientRequests();
    return std::vector<QByteArray>(requests.begin(), requests.end());
}
