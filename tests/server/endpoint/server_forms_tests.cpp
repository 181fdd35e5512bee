// Requests in SOAP 1.1 forms other toolkits write: multi-reference parameters, attachments named by
// Content-Location, header entries that must be understood, and an envelope of another SOAP version.
#include "tests/server/fixture.h"
#include "tests/support/mimedata.h"

#include <QDate>

using namespace srvtest;

namespace {

// Wraps a Body, and optional header entries that go before it, in a SOAP 1.1 envelope. The root
// declares xsi, xsd and the d and t prefixes, so a test can write bare d: calls for the data path,
// t: calls for the transfer path, and xsi:type attributes inside.
QByteArray envelope(const QByteArray &body, const QByteArray &header = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
           " xmlns:d=\"urn:UKZQData-IKZQData\" xmlns:t=\"urn:KZQTransfDataIntf-IKZQTransfData\">" +
           header + "<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Posts the hand-written envelope as raw text/xml to the data path, so the exact XML form under
// test is what reaches the server.
Reply post(const Wire &w, const QByteArray &body, const QByteArray &header = {})
{
    return w.raw(w.dataPath(), "text/xml; charset=utf-8", envelope(body, header));
}

// Builds an independent target for an href, typed xsd:string. The value is HTML-escaped so that <,
// >, & and " stay text. For example, str("u", "admin") gives <id id="u"
// xsi:type="xsd:string">admin</id>, which a parameter reaches through href="#u".
QByteArray str(const char *id, const QString &value)
{
    QByteArray out = "<id id=\"" + QByteArray(id) + "\" xsi:type=\"xsd:string\">";
    out += value.toHtmlEscaped().toUtf8();
    return out + "</id>";
}

// Empty fixture: the tests share ServerTest's setup under their own suite name.
class ServerForms : public ServerTest
{
};

} // namespace

TEST_F(ServerForms, MultiReferenceParametersArriveWhole)
{
    // The sign-in with both parameters referenced: a session is opened.
    Wire w = adminWire();
    // Both parameters point at targets that follow the d:login element inside the Body, so the
    // server has to resolve them before the call can run.
    const Reply in = post(w, "<d:login><Utilizador href=\"#u\"/><Password href=\"#p\"/></d:login>" +
                                 str("u", QStringLiteral("admin")) + str("p", scramble(QStringLiteral("admin123"))));
    ASSERT_TRUE(in.ok()) << in.faultText.toStdString();
    EXPECT_EQ(record(in.text).value("flag"), QStringLiteral("3"));

    // A write whose texts and numbers are all references (one to a sibling, one through a chain) stores them.
    const QString mail = QStringLiteral("Ação <já> & \"aspas\"@exemplo.pt");
    // Several reference shapes in one call. Mail_Admin carries its own id "a" and Entid_Excep
    // points back at it. Ultima_Versao and Versao_Para_Submissao share the target "v".
    // Numero_Max_Anexos reaches 7 through n2 and then n3. Target "e" has no xsi:type and must
    // still arrive as 4.
    const Reply set =
        post(w, "<d:InserirConfiguracoes><Mail_Notificacao href=\"#m\"/><Mail_Admin id=\"a\">a@exemplo.pt</Mail_Admin>"
                "<Tipo_Ficheiros href=\"#t\"/><Ultima_Versao href=\"#v\"/><Versao_Para_Submissao href=\"#v\"/>"
                "<Entid_Excep href=\"#a\"/><Tamanho_Maximo_Ficheiros_MB href=\"#n1\"/>"
                "<Numero_Max_Anexos href=\"#n2\"/><Escala_Avaliacao href=\"#e\"/></d:InserirConfiguracoes>" +
                    str("m", mail) + str("t", QStringLiteral("PDF|*.pdf")) + str("v", QStringLiteral("2.0.1.10")) +
                    "<id id=\"n1\" xsi:type=\"xsd:int\">40</id><id id=\"n2\" href=\"#n3\"/>"
                    "<id id=\"n3\" xsi:type=\"xsd:int\">7</id><id id=\"e\">4</id>");
    ASSERT_TRUE(set.ok()) << set.faultText.toStdString();
    // A successful write answers with empty text.
    EXPECT_EQ(set.text, QString());
    // The read-back is made by an anonymous caller, not the writer. The mail value with accents,
    // angle brackets, an ampersand and quotes must come back character for character.
    const auto after = record(anonymous().call("leConfiguracoes", {}).text);
    EXPECT_EQ(after.value("mail_notificacao"), mail);
    EXPECT_EQ(after.value("mail_admin"), QStringLiteral("a@exemplo.pt"));
    // Mail_Admin and Entid_Excep hold the same text because both were taken from the one element
    // with id "a".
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
    // The only target present is id2, so #id1 resolves to nothing. The reply is HTTP 500 with a
    // fault whose text names the reference and the parameter that held it.
    EXPECT_EQ(lost.status, 500);
    EXPECT_TRUE(lost.isFault);
    EXPECT_TRUE(lost.faultText.contains(QLatin1String("#id1"))) << lost.faultText.toStdString();
    EXPECT_TRUE(lost.faultText.contains(QLatin1String("Justificacao"))) << lost.faultText.toStdString();
}

// The envelope refers to the binary part by Content-Location instead of Content-ID. Three
// resolving forms are tried, then one href that matches no part.
TEST_F(ServerForms, UploadNamedByContentLocation)
{
    const Wire w = entity();
    const QByteArray ano = QByteArray::number(QDate::currentDate().year());
    // A submission for the current year must be open before UploadFile. ASSERT stops the test if
    // opening it fails.
    ASSERT_EQ(w.call("InicioSubmissao", {{"NIF", kNif}, {"ANO", ano}, {"Versao", "2.0.1.9"}}).text, QString());
    QByteArray bytes;
    // Each byte value from 0 to 255 appears once, so the part carries CR, LF, NUL and bytes above
    // 127.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    // The href goes into afile. The root part gets a Content-Location only when rootLocation is
    // not empty. The binary part is labelled by fileLocation, and its Content-Length of 256
    // matches the bytes.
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
        return w.raw(w.transferPath(), "multipart/related; type=\"text/xml\"; boundary=fronteira", body);
    };
    // An absolute href equal to the file part's absolute location.
    EXPECT_EQ(upload("http://exemplo.pt/a/f.bin", "", "http://exemplo.pt/a/f.bin").text, QStringLiteral("true"));
    EXPECT_EQ(upload("f.bin", "http://exemplo.pt/a/env.xml", "http://exemplo.pt/a/f.bin").text, QStringLiteral("true"));
    // With no base on either side, the relative href must match the part's relative location as
    // written.
    EXPECT_EQ(upload("f.bin", "", "f.bin").text, QStringLiteral("true"));
    // A location that names no part is a fault that names it.
    const Reply lost = upload("g.bin", "", "f.bin");
    // The only part is labelled f.bin, so g.bin resolves to nothing, and the fault text must carry
    // the unresolved href.
    EXPECT_TRUE(lost.isFault);
    EXPECT_TRUE(lost.faultText.contains(QLatin1String("g.bin"))) << lost.faultText.toStdString();
}

