/*
 * Loads or creates this server's secret key and uses it to issue and check device tokens. The
 * constructor keeps a key file only when it holds exactly the key size; otherwise it generates a
 * new key and writes it through a temporary file. issue signs "base64url(account).seconds" and
 * appends the MAC in base64url. accountOf checks that MAC in constant time and then the issue time
 * before it decodes the account.
 */
#include "server/security/device_tokens.h"
#include "server/security/sodium_init.h"

#include <QFile>
#include <sodium.h>
#include <stdexcept>

namespace kzq {

DeviceTokens::DeviceTokens(const QString &keyPath)
{
    ensureSodium();
    QFile f(keyPath);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("the device token key " + keyPath.toStdString() +
                                     " cannot be read: " + f.errorString().toStdString());
        m_key = f.readAll();
        // A file of any other length is replaced by a new key, which makes every token signed with
        // the old key fail.
        if (m_key.size() == crypto_auth_KEYBYTES)
            return;
        f.close();
    }
    // Made whole in a file that only the owner can read from its creation on, then put in place.
    m_key = QByteArray(crypto_auth_KEYBYTES, Qt::Uninitialized);
    crypto_auth_keygen(reinterpret_cast<unsigned char *>(m_key.data()));
    const QString tmp = keyPath + QStringLiteral(".new");
    // A leftover temporary file is removed first, because NewOnly refuses to open an existing
    // file.
    QFile::remove(tmp);
    QFile out(tmp);
    const bool written =
        out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        out.write(m_key) == m_key.size() && out.flush();
    const QString error = out.errorString();
    out.close();
    // The old key is removed before the rename, since QFile::rename does not replace an existing
    // file. On any failure the temporary file is deleted and the constructor throws.
    if (!written || (QFile::exists(keyPath) && !QFile::remove(keyPath)) || !QFile::rename(tmp, keyPath)) {
        QFile::remove(tmp);
        throw std::runtime_error("the device token key " + keyPath.toStdString() +
                                 " cannot be written: " + error.toStdString());
    }
}

QByteArray DeviceTokens::mac(const QByteArray &text) const
{
    QByteArray out(crypto_auth_BYTES, Qt::Uninitialized);
    crypto_auth(reinterpret_cast<unsigned char *>(out.data()), reinterpret_cast<const unsigned char *>(text.data()),
                quint64(text.size()), reinterpret_cast<const unsigned char *>(m_key.constData()));
    return out;
}

QString DeviceTokens::issue(const QString &account, qint64 now) const
{
    const QByteArray text = account.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
                            '.' + QByteArray::number(now);
    return QString::fromLatin1(text + '.' +
                               mac(text).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString DeviceTokens::accountOf(const QString &token, qint64 now) const
{
    if (token.isEmpty() || token.size() > kMaxLength)
        return {};
    const QByteArray t = token.toLatin1();
    const qsizetype last = t.lastIndexOf('.');
    // The MAC follows the last dot; with no dot, or a dot at position 0, there is no signed text.
    if (last <= 0)
        return {};
    const QByteArray text = t.left(last);
    const auto given = QByteArray::fromBase64Encoding(t.mid(last + 1), QByteArray::Base64UrlEncoding |
                                                                           QByteArray::AbortOnBase64DecodingErrors);
    // The length check ensures both buffers hold the 32 bytes that crypto_verify_32 compares in
    // constant time.
    if (!given || given.decoded.size() != crypto_auth_BYTES ||
        crypto_verify_32(reinterpret_cast<const unsigned char *>(given.decoded.constData()),
                         reinterpret_cast<const unsigned char *>(mac(text).constData())) != 0)
        return {};
    // base64url text has no dots, so the first dot separates the account from the issue time.
    const qsizetype dot = text.indexOf('.');
    bool ok = false;
    const qint64 issued = text.mid(dot + 1).toLongLong(&ok);
    // Example: a token issued at 1000 is accepted from now 940 up to now 1000 + 7,776,000; more
    // than 60 seconds of clock lead is rejected.
    if (dot <= 0 || !ok || issued > now + 60 || now - issued > kLifetimeSeconds)
        return {};
    return QString::fromUtf8(QByteArray::fromBase64(text.left(dot), QByteArray::Base64UrlEncoding));
}

} // namespace kzq
