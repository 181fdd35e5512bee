/*
 * Writes and reads SOAP 1.1 RPC envelopes with SOAP encoding. On the writing side, Param values
 * built by the factory functions are placed between a fixed envelope opening and closing; the
 * operation element declares its own NS1 prefix, and every text passes through appendEscaped,
 * which also turns UTF-16 into UTF-8. On the reading side, parseEnvelope drives a single-use
 * EnvelopeReader that pulls tokens from XmlReader in one forward pass. That pass checks the
 * Envelope/Header/Body order, collects the children of the call or fault, and registers every
 * element that has an id in m_ids. Only after the whole document has been read are href="#id"
 * references among the call's children resolved, so a reference may point forward. Every failure
 * leaves as a SoapError of kind Malformed, and XmlError is converted on the way.
 */
#include "platform/soap/envelope.h"

#include "platform/soap/soaperror.h"

#include "platform/xml/reader.h"

#include <QHash>

namespace tv::soap {

// ---- writing -------------------------------------------------------------------------------------------------

namespace {

// Encodes one code point as UTF-8 in one to four bytes, chosen by its size: U+00E9 becomes 0xC3
// 0xA9, and U+1F600 becomes four bytes starting with 0xF0. Callers pass single UTF-16 units or
// code points combined from surrogate pairs, so the value is at most U+10FFFF.
void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xc0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.append(char(0xe0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3f)));
        out.append(char(0x80 | (c & 0x3f)));
    } else {
        out.append(char(0xf0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3f)));
        out.append(char(0x80 | ((c >> 6) & 0x3f)));
        out.append(char(0x80 | (c & 0x3f)));
    }
}

// U+FFFD is itself a single UTF-16 unit, so text with replacements keeps as many units as the
// original.
constexpr char32_t kReplacement = 0xfffd;

// Whether XML 1.0 allows the character (surrogates are handled by the caller).
bool allowedInXml(char32_t c)
{
    // Below 0x20 only tab, line feed and carriage return are XML characters; at or above it, only
    // the non-characters U+FFFE and U+FFFF are refused here.
    if (c < 0x20)
        return c == 0x9 || c == 0xa || c == 0xd;
    return c != 0xfffe && c != 0xffff;
}

// Element names are ASCII identifiers; anything else is escaped like an attribute value.
void appendLatin1(QByteArray &out, QStringView s)
{
    // Uses the attribute rules, the stricter set, which also escape quote, line feed and tab.
    appendEscaped(out, s, true);
}