TEST_F(ServerForms, MandatoryHeadersAndOtherVersionsAreRefusedWithTheirCodes)
{
    const Wire w = anonymous();
    // Every request here makes the same parameterless call, so any refusal comes from the header
    // or the envelope form, not from the call.
    const QByteArray call = "<d:leConfiguracoes/>";
    // mustUnderstand="1" with no actor addresses this node. The server does not know the entry, so
    // it answers with the MustUnderstand code and names the entry in {namespace}local form.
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
    // T has mustUnderstand="0". U is mandatory, but its actor names another node. Neither binds
    // this server, so the call succeeds.
    EXPECT_TRUE(optional.ok()) << optional.faultText.toStdString();

    // The envelope uses the SOAP 1.2 namespace. It is refused as a VersionMismatch, with text
    // naming SOAP 1.2, instead of being read as a call.
    const QByteArray soap12 = "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\">"
                              "<e:Body><d:leConfiguracoes xmlns:d=\"urn:UKZQData-IKZQData\"/></e:Body></e:Envelope>";
    const Reply v = w.raw(w.dataPath(), "text/xml; charset=utf-8", soap12);
    EXPECT_EQ(v.status, 500);
    EXPECT_EQ(v.faultCode, QStringLiteral("SOAP-ENV:VersionMismatch"));
    EXPECT_TRUE(v.faultText.contains(QLatin1String("SOAP 1.2"))) << v.faultText.toStdString();
    // Other malformed requests keep the code they had.
    EXPECT_EQ(w.raw(w.dataPath(), "text/xml; charset=utf-8", "<Carta/>").faultCode, QStringLiteral("SOAP-ENV:Server"));
}

