#pragma once
// The records the data service answers: a text holding one XML element (its name is never checked) with one child
// element per field, named in lower case. The empty text means no record.
//
// Client:
//     std::optional<Record> r = Record::parse(answer);   // std::nullopt for ""; RecordError when not XML
//     if (r) { QString name = r->text(u"nomeentidade");   // a missing child reads ""
//              int n = r->integer(u"numero");             // tv::ConversionError on "" or "abc"
//              double v = r->amount(u"total");            // "1500,75"
//              QDate d = r->date(u"data");                // dd-mm-yyyy, else yyyy-mm-dd; "" gives a null date
//              bool s = r->yes(u"cedidocamara"); }        // exactly "S"
// Server (writing the answers in the formats the client reads):
//     RecordWriter w(u"entidade"); w.add(u"nif", nif); w.add(u"data", formatRecordDate(d)); QString text = w.text();
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <stdexcept>

namespace tv::xml {

// A non-empty answer that is not one well-formed XML record, or a field that holds elements instead of text.
class RecordError : public std::runtime_error
{
public:
    explicit RecordError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class Record
{
public:
    // std::nullopt for the empty text; RecordError for anything that is not one XML element (a DOCTYPE or an
    // entity declaration included).
    static std::optional<Record> parse(const QString &text);

    const QString &rootName() const { return m_root; }
    // Whether the record has a child of that exact name.
    bool has(QStringView name) const;
    // The text of the first child of that exact name, unchanged; "" when missing. RecordError when that child
    // holds elements.
    QString text(QStringView name) const;

    // Conversions (tv::ConversionError with the run-time library's text on failure):
    // decimal integer (blanks around it ignored); "" fails.
    qint32 integer(QStringView name) const;
    // amount with "," (or ".") as decimal mark; "" fails.
    double amount(QStringView name) const;
    // the text with every "," replaced by decimalSeparator (for a money edit to format).
    QString amountText(QStringView name, QChar decimalSeparator) const;
    // day-month-year by position, else year-month-day; "" gives a null date; neither form fails.
    QDate date(QStringView name) const;
    // "dd-mm-yyyy hh:nn:ss" (also "/" between the date's parts, year first, "T", seconds optional, date alone);
    // "" gives a null date-time; anything else fails.
    QDateTime dateTime(QStringView name) const;
    // yes exactly when the text is "S".
    bool yes(QStringView name) const { return text(name) == QLatin1String("S"); }

    // The children in document order (name, text); children holding elements have an empty text here.
    struct Field
    {
        QString name;
        QString text;
        bool hasElements = false;
    };
    const QList<Field> &fields() const { return m_fields; }

private:
    const Field *find(QStringView name) const;
    QString m_root;
    QList<Field> m_fields;
};

// The conversions of the reader, on texts.
std::optional<qint32> parseRecordInteger(QStringView text);
std::optional<double> parseRecordAmount(QStringView text);
std::optional<QDate> parseRecordDate(QStringView text);
std::optional<QDateTime> parseRecordDateTime(QStringView text);

// The pinned answer formats: "dd-mm-yyyy" (null date: ""), "dd-mm-yyyy hh:nn:ss" (null: ""), amounts with two
// decimals, "," and no grouping ("1500,75", "-3,10").
QString formatRecordDate(const QDate &date);
QString formatRecordDateTime(const QDateTime &dateTime);
QString formatRecordAmount(double value);

// Builds one record: <root><name>text</name>...</root>, texts escaped, a carriage return as "&#13;".
class RecordWriter
{
public:
    explicit RecordWriter(QStringView root);
    RecordWriter &add(QStringView name, const QString &text);
    RecordWriter &add(QStringView name, qint64 value);
    QString text() const;

private:
    QString m_root;
    QByteArray m_body;
};

} // namespace tv::xml
