#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tvtest {

// Folder of the small fixtures in tests/data.
QString dataPath(const QString &relative);

// Path of a program built by this project (e.g. the server), for end-to-end tests.
QString binaryPath(const QString &relative);

// Whether the programs a test runs (installed by scripts/install-deps) are on the PATH; the failure names the
// missing one: ASSERT_TRUE(tvtest::installed({"unrtf"})).
::testing::AssertionResult installed(const QStringList &programs);

// Gives the offscreen platform one screen of this size, for a test binary that measures its windows on a real
// screen's size: define one at namespace scope in a source of the binary, so that it runs before the QApplication is
// made. A platform chosen by the caller other than the offscreen one is left alone.
class OffscreenScreen
{
public:
    OffscreenScreen(int width, int height);
    ~OffscreenScreen();
    OffscreenScreen(const OffscreenScreen &) = delete;
    OffscreenScreen &operator=(const OffscreenScreen &) = delete;

private:
    QString m_file;
};

} // namespace tvtest