namespace {

// An entity with a whole application staged but not yet submitted: what a request stores can be read back once it
// is submitted.
class ServerFormsDraft : public ServerForms
{
protected:
    // Each test gets an entity wire whose application is staged with submit=false and one file for
    // multiFiles. m_wire is created after the base SetUp, and the tests and submit() all use it.
    void SetUp() override
    {
        ServerForms::SetUp();
        m_wire = std::make_unique<Wire>(entity());
        Application a;
        a.submit = false;
        a.multiFiles = 1;
        sendApplication(*m_wire, kNif, a);
    }
    // Submits the staged application for kAno. A good reply is ok and its text starts with the
    // entity's NIF.
    void submit() const
    {
        const Reply s = m_wire->call("Submeter", {{"Utilizador", kNif}, {"NIF", kNif}, {"ANO", kAno}});
        ASSERT_TRUE(s.ok() && s.text.startsWith(kNif)) << s.faultText.toStdString() << s.text.toStdString();
    }
    // A hand-made request is refused with a fault that says why.
    static void expectFault(const Reply &r, const char *what, const char *says)
    {
        // The case label goes into every failure message, so a failing row of a table can be told
        // apart.
        EXPECT_EQ(r.status, 500) << what;
        EXPECT_TRUE(r.isFault) << what;
        EXPECT_TRUE(r.faultText.contains(QString::fromUtf8(says))) << what << ": " << r.faultText.toStdString();
    }

    // The current year as text, computed once per fixture. The test requests and submit() both use
    // it.
    const QByteArray kAno = QByteArray::number(QDate::currentDate().year());
    std::unique_ptr<Wire> m_wire;
};

} // namespace