// Declares the SOAP-ENV, xsd, xsi and SOAP-ENC prefixes once for the whole message and opens the
// Body with the SOAP encoding style; appendParam's xsi:type values and writeFault's Fault element
// rely on these prefixes.
const char kEnvelopeOpen[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                             " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                             " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                             " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                             "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
const char kEnvelopeClose[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// String and WideString share xsd:string. Date and Attachment give nullptr, and appendParam
// handles both before it would call this.
const char *xsdTypeName(ValueType t)
{
    switch (t) {
    case ValueType::String:
    case ValueType::WideString:
        return "xsd:string";
    case ValueType::Integer:
        return "xsd:int";
    case ValueType::Double:
        return "xsd:double";
    case ValueType::DateTime:
        return "xsd:dateTime";
    case ValueType::Boolean:
        return "xsd:boolean";
    case ValueType::Date:
    case ValueType::Attachment:
        break;
    }
    return nullptr;
}

void appendParam(QByteArray &out, const Param &p)
{
    out.append('<');
    appendLatin1(out, p.name);
    // An attachment is an empty element with no xsi:type, whose href names the MIME part by
    // Content-ID, e.g. href="cid:part1".
    if (p.type == ValueType::Attachment) {
        out.append(" href=\"cid:");
        appendEscaped(out, p.text, true);
        out.append("\"/>");
        return;
    }
    // A Date is typed TDate in a namespace declared on the element itself (NS2 bound to "urn:"),
    // because the envelope opening declares no prefix for it.
    if (p.type == ValueType::Date)
        out.append(" xmlns:NS2=\"urn:\" xsi:type=\"NS2:TDate\"");
    else
        out.append(" xsi:type=\"").append(xsdTypeName(p.type)).append('"');
    // An empty text gives a self-closing element, which the reader reads back as empty text.
    if (p.text.isEmpty()) {
        out.append("/>");
        return;
    }
    out.append('>');
    // Element text uses the text rules: quote, line feed and tab pass unchanged; &, <, > and
    // carriage return are escaped.
    appendEscaped(out, p.text, false);
    out.append("</");
    appendLatin1(out, p.name);
    out.append('>');
}

// The NS1 prefix is declared on the operation element, so the parameters inside, written without a
// prefix, stay unqualified.
void appendOpen(QByteArray &out, QStringView ns, QStringView name)
{
    out.append("<NS1:");
    appendLatin1(out, name);
    out.append(" xmlns:NS1=\"");
    appendEscaped(out, ns, true);
    out.append("\">");
}

void appendClose(QByteArray &out, QStringView name)
{
    out.append("</NS1:");
    appendLatin1(out, name);
    out.append('>');
}

} // namespace

// Walks the UTF-16 units one at a time: ASCII goes through the switch, a valid surrogate pair
// becomes one four-byte character, and any unit XML forbids becomes U+FFFD.
void appendEscaped(QByteArray &out, QStringView text, bool inAttribute)
{
    const qsizetype n = text.size();
    const char16_t *u = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = u[i];
        if (c < 0x80) {
            switch (c) {
            case '&':
                out.append("&amp;");
                continue;
            case '<':
                out.append("&lt;");
                continue;
            case '>':
                out.append("&gt;");
                continue;
            case '"':
                if (inAttribute) {
                    out.append("&quot;");
                    continue;
                }
                break;
            // A carriage return is always written as a reference because an XML reader turns a
            // literal CR or CRLF into a line feed; written as &#13; it comes back unchanged.
            case '\r':
                out.append("&#13;");
                continue;
            // In an attribute the reader would normalize a literal line feed or tab to a space, so
            // there they travel as references; in element text they survive as they are.
            case '\n':
                if (inAttribute) {
                    out.append("&#10;");
                    continue;
                }
                break;
            case '\t':
                if (inAttribute) {
                    out.append("&#9;");
                    continue;
                }
                break;
            default:
                break;
            }
            // Other C0 controls, e.g. U+0001, are not XML characters and become U+FFFD.
            if (!allowedInXml(c))
                c = kReplacement;
            appendUtf8(out, c);
            continue;
        }
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600, and both units are consumed.
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < n && u[i + 1] >= 0xdc00 && u[i + 1] <= 0xdfff) {
            const char32_t full = 0x10000 + ((c - 0xd800) << 10) + (u[i + 1] - 0xdc00);
            appendUtf8(out, full);
            ++i;
            continue;
        }
        if ((c >= 0xd800 && c <= 0xdfff) || !allowedInXml(c))
            c = kReplacement; // a lone surrogate or a non-character
        appendUtf8(out, c);
    }
}

// Each factory pairs the wire name with a value type and the wire text of the value, made by the
// format helpers.
Param Param::string(const QString &name, const QString &value)
{
    return {name, ValueType::String, value};
}
Param Param::wideString(const QString &name, const QString &value)
{
    return {name, ValueType::WideString, value};
}
Param Param::integer(const QString &name, qint32 value)
{
    return {name, ValueType::Integer, formatInt(value)};
}
Param Param::number(const QString &name, double value)
{
    return {name, ValueType::Double, formatDouble(value)};
}
// A Decimal goes on the wire as its own text, typed xsd:double like a double.
Param Param::number(const QString &name, const Decimal &value)
{
    return {name, ValueType::Double, value.text()};
}
Param Param::date(const QString &name, const QDate &value)
{
    return {name, ValueType::Date, formatDate(value)};
}
Param Param::dateTime(const QString &name, const QDateTime &value)
{
    return {name, ValueType::DateTime, formatDateTime(value)};
}
Param Param::boolean(const QString &name, bool value)
{
    return {name, ValueType::Boolean, formatBool(value)};
}
// The Content-ID bytes are taken as Latin-1, one character per byte, and later written into the
// href after "cid:".
Param Param::attachment(const QString &name, const QByteArray &contentId)
{
    return {name, ValueType::Attachment, QString::fromLatin1(contentId)};
}

