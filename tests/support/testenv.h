#pragma once
#include <QString>
#include <QTemporaryDir>

namespace tvtest {

// Folder of the small fixtures in tests/data.
QString dataPath(const QString &relative);

// Path of a program built by this project (e.g. the server), for end-to-end tests.
QString binaryPath(const QString &relative);

} // namespace tvtest
