/*
 * Turns bytes into text and reads that text as a stream of XML tokens, one per call to next.
 * decode picks the encoding from a byte order mark or the declaration, and the constructor steps
 * over a leading U+FEFF. next looks at what stands at m_pos and hands over to readStartTag,
 * readEndTag or readText, which move m_pos forward and fill the current name, namespace,
 * attributes or text. m_open holds the open elements, each with the size m_scopes had before its
 * namespace declarations, so an element's end cuts m_scopes back to that size. An empty-element
 * tag sets m_pendingEnd, and the next call reports its end without reading.
 */
#include "platform/xml/reader.h"

#include <QStringDecoder>

namespace tv::xml {

namespace {

const QString kXmlNs = QStringLiteral("http://www.w3.org/XML/1998/namespace");
const QString kXmlnsNs = QStringLiteral("http://www.w3.org/2000/xmlns/");

// These are the only four characters that count as white space; no other Unicode space is blank
// here.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    // Every code unit from 0x80 up passes, surrogates included, so a name character outside ASCII
    // is never refused here.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return isNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

// Characters XML 1.0 allows (surrogates are checked in pairs by the caller).
bool allowedCode(char32_t c)
{
    // Tab, LF and CR are the only characters below 0x20 that pass; U+0001, for example, fails.
    if (c < 0x20)
        return c == 0x9 || c == 0xa || c == 0xd;
    // A lone surrogate fails; appendChecked takes a high surrogate with its partner before this
    // check, so only lone low surrogates and character references reach it.
    if (c >= 0xd800 && c <= 0xdfff)
        return false;
    // U+FFFE, U+FFFF and anything past U+10FFFF fail; a character reference's number can reach
    // that last range.
    return c != 0xfffe && c != 0xffff && c <= 0x10ffff;
}

// The encoding named by the XML declaration at the start of ASCII-compatible bytes; empty when none.
QByteArray declaredEncoding(QByteArrayView bytes)
{
    // Only a declaration at byte 0 counts; bytes that start with blanks are read as UTF-8.
    if (!bytes.startsWith("<?xml"))
        return {};
    // The closing "?>" is looked for only in the first 200 bytes; a declaration longer than that
    // counts as naming no encoding.
    const qsizetype end = bytes.first(qMin<qsizetype>(bytes.size(), 200)).indexOf("?>");
    if (end < 0)
        return {};
    const QByteArrayView decl = bytes.first(end);
    // The first "encoding" anywhere in the declaration is taken.
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    // Blanks and '=' are skipped in any number and order, so encoding = 'x' and encoding=='x' both
    // reach the quote.
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '='))
        ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return {};
    const char quote = decl[i];
    const qsizetype close = decl.indexOf(quote, i + 1);
    if (close < 0)
        return {};
    // The name is lowered so that decode compares it with lower-case names only; "UTF-8" becomes
    // "utf-8".
    return decl.sliced(i + 1, close - i - 1).toByteArray().toLower();
}

} // namespace

QString XmlReader::decode(QByteArrayView bytes)
{
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    qsizetype skip = 0;
    // A byte order mark wins over any declaration: the three-byte one keeps UTF-8, the two-byte
    // ones choose the UTF-16 byte order, and each is dropped from the bytes decoded.
    if (bytes.startsWith("\xef\xbb\xbf")) {
        skip = 3;
    } else if (bytes.startsWith("\xff\xfe")) {
        encoding = QStringDecoder::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xfe\xff")) {
        encoding = QStringDecoder::Utf16BE;
        skip = 2;
    } else {
        const QByteArray name = declaredEncoding(bytes);
        // No declaration, or one naming UTF-8 or ASCII, reads as UTF-8, since ASCII bytes are
        // valid UTF-8.
        if (name.isEmpty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") {
            encoding = QStringDecoder::Utf8;
        } else if (name == "iso-8859-1" || name == "latin1" || name == "latin-1") {
            encoding = QStringDecoder::Latin1;
        } else {
            // Any other name is looked up by Qt; an unknown one throws, and a known one decodes
            // the whole input, declaration included.
            QStringDecoder named(name.constData(), QStringDecoder::Flag::Stateless);
            if (!named.isValid())
                throw XmlError(QStringLiteral("codificação não suportada: ") + QString::fromLatin1(name));
            QString out = named.decode(bytes);
            if (named.hasError())
                throw XmlError(QStringLiteral("carateres inválidos na codificação ") + QString::fromLatin1(name));
            return out;
        }
    }
    // Invalid sequences make hasError true, and decode throws rather than returning a text with
    // replacement characters.
    QStringDecoder d(encoding, QStringDecoder::Flag::Stateless);
    QString out = d.decode(bytes.sliced(skip));
    if (d.hasError())
        throw XmlError(QStringLiteral("carateres inválidos na codificação do documento"));
    return out;
}

