// The XML reader: what it reads, what it refuses, and that each limit stops a document as soon as it is passed.
#include "platform/soap/envelope.h"
#include "platform/soap/soaperror.h"
#include "platform/xml/reader.h"

#include <gtest/gtest.h>

#include <type_traits>

using tv::xml::ReaderLimits;
using tv::xml::XmlError;
using tv::xml::XmlReader;
using Token = XmlReader::Token;

namespace {

// The document as a line of tokens: <name{ns}>, </name>, "text", [attr=value].
QString tokens(const QString &doc, const ReaderLimits &limits = {})
{
    XmlReader r(doc, limits);
    QString out;
    for (Token t = r.next(); t != Token::EndDocument; t = r.next()) {
        if (t == Token::StartElement) {
            out += QLatin1Char('<') + r.localName().toString();
            if (!r.namespaceUri().isEmpty())
                out += QLatin1Char('{') + r.namespaceUri() + QLatin1Char('}');
            for (const auto &a : r.attributes())
                out += QStringLiteral(" [%1%2=%3]")
                           .arg(a.namespaceUri.isEmpty() ? QString() : a.namespaceUri + u'|', a.localName, a.value);
            out += QLatin1Char('>');
        } else if (t == Token::EndElement) {
            out += QStringLiteral("</%1>").arg(r.localName());
        } else {
            out += QLatin1Char('"') + r.text() + QLatin1Char('"');
        }
    }
    return out;
}

QString refusal(const QString &doc, const ReaderLimits &limits = {})
{
    try {
        tokens(doc, limits);
    } catch (const XmlError &e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

TEST(XmlReader, ReadsWhatTheServicesSend)
{
    EXPECT_EQ(
        tokens(QStringLiteral("<?xml version=\"1.0\"?><!-- c --><a xmlns=\"urn:d\" xmlns:p=\"urn:p\" "
                              "p:x='1' y=\"&lt;&amp;&#65;&#x42;\"><p:b>t&#13;\r\nu<![CDATA[<&>]]></p:b><c/></a>")),
        QStringLiteral("<a{urn:d} [urn:p|x=1] [y=<&AB]><b{urn:p}>\"t\r\nu<&>\"</b><c{urn:d}></c></a>"));
    // Line ends fold to LF, a referenced CR stays; white space in attributes becomes blanks.
    EXPECT_EQ(tokens(QStringLiteral("<a v=\"x\ty\">1\r2\r\n3&#13;</a>")),
              QStringLiteral("<a [v=x y]>\"1\n2\n3\r\"</a>"));
    EXPECT_EQ(tokens(QStringLiteral("<a>\U0001F600 é</a>")), QStringLiteral("<a>\"\U0001F600 é\"</a>"));
    EXPECT_EQ(XmlReader::decode(QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>")),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>é</a>"));
    EXPECT_THROW(XmlReader::decode(QByteArray("<a>\xff</a>")), XmlError);
}

// The reader holds its text: one decoded on the spot, as the header shows it, is read whole after the statement
// that made it (the sanitizer build catches a reader left with a view of freed text), and no copy of a reader can
// keep a view of another's text.
static_assert(!std::is_copy_constructible_v<XmlReader> && !std::is_move_constructible_v<XmlReader>);

TEST(XmlReader, ReadsATextDecodedOnTheSpot)
{
    XmlReader r(XmlReader::decode(QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xe7\">"
                                             "Associa\xe7\xe3o</a>")));
    // Something the allocator can hand the freed text's memory to.
    const QString other = QString(60, u'x');
    ASSERT_EQ(r.next(), Token::StartElement);
    EXPECT_EQ(r.localName(), u"a");
    ASSERT_EQ(r.attributes().size(), 1);
    EXPECT_EQ(r.attributes().front().value, QStringLiteral("ç"));
    ASSERT_EQ(r.next(), Token::Characters);
    EXPECT_EQ(r.text(), QStringLiteral("Associação"));
    EXPECT_EQ(r.next(), Token::EndElement);
    EXPECT_EQ(r.next(), Token::EndDocument);
    EXPECT_EQ(other.size(), 60);
}

TEST(XmlReader, RefusesWhatIsNotWellFormedOrNotAccepted)
{
    const struct
    {
        const char *doc;
        const char *why;
    } cases[] = {
        {"<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "DOCTYPE"},
        {"<a>&x;</a>", "entidade"},
        {"<a>&#1;</a>", "carácter"},
        {"<a>\x01</a>", "carácter"},
        {"<a b=\"1\" b=\"2\"/>", "repetido"},
        {"<p:a/>", "prefixo"},
        {"<a></b>", "não corresponde"},
        {"<a/><b/>", "raiz"},
        {"text<a/>", "fora do elemento raiz"},
        {"<a>", "incompleto"},
        {"", "sem elemento raiz"},
        {"<a b=1/>", "aspas"},
        {"<a><!-- x</a>", "sem fim"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(refusal(QString::fromUtf8(c.doc)).contains(QString::fromUtf8(c.why)))
            << c.doc << " -> " << refusal(QString::fromUtf8(c.doc)).toStdString();
}

TEST(XmlReader, EveryLimitRefusesAsSoonAsItIsPassed)
{
    ReaderLimits l;
    l.maxDepth = 4;
    l.maxElements = 10;
    l.maxAttributes = 3;
    l.maxTextLength = 8;
    l.maxNameLength = 6;
    EXPECT_EQ(refusal(QStringLiteral("<a><a><a><a></a></a></a></a>"), l), QStringLiteral("(accepted)"));
    EXPECT_EQ(refusal(QStringLiteral("<a><a><a><a><a>"), l), QStringLiteral("demasiados níveis"));
    EXPECT_EQ(refusal(QStringLiteral("<r>") + QStringLiteral("<e/>").repeated(9) + QStringLiteral("</r>"), l),
              QStringLiteral("(accepted)"));
    EXPECT_EQ(refusal(QStringLiteral("<r>") + QStringLiteral("<e/>").repeated(10), l),
              QStringLiteral("demasiados elementos"));
    EXPECT_EQ(refusal(QStringLiteral("<a x='1' y='2' z='3'/>"), l), QStringLiteral("(accepted)"));
    // The fourth attribute stops the reader: what follows is never looked at (here, not even well formed).
    EXPECT_EQ(refusal(QStringLiteral("<a x='1' y='2' z='3' w='4' ") + QString(1000, u'<'), l),
              QStringLiteral("demasiados atributos num elemento"));
    EXPECT_EQ(refusal(QStringLiteral("<a>12345678</a>"), l), QStringLiteral("(accepted)"));
    EXPECT_EQ(refusal(QStringLiteral("<a>123456789</a>"), l), QStringLiteral("texto demasiado longo"));
    EXPECT_EQ(refusal(QStringLiteral("<abcdefg/>"), l), QStringLiteral("nome demasiado longo"));
}

TEST(XmlReader, EnvelopeUnderTheServersLimitsIsRefusedAsMalformed)
{
    QByteArray attrs;
    for (int i = 0; i < 60000; ++i)
        attrs += " a" + QByteArray::number(i) + "=\"1\"";
    const QByteArray bomb = "<E:Envelope xmlns:E=\"http://schemas.xmlsoap.org/soap/envelope/\"><E:Body><p" + attrs +
                            "/></E:Body></E:Envelope>";
    ReaderLimits l;
    l.maxAttributes = 16;
    try {
        tv::soap::parseEnvelope(bomb, l);
        ADD_FAILURE() << "accepted";
    } catch (const tv::soap::SoapError &e) {
        EXPECT_EQ(e.kind(), tv::soap::SoapError::Kind::Malformed);
        EXPECT_TRUE(e.message().contains(QStringLiteral("demasiados atributos")));
    }
}

} // namespace
