// SOAP 1.1 rpc/encoded envelopes: what the writer puts on the wire and what the reader takes from it.
#include "platform/soap/envelope.h"
#include "platform/soap/soaperror.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace tv::soap;

namespace {

// The namespace every written request and response in this file uses; the tests compare the parsed
// env.ns against it, so the writer must echo it unchanged.
const QString kNs = QStringLiteral("urn:UKZQData-IKZQData");

// Decodes the written bytes as UTF-8 so that checks can use QString literals with non-ASCII text,
// such as the "Sé" expectation.
QString wire(const QByteArray &b)
{
    return QString::fromUtf8(b);
}

// Writes a request for a fixed operation and parses it straight back, so a test sees only what
// survives the writer and the reader together.
Envelope roundTrip(const QList<Param> &params)
{
    return parseEnvelope(writeRequest(kNs, u"InserirAtividades_Ano_Anterior", params));
}

} // namespace

// Checks both directions on one request: the literal markup the writer emits for each Param kind,
// and that the reader returns the children in the same order with the same names, texts and types.
TEST(SoapEnvelope, RequestCarriesOperationNamespaceTypesAndOrder)
{
    const QList<Param> params = {
        Param::string(QStringLiteral("NIF"), QStringLiteral("501234567")),
        Param::string(QStringLiteral("Local"), QStringLiteral("Sé")),
        Param::date(QStringLiteral("Data"), QDate(2018, 1, 1)),
        Param::integer(QStringLiteral("ANO"), 2019),
        Param::number(QStringLiteral("Orcamento"), 1234.5),
        Param::boolean(QStringLiteral("Flag"), true),
        Param::dateTime(QStringLiteral("Data_Inicio"), QDateTime(QDate(2019, 3, 1), QTime(9, 0))),
    };
    const QByteArray xml = writeRequest(kNs, u"InserirAtividades_Ano_Anterior", params);
    const QString text = wire(xml);

    // SOAP 1.1 envelope with the encoding style declared on the Body.
    EXPECT_TRUE(text.contains(QLatin1String("xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"")));
    EXPECT_TRUE(text.contains(
        QLatin1String("<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">")));
    // Unqualified parameter elements with their xsi:type; the TDate type lives in the namespace "urn:".
    EXPECT_TRUE(text.contains(QLatin1String("<NIF xsi:type=\"xsd:string\">501234567</NIF>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Local xsi:type=\"xsd:string\">Sé</Local>")));
    // The date is expected as a bare number under the TDate type, with the NS2 prefix bound to
    // "urn:" on the element itself rather than on the envelope.
    EXPECT_TRUE(text.contains(QLatin1String("<Data xmlns:NS2=\"urn:\" xsi:type=\"NS2:TDate\">43101</Data>")));
    EXPECT_TRUE(text.contains(QLatin1String("<ANO xsi:type=\"xsd:int\">2019</ANO>")));
    EXPECT_TRUE(text.contains(QLatin1String("<Orcamento xsi:type=\"xsd:double\">1234.5</Orcamento>")));
    EXPECT_TRUE(text.contains(QLatin1String("<Flag xsi:type=\"xsd:boolean\">true</Flag>")));

    // Parsing the very bytes checked above ties the reader to the writer's format.
    const Envelope env = parseEnvelope(xml);
    EXPECT_EQ(env.kind, Envelope::Kind::Message);
    EXPECT_EQ(env.operation, QStringLiteral("InserirAtividades_Ano_Anterior"));
    EXPECT_EQ(env.ns, kNs);
    // ASSERT stops the test when the counts differ, so the loop below cannot index past the end of
    // env.children.
    ASSERT_EQ(env.children.size(), params.size());
    // Expected local type names, index-aligned with params; the reader keeps only the part after
    // the prefix, so "NS2:TDate" gives "TDate" and "xsd:int" gives "int", with the namespace held
    // apart in typeNs.
    const char *types[] = {"string", "string", "TDate", "int", "double", "boolean", "dateTime"};
    for (qsizetype i = 0; i < params.size(); ++i) {
        EXPECT_EQ(env.children[i].name, params[i].name);
        // Comparing with params[i].text means the text each Param factory rendered, for example
        // "1234.5" for the double, is exactly what the reader returns.
        EXPECT_EQ(env.children[i].text, params[i].text);
        EXPECT_EQ(env.children[i].typeName, QString::fromLatin1(types[i]));
    }
    // typeNs is the namespace the prefix resolved to: "urn:" from the element's own declaration,
    // and kXsdNs for the xsd prefix.
    EXPECT_EQ(env.child(u"Data")->typeNs, QStringLiteral("urn:"));
    EXPECT_EQ(env.child(u"NIF")->typeNs, QString::fromLatin1(kXsdNs));
    // child() matches the exact name and gives nullptr when nothing matches, so the near name
    // "Local_" must not find "Local".
    EXPECT_EQ(env.child(u"Local_"), nullptr);
}

// Each text goes out as a single string parameter and must parse back identical, covering markup
// characters, accented text, mixed line ends, edge blanks, a surrogate pair, a CDATA-like sequence
// and a null QString.
TEST(SoapEnvelope, TextsArriveUnchanged)
{
    const QString texts[] = {
        QStringLiteral("a < b & c > d \"quoted\" 'single'"),
        QStringLiteral("Associação Cultural — Ação, çãõé ÀÉÎ"),
        QStringLiteral("line one\r\nline two\r\n\r\nend\r"),
        QStringLiteral("bare\nnewlines\tand\ttabs"),
        QStringLiteral("  leading and trailing blanks  "),
        QString::fromUtf16(u"emoji \U0001F600 and CJK 漢字"),
        QStringLiteral("]]> <![CDATA[ x ]]>"),
        QString(),
    };
    for (const QString &t : texts) {
        const Envelope env = roundTrip({Param::string(QStringLiteral("Evento"), t)});
        ASSERT_EQ(env.children.size(), 1);
        // Streaming the text makes a failure show which input broke.
        EXPECT_EQ(env.children[0].text, t) << t.toStdString();
    }
    // The carriage return travels escaped, so the XML line-end rule cannot fold CR LF.
    const QByteArray xml = writeRequest(kNs, u"X", {Param::string(QStringLiteral("T"), QStringLiteral("a\r\nb"))});
    // An XML reader folds a literal CR LF into a single LF, so the writer must emit CR as the
    // reference &#13; for "a\r\nb" to come back with its CR; the LF itself is written as is.
    EXPECT_TRUE(xml.contains("a&#13;\nb"));
    // UTF-8 on the wire.
    EXPECT_TRUE(writeRequest(kNs, u"X", {Param::string(QStringLiteral("T"), QStringLiteral("ção"))})
                    .contains("\xc3\xa7\xc3\xa3o"));
}

// Control characters other than tab, CR and LF, U+FFFE and unpaired surrogates cannot appear in
// XML, so the writer must replace them rather than produce a document the reader refuses.
TEST(SoapEnvelope, CharactersXmlForbidsAreNeverWritten)
{
    QString bad = QStringLiteral("a");
    bad += QChar(0x01);
    bad += QChar(0x0b);
    bad += QChar(0x1f);
    bad += QChar(0xfffe);
    // Followed by 'b', so no low surrogate pairs with it.
    bad += QChar(0xd800); // a lone high surrogate
    bad += QStringLiteral("b");
    // Last in the string, so no high surrogate precedes it.
    bad += QChar(0xdc00); // a lone low surrogate
    const QByteArray xml = writeRequest(kNs, u"X", {Param::string(QStringLiteral("T"), bad)});
    const Envelope env = parseEnvelope(xml); // the envelope stays well formed
    const QString got = env.children[0].text;
    // One replacement character per forbidden code unit: lengths and counters stay the same.
    EXPECT_EQ(got.size(), bad.size());
    // Traced: 'a' is kept, the five units 0x01, 0x0b, 0x1f, 0xfffe and 0xd800 each become U+FFFD,
    // 'b' is kept and the trailing 0xdc00 becomes U+FFFD, giving eight units like bad.
    EXPECT_EQ(got, QString::fromUtf16(u"a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb\uFFFD"));
}

TEST(SoapEnvelope, ResponseAndResultSelection)
{
    // The result text holds markup, which the writer must escape so it arrives as text; a
    // parameter holding elements is refused by the reader.
    const QByteArray answer =
        writeResponse(kNs, u"login", Param::string(QStringLiteral("return"), QStringLiteral("<r><flag>1</flag></r>")));
    // The response element is the operation name plus "Response", qualified by an NS1 prefix bound
    // to the service namespace.
    EXPECT_TRUE(wire(answer).contains(QLatin1String("<NS1:loginResponse xmlns:NS1=\"urn:UKZQData-IKZQData\">")));
    Envelope env = parseEnvelope(answer);
    EXPECT_EQ(env.operation, QStringLiteral("loginResponse"));
    // result() picks the child named "return", and its text comes back unescaped.
    EXPECT_EQ(env.result().text, QStringLiteral("<r><flag>1</flag></r>"));

    // Without "return", the only element child is the result; with two others there is none.
    const auto body = [](const char *inner) {
        // Builds a minimal response with prefixes the writer never uses, so result() selection is
        // tested on the reader alone.
        return QByteArray("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<s:Body><m:opResponse xmlns:m=\"urn:x\">") +
               inner + "</m:opResponse></s:Body></s:Envelope>";
    };
    EXPECT_EQ(parseEnvelope(body("<result>42</result>")).result().text, QStringLiteral("42"));
    // "return" wins even when it is not the only child.
    EXPECT_EQ(parseEnvelope(body("<a>1</a><return>2</return>")).result().text, QStringLiteral("2"));
    // Two children, neither named "return", leave no choice, so result() throws SoapError instead
    // of picking one.
    EXPECT_THROW(parseEnvelope(body("<a>1</a><b>2</b>")).result(), SoapError);
    // An operation with no children has no result either.
    EXPECT_THROW(parseEnvelope(body("")).result(), SoapError);

    // Other prefixes and a Header are fine; xsi:type resolves through the declarations in scope.
    const QByteArray other =
        "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:q=\"http://www.w3.org/2001/XMLSchema\""
        " xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><e:Header><h>x</h></e:Header><e:Body>"
        "<op xmlns=\"urn:y\"><return i:type=\"q:boolean\">true</return></op></e:Body></e:Envelope>";
    env = parseEnvelope(other);
    // The operation has no prefix, so env.ns comes from its default namespace declaration.
    EXPECT_EQ(env.ns, QStringLiteral("urn:y"));
    // "i:type" is recognised by its namespace rather than by an "xsi" prefix, and "q:boolean"
    // resolves through the root's q declaration to the XML Schema namespace.
    EXPECT_EQ(env.result().typeName, QStringLiteral("boolean"));
    EXPECT_EQ(env.result().typeNs, QString::fromLatin1(kXsdNs));
}

TEST(SoapEnvelope, FaultsCarryTheirText)
{
    // The text mixes accented letters with a "<" and ">" pair, so both escaping and UTF-8 matter.
    const QString text = QStringLiteral("Operação não autorizada: inicie sessão <já>.");
    const Envelope env = parseEnvelope(writeFault(text));
    EXPECT_EQ(env.kind, Envelope::Kind::Fault);
    EXPECT_EQ(env.faultString, text);
    // writeFault takes only the text; the expected fault code is the Server one.
    EXPECT_EQ(env.faultCode, QStringLiteral("SOAP-ENV:Server"));

    // A fault with a detail holding elements is still read.
    const QByteArray withDetail =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
        "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>Falhou</faultstring>"
        "<detail><x><y>1</y></x></detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Nested elements are accepted inside a Fault detail, while the same nesting inside a
    // parameter is refused.
    const Envelope d = parseEnvelope(withDetail);
    EXPECT_EQ(d.kind, Envelope::Kind::Fault);
    EXPECT_EQ(d.faultString, QStringLiteral("Falhou"));
    EXPECT_EQ(d.faultCode, QStringLiteral("SOAP-ENV:Client"));
}

TEST(SoapEnvelope, AttachmentReferences)
{
    const QByteArray xml = writeRequest(kNs, u"UploadFile",
                                        {Param::string(QStringLiteral("afilename"), QStringLiteral("a.pdf")),
                                         Param::attachment(QStringLiteral("afile"), "abc123")});
    // An attachment parameter is an empty element whose href is "cid:" followed by the content id,
    // with no xsi:type.
    EXPECT_TRUE(xml.contains("<afile href=\"cid:abc123\"/>"));
    const Envelope env = parseEnvelope(xml);
    // contentId() strips the "cid:" scheme back to the id given to Param::attachment.
    EXPECT_EQ(env.child(u"afile")->contentId(), QByteArray("abc123"));
    Element e;
    // The angle brackets around the id are dropped and %40 is percent-decoded, so "cid:<x%40y>"
    // gives "x@y".
    e.href = QStringLiteral("cid:<x%40y>");
    EXPECT_EQ(e.contentId(), QByteArray("x@y"));
    e.href = QStringLiteral("#ref");
    // An href that does not start with "cid:" names no attachment, so contentId() is empty.
    EXPECT_TRUE(e.contentId().isEmpty());
}

TEST(SoapEnvelope, MalformedMessagesAreRefused)
{
    const char *cases[] = {
        "",
        "not xml",
        "<a/>", // not an envelope
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><x/></s:Body></s:Envelope>", // 1.2
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"></s:Envelope>",                    // no Body
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body></s:Body></s:Envelope>",   // empty
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><op><p>1</op></s:Body>"
        "</s:Envelope>", // not well formed
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><op><p><q>1</q></p></op></s:Body>"
        "</s:Envelope>", // a parameter holding elements
        "<!DOCTYPE s:Envelope [<!ENTITY x \"boom\">]><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<s:Body><op><p>&x;</p></op></s:Body></s:Envelope>", // a DOCTYPE
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><op><p>&x;</p></op></s:Body>"
        "</s:Envelope>", // an undeclared entity
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><op><p>1</p></op></s:Body>"
        "</s:Envelope><extra/>", // two roots
    };
    // A parse that returns records a failure; each refusal must be a SoapError of kind Malformed,
    // and any other exception type escapes and fails the test.
    for (const char *c : cases) {
        try {
            parseEnvelope(QByteArray(c));
            ADD_FAILURE() << "accepted: " << c;
        } catch (const SoapError &e) {
            EXPECT_EQ(e.kind(), SoapError::Kind::Malformed) << c;
        }
    }
    // Nesting beyond the limit.
    QByteArray deep = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header>";
    // Forty nested d elements inside the Header exceed the reader's depth limit, even though the
    // Body that follows is valid.
    for (int i = 0; i < 40; ++i)
        deep += "<d>";
    for (int i = 0; i < 40; ++i)
        deep += "</d>";
    deep += "</s:Header><s:Body><op/></s:Body></s:Envelope>";
    // Only the exception type is checked here, not its kind.
    EXPECT_THROW(parseEnvelope(deep), SoapError);
}

TEST(SoapEnvelope, MutatedInputOnlyEverThrowsSoapError)
{
    const QByteArray good =
        writeRequest(kNs, u"InserirPrazos",
                     {Param::string(QStringLiteral("Tipo"), QStringLiteral("E & N <ç>")),
                      Param::integer(QStringLiteral("ANO"), 2024),
                      Param::dateTime(QStringLiteral("Data_Inicio"), QDateTime(QDate(2024, 1, 1), QTime(0, 0)))});
    // A fixed seed makes the 3000 mutated inputs the same on every run, so a failure can be
    // reproduced.
    QRandomGenerator rng(20240601);
    for (int i = 0; i < 3000; ++i) {
        QByteArray m = good;
        // One to four edits per input.
        const int edits = 1 + int(rng.bounded(4));
        for (int k = 0; k < edits; ++k) {
            // Four removals take at most 28 bytes, and the message is far longer, so the position
            // draw always has a range.
            const int pos = int(rng.bounded(m.size()));
            // Three kinds of edit: overwrite a byte with any value, delete up to 7 bytes, or
            // insert a copy of up to 11 bytes taken from elsewhere in the message, which can
            // duplicate tags and entity references.
            switch (rng.bounded(3)) {
            case 0:
                m[pos] = char(rng.bounded(256));
                break;
            case 1:
                m.remove(pos, int(rng.bounded(8)));
                break;
            default:
                m.insert(pos, m.mid(int(rng.bounded(m.size())), int(rng.bounded(12))));
                break;
            }
        }
        // Either a returned envelope or a SoapError passes; any other exception, or a crash, fails
        // the test.
        try {
            const Envelope env = parseEnvelope(m);
            (void)env.children.size();
        } catch (const SoapError &) {
        }
    }
    SUCCEED();
}
