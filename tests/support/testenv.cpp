/*
 * Gives tests the paths under the build's data and binary folders, checks that outside programs
 * are on the PATH, and configures Qt's offscreen platform with one screen of a chosen size.
 * OffscreenScreen writes a JSON screen description to a temporary file, points QT_QPA_PLATFORM at
 * it, and deletes the file when it is destroyed.
 */
#include "testenv.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tvtest {

QString dataPath(const QString &relative)
{
    // TV_TEST_DATA is a string macro set by the build. The relative part is joined after a slash,
    // unchecked.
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

OffscreenScreen::OffscreenScreen(int width, int height)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Acts only when no platform is set or it is plain "offscreen"; any other choice is left as it
    // is.
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    // The process id in the file name keeps test binaries that run at the same time from sharing
    // one file.
    m_file = QDir::temp().filePath(
        QStringLiteral("tv-screen-%1x%2-%3.json").arg(width).arg(height).arg(QCoreApplication::applicationPid()));
    QFile f(m_file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(QStringLiteral(R"({"screens": [{"name": "Ecra", "x": 0, "y": 0, "width": %1, "height": %2, )"
                           R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                .arg(width)
                .arg(height)
                .toUtf8());
    f.close();
    // Qt reads this variable when the application object is created, so this has to run before
    // then.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(m_file));
}

OffscreenScreen::~OffscreenScreen()
{
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

} // namespace tvtest