// m_doc is declared before m_in, so it is moved in first and the view is made over the reader's
// own text.
XmlReader::XmlReader(QString text, const ReaderLimits &limits) : m_doc(std::move(text)), m_in(m_doc), m_limits(limits)
{
    // A leading U+FEFF is stepped over, so it is not read as content outside the root.
    if (m_in.startsWith(QChar(0xfeff)))
        m_pos = 1;
}

void XmlReader::fail(const QString &why) const
{
    throw XmlError(why);
}

void XmlReader::skipBlanks()
{
    while (!atEnd() && isBlank(m_in[m_pos]))
        ++m_pos;
}

void XmlReader::skipPast(QStringView terminator, const char *what)
{
    // The search starts at m_pos, after the opener already passed, so "<!-->" is not closed by its
    // own "-->".
    const qsizetype end = m_in.indexOf(terminator, m_pos);
    if (end < 0)
        fail(QStringLiteral("%1 sem fim").arg(QLatin1StringView(what)));
    m_pos = end + terminator.size();
}

QStringView XmlReader::readName()
{
    const qsizetype start = m_pos;
    // The first character must be able to start a name; a digit, '-' or '.' may only follow it.
    if (atEnd() || !isNameStart(m_in[m_pos]))
        fail(QStringLiteral("nome inválido"));
    while (!atEnd() && isNameChar(m_in[m_pos])) {
        ++m_pos;
        // The length is checked at every step, so an over-long name fails after maxNameLength + 1
        // characters without being scanned to its end.
        if (m_pos - start > m_limits.maxNameLength)
            fail(QStringLiteral("nome demasiado longo"));
    }
    return m_in.sliced(start, m_pos - start);
}

void XmlReader::appendChecked(QString &out, QChar c)
{
    // c must be the character at m_pos; every caller passes m_in[m_pos].
    assert(!atEnd() && m_in[m_pos] == c);
    const char16_t u = c.unicode();
    // A high surrogate must be followed by a low one; the pair stands for one code point above
    // U+FFFF and is copied as two units.
    if (u >= 0xd800 && u <= 0xdbff) {
        // A surrogate pair travels whole.
        if (m_pos + 1 >= m_in.size() || !m_in[m_pos + 1].isLowSurrogate())
            fail(QStringLiteral("carácter inválido"));
        out.append(c).append(m_in[m_pos + 1]);
        m_pos += 2;
        return;
    }
    // A lone low surrogate also fails here; the message gives the code unit as four hexadecimal
    // digits.
    if (!allowedCode(u))
        fail(QStringLiteral("carácter inválido (U+%1)").arg(uint(u), 4, 16, QLatin1Char('0')));
    if (u == '\r') {
        // CR LF and a lone CR become LF.
        out.append(u'\n');
        ++m_pos;
        // The LF after a CR is consumed here, so the pair yields one LF and not two line ends.
        if (!atEnd() && m_in[m_pos] == u'\n')
            ++m_pos;
        return;
    }
    out.append(c);
    ++m_pos;
}

// The run of ordinary characters from m_pos on: none that ends text or a value ('<', '&', stop), needs a check or
// normalising (controls, line ends, surrogates, U+FFFE and U+FFFF). m_pos moves past it.
QStringView XmlReader::takePlainRun(char16_t stop)
{
    const qsizetype start = m_pos;
    while (m_pos < m_in.size()) {
        const char16_t u = m_in[m_pos].unicode();
        // The run stops at anything that appendChecked or appendReference must handle; 0xfffe and
        // above covers U+FFFE and U+FFFF. Each character of a run is looked at once.
        if (u == stop || u == '<' || u == '&' || u < 0x20 || (u >= 0xd800 && u <= 0xdfff) || u >= 0xfffe)
            break;
        ++m_pos;
    }
    // The run is a view into m_in. It is empty when the first character already stops it, and the
    // callers then use appendChecked.
    return m_in.sliced(start, m_pos - start);
}

