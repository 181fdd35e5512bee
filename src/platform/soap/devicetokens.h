#pragma once
// The device tokens this program was given, kept between runs: one per account and server (scheme, host and port),
// in a file of the user's own application data folder that only the user can read. A server gives a token at a
// sign-in that succeeded; sent with the next sign-in of that account, it tells the server that this program signed
// in before. The token is all the file holds of a secret: no password, no session.
//
// The file is text: a first line naming the format, then one line per token:
//     <scheme>://<host>:<port> <account, percent-encoded> <expiry, seconds since the epoch (UTC)> <token>
// It is written whole (a temporary file put in place) and read back under a size limit; a file that is damaged in
// any way reads as empty and is written anew, so a bad file costs the tokens, never the sign-in.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace tv::soap {

struct DeviceToken
{
    QString origin;  // "http://host:port" (an IPv6 host in brackets)
    QString account; // as the user types it; compared without regard to case
    QByteArray value;
    qint64 expiry = 0; // seconds since the epoch (UTC)
};

// The origin of a URL as the tokens are kept: scheme, host and port (the scheme's own port when none is given).
QString tokenOrigin(const QString &url);

// The file's text and back. The reader answers nothing when the text is damaged (an unknown first line, a line
// of the wrong shape, more than kMaxTokens tokens, more than kMaxFileBytes); it never allocates by what the
// text announces.
inline constexpr int kMaxTokens = 256;
inline constexpr qsizetype kMaxFileBytes = 1 << 20;
std::optional<QList<DeviceToken>> parseDeviceTokens(QByteArrayView text);
QByteArray writeDeviceTokens(const QList<DeviceToken> &tokens);

// The file in the user's application data folder (tv::env().appDataFolder(), set by tests). The functions are
// safe to call from any thread; the file is read at each call, so another run's tokens count too.
class DeviceTokenStore
{
public:
    static QString path();
    // The unexpired token of the account at that origin.
    static std::optional<DeviceToken> load(const QString &origin, const QString &account, qint64 now);
    // Keeps the token (in place of the account's earlier one at that origin); false when the file could not be
    // written (the token is then only in memory).
    static bool store(const DeviceToken &token, qint64 now);
    // Forgets the account's token at that origin.
    static bool forget(const QString &origin, const QString &account, qint64 now);
};

} // namespace tv::soap
