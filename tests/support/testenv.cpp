#include "testenv.h"

namespace tvtest {

QString dataPath(const QString &relative)
{
    return QStringLiteral(TV_TEST_DATA) + QLatin1Char('/') + relative;
}

QString binaryPath(const QString &relative)
{
    return QStringLiteral(TV_BINARY_DIR) + QLatin1Char('/') + relative;
}

} // namespace tvtest
