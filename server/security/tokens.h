#pragma once
// Random tokens, temporary passwords and digests.
#include <QByteArray>
#include <QString>

namespace kzq {

QString randomToken(int bytes = 16);        // hex
QString temporaryPassword(int length = 10); // unambiguous letters and digits
QString sha256Hex(const QByteArray &data);

} // namespace kzq
