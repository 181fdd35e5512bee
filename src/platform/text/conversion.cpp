/*
 * Builds the three conversion messages, quoting the given text unchanged; each factory returns the
 * error and leaves throwing it to the caller.
 */
#include "conversion.h"

namespace tv {

ConversionError ConversionError::notADate(const QString &text)
{
    return ConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
}

ConversionError ConversionError::notAnInteger(const QString &text)
{
    return ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

ConversionError ConversionError::notAFloat(const QString &text)
{
    return ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

} // namespace tv