TEST_F(ServerFormsDraft, ReferencesToNoValueAndNilWithContentAreFaultsThatStoreNothing)
{
    const Wire &w = *m_wire;
    // Head and tail frame a justification call whose Justificacao element each case fills in
    // differently.
    const QByteArray head = "<d:InserirJustificacao_Candidatura><NIF>123456789</NIF><ANO>" + kAno + "</ANO>";
    const QByteArray tail = "</d:InserirJustificacao_Candidatura>";
    const QByteArray mustHeader =
        "<SOAP-ENV:Header><x:T xmlns:x=\"urn:x\" SOAP-ENV:mustUnderstand=\"1\">1</x:T></SOAP-ENV:Header>";
    // The mustUnderstand entry is moved past the closing Body tag. The expected fault is about the
    // order of Header and Body, not about MustUnderstand.
    QByteArray headerAfterBody = envelope(head + "<Justificacao>Depois</Justificacao>" + tail);
    headerAfterBody.replace("</SOAP-ENV:Body>", "</SOAP-ENV:Body>" + mustHeader);
    const struct
    {
        const char *what;
        QByteArray xml;
        const char *says;
    } cases[] = {
        {"attachment reference", envelope(head + "<Justificacao href=\"cid:nada@x\"/>" + tail), "cid:nada@x"},
        {"URL reference", envelope(head + "<Justificacao href=\"http://x.example/j.txt\"/>" + tail),
         "http://x.example/j.txt"},
        {"reference to a reference elsewhere",
         envelope(head + "<Justificacao href=\"#j\"/>" + tail + "<id id=\"j\" href=\"cid:j\"/>"), "cid:j"},
        {"nil with content", envelope(head + "<Justificacao xsi:nil=\"true\">texto</Justificacao>" + tail), "nulo"},
        {"number at a URL",
         envelope("<d:InserirJustificacao_Candidatura><NIF>123456789</NIF><ANO href=\"http://x.example/ano\"/>"
                  "<Justificacao>Ano</Justificacao>" +
                  tail),
         "ANO"},
        {"Header after the Body", headerAfterBody, "Header vem depois do Body"},
    };
    // Each case is posted raw. The fault must name the href, the nil conflict, the ANO parameter
    // or the header order. In the chained case, #j resolves to cid:j, and a plain text/xml request
    // has no attachments to match it.
    for (const auto &c : cases)
        expectFault(w.raw(w.dataPath(), "text/xml; charset=utf-8", c.xml), c.what, c.says);

    // A text parameter of an upload sent as an attachment part of its own.
    const QByteArray file = "conteudo";
    // afilename points at a text/plain part that does exist. The request is still refused, naming
    // afilename, because a text parameter may not come as an attachment.
    const QByteArray xml = envelope("<t:UploadFile><afilename href=\"cid:nome\"/><NIF>123456789</NIF><Tipo>T002</Tipo>"
                                    "<afile href=\"cid:f\"/><ANO>" +
                                    kAno + "</ANO></t:UploadFile>");
    // Parts are labelled only by Content-ID. The envelope comes first and carries none.
    const QByteArray body = "--b\r\nContent-Type: text/xml\r\n\r\n" + xml +
                            "\r\n--b\r\nContent-ID: <nome>\r\nContent-Type: text/plain\r\n\r\nnome.pdf"
                            "\r\n--b\r\nContent-ID: <f>\r\n\r\n" +
                            file + "\r\n--b--\r\n";
    expectFault(w.raw(w.transferPath(), "multipart/related; type=\"text/xml\"; boundary=b", body), "text as a part",
                "afilename");

    // After submission, the reads show that no refused request stored anything. The justification
    // still reads "Porque A", and neither the name held in the part nor an empty name downloads a
    // file.
    submit();
    const Reply j = w.call("LeJustificacao_Candidatura", {{"NIF", kNif}, {"ANO", kAno}});
    EXPECT_EQ(record(j.text).value("justificacao"), QStringLiteral("Porque A"));
    for (const char *name : {"nome.pdf", ""})
        EXPECT_TRUE(
            w.call("DownloadFile", {{"afilename", name}, {"NIF", kNif}, {"Tipo", "T002"}, {"ANO", kAno}}).isFault);
}

