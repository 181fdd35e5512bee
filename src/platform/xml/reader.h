#pragma once
// A pull reader for the XML that the services exchange (envelopes and records). Its cost is linear in its input:
// every character is looked at a bounded number of times, and the limits (depth, elements, attributes per
// element, text and name lengths) are checked while reading, so a hostile document is refused as soon as it
// passes one of them, never after a long computation.
//
//     XmlReader r(XmlReader::decode(bytes), limits);   // decode: UTF-8, or the encoding the declaration names
//
// The reader keeps the text it is given (a QString shares its data, so passing one costs no copy), so a text
// made on the spot, as above, lives as long as the reader.
//     for (auto t = r.next(); t != XmlReader::Token::EndDocument; t = r.next()) {
//         if (t == XmlReader::Token::StartElement) { r.localName(); r.namespaceUri(); r.attributes(); }
//         if (t == XmlReader::Token::Characters) r.text();
//     }
//
// What it reads: the XML declaration, processing instructions and comments (skipped), elements with attributes
// and namespace declarations, text with the five predefined entities and character references, CDATA sections;
// line ends are normalised to "\n" (a "&#13;" stays a carriage return). It refuses a DOCTYPE, any other entity,
// characters XML 1.0 forbids, unbound prefixes, repeated attributes, mismatched tags and content outside the root.
// Every failure is an XmlError.
#include <QList>
#include <QString>
#include <QStringView>
#include <cassert>
#include <stdexcept>

namespace tv::xml {

struct ReaderLimits
{
    int maxDepth = 32;
    qsizetype maxElements = 100000;
    int maxAttributes = 64;                     // per element, namespace declarations included
    qsizetype maxTextLength = 64 * 1024 * 1024; // one run of text between two tags, in UTF-16 code units
    qsizetype maxNameLength = 256;
};

class XmlError : public std::runtime_error
{
public:
    explicit XmlError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

struct XmlAttribute
{
    QString prefix;
    QString localName;
    QString namespaceUri; // empty for an unprefixed attribute
    QString value;
};

class XmlReader
{
public:
    enum class Token { StartElement, EndElement, Characters, EndDocument };

    explicit XmlReader(QString text, const ReaderLimits &limits = {});
    // It reads through a view of its own text: a copy or a move would leave the copy's view on the other's text.
    XmlReader(const XmlReader &) = delete;
    XmlReader &operator=(const XmlReader &) = delete;

    // The text of a document given as bytes: a BOM, else the encoding named by the XML declaration, else UTF-8.
    // XmlError for bytes that are not valid in that encoding or an encoding that is not known.
    static QString decode(QByteArrayView bytes);

    Token next();

    // The current element (after StartElement and EndElement).
    QStringView localName() const { return m_localName; }
    const QString &namespaceUri() const { return m_nsUri; }
    const QList<XmlAttribute> &attributes() const { return m_attributes; }
    // The text (after Characters): one run between two tags, references resolved, CDATA included.
    const QString &text() const { return m_text; }
    // The depth of the current element (1 for the root) after StartElement, of its parent after EndElement.
    int depth() const { return int(m_open.size()); }

    // The namespace URI a prefix has at the current element ("" for none, the default namespace for "").
    QString resolve(QStringView prefix) const;

private:
    [[noreturn]] void fail(const QString &why) const;
    bool atEnd() const { return m_pos >= m_in.size(); }
    bool lookingAt(QStringView s) const
    {
        assert(m_pos <= m_in.size()); // every step stops at the end of the text at the latest
        return m_in.sliced(m_pos).startsWith(s);
    }
    void skipBlanks();
    void skipPast(QStringView terminator, const char *what);
    QStringView readName();
    void appendReference(QString &out);
    void appendChecked(QString &out, QChar c);
    QStringView takePlainRun(char16_t stop);
    void readStartTag();
    void readEndTag();
    void readText();
    void splitName(QStringView qname, QString &prefix, QString &local) const;

    struct Open
    {
        QString qname;
        qsizetype scopeEnd; // m_scopes size before this element's declarations
    };
    struct Scope
    {
        QString prefix;
        QString uri;
    };

    QString m_doc;    // the text, kept for the reader's life
    QStringView m_in; // m_doc
    qsizetype m_pos = 0;
    ReaderLimits m_limits;
    qsizetype m_elements = 0;
    bool m_rootSeen = false;
    bool m_rootClosed = false;
    bool m_pendingEnd = false; // an empty-element tag gives its end next
    QList<Open> m_open;
    QList<Scope> m_scopes;
    QString m_localName;
    QString m_nsUri;
    QList<XmlAttribute> m_attributes;
    QString m_text;
};

} // namespace tv::xml