// Reserves an estimate of the final size: 600 bytes for the envelope and the operation element,
// plus, per parameter, its name twice, its text and 40 for the type attribute and brackets. For
// example, NIF with text 123456789 adds 3*2 + 9 + 40 = 55. Escaping or multi-byte characters can
// go past the estimate, which only costs a reallocation.
QByteArray writeRequest(QStringView ns, QStringView operation, std::span<const Param> params)
{
    QByteArray out;
    qsizetype size = 600;
    for (const Param &p : params)
        size += p.name.size() * 2 + p.text.size() + 40;
    out.reserve(size);
    out.append(kEnvelopeOpen);
    appendOpen(out, ns, operation);
    for (const Param &p : params)
        appendParam(out, p);
    appendClose(out, operation);
    out.append(kEnvelopeClose);
    return out;
}

QByteArray writeResponse(QStringView ns, QStringView operation, const Param &result)
{
    // The answer element is named after the call with "Response" appended, e.g. login gives
    // loginResponse, in the same namespace.
    const QString name = operation.toString() + QLatin1String("Response");
    QByteArray out;
    out.reserve(600 + result.text.size() * 2);
    out.append(kEnvelopeOpen);
    appendOpen(out, ns, name);
    appendParam(out, result);
    appendClose(out, name);
    out.append(kEnvelopeClose);
    return out;
}

// A fault has no operation element: Fault sits directly in the Body, with faultcode and
// faultstring as escaped element text.
QByteArray writeFault(QStringView faultString, QStringView faultCode)
{
    QByteArray out;
    out.append(kEnvelopeOpen);
    out.append("<SOAP-ENV:Fault><faultcode>");
    appendEscaped(out, faultCode, false);
    out.append("</faultcode><faultstring>");
    appendEscaped(out, faultString, false);
    out.append("</faultstring></SOAP-ENV:Fault>");
    out.append(kEnvelopeClose);
    return out;
}

// ---- reading -------------------------------------------------------------------------------------------------

void requireNoMandatoryHeaders(const Envelope &env)
{
    // The entries are joined and cut to 300 characters, which keeps the error text short when
    // there are many; the fault code is MustUnderstand rather than the default.
    if (!env.mustUnderstand.isEmpty())
        throw SoapError(SoapError::Kind::Malformed,
                        QStringLiteral("Cabeçalho obrigatório não compreendido: ") +
                            env.mustUnderstand.join(QLatin1String(", ")).left(300),
                        QStringLiteral("MustUnderstand"));
}

// Accepts the scheme in any case and angle brackets around the id, then percent-decodes: href
// "CID:<a%40b>" gives "a@b". The brackets are stripped before decoding, so percent-encoded
// brackets remain in the result.
QByteArray Element::contentId() const
{
    QStringView h = href;
    if (!h.startsWith(u"cid:", Qt::CaseInsensitive))
        return {};
    h = h.mid(4);
    if (h.startsWith(u'<') && h.endsWith(u'>'))
        h = h.mid(1, h.size() - 2);
    return QByteArray::fromPercentEncoding(h.toLatin1());
}

// Searches in wire order, so with a repeated name only the first counts; countOf lets callers
// detect such repeats.
const Element *Envelope::child(QStringView name) const
{
    for (const Element &e : children)
        if (e.name == name)
            return &e;
    return nullptr;
}

