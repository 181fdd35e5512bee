// The SOAP envelope reader the client and the server share, under the client's limits and under the stricter ones
// the server reads requests with: any bytes are read or refused with a malformed-message error; what the stricter
// reading takes, the other reads the same; and a call or an answer written with the texts read (or with texts of
// the input itself) reads back with those texts, a fault with its text.
#include "fuzz.h"

#include "platform/soap/envelope.h"
#include "platform/soap/soaperror.h"
#include "server/endpoint/call.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using tv::fuzz::check;

std::optional<tv::soap::Envelope> read(QByteArrayView xml, const tv::xml::ReaderLimits *limits)
{
    try {
        return limits ? tv::soap::parseEnvelope(xml, *limits) : tv::soap::parseEnvelope(xml);
    } catch (const tv::soap::SoapError &) {
        return std::nullopt;
    }
}

bool sameMessage(const tv::soap::Envelope &a, const tv::soap::Envelope &b)
{
    if (a.kind != b.kind || a.operation != b.operation || a.ns != b.ns || a.faultString != b.faultString ||
        a.faultCode != b.faultCode || a.children.size() != b.children.size() || a.mustUnderstand != b.mustUnderstand)
        return false;
    for (qsizetype i = 0; i < a.children.size(); ++i) {
        const tv::soap::Element &x = a.children.at(i), &y = b.children.at(i);
        if (x.name != y.name || x.text != y.text || x.href != y.href || x.nil != y.nil || x.typeName != y.typeName ||
            x.typeNs != y.typeNs)
            return false;
    }
    return true;
}

// Whether XML 1.0 can carry the text as it is (the writer replaces the characters it cannot).
bool xmlText(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        const bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (!ok)
            return false;
    }
    return true;
}

// Writes a call with these texts and reads it back: the same operation and texts, in order.
void roundTrip(const QString &ns, const QString &operation, const QList<tv::soap::Param> &params)
{
    const std::optional<tv::soap::Envelope> back = read(tv::soap::writeRequest(ns, operation, params), nullptr);
    check(back && back->kind == tv::soap::Envelope::Kind::Message && back->operation == operation && back->ns == ns &&
          back->children.size() == params.size());
    for (qsizetype i = 0; i < params.size(); ++i)
        check(back->children.at(i).name == params.at(i).name && back->children.at(i).text == params.at(i).text);
}

} // namespace

TV_FUZZ_TARGET(soap_envelope)
{
    const QByteArrayView xml(reinterpret_cast<const char *>(data), qsizetype(size));
    const tv::xml::ReaderLimits strict = kzq::requestLimits();
    const std::optional<tv::soap::Envelope> client = read(xml, nullptr);
    const std::optional<tv::soap::Envelope> server = read(xml, &strict);
    if (server)
        check(client && sameMessage(*client, *server));
    if (client && client->kind == tv::soap::Envelope::Kind::Message) {
        try {
            const tv::soap::Element &result = client->result();
            check(client->countOf(result.name) >= 1);
        } catch (const tv::soap::SoapError &) {
        }
        for (const tv::soap::Element &e : client->children)
            check(client->child(e.name) && client->countOf(e.name) >= 1);
        // What was read, written again as a call of strings.
        if (!client->ns.isEmpty()) {
            QList<tv::soap::Param> params;
            for (const tv::soap::Element &e : client->children)
                params << tv::soap::Param::string(e.name, e.text);
            roundTrip(client->ns, client->operation, params);
        }
    }
    // The input's own texts as parameters, an answer and a fault.
    QList<tv::soap::Param> params;
    for (const QByteArray &piece : tv::fuzz::split(data, size, '\x01')) {
        const QString text = QString::fromUtf8(piece);
        if (params.size() == 8)
            break; // a few are enough, and keep each run short
        if (xmlText(text))
            params << tv::soap::Param::string(QStringLiteral("p%1").arg(params.size()), text);
    }
    roundTrip(QStringLiteral("urn:UKZQData-IKZQData"), QStringLiteral("login"), params);
    const QString text = params.isEmpty() ? QString() : params.constFirst().text;
    const std::optional<tv::soap::Envelope> answer =
        read(tv::soap::writeResponse(u"urn:UKZQData-IKZQData", u"login",
                                     tv::soap::Param::string(QStringLiteral("return"), text)),
             nullptr);
    check(answer && answer->operation == QStringLiteral("loginResponse") && answer->result().text == text);
    const std::optional<tv::soap::Envelope> fault = read(tv::soap::writeFault(text), nullptr);
    check(fault && fault->kind == tv::soap::Envelope::Kind::Fault && fault->faultString == text);
}

TV_FUZZ_SEEDS(soap_envelope)
{
    using tv::soap::Param;
    const QString ns = QStringLiteral("urn:UKZQData-IKZQData");
    const QList<Param> params = {
        Param::string(QStringLiteral("Utilizador"), QStringLiteral("ana & <b>\r\n")),
        Param::integer(QStringLiteral("ANO"), 2024),
        Param::number(QStringLiteral("Valor"), 1500.75),
        Param::date(QStringLiteral("Dia"), QDate(2018, 1, 1)),
        Param::dateTime(QStringLiteral("Inicio"), QDateTime(QDate(2018, 1, 1), QTime(10, 20, 30))),
        Param::boolean(QStringLiteral("Sim"), true),
        Param::wideString(QStringLiteral("Legenda"), QStringLiteral("Ação ✓ 𝄞")),
        Param::attachment(QStringLiteral("afile"), "ficheiro-1")};
    std::vector<QByteArray> seeds = {
        tv::soap::writeRequest(ns, u"login", params),
        tv::soap::writeRequest(ns, u"leConfiguracoes", QList<Param>{}),
        tv::soap::writeResponse(
            ns, u"login", Param::string(QStringLiteral("return"), QStringLiteral("<login><flag>1</flag></login>"))),
        tv::soap::writeResponse(u"urn:KZQTransfDataIntf-IKZQTransfData", u"DownloadFile",
                                Param::attachment(QStringLiteral("return"), "f1")),
        tv::soap::writeFault(QStringLiteral("Operação não autorizada.")),
        tv::soap::writeFault(QStringLiteral("A sessão terminou."), u"SOAP-ENV:Client.Session"),
    };
    // A multi-reference value, as SOAP encoding allows.
    QByteArray multiRef = tv::soap::writeRequest(
        ns, u"login", QList<Param>{Param::string(QStringLiteral("Utilizador"), QStringLiteral("x"))});
    multiRef.replace("<Utilizador xsi:type=\"xsd:string\">x</Utilizador>", "<Utilizador href=\"#r1\"/>");
    multiRef.replace("</SOAP-ENV:Body>", "<v id=\"r1\" xsi:type=\"xsd:string\">ana</v></SOAP-ENV:Body>");
    seeds.push_back(multiRef);
    return seeds;
}