TEST_F(ServerFormsDraft, DatesOutsideWhatTheStoreReadsBackAreFaulted)
{
    const Wire &w = *m_wire;
    // Posts one activity row whose Data is a day number typed TDate. Evento and Numero both use
    // the row number, so the rows stay distinct.
    auto row = [&](int numero, const QByteArray &day) {
        return post(w, "<d:InserirAtividades_Ano_Anterior><NIF>123456789</NIF><Evento>E" + QByteArray::number(numero) +
                           "</Evento><Local>L</Local><Data xsi:type=\"n:TDate\" xmlns:n=\"urn:\">" + day +
                           "</Data><OutrasInformacoes/><ANO>" + kAno + "</ANO><Numero>" + QByteArray::number(numero) +
                           "</Numero></d:InserirAtividades_Ano_Anterior>");
    };
    // 10000-01-01 and 0000-12-31, on the first row, which keeps what it had.
    for (const QByteArray day : {"2958466", "-693594", "2958466.5", "3000000"})
        expectFault(row(1, day), day.constData(), "fora do intervalo");
    // The first and last days that can be read back, a day before 1900, and day 0 (the empty date).
    const QByteArray before1900 = QByteArray::number(tv::soap::dayNumber(QDate(1850, 6, 15)));
    // The kept rows fix the ends: 2958465 reads back as 31-12-9999 and -693593 as 01-01-0001. So
    // the refused 2958466 and -693594 are each one day past an end. 2958466.5 lies within the day
    // after the upper end, and 3000000 is far past it. Day 0 reads back as empty text.
    const struct
    {
        int numero;
        QByteArray day;
        const char *readBack;
    } kept[] = {
        {2, "2958465", "31-12-9999"}, {3, "-693593", "01-01-0001"}, {4, before1900, "15-06-1850"}, {5, "0", ""}};
    // Each kept row must be accepted with empty text.
    for (const auto &k : kept) {
        const Reply r = row(k.numero, k.day);
        EXPECT_TRUE(r.ok() && r.text.isEmpty()) << k.day.constData() << ": " << r.faultText.toStdString();
    }

    // A date-time whose instant falls outside those years in UTC, either way.
    const Wire a = admin();
    // The same admin period call each time; only the pair of date-times differs.
    const QByteArray period = "<d:InserirPrazos><Tipo>E</Tipo><ANO>2031</ANO>";
    // The instants are converted to UTC first. 9999-12-31T23:00:00-05:00 becomes
    // 10000-01-01T04:00Z, and 0001-01-01T00:30:00+01:00 becomes 0000-12-31T23:30Z, so both fall
    // outside the range.
    for (const QByteArray &dates :
         {QByteArray("<Data_Inicio>2031-01-01T00:00:00Z</Data_Inicio><Data_Fim>9999-12-31T23:00:00-05:00</Data_Fim>"),
          QByteArray("<Data_Inicio>0001-01-01T00:30:00+01:00</Data_Inicio><Data_Fim>2031-01-01T00:00:00Z</Data_Fim>")})
        expectFault(post(a, period + dates + "</d:InserirPrazos>"), dates.constData(), "fora do intervalo");
    // Neither refused period was stored: lePrazos for 2031 and type E answers with empty text.
    EXPECT_EQ(anonymous().call("lePrazos", {{"ANO", "2031"}, {"Tipo", "E"}}).text, QString());

    submit();
    // Each kept row reads back in dd-MM-yyyy form, which shows the day number was stored as the
    // date given.
    for (const auto &k : kept) {
        const Reply r =
            w.call("LeAtividades_Ano_Anterior", {{"NIF", kNif}, {"ANO", kAno}, {"Numero", QString::number(k.numero)}});
        EXPECT_EQ(record(r.text).value("data"), QString::fromLatin1(k.readBack)) << k.day.constData();
    }
    // Row 1 still holds its staged date, so none of the refused posts overwrote it.
    const Reply first = w.call("LeAtividades_Ano_Anterior", {{"NIF", kNif}, {"ANO", kAno}, {"Numero", "1"}});
    EXPECT_EQ(record(first.text).value("data"), QStringLiteral("01-05-2024"));
}

