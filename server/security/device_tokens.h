#pragma once
#include <QByteArray>
#include <QString>

namespace kzq {

// The device tokens: a program that signed in as an account is given a token of that account (its cookie
// KZQDEVICE) and sends it at its next sign-ins, which are then known ones. A token is the account's name, the time
// it was given and a keyed MAC (HMAC-SHA-512/256) of both under the server's own key, a random key kept in the
// data folder (device.key, 0600; made at the first start), so only this server makes tokens it takes. A token
// grants nothing by itself (the password is checked as ever); it lasts kLifetimeSeconds, and each sign-in with it
// gives a new one.
class DeviceTokens
{
public:
    static constexpr qint64 kLifetimeSeconds = 90 * 24 * 3600;
    static constexpr qsizetype kMaxLength = 512; // longer cookie values are no token
    // Reads the key at that path, or makes it; throws std::runtime_error when it can be neither read nor made.
    explicit DeviceTokens(const QString &keyPath);
    QString issue(const QString &account, qint64 now) const;
    // The account the token names when its MAC holds and it is still in its lifetime; empty otherwise.
    QString accountOf(const QString &token, qint64 now) const;

private:
    QByteArray mac(const QByteArray &text) const;
    QByteArray m_key;
};

} // namespace kzq
