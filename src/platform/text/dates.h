#pragma once
// Fixed date and time texts of the client: short date "dd/MM/yyyy" (four-digit year), long time "HH:mm:ss",
// date-time "dd/MM/yyyy HH:mm:ss". They never follow the system's regional date order, so files and messages
// read the same on every machine.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace tv {

inline constexpr const char *kShortDateFormat = "dd/MM/yyyy";
inline constexpr const char *kLongTimeFormat = "HH:mm:ss";
inline constexpr const char *kDateTimeFormat = "dd/MM/yyyy HH:mm:ss";

// Empty text for an invalid date or time.
QString formatShortDate(const QDate &d);
QString formatLongTime(const QTime &t);
QString formatDateTime(const QDateTime &dt);

// Reads a short date: day/month/year with one or two digits for the day and the month and four for the year,
// blanks around the text ignored. No value for anything else (empty text, other orders, impossible dates).
std::optional<QDate> parseShortDate(const QString &text);
// Reads a date as a person types it into a date edit: day, month and four-digit year, either separated by "/", "-"
// or "." (one or two digits for the day and the month) or as eight digits in a row ("15032024"). No value for
// anything else, impossible dates (31/04) included.
std::optional<QDate> parseTypedDate(const QString &text);
// Reads "HH:mm:ss" (one or two digits per part, seconds optional).
std::optional<QTime> parseLongTime(const QString &text);
// Reads a short date, optionally followed by blanks and a long time (a date alone is midnight).
std::optional<QDateTime> parseDateTime(const QString &text);

// As parseShortDate, raising ConversionError ("'<text>' is not a valid date") when the text is not a date.
QDate strToDate(const QString &text);

} // namespace tv
