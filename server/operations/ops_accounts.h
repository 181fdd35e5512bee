#pragma once
// The accounts: the sign-in and the program's session it opens, the password change, the recovery by e-mail, the
// accounts the administrators create, and what holds back a guessing caller: the throttles of failed sign-ins (per
// user at an address, per address, per account of a known program) and of recovery mails, and the device tokens
// by which a program that signed in before is known.
#include "server/operations/operation_group.h"
#include "server/security/device_tokens.h"
#include "server/security/throttle.h"

namespace kzq {

class AccountOps : public OperationGroup
{
public:
    AccountOps(const GroupContext &c, SessionStore &sessions);
    void addRoutes(Routes &r);

    // Accounts made outside the wire (command line, tests). The password is given unscrambled.
    // Throws Refusal when the name is taken or invalid.
    void createAccount(const QString &user, const QString &nif, int flag, const QString &password, bool temporary);
    // A session of the account at its stored level, as a sign-in with its own password opens one; answers the
    // session's cookie value. Throws Refusal for an unknown account.
    QString openFixtureSession(const QString &user);
    // Forgets the failures whose time is over.
    void prune(qint64 now);

private:
    Answer login(const Params &, const CallContext &, const Session &);
    Answer InserirUtilizacao(const Params &, const CallContext &, const Session &);
    Answer VerificaUser(const Params &, const CallContext &, const Session &);
    Answer Alteralogin(const Params &, const CallContext &, const Session &);
    Answer Crialogin(const Params &, const CallContext &, const Session &);
    Answer EnviamailPwd(const Params &, const CallContext &, const Session &);

    // A sign-in's (or password change's) user and password that are refused before any hashing, as a wrong
    // password: empty or too long.
    static bool unusable(const QString &user, const QString &password);
    // The account of the caller's device token when it names this user and its own failures with tokens have not
    // reached the per-user limit: its sign-in is known (admitted as trusted, past the per-address throttle).
    QString knownAccount(const QString &user, const CallContext &ctx, qint64 now);
    // Throws the held-back fault, naming when to try again, when the user at that address, or (for an unknown
    // program) the address, has failed too often lately.
    void holdBack(const QString &user, bool known, const CallContext &ctx, qint64 now);
    void loginFailed(const QString &user, bool known, const CallContext &ctx, qint64 now);

    SessionStore &m_sessions;
    Throttle m_loginThrottle; // per address and user
    Throttle m_peerThrottle;  // per address
    DeviceTokens m_devices;
    Throttle m_deviceThrottle; // failures of known sign-ins per account
    Throttle m_mailThrottle;   // recovery mails per tax number
};

} // namespace kzq