qsizetype Envelope::countOf(QStringView name) const
{
    qsizetype n = 0;
    for (const Element &e : children)
        if (e.name == name)
            ++n;
    return n;
}

// A child named return is preferred; without one, a single child of any name is taken. No
// children, several children with none named return, or two named return all throw.
const Element &Envelope::result() const
{
    if (countOf(u"return") > 1)
        throw SoapError(SoapError::Kind::Malformed,
                        QStringLiteral("Resposta SOAP com mais de um resultado (%1)").arg(operation.left(100)));
    if (const Element *r = child(u"return"))
        return *r;
    if (children.size() == 1)
        return children.front();
    throw SoapError(SoapError::Kind::Malformed, QStringLiteral("Resposta SOAP sem resultado (%1)").arg(operation));
}

namespace {

using tv::xml::XmlReader;
using Token = tv::xml::XmlReader::Token;

// Used only to name SOAP 1.2 in the version error; any other namespace is reported by its URI.
const char kSoap12EnvelopeNs[] = "http://www.w3.org/2003/05/soap-envelope";
// Header entries with this actor count as addressed to this side, just like entries with no actor.
const char kNextActor[] = "http://schemas.xmlsoap.org/soap/actor/next";
// A reference may name an element that is itself a reference; no sender needs more than a few such steps, and the
// bound also ends every cycle.
constexpr int kMaxReferenceSteps = 16;

// Reads one envelope in a single forward pass. Besides the XML reader, it keeps the current depth
// and the id table that resolve() needs at the end.
class EnvelopeReader
{
public:
    // The bytes are decoded to text before the XML reader is built, so an undecodable document
    // already fails as Malformed in the constructor.
    EnvelopeReader(QByteArrayView xml, const tv::xml::ReaderLimits &limits) : m_xml(decoded(xml), limits) {}

    Envelope read()
    {
        Envelope env;
        // Envelope
        if (!nextStart(0))
            fail(QStringLiteral("documento vazio"));
        // An Envelope in a namespace other than SOAP 1.1 gets the VersionMismatch fault code; a
        // root with any other name is a plain malformed message.
        if (m_xml.localName() == u"Envelope" && m_xml.namespaceUri() != QLatin1String(kEnvelopeNs)) {
            const QString version = m_xml.namespaceUri() == QLatin1String(kSoap12EnvelopeNs)
                                        ? QStringLiteral("SOAP 1.2")
                                        : QStringLiteral("espaço de nomes %1").arg(m_xml.namespaceUri().left(200));
            throw SoapError(SoapError::Kind::Malformed,
                            QStringLiteral("Versão SOAP não suportada (%1): só SOAP 1.1 é aceite").arg(version),
                            QStringLiteral("VersionMismatch"));
        }
        if (m_xml.localName() != u"Envelope")
            fail(QStringLiteral("o elemento raiz não é um envelope SOAP 1.1"));
        // An optional Header, then the Body: nothing else may come before the Body.
        if (!nextStart(1))
            fail(QStringLiteral("envelope sem Body"));
        // A Header, when it comes first among the Envelope's children, is consumed, and the next
        // sibling must then be the Body.
        if (isEnvelopeElement(u"Header")) {
            readHeader(env);
            if (!nextStart(1))
                fail(QStringLiteral("envelope sem Body"));
        }
        if (!isEnvelopeElement(u"Body"))
            fail(isEnvelopeElement(u"Header")
                     ? QStringLiteral("Header repetido")
                     : QStringLiteral("o elemento %1 vem antes do Body").arg(m_xml.localName().left(100)));
        // The call (or answer, or fault) is the first Body element that is not an independent element of the
        // encoding (one with an id, unless it is marked as a root); the others are there to be referenced.
        bool main = false;
        // Each element directly in the Body is read in full, whether it is the call or an
        // independent element there only to be referenced, so every id in it is registered.
        while (nextStart(2)) {
            if (!main && isMainElement()) {
                main = true;
                // A Fault in the SOAP 1.1 namespace fills faultCode and faultString; any other
                // main element is the call or answer, and its local name and namespace become
                // operation and ns.
                if (m_xml.namespaceUri() == QLatin1String(kEnvelopeNs) && m_xml.localName() == u"Fault") {
                    env.kind = Envelope::Kind::Fault;
                    readFault(env);
                } else {
                    env.operation = m_xml.localName().toString();
                    env.ns = m_xml.namespaceUri();
                    readChildren(env);
                }
                continue;
            }
            // Any other Body element is read only to register its ids, then dropped.
            Element independent;
            readElement(independent);
        }
        if (!main)
            fail(QStringLiteral("Body vazio"));
        // What follows the Body is never a Header (which would have to be understood before the Body is acted on)
        // nor a second Body; the rest of the document must still be well formed.
        while (nextStart(1)) {
            if (isEnvelopeElement(u"Header"))
                fail(QStringLiteral("o Header vem depois do Body"));
            if (isEnvelopeElement(u"Body"))
                fail(QStringLiteral("Body repetido"));
            skipElement();
        }
        // Drains the rest of the document so that an XML error after the Envelope still fails the
        // whole message.
        while (next() != Token::EndDocument) {
        }
        // References are resolved only now, when every id in the document is known, so a parameter
        // may point to an element that comes later; only the call's direct children are resolved.
        for (Element &e : env.children)
            resolve(e);
        return env;
    }

private:
    // Marked noreturn so that decoded() and next() need no return statement after their catch
    // blocks.
    [[noreturn]] static void fail(const QString &why)
    {
        throw SoapError(SoapError::Kind::Malformed, QStringLiteral("Mensagem SOAP inválida: ") + why);
    }

