/*
 * Draws random bytes and characters from libsodium, initialising it first, and hashes bytes with
 * Qt's SHA-256.
 */
#include "server/security/tokens.h"
#include "server/security/sodium_init.h"

#include <QCryptographicHash>
#include <sodium.h>

namespace kzq {

QString randomToken(int bytes)
{
    ensureSodium();
    QByteArray b(bytes, Qt::Uninitialized);
    randombytes_buf(b.data(), size_t(b.size()));
    return QString::fromLatin1(b.toHex());
}

QString temporaryPassword(int length)
{
    ensureSodium();
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    const quint32 n = sizeof(alphabet) - 1;
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(n)]);
    return out;
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace kzq
