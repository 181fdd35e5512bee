// Requests in SOAP 1.1 forms other toolkits write: multi-reference parameters, attachments named by
// Content-Location, header entries that must be understood, and an envelope of another SOAP version.
#include "fixture.h"

#include <QDate>

using namespace srvtest;

namespace {

// Wraps a body in a SOAP 1.1 envelope that declares the data (d) and transfer (t) namespaces; an
// optional header goes just before the Body.
QByteArray envelope(const QByteArray &body, const QByteArray &header = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
           " xmlns:d=\"urn:UKZQData-IKZQData\" xmlns:t=\"urn:KZQTransfDataIntf-IKZQTransfData\">" +
           header + "<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Posts to the data endpoint as plain text/xml, with no attachments.
Reply post(const Wire &w, const QByteArray &body, const QByteArray &header = {})
{
    return w.raw(w.dataPath(), "text/xml; charset=utf-8", envelope(body, header));
}

// Builds an independent multi-reference element. The value is HTML-escaped, so str("u", "a&b")
// gives <id id="u" xsi:type="xsd:string">a&amp;b</id>.
QByteArray str(const char *id, const QString &value)
{
    QByteArray out = "<id id=\"" + QByteArray(id) + "\" xsi:type=\"xsd:string\">";
    out += value.toHtmlEscaped().toUtf8();
    return out + "</id>";
}

class ServerForms : public ServerTest
{
};

} // namespace

TEST_F(ServerForms, MultiReferenceParametersArriveWhole)
{
    // The sign-in with both parameters referenced: a session is opened.
    Wire w = adminWire();
    // Both sign-in parameters are hrefs to elements placed after the call element; flag 3 is the
    // admin's result here.
    const Reply in = post(w, "<d:login><Utilizador href=\"#u\"/><Password href=\"#p\"/></d:login>" +
                                 str("u", QStringLiteral("admin")) + str("p", scramble(QStringLiteral("admin123"))));
    ASSERT_TRUE(in.ok()) << in.faultText.toStdString();
    EXPECT_EQ(record(in.text).value("flag"), QStringLiteral("3"));

    // A write whose texts and numbers are all references (one to a sibling, one through a chain) stores them.
    const QString mail = QStringLiteral("Ação <já> & \"aspas\"@exemplo.pt");
    // Both version fields share the one element "#v". Entid_Excep points at the inline Mail_Admin
    // through its id "a". Numero_Max_Anexos reaches 7 through the chain n2 to n3. The scale "e"
    // has no xsi:type and is still read as 4.
    const Reply set =
        post(w, "<d:InserirConfiguracoes><Mail_Notificacao href=\"#m\"/><Mail_Admin id=\"a\">a@exemplo.pt</Mail_Admin>"
                "<Tipo_Ficheiros href=\"#t\"/><Ultima_Versao href=\"#v\"/><Versao_Para_Submissao href=\"#v\"/>"
                "<Entid_Excep href=\"#a\"/><Tamanho_Maximo_Ficheiros_MB href=\"#n1\"/>"
                "<Numero_Max_Anexos href=\"#n2\"/><Escala_Avaliacao href=\"#e\"/></d:InserirConfiguracoes>" +
                    str("m", mail) + str("t", QStringLiteral("PDF|*.pdf")) + str("v", QStringLiteral("2.0.1.10")) +
                    "<id id=\"n1\" xsi:type=\"xsd:int\">40</id><id id=\"n2\" href=\"#n3\"/>"
                    "<id id=\"n3\" xsi:type=\"xsd:int\">7</id><id id=\"e\">4</id>");
    ASSERT_TRUE(set.ok()) << set.faultText.toStdString();
    EXPECT_EQ(set.text, QString());
    const auto after = record(anonymous().call("leConfiguracoes", {}).text);
    EXPECT_EQ(after.value("mail_notificacao"), mail);
    EXPECT_EQ(after.value("mail_admin"), QStringLiteral("a@exemplo.pt"));
    EXPECT_EQ(after.value("entid_excep"), QStringLiteral("a@exemplo.pt"));
    EXPECT_EQ(after.value("tipo_ficheiros"), QStringLiteral("PDF|*.pdf"));
    EXPECT_EQ(after.value("ultima_versao"), QStringLiteral("2.0.1.10"));
    EXPECT_EQ(after.value("tamanho_maximo_ficheiros_mb"), QStringLiteral("40"));
    EXPECT_EQ(after.value("numero_max_anexos"), QStringLiteral("7"));
    EXPECT_EQ(after.value("escala_avaliacao"), QStringLiteral("4"));

    // A reference to nothing is a fault that names it, and nothing is stored.
    const Reply lost = post(w, "<d:InserirJustificacao_Candidatura><NIF>123456789</NIF><ANO>2031</ANO>"
                               "<Justificacao href=\"#id1\"/></d:InserirJustificacao_Candidatura>" +
                                   str("id2", QStringLiteral("texto")));
    // The href names id1 but only id2 exists; the fault names both the missing id and the
    // parameter.
    EXPECT_EQ(lost.status, 500);
    EXPECT_TRUE(lost.isFault);
    EXPECT_TRUE(lost.faultText.contains(QLatin1String("#id1"))) << lost.faultText.toStdString();
    EXPECT_TRUE(lost.faultText.contains(QLatin1String("Justificacao"))) << lost.faultText.toStdString();
}

TEST_F(ServerForms, UploadNamedByContentLocation)
{
    const Wire w = entity();
    const QByteArray ano = QByteArray::number(QDate::currentDate().year());
    ASSERT_EQ(w.call("InicioSubmissao", {{"NIF", kNif}, {"ANO", ano}, {"Versao", "2.0.1.9"}}).text, QString());
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    // Builds a multipart/related body: the envelope as the root part and 256 bytes as the
    // attachment, each part optionally with a Content-Location. The afile href must resolve to the
    // attachment's location.
    auto upload = [&](const QByteArray &href, const QByteArray &rootLocation, const QByteArray &fileLocation) {
        const QByteArray xml = envelope("<t:UploadFile><afilename>f.pdf</afilename><NIF>123456789</NIF>"
                                        "<Tipo>T001</Tipo><afile href=\"" +
                                        href + "\"/><ANO>" + ano + "</ANO></t:UploadFile>");
        QByteArray body = "--fronteira\r\nContent-Type: text/xml; charset=utf-8\r\n";
        if (!rootLocation.isEmpty())
            body += "Content-Location: " + rootLocation + "\r\n";
        body += "\r\n" + xml +
                "\r\n--fronteira\r\nContent-Type: application/binary\r\nContent-Location: " + fileLocation +
                "\r\nContent-Length: 256\r\n\r\n" + bytes + "\r\n--fronteira--\r\n";
        return w.raw(w.transferPath(), "multipart/related; type=\"text/xml\"; boundary=fronteira", body).text;
    };
    // An absolute href matches an identical absolute location.
    EXPECT_EQ(upload("http://exemplo.pt/a/f.bin", "", "http://exemplo.pt/a/f.bin"), QStringLiteral("true"));
    EXPECT_EQ(upload("f.bin", "http://exemplo.pt/a/env.xml", "http://exemplo.pt/a/f.bin"), QStringLiteral("true"));
    // With no locations to resolve against, relative names are compared as they stand.
    EXPECT_EQ(upload("f.bin", "", "f.bin"), QStringLiteral("true"));
    // An href that matches no part gives the reply "false" rather than a fault.
    EXPECT_EQ(upload("g.bin", "", "f.bin"), QStringLiteral("false"));
}

TEST_F(ServerForms, MandatoryHeadersAndOtherVersionsAreRefusedWithTheirCodes)
{
    const Wire w = anonymous();
    const QByteArray call = "<d:leConfiguracoes/>";
    // An unknown header entry marked mustUnderstand="1" and meant for this node is refused with
    // MustUnderstand; the fault names it as {namespace}local.
    const Reply must = post(w, call,
                            "<SOAP-ENV:Header><x:Transacao xmlns:x=\"urn:x\" SOAP-ENV:mustUnderstand=\"1\">1"
                            "</x:Transacao></SOAP-ENV:Header>");
    EXPECT_EQ(must.status, 500);
    EXPECT_EQ(must.faultCode, QStringLiteral("SOAP-ENV:MustUnderstand"));
    EXPECT_TRUE(must.faultText.contains(QLatin1String("{urn:x}Transacao"))) << must.faultText.toStdString();
    // Optional entries and entries for another node are ignored.
    const Reply optional = post(w, call,
                                "<SOAP-ENV:Header><x:T xmlns:x=\"urn:x\" SOAP-ENV:mustUnderstand=\"0\"/>"
                                "<x:U xmlns:x=\"urn:x\" SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:actor=\"urn:outro\"/>"
                                "</SOAP-ENV:Header>");
    EXPECT_TRUE(optional.ok()) << optional.faultText.toStdString();

    // The SOAP 1.2 envelope namespace is answered with VersionMismatch, and the fault text names
    // SOAP 1.2.
    const QByteArray soap12 = "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\">"
                              "<e:Body><d:leConfiguracoes xmlns:d=\"urn:UKZQData-IKZQData\"/></e:Body></e:Envelope>";
    const Reply v = w.raw(w.dataPath(), "text/xml; charset=utf-8", soap12);
    EXPECT_EQ(v.status, 500);
    EXPECT_EQ(v.faultCode, QStringLiteral("SOAP-ENV:VersionMismatch"));
    // An XML document that is not an envelope at all is answered with the generic Server code.
    EXPECT_TRUE(v.faultText.contains(QLatin1String("SOAP 1.2"))) << v.faultText.toStdString();
    // Other malformed requests keep the code they had.
    EXPECT_EQ(w.raw(w.dataPath(), "text/xml; charset=utf-8", "<Carta/>").faultCode, QStringLiteral("SOAP-ENV:Server"));
}