    static QString decoded(QByteArrayView xml)
    {
        try {
            return XmlReader::decode(xml);
        } catch (const tv::xml::XmlError &e) {
            fail(e.message());
        }
    }

    // Every token passes through here, so m_depth always reflects the last token and any XmlError
    // becomes SoapError(Malformed).
    Token next()
    {
        try {
            const Token t = m_xml.next();
            m_depth = m_xml.depth();
            return t;
        } catch (const tv::xml::XmlError &e) {
            fail(e.message());
        }
    }

    // Advances to the next start element at the given depth (0 = root); false at the end of the enclosing element.
    bool nextStart(int depth)
    {
        // A start element counts only when it sits one level below the given depth, as a child of
        // the element at that depth; deeper tokens are passed over, and an end element below the
        // given depth means that element has closed.
        for (;;) {
            const Token t = next();
            if (t == Token::EndDocument)
                return false;
            if (t == Token::StartElement && m_depth == depth + 1)
                return true;
            if (t == Token::EndElement && m_depth < depth)
                return false;
        }
    }

    void skipElement()
    {
        // Runs until the end tag that takes the depth below that of the skipped element; reaching
        // the end of the document first means the document was cut short.
        const int depth = m_depth;
        for (;;) {
            const Token t = next();
            if (t == Token::EndDocument)
                fail(QStringLiteral("documento incompleto"));
            if (t == Token::EndElement && m_depth < depth)
                return;
        }
    }

    // Text of the current element; elements inside are refused unless allowed (then skipped).
    QString readText(bool allowElements)
    {
        QString text;
        // Only characters directly inside the element are kept. When nested elements are allowed,
        // their text is dropped: a<b>c</b>d reads as ad.
        const int depth = m_depth;
        for (;;) {
            const Token t = next();
            if (t == Token::Characters) {
                if (m_depth == depth)
                    text += m_xml.text();
            } else if (t == Token::StartElement) {
                if (!allowElements)
                    fail(QStringLiteral("o parâmetro %1 contém elementos").arg(m_xml.localName()));
            } else if (t == Token::EndElement && m_depth < depth) {
                return text;
            } else if (t == Token::EndDocument) {
                fail(QStringLiteral("documento incompleto"));
            }
        }
    }