void XmlReader::appendReference(QString &out)
{
    assert(!atEnd() && m_in[m_pos] == u'&');
    // The ';' is sought only in the next 12 characters, which keeps the lookup bounded;
    // "&#x0000000041;" has its ';' at 13 and fails as having no end.
    const qsizetype semi = m_in.sliced(m_pos, qMin<qsizetype>(12, m_in.size() - m_pos)).indexOf(u';');
    if (semi < 0)
        fail(QStringLiteral("referência inválida"));
    // ref is what lies between '&' and ';'. "&;" gives an empty ref, which ends in the entity
    // refusal below.
    const QStringView ref = m_in.sliced(m_pos + 1, semi - 1);
    m_pos += semi + 1;
    if (ref == u"lt")
        out.append(u'<');
    else if (ref == u"gt")
        out.append(u'>');
    else if (ref == u"amp")
        out.append(u'&');
    else if (ref == u"apos")
        out.append(u'\'');
    else if (ref == u"quot")
        out.append(u'"');
    else if (ref.startsWith(u'#')) {
        bool ok = false;
        // "#x" takes hexadecimal digits and '#' alone takes decimal ones, so "#x41" and "#65" both
        // give 'A'. toUInt fails on an empty or non-digit rest, so "#", "#x" and "#X41" are
        // refused.
        const uint code = ref.startsWith(u"#x") ? ref.sliced(2).toUInt(&ok, 16) : ref.sliced(1).toUInt(&ok, 10);
        if (!ok || ref.size() < 2 || !allowedCode(code))
            fail(QStringLiteral("referência a carácter inválida"));
        const char32_t c = code;
        // fromUcs4 gives a surrogate pair for code points above U+FFFF.
        out.append(QStringView(QChar::fromUcs4(c)));
    } else {
        fail(QStringLiteral("referência a entidade não é aceite"));
    }
}

void XmlReader::splitName(QStringView qname, QString &prefix, QString &local) const
{
    const qsizetype colon = qname.indexOf(u':');
    if (colon < 0) {
        prefix.clear();
        local = qname.toString();
        return;
    }
    // A colon at either end, or a second colon, is refused: "a:b" splits into "a" and "b", while
    // ":b", "a:" and "a:b:c" fail.
    if (colon == 0 || colon == qname.size() - 1 || qname.sliced(colon + 1).contains(u':'))
        fail(QStringLiteral("nome qualificado inválido: %1").arg(qname));
    prefix = qname.first(colon).toString();
    local = qname.sliced(colon + 1).toString();
}

QString XmlReader::resolve(QStringView prefix) const
{
    // The xml prefix is bound without any declaration.
    if (prefix == u"xml")
        return kXmlNs;
    // Scopes are searched from the newest, so an inner declaration hides an outer one with the
    // same prefix. An unbound prefix, or "" when no default is declared, gives an empty string.
    for (qsizetype i = m_scopes.size() - 1; i >= 0; --i)
        if (m_scopes.at(i).prefix == prefix)
            return m_scopes.at(i).uri;
    return {};
}

