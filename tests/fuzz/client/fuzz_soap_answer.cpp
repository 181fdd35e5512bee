// The client's reading of an HTTP answer: its status, its content type, a fault, a multipart/related message and the
// attachment the result points at. Any answer is read or refused with a SoapError, never anything else.
//
// Input: "<status>\n<content type>\n<body>".
#include "fuzz.h"

#include "platform/soap/soaperror.h"
#include "platform/soap/transport.h"

#include <cstdlib>

namespace {

tv::soap::HttpResponse responseOf(const std::uint8_t *data, std::size_t size)
{
    const QByteArray in = tv::fuzz::bytes(data, size);
    tv::soap::HttpResponse r;
    const qsizetype first = in.indexOf('\n');
    const qsizetype second = first < 0 ? -1 : in.indexOf('\n', first + 1);
    if (second < 0) {
        r.status = 200;
        r.contentType = QByteArrayLiteral("text/xml; charset=utf-8");
        r.body = in;
        return r;
    }
    bool ok = false;
    r.status = in.left(first).toLong(&ok);
    if (!ok)
        r.status = 200;
    r.contentType = in.mid(first + 1, second - first - 1);
    r.body = in.mid(second + 1);
    return r;
}

QByteArray input(long status, const QByteArray &type, const QByteArray &body)
{
    return QByteArray::number(qlonglong(status)) + '\n' + type + '\n' + body;
}

} // namespace

TV_FUZZ_TARGET(soap_answer)
{
    const tv::soap::HttpResponse response = responseOf(data, size);
    try {
        const tv::soap::CallResult r = tv::soap::readAnswer(response, QStringLiteral("http://127.0.0.1/soap"),
                                                            QStringLiteral("urn:IKZQData#LeEntidade"));
        // An answer is read only when it says success, and an attachment only from a part of its own message.
        if (response.status != 200)
            std::abort();
        if (r.hasAttachment && r.attachment.size() > response.body.size())
            std::abort();
    } catch (const tv::soap::SoapError &) {
    }
}

TV_FUZZ_SEEDS(soap_answer)
{
    using namespace tv::soap;
    const QString ns = QStringLiteral("urn:KZQDataIntf-IKZQData");
    const QByteArray xmlType = QByteArrayLiteral("text/xml; charset=utf-8");
    const QByteArray record = writeResponse(
        ns, u"LeEntidade",
        Param::string(
            QStringLiteral("return"),
            QStringLiteral("<entidade><nif>501234567</nif><nomeentidade>Associação</nomeentidade></entidade>")));
    const QByteArray fault = writeFault(u"Acesso negado", u"SOAP-ENV:Client");

    const QByteArray cid = newContentId();
    const MultipartMessage download = writeMultipartRelated(
        MimePart::envelope(writeResponse(ns, u"DownloadFile", Param::attachment(QStringLiteral("return"), cid))),
        QList<MimePart>{MimePart::binary(cid, QByteArray("%PDF-1.4\x00\xff\r\n--", 14))});
    const MultipartMessage plain = writeMultipartRelated(
        MimePart::envelope(writeResponse(ns, u"ValidaPrazos", Param::integer(QStringLiteral("return"), 1))),
        QList<MimePart>{});
    std::vector<QByteArray> seeds = {
        input(200, xmlType, record),
        input(500, xmlType, fault),
        input(200, xmlType, writeResponse(ns, u"login", Param::boolean(QStringLiteral("return"), true))),
        input(200, download.contentType, download.body),
        input(200, plain.contentType, plain.body),
        input(404, QByteArrayLiteral("text/html"), QByteArrayLiteral("<html>not found</html>")),
        input(503, xmlType, QByteArray())};
    // A proxy's own error pages, and an error status with a fault.
    seeds.push_back(input(413, QByteArrayLiteral("text/html"), QByteArrayLiteral("<html>413 Too Large</html>")));
    seeds.push_back(input(502, QByteArrayLiteral("text/html; charset=utf-8"), QByteArrayLiteral("<html>502</html>")));
    seeds.push_back(input(413, xmlType, fault));
    return seeds;
}
