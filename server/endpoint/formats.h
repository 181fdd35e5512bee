#pragma once
// The pinned texts of the answers, the decoding of wire values and the small checks the client also applies.
#include "server/endpoint/values.h"
#include "service/records.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace kzq {

// ---- answer formats ----
QString formatDate(const QString &storedIsoDate);               // "yyyy-mm-dd"/NULL -> "dd-mm-yyyy"/""
QString formatDateTimeLocal(qint64 utcSeconds);                 // "dd-mm-yyyy hh:nn:ss", server local time
QString formatDateTimeAt(qint64 utcSeconds, int offsetMinutes); // same, in a fixed offset
QString formatCents(qint64 cents);                              // "1500,75", "-0,50", "0,00"
QString storedDate(const DateValue &date);                      // for storing: "yyyy-mm-dd" or null string

// Money from a Double parameter: integer cents, or nothing for NaN/INF/out of range.
std::optional<qint64> toCents(double value);
// The same from the parameter's text, read as the decimal it is written as (sign, digits, fraction, exponent),
// never through a double, rounded half away from zero to cents; nothing for a text that is no finite number or
// whose size passes 10^15.
std::optional<qint64> toCents(QStringView text);

// One record answer, written through the operation table (its root and the elements its readers ask for).
using Record = tv::service::RecordBuilder;

// ---- texts ----
bool hasForbiddenXmlChars(const QString &text); // XML 1.0 forbidden characters and lone surrogates

// The refusal of a file over the per-file limit, which the client shows: "O ficheiro "X" excede o limite de 12 MB.",
// or "O ficheiro excede o limite de 12 MB." when the name is not known (an upload refused from its headers).
QString fileOverLimit(const QString &name, qint64 limitBytes);
// The fault of an upload the server's disk did not take whole (empty name: not yet known).
QString fileNotStored(const QString &name);

// ---- checks shared with the client's rules ----
bool validaNif(const QString &nif);
bool validaEmail(const QString &email);

// The client's password scrambler: each UTF-16 unit c becomes the decimal of c * multiplier + addend.
QString scramblePassword(const QString &password, qint64 multiplier, qint64 addend);
// Characters of the original password, or -1 when the constants do not give a fixed width.
int scrambledCharacters(const QString &scrambled, qint64 multiplier, qint64 addend);

} // namespace kzq