    bool isEnvelopeElement(QStringView localName) const
    {
        return m_xml.namespaceUri() == QLatin1String(kEnvelopeNs) && m_xml.localName() == localName;
    }

    bool isMainElement() const
    {
        // An enc:root attribute decides on its own: root="1" makes the element the main one even
        // when it has an id, and any other value rules it out. Without that attribute, the element
        // is main only when it has no unqualified id.
        bool hasId = false;
        for (const tv::xml::XmlAttribute &a : m_xml.attributes()) {
            if (a.localName == u"root" && a.namespaceUri == QLatin1String(kEncodingNs))
                return a.value.trimmed() == u"1";
            if (a.localName == u"id" && a.namespaceUri.isEmpty())
                hasId = true;
        }
        return !hasId;
    }

    // Header entries that must be understood by this node (no actor, or the "next" one); this side understands
    // none, so the caller refuses the message when there are any.
    void readHeader(Envelope &env)
    {
        // Each header entry is judged by its SOAP-namespace attributes and then skipped whole; its
        // content is never read.
        const int depth = m_depth;
        while (nextStart(depth)) {
            bool must = false;
            bool forUs = true;
            for (const tv::xml::XmlAttribute &a : m_xml.attributes()) {
                if (a.namespaceUri != QLatin1String(kEnvelopeNs))
                    continue;
                // mustUnderstand counts when its trimmed value is "1" or "true". An entry with an
                // actor other than next is not addressed here and is ignored even when it is
                // mandatory.
                if (a.localName == u"mustUnderstand")
                    must = a.value.trimmed() == u"1" || a.value.trimmed() == u"true";
                else if (a.localName == u"actor")
                    forUs = a.value.trimmed() == QLatin1String(kNextActor);
            }
            if (must && forUs)
                env.mustUnderstand.append(
                    QStringLiteral("{%1}%2").arg(m_xml.namespaceUri().left(200), m_xml.localName().left(100)));
            skipElement();
        }
    }

    // Reads the current element: its attributes, its text, and any elements inside (each registered by its id,
    // so that references can reach them wherever they are). Returns whether it held elements.
    bool readElement(Element &e)
    {
        e.name = m_xml.localName().toString();
        QString id;
        for (const tv::xml::XmlAttribute &a : m_xml.attributes()) {
            if (a.namespaceUri.isEmpty()) {
                if (a.localName == u"href")
                    e.href = a.value;
                else if (a.localName == u"id")
                    id = a.value;
            } else if (a.namespaceUri == QLatin1String(kXsiNs) && a.localName == u"type") {
                // An xsi:type value such as xsd:int gives typeName int and, as typeNs, the URI
                // bound to xsd at that element; an unprefixed value is resolved with an empty
                // prefix.
                const QStringView v = a.value;
                const qsizetype colon = v.indexOf(u':');
                e.typeName = (colon < 0 ? v : v.mid(colon + 1)).toString();
                e.typeNs = m_xml.resolve(colon < 0 ? QStringView() : v.left(colon));
            } else if (a.namespaceUri == QLatin1String(kXsiNs) && a.localName == u"nil") {
                // Unlike mustUnderstand, nil is compared untrimmed, so " true" does not count.
                e.nil = a.value == u"true" || a.value == u"1";
            }
        }
        bool compound = false;
        const int depth = m_depth;
        // Nested elements are read recursively into a throwaway Element, whose only use is to
        // register their ids. Each nested call consumes its own tokens up to its end tag, so this
        // element keeps only its own direct text.
        for (;;) {
            const Token t = next();
            if (t == Token::Characters) {
                e.text += m_xml.text();
            } else if (t == Token::StartElement) {
                compound = true;
                Element inner;
                readElement(inner);
            } else if (t == Token::EndElement && m_depth < depth) {
                break;
            } else if (t == Token::EndDocument) {
                fail(QStringLiteral("documento incompleto"));
            }
        }
        // A nil value has no content (XML Schema): one with content is not a value that can be read.
        if (e.nil && (compound || !e.text.isEmpty()))
            fail(QStringLiteral("o elemento %1 é nulo (xsi:nil) mas tem conteúdo").arg(e.name.left(100)));
        // The id is registered after the content, with a copy of the finished element and whether
        // it held elements; a nested element is therefore registered before its parent. A second
        // element with the same id anywhere fails.
        if (!id.isEmpty()) {
            if (m_ids.contains(id))
                fail(QStringLiteral("identificador repetido (%1)").arg(id.left(100)));
            m_ids.insert(id, Target{e, compound});
        }
        return compound;
    }