TEST_F(ServerFormsDraft, UploadsAreDecodedOrRefusedWithNothingStored)
{
    const Wire &w = *m_wire;
    const QByteArray file = tvtest::everyByteValue(4);
    // A quoted-printable form of the same bytes, for the upload whose part declares that encoding.
    const QByteArray qp = tvtest::quotedPrintable(file);
    // The envelope part is "env"; the file part follows with these headers.
    auto upload = [&](const char *name, const QByteArray &href, const QByteArray &partHeaders,
                      const QByteArray &content, const QByteArray &rootHeaders = "Content-Type: text/xml\r\n") {
        // The envelope names the file, and its afile points at href. start="<env>" in the content
        // type names the part that carries it.
        const QByteArray xml = envelope("<t:UploadFile><afilename>" + QByteArray(name) +
                                        "</afilename><NIF>123456789</NIF><Tipo>T002</Tipo><afile href=\"" + href +
                                        "\"/><ANO>" + kAno + "</ANO></t:UploadFile>");
        const QByteArray body = "--b\r\n" + rootHeaders + "Content-ID: <env>\r\n\r\n" + xml + "\r\n--b\r\n" +
                                partHeaders + "\r\n" + content + "\r\n--b--\r\n";
        return w.raw(w.transferPath(), "multipart/related; type=\"text/xml\"; start=\"<env>\"; boundary=b", body);
    };
    // The encoding name is written in mixed case. The part is decoded, stored and reported as
    // true.
    const Reply decoded =
        upload("qp.pdf", "cid:f", "Content-ID: <f>\r\nContent-Transfer-Encoding: Quoted-Printable\r\n", qp);
    EXPECT_EQ(decoded.text, QStringLiteral("true")) << decoded.faultText.toStdString();
    // Header lines are folded onto continuation lines that start with a space or a tab, in both
    // parts, and the body is base64. After unfolding and decoding, the stored file must equal the
    // original bytes.
    const Reply folded = upload("dobrado.pdf", "cid:f",
                                "Content-Type: application/binary;\r\n name=f\r\nContent-ID:\r\n\t<f>\r\n"
                                "Content-Transfer-Encoding:\r\n base64\r\n",
                                file.toBase64(), "Content-Type: text/xml;\r\n charset=utf-8\r\n");
    EXPECT_EQ(folded.text, QStringLiteral("true")) << folded.faultText.toStdString();

    // The replies are produced in order as the array is built. "=ZZ" is no valid quoted-printable
    // escape because Z is not a hex digit. cid:env points at the envelope part itself. cid:g
    // labels no part. An empty href leaves afile without content, so that fault names afile.
    const struct
    {
        const char *name;
        Reply reply;
        const char *says;
    } refused[] = {
        {"gzip.pdf", upload("gzip.pdf", "cid:f", "Content-ID: <f>\r\nContent-Transfer-Encoding: x-gzip\r\n", file),
         "x-gzip"},
        {"uu.pdf", upload("uu.pdf", "cid:f", "Content-ID: <f>\r\nContent-Transfer-Encoding: x-uuencode\r\n", file),
         "x-uuencode"},
        {"qpmau.pdf",
         upload("qpmau.pdf", "cid:f", "Content-ID: <f>\r\nContent-Transfer-Encoding: quoted-printable\r\n", "=ZZ"),
         "quoted-printable"},
        {"raiz.pdf", upload("raiz.pdf", "cid:env", "Content-ID: <f>\r\n", file), "cid:env"},
        {"perdido.pdf", upload("perdido.pdf", "cid:g", "Content-ID: <f>\r\n", file), "cid:g"},
        {"texto.pdf", upload("texto.pdf", "", "Content-ID: <f>\r\n", file), "afile"},
    };
    for (const auto &r : refused)
        expectFault(r.reply, r.name, r.says);

    // Only after submission can the downloads show what each upload stored.
    submit();
    auto download = [&](const char *name) {
        return w.call("DownloadFile", {{"afilename", name}, {"NIF", kNif}, {"Tipo", "T002"}, {"ANO", kAno}});
    };
    // Both accepted uploads come back byte for byte. Every refused name answers that the file was
    // not found.
    EXPECT_EQ(download("qp.pdf").file, file);
    EXPECT_EQ(download("dobrado.pdf").file, file);
    for (const auto &r : refused)
        EXPECT_EQ(download(r.name).faultText, QStringLiteral("Ficheiro não encontrado.")) << r.name;
}