void XmlReader::readStartTag()
{
    assert(m_pos >= 1 && m_in[m_pos - 1] == u'<');
    // A start tag after the root has closed would open a second root.
    if (m_rootClosed)
        fail(QStringLiteral("mais de um elemento raiz"));
    // m_open does not hold this element yet, hence the + 1: with maxDepth 32 the 32nd nested level
    // passes and the 33rd fails.
    if (int(m_open.size()) + 1 > m_limits.maxDepth)
        fail(QStringLiteral("demasiados níveis"));
    // Every start tag of the document counts, empty ones included.
    if (++m_elements > m_limits.maxElements)
        fail(QStringLiteral("demasiados elementos"));
    m_rootSeen = true;
    const QStringView qname = readName();
    // scopeEnd records m_scopes' size before this element's xmlns attributes are appended.
    Open open{qname.toString(), m_scopes.size()};
    m_attributes.clear();
    // The names are views into m_in and stay valid as long as the reader's text.
    QList<std::pair<QStringView, QString>> raw; // qualified name, value
    bool empty = false;
    for (;;) {
        // before marks where the blanks begin: a name reached without skipping any would touch the
        // element name or the previous value.
        const qsizetype before = m_pos;
        skipBlanks();
        if (atEnd())
            fail(QStringLiteral("marca de início sem fim"));
        if (m_in[m_pos] == u'>') {
            ++m_pos;
            break;
        }
        // "/>" ends an empty element; the next call gives its end through m_pendingEnd.
        if (lookingAt(u"/>")) {
            m_pos += 2;
            empty = true;
            break;
        }
        if (m_pos == before)
            fail(QStringLiteral("falta um espaço entre atributos"));
        const QStringView name = readName();
        // Namespace declarations count against maxAttributes like any other attribute.
        if (int(raw.size()) + 1 > m_limits.maxAttributes)
            fail(QStringLiteral("demasiados atributos num elemento"));
        // Names are compared as written, prefix included, in a scan bounded by maxAttributes.
        for (const auto &r : raw)
            if (r.first == name)
                fail(QStringLiteral("atributo repetido: %1").arg(name));
        skipBlanks();
        if (atEnd() || m_in[m_pos] != u'=')
            fail(QStringLiteral("atributo sem valor: %1").arg(name));
        ++m_pos;
        skipBlanks();
        if (atEnd() || (m_in[m_pos] != u'"' && m_in[m_pos] != u'\''))
            fail(QStringLiteral("valor de atributo sem aspas: %1").arg(name));
        // Either quote may open the value, and only the same one closes it, so the other kind can
        // stand inside.
        const QChar quote = m_in[m_pos++];
        QString value;
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("valor de atributo sem fim"));
            const QChar c = m_in[m_pos];
            if (c == quote) {
                ++m_pos;
                break;
            }
            if (c == u'<')
                fail(QStringLiteral("'<' num valor de atributo"));
            if (c == u'&') {
                appendReference(value);
            } else if (c == u'\t' || c == u'\n' || c == u'\r') {
                // Attribute-value normalisation: literal white space becomes a blank.
                value.append(u' ');
                ++m_pos;
                if (c == u'\r' && !atEnd() && m_in[m_pos] == u'\n')
                    ++m_pos;
            } else if (const QStringView run = takePlainRun(quote.unicode()); !run.isEmpty()) {
                value.append(run);
            } else {
                appendChecked(value, c);
            }
            // The length is checked after every piece, so a long value fails as soon as it passes
            // maxTextLength.
            if (value.size() > m_limits.maxTextLength)
                fail(QStringLiteral("valor de atributo demasiado longo"));
        }
        // Declarations enter m_scopes at once, so they bind this element's own name and attributes
        // as well as its content.
        if (name == u"xmlns")
            m_scopes.append(Scope{QString(), value});
        else if (name.startsWith(u"xmlns:")) {
            // An empty xmlns:p value is refused, while an empty xmlns sets the default namespace
            // to none.
            if (value.isEmpty())
                fail(QStringLiteral("declaração de espaço de nomes vazia"));
            m_scopes.append(Scope{name.sliced(6).toString(), value});
        }
        raw.append({name, std::move(value)});
    }
    // Names are resolved once every declaration of the element is known.
    QString prefix, local;
    splitName(qname, prefix, local);
    m_localName = local;
    m_nsUri = resolve(prefix);
    // An unprefixed element takes the default namespace, which may be empty; only a prefixed one
    // must resolve.
    if (!prefix.isEmpty() && m_nsUri.isEmpty())
        fail(QStringLiteral("prefixo sem espaço de nomes: %1").arg(prefix));
    for (auto &r : raw) {
        // Declarations are left out of attributes() and live only in m_scopes.
        if (r.first == u"xmlns" || r.first.startsWith(u"xmlns:"))
            continue;
        XmlAttribute a;
        splitName(r.first, a.prefix, a.localName);
        // An unprefixed attribute stays in no namespace; the default namespace does not apply to
        // it.
        if (!a.prefix.isEmpty()) {
            a.namespaceUri = resolve(a.prefix);
            if (a.namespaceUri.isEmpty())
                fail(QStringLiteral("prefixo sem espaço de nomes: %1").arg(a.prefix));
        }
        a.value = std::move(r.second);
        m_attributes.append(std::move(a));
    }
    m_open.append(std::move(open));
    m_pendingEnd = empty;
}

void XmlReader::readEndTag()
{
    assert(m_pos >= 2 && m_in.sliced(m_pos - 2, 2) == u"</");
    const QStringView qname = readName();
    skipBlanks();
    if (atEnd() || m_in[m_pos] != u'>')
        fail(QStringLiteral("marca de fim inválida"));
    ++m_pos;
    // The end tag must match the innermost open tag exactly as written, prefix included.
    if (m_open.isEmpty() || m_open.last().qname != qname)
        fail(QStringLiteral("marca de fim não corresponde: %1").arg(qname));
    QString prefix, local;
    splitName(qname, prefix, local);
    m_localName = local;
    // The name is resolved before m_scopes is cut back, so the element's own declarations still
    // apply to it.
    m_nsUri = resolve(prefix);
    // An element's namespace declarations are the last ones in scope: its end only takes them away.
    assert(m_open.last().scopeEnd <= m_scopes.size());
    m_scopes.resize(m_open.last().scopeEnd);
    m_open.removeLast();
    // Closing the root lets readStartTag refuse any later start tag as a second root.
    if (m_open.isEmpty())
        m_rootClosed = true;
}

