#include "testenv.h"
#include <QStandardPaths>

namespace tvtest {

QString dataPath(const QString &relative)
{
    return QStringLiteral(TV_TEST_DATA) + QLatin1Char('/') + relative;
}

QString binaryPath(const QString &relative)
{
    return QStringLiteral(TV_BINARY_DIR) + QLatin1Char('/') + relative;
}

::testing::AssertionResult installed(const QStringList &programs)
{
    for (const QString &p : programs)
        if (QStandardPaths::findExecutable(p).isEmpty())
            return ::testing::AssertionFailure() << p.toStdString() << " not found: run scripts/install-deps";
    return ::testing::AssertionSuccess();
}

} // namespace tvtest
