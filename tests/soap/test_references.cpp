// Forms other SOAP 1.1 toolkits write: multi-reference values, attachments named by Content-Location, header
// entries that must be understood, and an envelope of another SOAP version.
#include "platform/soap/envelope.h"
#include "platform/soap/mime.h"
#include "platform/soap/soaperror.h"
#include "platform/soap/transport.h"

#include <gtest/gtest.h>

using namespace tv::soap;

namespace {

// Opens a SOAP 1.1 envelope that declares the envelope, encoding, schema-instance and schema
// prefixes plus ns. The Header, Body and closing tag are appended by each test, so cases that
// break the Header and Body order can build on it directly.
const char kOpen[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                     "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                     " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
                     " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                     " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns=\"urn:UKZQData-IKZQData\">";

// Puts the optional header before a Body that carries the SOAP encoding style, then closes the
// envelope. The header defaults to empty, so most tests send no Header.
QByteArray envelope(const QByteArray &body, const QByteArray &header = {})
{
    return kOpen + header + "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Expects parseEnvelope to throw a SoapError of kind Malformed and returns its message for the
// caller to search. If the envelope is accepted, a failure is recorded and an empty string comes
// back, so the caller's contains check fails as well.
QString malformedText(const QByteArray &xml)
{
    try {
        parseEnvelope(xml);
    } catch (const SoapError &e) {
        EXPECT_EQ(e.kind(), SoapError::Kind::Malformed);
        return e.message();
    }
    ADD_FAILURE() << "accepted: " << xml.toStdString();
    return {};
}

} // namespace

TEST(SoapReferences, ParametersTakeTheValueOfTheReferencedElement)
{
    // Independent elements after the call (as gSOAP writes them), an id on a sibling parameter, an id nested
    // inside another independent element, and a reference to a reference.
    const Envelope env = parseEnvelope(
        envelope("<ns:InserirJustificacao_Candidatura>"
                 "<NIF href=\"#_1\"/><Copia id=\"p\" xsi:type=\"xsd:string\">Ação &amp; &lt;já&gt;</Copia>"
                 "<Justificacao href=\"#p\"/><ANO href=\"#_2\"/><Flag href=\"#_3\"/><Vazio href=\"#_4\"/>"
                 "<Nada href=\"#_5\"/></ns:InserirJustificacao_Candidatura>"
                 "<id id=\"_1\" xsi:type=\"xsd:string\">123456789</id>"
                 "<id id=\"_2\" href=\"#_6\"/>"
                 "<SOAP-ENC:Struct id=\"s\"><inner id=\"_3\" xsi:type=\"xsd:boolean\">true</inner></SOAP-ENC:Struct>"
                 "<id id=\"_4\" xsi:type=\"xsd:string\"/>"
                 "<id id=\"_5\" xsi:nil=\"true\"/>"
                 "<id id=\"_6\" xsi:type=\"xsd:int\">2031</id>"));
    // The operation is the first element in the Body, not any of the independent id elements that
    // follow it.
    EXPECT_EQ(env.operation, QStringLiteral("InserirJustificacao_Candidatura"));
    // Seven children: the six that carry href, plus Copia, which carries an id but remains a
    // parameter in its own right.
    ASSERT_EQ(env.children.size(), 7);
    const struct
    {
        const char *name;
        QString text;
        const char *type;
        bool nil;
    } expected[] = {{"NIF", QStringLiteral("123456789"), "string", false},
                    {"Justificacao", QStringLiteral("Ação & <já>"), "string", false},
                    {"ANO", QStringLiteral("2031"), "int", false},
                    {"Flag", QStringLiteral("true"), "boolean", false},
                    {"Vazio", QString(), "string", false},
                    {"Nada", QString(), "", true}};
    // Each resolved parameter takes the referenced element's text, its xsi:type local name and its
    // nil flag, and loses its own href. ANO goes through _2 to _6 and becomes int, Flag reaches an
    // element nested in a Struct, Vazio gets an empty string typed as string, and Nada gets nil
    // with no type.
    for (const auto &x : expected) {
        const Element *e = env.child(QString::fromLatin1(x.name));
        ASSERT_NE(e, nullptr) << x.name;
        EXPECT_EQ(e->text, x.text) << x.name;
        EXPECT_EQ(e->typeName, QLatin1String(x.type)) << x.name;
        EXPECT_EQ(e->nil, x.nil) << x.name;
        EXPECT_TRUE(e->href.isEmpty()) << x.name;
    }
}

TEST(SoapReferences, ResultsTakeTheValueOfTheReferencedElement)
{
    // Entities in the referenced text are decoded once, so &lt;login/&gt; yields the literal text
    // <login/>.
    const Envelope text = parseEnvelope(envelope("<ns:loginResponse><return href=\"#r\"/></ns:loginResponse>"
                                                 "<id id=\"r\" xsi:type=\"xsd:string\">&lt;login/&gt;</id>"));
    EXPECT_EQ(text.result().text, QStringLiteral("<login/>"));
    // The referenced element needs neither the name id nor an xsi:type.
    const Envelope flag = parseEnvelope(envelope("<ns:EnviamailPwdResponse><return href=\"#_1\"/>"
                                                 "</ns:EnviamailPwdResponse><b id=\"_1\">false</b>"));
    EXPECT_EQ(flag.result().text, QStringLiteral("false"));
    // An independent element before the call is not taken for it; a root-marked one with an id is.
    const Envelope before = parseEnvelope(envelope("<id id=\"_1\">texto</id>"
                                                   "<ns:loginResponse><return href=\"#_1\"/></ns:loginResponse>"));
    // The id element before the call is independent, so the operation is still loginResponse and
    // the reference to that element still resolves.
    EXPECT_EQ(before.operation, QStringLiteral("loginResponse"));
    EXPECT_EQ(before.result().text, QStringLiteral("texto"));
    // An element marked as root is taken as the call even though it carries an id.
    const Envelope root = parseEnvelope(envelope("<ns:loginResponse id=\"m\" SOAP-ENC:root=\"1\">"
                                                 "<return>x</return></ns:loginResponse>"));
    EXPECT_EQ(root.operation, QStringLiteral("loginResponse"));
    // An attachment reached through a reference keeps the attachment's href.
    const Envelope file = parseEnvelope(envelope("<ns:DownloadFileResponse><return href=\"#f\"/>"
                                                 "</ns:DownloadFileResponse><id id=\"f\" href=\"cid:abc\"/>"));
    // The reference ends at an element whose href is not a fragment. The result keeps that href,
    // and contentId() returns it without the cid: prefix.
    EXPECT_EQ(file.result().href, QStringLiteral("cid:abc"));
    EXPECT_EQ(file.result().contentId(), QByteArray("abc"));
}

TEST(SoapReferences, BrokenReferencesAreFaultsThatNameThem)
{
    const struct
    {
        QByteArray body;
        const char *says;
    } cases[] = {
        {"<ns:op><Justificacao href=\"#id1\"/></ns:op>", "#id1"},
        {"<ns:op><Justificacao href=\"#id1\"/></ns:op><id id=\"id2\">x</id>", "#id1"},
        {"<ns:op><A href=\"#a\"/></ns:op><id id=\"a\" href=\"#b\"/><id id=\"b\" href=\"#a\"/>", "circular"},
        {"<ns:op><A href=\"#a\"/></ns:op><id id=\"a\" href=\"#a\"/>", "circular"},
        {"<ns:op><A href=\"#a\"/></ns:op><id id=\"a\">x</id><id id=\"a\">y</id>", "repetido"},
        {"<ns:op><A href=\"#a\"/></ns:op><id id=\"a\"><b>x</b></id>", "contém elementos"},
    };
    // Each broken case must be Malformed, and its message must name the dangling reference, or say
    // circular, repeated id, or that the target holds elements. A self-reference counts as
    // circular.
    for (const auto &c : cases) {
        const QString text = malformedText(envelope(c.body));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
    }
    // A chain as long as the bound allows is followed.
    QByteArray chain = "<ns:op><A href=\"#r0\"/></ns:op>";
    // Fifteen hops from r0 to r15, ending in text.
    for (int i = 0; i < 15; ++i)
        chain += "<id id=\"r" + QByteArray::number(i) + "\" href=\"#r" + QByteArray::number(i + 1) + "\"/>";
    chain += "<id id=\"r15\">fim</id>";
    // A resolves to the text of the last element in the chain.
    EXPECT_EQ(parseEnvelope(envelope(chain)).child(u"A")->text, QStringLiteral("fim"));
}

TEST(SoapReferences, ManyReferencesToOneLargeValueStayCheap)
{
    // Each parameter shares the one text rather than copying it: no blow-up from a few bytes of references.
    const QByteArray big(512 * 1024, 'x');
    // 2000 references of about eighteen bytes each, all pointing at one 512 KiB value.
    QByteArray body = "<ns:op>";
    for (int i = 0; i < 2000; ++i)
        body += "<p href=\"#big\"/>";
    body += "</ns:op><id id=\"big\">" + big + "</id>";
    const Envelope env = parseEnvelope(envelope(body));
    ASSERT_EQ(env.children.size(), 2000);
    EXPECT_EQ(env.children.back().text.size(), big.size());
    // The first and last parameters share the same constData pointer, which shows one shared
    // buffer. Copying it instead would take 2000 times 512 KiB, about a gigabyte.
    EXPECT_EQ(env.children.front().text.constData(), env.children.back().text.constData());
}

TEST(SoapReferences, MandatoryHeaderEntriesAreListed)
{
    const QByteArray body = "<ns:op><A>1</A></ns:op>";
    // Transacao has no actor, Proximo targets the next actor, Opcional has mustUnderstand 0, Livre
    // has no mustUnderstand attribute, and Outro targets another actor.
    const Envelope env = parseEnvelope(envelope(
        body, "<SOAP-ENV:Header xmlns:t=\"urn:t\">"
              "<t:Transacao SOAP-ENV:mustUnderstand=\"1\">5</t:Transacao>"
              "<t:Proximo SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:actor=\"http://schemas.xmlsoap.org/soap/actor/next\"/>"
              "<t:Opcional SOAP-ENV:mustUnderstand=\"0\"/><t:Livre/>"
              "<t:Outro SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:actor=\"urn:outro-no\"/>"
              "</SOAP-ENV:Header>"));
    // Only entries with mustUnderstand 1 that have no actor or the next actor are listed, each as
    // {namespace}localName. An entry with value 0, one without the attribute and one for a foreign
    // actor are left out.
    EXPECT_EQ(env.mustUnderstand, QStringList({QStringLiteral("{urn:t}Transacao"), QStringLiteral("{urn:t}Proximo")}));
    // Listing mandatory entries does not stop the Body from being read.
    EXPECT_EQ(env.child(u"A")->text, QStringLiteral("1"));
    // An empty Header element gives an empty list.
    EXPECT_TRUE(parseEnvelope(envelope(body, "<SOAP-ENV:Header/>")).mustUnderstand.isEmpty());
}

TEST(SoapReferences, AnotherSoapVersionIsAVersionMismatch)
{
    const QByteArray soap12 =
        "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
        "<env:Body><ns:login xmlns:ns=\"urn:UKZQData-IKZQData\"/></env:Body></env:Envelope>";
    const QByteArray other = "<Envelope xmlns=\"urn:outro\"><Body><x/></Body></Envelope>";
    // A SOAP 1.2 envelope and an Envelope in an unknown namespace both fail with fault code
    // VersionMismatch and a message that names SOAP 1.1.
    for (const QByteArray &xml : {soap12, other}) {
        try {
            parseEnvelope(xml);
            ADD_FAILURE() << "accepted";
        } catch (const SoapError &e) {
            EXPECT_EQ(e.faultCode(), QStringLiteral("VersionMismatch"));
            EXPECT_TRUE(e.message().contains(QLatin1String("SOAP 1.1"))) << e.message().toStdString();
        }
    }
    // A root with another name is refused too, but with an empty fault code, so VersionMismatch is
    // only given to an Envelope in the wrong namespace.
    try {
        parseEnvelope("<Carta><Body/></Carta>");
        ADD_FAILURE() << "accepted";
    } catch (const SoapError &e) {
        EXPECT_TRUE(e.faultCode().isEmpty());
    }
}

TEST(SoapReferences, AttachmentsByContentLocation)
{
    // The first file holds a zero byte, a control byte and 0xFF, so bodies are compared as raw
    // bytes. The length 15 is given explicitly because the literal starts with a zero byte.
    const QByteArray file1 = QByteArray("\0\x01\xff ficheiro 1", 15), file2 = "ficheiro 2", file3 = "ficheiro 3";
    // The root part has a Content-ID and an absolute Content-Location. The second part has only an
    // absolute location containing an escaped space, the third has a Content-ID and a relative
    // location, and the fourth has only a relative location.
    const QByteArray body = "--b\r\n"
                            "Content-Type: text/xml\r\nContent-ID: <root>\r\n"
                            "Content-Location: http://exemplo.pt/msg/envelope.xml\r\n\r\n<env/>\r\n"
                            "--b\r\nContent-Type: application/binary\r\n"
                            "Content-Location: http://exemplo.pt/msg/ficheiro%201.bin\r\n\r\n" +
                            file1 +
                            "\r\n--b\r\nContent-Type: application/binary\r\nContent-ID: <c2>\r\n"
                            "Content-Location: anexos/f2.bin\r\n\r\n" +
                            file2 +
                            "\r\n--b\r\nContent-Type: application/binary\r\n"
                            "Content-Location: f3.bin\r\n\r\n" +
                            file3 + "\r\n--b--\r\n";
    const QByteArray type = "multipart/related; type=\"text/xml\"; boundary=b";
    // Both readers are checked on every case. parts returns part bodies directly, while layout
    // returns positions that partContent reads back from the same body, and both must find the
    // same part or neither.
    const MultipartParts parts = parseMultipartRelated(type, body);
    const MultipartLayout layout = parseMultipartLayout(type, body);
    // A relative href is resolved against the root part's location, dot segments included, before
    // matching. cid: matches only a Content-ID, never a file name, and the root part is never
    // returned, whether by location or by cid. A relative part location matches only once a
    // message location resolves it, and an empty href matches nothing.
    const struct
    {
        const char16_t *href;
        const char *messageLocation;
        const QByteArray *expected;
    } cases[] = {
        {u"http://exemplo.pt/msg/ficheiro%201.bin", "", &file1}, // absolute
        {u"ficheiro%201.bin", "", &file1},                       // relative to the root part's location
        {u"./x/../ficheiro%201.bin", "", &file1},
        {u"cid:c2", "", &file2},
        // A relative part location is resolved against the message's location, the root's href against the
        // root's (itself absolute here).
        {u"http://exemplo.pt/anexos/f2.bin", "http://exemplo.pt/", &file2},
        {u"anexos/f2.bin", "", nullptr},
        {u"http://exemplo.pt/msg/f3.bin", "http://exemplo.pt/msg/", &file3},
        {u"f3.bin", "http://exemplo.pt/outro/", nullptr},
        {u"cid:f3.bin", "", nullptr},
        {u"http://exemplo.pt/msg/envelope.xml", "", nullptr}, // never the root itself
        {u"cid:root", "", nullptr},
        {u"", "", nullptr},
    };
    for (const auto &c : cases) {
        const QString href = QString::fromUtf16(c.href);
        const MimePart *p = parts.referenced(href, c.messageLocation);
        const MimePartLayout *l = layout.referenced(href, c.messageLocation);
        if (!c.expected) {
            EXPECT_EQ(p, nullptr) << href.toStdString();
            EXPECT_EQ(l, nullptr) << href.toStdString();
            continue;
        }
        ASSERT_NE(p, nullptr) << href.toStdString();
        ASSERT_NE(l, nullptr) << href.toStdString();
        EXPECT_EQ(p->body, *c.expected) << href.toStdString();
        // The layout must point at exactly the file's bytes inside the original body.
        EXPECT_EQ(partContent(*l, body), *c.expected) << href.toStdString();
    }
    // Without any location the stand-in base still matches a relative reference to a relative location.
    const QByteArray plain = "--b\r\nContent-Type: text/xml\r\n\r\n<env/>\r\n"
                             "--b\r\nContent-Type: application/binary\r\nContent-Location: f.bin\r\n\r\nF\r\n--b--\r\n";
    // referenced() is called here without a message location.
    ASSERT_NE(parseMultipartRelated(type, plain).referenced(u"f.bin"), nullptr);
    EXPECT_EQ(parseMultipartRelated(type, plain).referenced(u"f.bin")->body, QByteArray("F"));
}

TEST(SoapReferences, DownloadAnswerReachesItsFileByReferenceOrLocation)
{
    // The file holds CR LF followed by the boundary, which as plain multipart text would close the
    // part early. Each part is sent with Content-Length 7, and the whole file must come back.
    const QByteArray file = QByteArray("\0\r\n--b\xff", 7);
    // Wraps a DownloadFileResponse return element in a multipart reply. When the reference is a
    // fragment, it also adds element f whose href is f.bin, so resolution goes from an envelope
    // reference to an attachment location.
    auto answer = [&](const QByteArray &inEnvelope, const QByteArray &partHeaders) {
        const QByteArray env = envelope("<ns:DownloadFileResponse>" + inEnvelope + "</ns:DownloadFileResponse>" +
                                        (inEnvelope.contains("#") ? QByteArray("<id id=\"f\" href=\"f.bin\"/>") : ""));
        HttpResponse r;
        r.status = 200;
        r.contentType = "multipart/related; type=\"text/xml\"; boundary=b";
        r.body = "--b\r\nContent-Type: text/xml\r\n\r\n" + env + "\r\n--b\r\nContent-Type: application/binary\r\n" +
                 partHeaders + "Content-Length: 7\r\n\r\n" + file + "\r\n--b--\r\n";
        return readAnswer(r, QStringLiteral("http://127.0.0.1/"), QStringLiteral("a#DownloadFile"));
    };
    // Three routes to the same file: a relative href matching Content-Location, a fragment
    // pointing at an element that names that location, and a cid: href matching a Content-ID.
    for (const auto &[ref, headers] :
         {std::pair<QByteArray, QByteArray>{"<return href=\"f.bin\"/>", "Content-Location: f.bin\r\n"},
          {"<return href=\"#f\"/>", "Content-Location: f.bin\r\n"},
          {"<return href=\"cid:x\"/>", "Content-ID: x\r\n"}}) {
        const CallResult r = answer(ref, headers);
        EXPECT_TRUE(r.hasAttachment) << ref.toStdString();
        EXPECT_EQ(r.attachment, file) << ref.toStdString();
    }
    // An href that names no part makes readAnswer throw SoapError instead of returning a result
    // without an attachment.
    EXPECT_THROW(answer("<return href=\"g.bin\"/>", "Content-Location: f.bin\r\n"), SoapError);
}

TEST(SoapReferences, EnvelopesThatCannotBeReadRightAreRefusedNamingWhy)
{
    // body and header are complete elements, so the cases can place them in the wrong order after
    // kOpen.
    const QByteArray body = "<SOAP-ENV:Body><ns:op><A>1</A></ns:op></SOAP-ENV:Body>";
    const QByteArray header =
        "<SOAP-ENV:Header><t:T xmlns:t=\"urn:t\" SOAP-ENV:mustUnderstand=\"1\"/></SOAP-ENV:Header>";
    const QByteArray close = "</SOAP-ENV:Envelope>";
    // Each case breaks one rule: a Header after the Body (even an empty one), two Headers, two
    // Bodies, a foreign element before the Body, no Body at all, or an element marked nil that
    // still holds text, reached directly or through a reference.
    const struct
    {
        QByteArray xml;
        const char *says;
    } cases[] = {
        {kOpen + body + header + close, "Header vem depois do Body"},
        {kOpen + body + "<SOAP-ENV:Header/>" + close, "Header vem depois do Body"},
        {kOpen + header + header + body + close, "Header repetido"},
        {kOpen + body + body + close, "Body repetido"},
        {kOpen + QByteArray("<x:Antes xmlns:x=\"urn:x\"/>") + body + close, "Antes vem antes do Body"},
        {kOpen + header + close, "sem Body"},
        {envelope("<ns:op><Justificacao xsi:nil=\"true\">texto</Justificacao></ns:op>"), "Justificacao é nulo"},
        {envelope("<ns:op><J href=\"#v\"/></ns:op><id id=\"v\" xsi:nil=\"1\">texto</id>"), "id é nulo"},
    };
    // Every case must be Malformed, and its message must contain the expected words.
    for (const auto &c : cases) {
        const QString text = malformedText(c.xml);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << c.says << ": " << text.toStdString();
    }
    // Elements after the Body that are neither a Header nor a Body are left alone, as SOAP 1.1 allows.
    EXPECT_EQ(parseEnvelope(kOpen + body + "<x:Depois xmlns:x=\"urn:x\"/>" + close).child(u"A")->text,
              QStringLiteral("1"));

    // An answer with two results has none that can be taken.
    const Envelope two = parseEnvelope(envelope("<ns:loginResponse><return>a</return><return>b</return>"
                                                "</ns:loginResponse>"));
    // result() throws SoapError when the response holds two return elements, rather than picking
    // one of them.
    try {
        two.result();
        ADD_FAILURE() << "two results accepted";
    } catch (const SoapError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("mais de um resultado"))) << e.message().toStdString();
    }
}
