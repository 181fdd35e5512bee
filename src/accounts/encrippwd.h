#pragma once
// The password scrambling of the data service: every UTF-16 code unit c of the password, in order, becomes the
// decimal text of c * multiplier + addend (no sign, no leading zeros, no separator), and the texts are joined.
// The pair must be the one with which the service's passwords were scrambled; it comes from the client settings
// ([Passwords] Multiplier and Addend), never from the code.
#include <QString>

namespace accounts {

QString encrippwd(const QString &aencritar, qint64 multiplier, qint64 addend);
// With the constants of the client settings.
QString encrippwd(const QString &aencritar);

} // namespace accounts
