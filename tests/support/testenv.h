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

} // namespace tvtest
