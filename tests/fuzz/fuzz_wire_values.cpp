// The readers of the SOAP value texts: any text is read or refused, and what is read writes back to a text that
// reads as the same value.
#include "fuzz.h"

#include "platform/soap/values.h"

#include <cmath>
#include <cstdlib>

TV_FUZZ_TARGET(wire_values)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    using namespace tv::soap;
    if (const auto n = parseInt(text); n && parseInt(formatInt(*n)) != n)
        std::abort();
    if (const auto d = parseDouble(text); d && !std::isnan(*d)) {
        const auto back = parseDouble(formatDouble(*d));
        if (!back || *back != *d)
            std::abort();
    }
    if (const auto day = parseDate(text); day && day->isValid() && parseDate(formatDate(*day)) != day)
        std::abort();
    (void)parseDateTime(text);
    if (const auto b = parseBool(text); b && parseBool(formatBool(*b)) != b)
        std::abort();
}

TV_FUZZ_SEEDS(wire_values)
{
    using namespace tv::soap;
    return {formatInt(-12).toUtf8(),
            formatInt(2147483647).toUtf8(),
            formatDouble(1234.5).toUtf8(),
            formatDouble(1e-7).toUtf8(),
            formatDouble(-1e300).toUtf8(),
            formatDouble(std::nan("")).toUtf8(),
            formatDate(QDate(2018, 1, 1)).toUtf8(),
            formatDateTime(QDateTime(QDate(2018, 1, 1), QTime(10, 20, 30))).toUtf8(),
            formatBool(true).toUtf8(),
            QByteArrayLiteral("2018-01-01T10:20:30.123-05:30")};
}