void XmlReader::readText()
{
    m_text.clear();
    while (!atEnd()) {
        const QChar c = m_in[m_pos];
        if (c == u'<') {
            // CDATA content goes through appendChecked: references are not read, but forbidden
            // characters still fail and line ends are normalised.
            if (lookingAt(u"<![CDATA[")) {
                m_pos += 9;
                const qsizetype end = m_in.indexOf(u"]]>", m_pos);
                if (end < 0)
                    fail(QStringLiteral("secção CDATA sem fim"));
                while (m_pos < end)
                    appendChecked(m_text, m_in[m_pos]);
                m_pos = end + 3;
            } else if (lookingAt(u"<!--")) {
                m_pos += 4;
                skipPast(u"-->", "comentário");
            } else if (lookingAt(u"<?")) {
                m_pos += 2;
                skipPast(u"?>", "instrução de processamento");
            } else {
                // Any other '<' is a tag: the run ends here with m_pos on the '<'.
                return;
            }
        } else if (c == u'&') {
            appendReference(m_text);
        } else {
            // A run of ordinary characters goes in at once.
            if (const QStringView run = takePlainRun(u'<'); !run.isEmpty())
                m_text.append(run);
            else
                appendChecked(m_text, c);
        }
        // The length is checked after every piece, so the text fails as soon as it grows past
        // maxTextLength.
        if (m_text.size() > m_limits.maxTextLength)
            fail(QStringLiteral("texto demasiado longo"));
    }
}

XmlReader::Token XmlReader::next()
{
    if (m_pendingEnd) {
        // The end of an empty element follows its start, which opened it.
        assert(!m_open.isEmpty() && m_open.last().scopeEnd <= m_scopes.size());
        m_pendingEnd = false;
        // This pops the element that readStartTag pushed and drops its declarations, as readEndTag
        // does for a written end.
        m_scopes.resize(m_open.last().scopeEnd);
        m_open.removeLast();
        if (m_open.isEmpty())
            m_rootClosed = true;
        return Token::EndElement;
    }
    for (;;) {
        if (m_open.isEmpty()) {
            // Outside the root: blanks, comments and processing instructions only.
            skipBlanks();
            if (atEnd()) {
                // Input that ends before any element was opened is refused; after the root, the
                // end of input ends the document.
                if (!m_rootSeen)
                    fail(QStringLiteral("sem elemento raiz"));
                return Token::EndDocument;
            }
            if (lookingAt(u"<?")) {
                m_pos += 2;
                skipPast(u"?>", "instrução de processamento");
                continue;
            }
            if (lookingAt(u"<!--")) {
                m_pos += 4;
                skipPast(u"-->", "comentário");
                continue;
            }
            // This is checked before the general test below, so a DOCTYPE gets its own message.
            if (lookingAt(u"<!DOCTYPE") || lookingAt(u"<!doctype"))
                fail(QStringLiteral("DOCTYPE não é aceite"));
            // Text, an end tag or another declaration is refused here; what passes is a '<'
            // starting a tag.
            if (m_in[m_pos] != u'<' || lookingAt(u"</") || lookingAt(u"<!"))
                fail(QStringLiteral("conteúdo fora do elemento raiz"));
            // readStartTag expects m_pos just past the '<'.
            ++m_pos;
            readStartTag();
            return Token::StartElement;
        }
        if (atEnd())
            fail(QStringLiteral("documento incompleto"));
        // Text, CDATA, comments and instructions all go through readText, which joins them into
        // one run.
        if (m_in[m_pos] != u'<' || lookingAt(u"<![CDATA[") || lookingAt(u"<!--") || lookingAt(u"<?")) {
            readText();
            // A stretch made only of comments or instructions gives an empty text and no token;
            // the loop goes on with what follows.
            if (!m_text.isEmpty())
                return Token::Characters;
            continue;
        }
        if (lookingAt(u"</")) {
            m_pos += 2;
            readEndTag();
            return Token::EndElement;
        }
        if (lookingAt(u"<!"))
            fail(lookingAt(u"<!DOCTYPE") ? QStringLiteral("DOCTYPE não é aceite")
                                         : QStringLiteral("declaração não é aceite"));
        ++m_pos;
        readStartTag();
        return Token::StartElement;
    }
}

} // namespace tv::xml
