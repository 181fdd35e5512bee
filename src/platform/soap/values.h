#pragma once
// Wire texts of the SOAP 1.1 encoded values, written and read without the process locale (std::to_chars and
// std::from_chars): Integer "-12", Double "1234.5" / "NaN" / "INF" / "-INF", TDate as its day number (day 0 is
// 30 December 1899: 1 January 2018 is "43101"), TDateTime as local time "2018-01-01T10:20:30.000+01:00" (or "Z").
//
// Server side: decode each parameter by the type of its operation table entry, e.g.
//     auto n = tv::soap::parseInt(env.child(u"ANO")->text);   // std::nullopt: answer a fault
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace tv::soap {

// The declared types of parameters and results. String and WideString are both "xsd:string" on the wire.
enum class ValueType { String, WideString, Integer, Double, Date, DateTime, Boolean, Attachment };

// Namespaces used in envelopes.
inline constexpr const char *kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char *kEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char *kXsdNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char *kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char *kDateTypeNs = "urn:"; // namespace of the type "TDate"

QString formatInt(qint32 value);
// The shortest text that reads back as the same double, "." as separator, exponent only for very large or small
// values (below 1e-4, from 1e17).
QString formatDouble(double value);
// The day number of the date; a null date is day 0.
QString formatDate(const QDate &date);
// Local time with milliseconds and the local offset of that moment ("Z" when it is zero).
QString formatDateTime(const QDateTime &dateTime);
QString formatBool(bool value);

// An amount as it travels in an xsd:double: its exact decimal digits with "." ("599999999999995.99"), which a sum
// past fifteen digits keeps to the cent where the nearest double would not. A double travels as formatDouble writes
// it, which for an amount of up to fifteen digits is that amount's own decimal text.
class Decimal
{
public:
    Decimal(double value = 0) : m_text(formatDouble(value)) {}
    // A plain decimal: an optional "-", digits, and optionally "." and digits. No value for anything else.
    static std::optional<Decimal> fromText(QStringView text);
    const QString &text() const { return m_text; }
    // The nearest double.
    double toDouble() const;
    bool operator==(const Decimal &other) const { return m_text == other.m_text; }

private:
    explicit Decimal(QString text, bool) : m_text(std::move(text)) {}
    QString m_text;
};

// Optional sign and decimal digits, within 32 bits.
std::optional<qint32> parseInt(QStringView text);
// Decimal with optional fraction and exponent, "NaN", "INF", "-INF" (also "+INF", "Infinity").
std::optional<double> parseDouble(QStringView text);
// A day number, possibly with a fraction (which is dropped: the day is the floor).
std::optional<QDate> parseDate(QStringView text);
// "yyyy-mm-ddThh:nn:ss", optional fraction of a second, optional "Z" or "+hh:mm"/"-hh:mm". With an offset the
// result carries that offset (Qt::OffsetFromUTC, also for "Z"); without one it is local time.
std::optional<QDateTime> parseDateTime(QStringView text);
// "true"/"false"/"1"/"0".
std::optional<bool> parseBool(QStringView text);

// The day number of a date (days since 30 December 1899) and back.
qint64 dayNumber(const QDate &date);
QDate dateFromDayNumber(qint64 day);

} // namespace tv::soap