    void readChildren(Envelope &env)
    {
        const int depth = m_depth;
        while (nextStart(depth)) {
            Element e;
            // Parameters must be simple values: one that holds elements fails the parse.
            if (readElement(e))
                fail(QStringLiteral("o parâmetro %1 contém elementos").arg(e.name));
            env.children.append(std::move(e));
        }
    }

    // Replaces a reference to another element of the Body ("#id") by that element's value.
    void resolve(Element &e) const
    {
        // Follows the chain of references. Each step copies the target's text, nil and href, so a
        // target whose href is another #id leads to a further step, and one with cid: ends as an
        // attachment reference. The element keeps its own xsi:type unless the target has one. For
        // example, #a pointing to an element with href #b whose text is 5 takes two steps and ends
        // with text 5; a cycle from #a to #a fails after 16 steps.
        if (!e.href.startsWith(u'#'))
            return;
        // Kept to name the starting reference in the error, because e.href changes at each step.
        const QString first = e.href;
        for (int step = 0; e.href.startsWith(u'#'); ++step) {
            if (step == kMaxReferenceSteps)
                fail(QStringLiteral("referência circular ou demasiado longa (%1) no parâmetro %2")
                         .arg(first.left(100), e.name));
            const auto it = m_ids.constFind(e.href.mid(1));
            if (it == m_ids.cend())
                fail(QStringLiteral("referência sem destino (%1) no parâmetro %2").arg(e.href.left(100), e.name));
            // A reference to an element that holds elements fails like a parameter that holds
            // elements.
            if (it->compound)
                fail(QStringLiteral("o parâmetro %1 contém elementos").arg(e.name));
            const Element &t = it->element;
            e.text = t.text;
            e.nil = t.nil;
            e.href = t.href;
            if (!t.typeName.isEmpty()) {
                e.typeName = t.typeName;
                e.typeNs = t.typeNs;
            }
        }
    }

    void readFault(Envelope &env)
    {
        const int depth = m_depth;
        // Only faultcode (trimmed) and faultstring (as written) are kept, and both must be plain
        // text; any other entry, such as detail, may hold elements and is read only to skip it.
        while (nextStart(depth)) {
            const QString name = m_xml.localName().toString();
            if (name == u"faultcode")
                env.faultCode = readText(false).trimmed();
            else if (name == u"faultstring")
                env.faultString = readText(false);
            else
                readText(true);
        }
    }

    // What an id points to: a copy of the element as read, and whether it held elements, which
    // resolve() refuses.
    struct Target
    {
        Element element;
        bool compound = false;
    };

    XmlReader m_xml;
    int m_depth = 0;
    QHash<QString, Target> m_ids;
};

} // namespace

// A fresh reader per call, so the id table lives only for this parse.
Envelope parseEnvelope(QByteArrayView xml, const tv::xml::ReaderLimits &limits)
{
    EnvelopeReader reader(xml, limits);
    return reader.read();
}

Envelope parseEnvelope(QByteArrayView xml)
{
    // The default ReaderLimits apply when the caller gives none.
    return parseEnvelope(xml, tv::xml::ReaderLimits{});
}

} // namespace tv::soap
