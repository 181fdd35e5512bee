// The accounts: sign-in, password change and recovery, the accounts the administrators create.
#include "server/operations/ops_accounts.h"
#include "server/endpoint/formats.h"
#include "server/security/address_group.h"
#include "server/security/clock.h"
#include "server/security/hashing.h"
#include "server/security/tokens.h"

namespace kzq {

namespace {
// Lifetime of a temporary password: 72 hours, or 259200 seconds. createAccount and EnviamailPwd
// store now plus this as pwd_temp_expira. login and Alteralogin accept the temporary hash only
// while that expiry is still later than now.
constexpr qint64 kTempPasswordSeconds = 72 * 3600;
// Window after a sign-in in which InserirUtilizacao records a use: 300 seconds. A session signed
// in at t=1000 counts up to now=1300 and is ignored from 1301.
constexpr qint64 kUseAfterLoginSeconds = 5 * 60;
// Longest inputs a sign-in looks at: longer ones are refused before any hashing.
constexpr qsizetype kMaxUserLength = 50;
// Cap on a scrambled password's length, 448 characters. unusable refuses sign-ins above it,
// Alteralogin applies it to the new password too, and Crialogin refuses with its own message.
constexpr qsizetype kMaxScrambledLength = 64 * 7;
} // namespace

// The per-user and per-device throttles share the per-user failure limit, and all three sign-in
// throttles share the lockout time. The recovery-mail throttle takes the same (count, seconds)
// pair as 1 and 600.
AccountOps::AccountOps(const GroupContext &c, SessionStore &sessions)
    : OperationGroup(c), m_sessions(sessions),
      m_loginThrottle(c.config.loginFailuresPerUser, c.config.loginLockoutSeconds),
      m_peerThrottle(c.config.loginFailuresPerAddress, c.config.loginLockoutSeconds),
      m_devices(c.config.deviceKeyPath()),
      m_deviceThrottle(c.config.loginFailuresPerUser, c.config.loginLockoutSeconds), m_mailThrottle(1, 10 * 60)
{
}

// Each name may be bound once: Routes::add throws std::logic_error for a name bound twice or one
// the operation table does not serve.
void AccountOps::addRoutes(Routes &r)
{
    r.add("login", this, &AccountOps::login);
    r.add("InserirUtilizacao", this, &AccountOps::InserirUtilizacao);
    r.add("VerificaUser", this, &AccountOps::VerificaUser);
    r.add("Alteralogin", this, &AccountOps::Alteralogin);
    r.add("Crialogin", this, &AccountOps::Crialogin);
    r.add("EnviamailPwd", this, &AccountOps::EnviamailPwd);
}

// All four throttles are pruned with the same now. The device tokens are not touched here.
void AccountOps::prune(qint64 now)
{
    m_loginThrottle.prune(now);
    m_peerThrottle.prune(now);
    m_deviceThrottle.prune(now);
    m_mailThrottle.prune(now);
}

bool AccountOps::unusable(const QString &user, const QString &password)
{
    // Checked before any database read or hashing. Callers answer it as a wrong password, and it
    // records no failure in any throttle.
    return user.isEmpty() || password.isEmpty() || user.size() > kMaxUserLength ||
           password.size() > kMaxScrambledLength;
}

QString AccountOps::knownAccount(const QString &user, const CallContext &ctx, qint64 now)
{
    // accountOf yields the account the device token was issued to, or empty. The match with the
    // typed user ignores case. The device throttle is keyed on the lowered name, the same key
    // loginFailed uses, so a program whose own failures reached the limit is treated as unknown
    // again.
    const QString account = m_devices.accountOf(ctx.deviceToken, now);
    if (account.isEmpty() || account.compare(user, Qt::CaseInsensitive) != 0 ||
        m_deviceThrottle.blocked(account.toLower(), now))
        return {};
    return account;
}

void AccountOps::holdBack(const QString &user, bool known, const CallContext &ctx, qint64 now)
{
    const QString group = addressGroup(ctx.peer);
    // The per-user key joins the address group and the lowered user with a newline, so 'Ana' and
    // 'ana' from the same group share one counter.
    const qint64 ofUser = m_loginThrottle.blockedFor(group + QLatin1Char('\n') + user.toLower(), now);
    // A known program skips the per-address check, so other callers' failures at its address do
    // not hold it back.
    const qint64 ofAddress = known ? 0 : m_peerThrottle.blockedFor(group, now);
    if (!ofUser && !ofAddress)
        return;
    // Rounds the longer remaining wait up to whole minutes: 61 seconds gives (61+59)/60 = 2 and
    // the plural text, while 60 gives 1 and the singular.
    const qint64 minutes = (qMax(ofUser, ofAddress) + 59) / 60;
    const QString when = minutes == 1 ? QStringLiteral("1 minuto") : QStringLiteral("%1 minutos").arg(minutes);
    log(QStringLiteral("%1 sign-in held back").arg(ctx.peer));
    // The per-user wording wins when both throttles block. The fault carries kHeldBackFaultCode
    // instead of a default code.
    throw Fault(ofUser
                    ? QStringLiteral("Demasiadas tentativas falhadas com este utilizador: tente de novo dentro de %1.")
                          .arg(when)
                    : QStringLiteral("Demasiadas tentativas falhadas a partir deste endereço: tente de novo dentro "
                                     "de %1.")
                          .arg(when),
                QString::fromLatin1(tv::service::kHeldBackFaultCode));
}

void AccountOps::loginFailed(const QString &user, bool known, const CallContext &ctx, qint64 now)
{
    const QString group = addressGroup(ctx.peer);
    // Every failure counts against the user at this address group. The second count goes to the
    // account's device throttle for a known program, or to the address group otherwise: the same
    // split holdBack reads.
    m_loginThrottle.failure(group + QLatin1Char('\n') + user.toLower(), now);
    // A known program's failures are its account's own: they do not hold back the others at its address.
    if (known)
        m_deviceThrottle.failure(user.toLower(), now);
    else
        m_peerThrottle.failure(group, now);
}

Answer AccountOps::login(const Params &p, const CallContext &ctx, const Session &)
{
    const QString user = p.str("Utilizador");
    const QString password = p.str("Password");
    const qint64 now = nowSeconds();
    // Unusable input gets the same empty Answer::ok() as a wrong password, before any lookup or
    // throttle check.
    if (unusable(user, password))
        return Answer::ok();
    const QString known = knownAccount(user, ctx, now);
    // holdBack throws before any hashing, so a blocked caller costs no hashing time and is not
    // counted again.
    holdBack(user, !known.isEmpty(), ctx, now);
    QString storedUser, nif, hash, tempHash;
    int flag = 0;
    bool mustChange = false;
    qint64 tempExpires = 0;
    bool found = false;
    {
        // The database lock lives only for this read block; the hashing below runs without holding
        // it.
        auto g = m_db.lock();
        auto q = m_db.query("SELECT utilizador, nif, flag, deve_alterar, pwd_hash, pwd_temp_hash, pwd_temp_expira"
                            " FROM conta WHERE utilizador=?",
                            user);
        if (q.next()) {
            found = true;
            storedUser = q.text(0);
            nif = q.text(1);
            flag = int(q.integer(2));
            mustChange = q.integer(3) != 0;
            hash = q.text(4);
            tempHash = q.text(5);
            tempExpires = q.integer(6);
        }
    }
    bool ok = false, temporary = false;
    try {
        if (!found) {
            // An unknown user still passes the password through burnVerification with the same
            // peer and known arguments. ok stays false, so the code below treats it exactly like a
            // wrong password.
            burnVerification(password, ctx.peer, known);
        } else {
            ok = verifyPassword(hash, password, ctx.peer, known);
            // The temporary hash is tried only when the main one fails, is set, and has not
            // expired. temporary records which hash matched, for the upgrade and the answered
            // level.
            if (!ok && !tempHash.isEmpty() && tempExpires > now) {
                ok = verifyPassword(tempHash, password, ctx.peer, known);
                temporary = ok;
            }
        }
    } catch (const HashingBusy &) {
        // Told as such (the client says the server is busy), never as a wrong password.
        log(QStringLiteral("%1 login refused: hashing busy").arg(ctx.peer));
        // HashingBusy from either check lands here. It counts no failure in any throttle.
        throw Fault(QString::fromUtf8(tv::service::kServerBusyText),
                    QString::fromLatin1(tv::service::kServerBusyFaultCode));
    }
    if (!ok) {
        // A wrong password and an unknown user both end here: the failure is counted and the
        // answer is the same empty ok.
        loginFailed(user, !known.isEmpty(), ctx, now);
        log(QStringLiteral("%1 login refused").arg(ctx.peer));
        return Answer::ok();
    }
    // Success clears only the per-user-at-address counter. The per-address and device counters
    // keep their failures.
    m_loginThrottle.reset(addressGroup(ctx.peer) + QLatin1Char('\n') + user.toLower());
    // A hash made with older parameters is redone with the current ones now that the password is known.
    const QString &used = temporary ? tempHash : hash;
    if (hashNeedsUpgrade(used)) {
        try {
            const QString upgraded = hashPassword(password, ctx.peer, known);
            WriteTransaction tx(m_db);
            // The UPDATE also matches the old hash. If the password changed between the read and
            // now, no row matches and the newer hash is not overwritten.
            m_db.exec(temporary ? "UPDATE conta SET pwd_temp_hash=? WHERE utilizador=? AND pwd_temp_hash=?"
                                : "UPDATE conta SET pwd_hash=? WHERE utilizador=? AND pwd_hash=?",
                      upgraded, storedUser, used);
            tx.commit();
        } catch (const HashingBusy &) {
            // The next sign-in upgrades it.
        }
    }
    // A sign-in with the temporary password, or on an account marked to change its password,
    // answers and opens its session at level 0 whatever the stored flag. For example, flag 2 with
    // deve_alterar=1 answers 0.
    const int answeredFlag = (temporary || mustChange) ? 0 : flag;
    // The program's earlier session, if any, ends: one program, one sign-in.
    m_sessions.close(ctx.sessionToken);
    Answer a;
    Record r("login");
    // The record echoes the password as the client sent it and the stored spelling of the user
    // name, not the typed one.
    r.add("utilizador", storedUser).add("password", password).add("flag", answeredFlag).add("nif", nif);
    a.text = r.xml();
    // The new session carries the answered level, not the stored one, and both of its times are
    // set to now.
    a.session = m_sessions.open(Session{storedUser, answeredFlag, nif, now, now});
    // The program is known as this account from now on: its next sign-ins come in ahead of anonymous ones.
    a.device = m_devices.issue(storedUser, now);
    return a;
}

Answer AccountOps::InserirUtilizacao(const Params &p, const CallContext &ctx, const Session &)
{
    const QString user = p.str("Utilizador");
    const qint64 now = nowSeconds();
    // Only a use right after this program's own sign-in as that user counts; nobody can forge "last access".
    if (const auto s = m_sessions.find(ctx.sessionToken, now); s && s->user.compare(user, Qt::CaseInsensitive) == 0 &&
                                                               s->flag != 0 &&
                                                               now - s->signedInAt <= kUseAfterLoginSeconds) {
        // Reached only with a nonzero level, so a session opened at level 0 (temporary or pending
        // password change) records nothing. Every path answers the same empty ok.
        WriteTransaction tx(m_db);
        // Stores the session's spelling of the user, not the parameter's.
        m_db.exec("INSERT INTO utilizacao (utilizador, quando) VALUES (?,?)", s->user, now);
        tx.commit();
    }
    return Answer::ok();
}

Answer AccountOps::VerificaUser(const Params &p, const CallContext &, const Session &)
{
    const QString user = p.str("Utilizador");
    if (user.isEmpty())
        return Answer::ok();
    auto g = m_db.lock();
    auto q =
        m_db.query("SELECT 1 FROM conta WHERE utilizador=? UNION ALL SELECT 1 FROM entidade WHERE nif=?", user, user);
    return Answer::ofText(q.next() ? QStringLiteral("existe") : QString());
}

Answer AccountOps::Alteralogin(const Params &p, const CallContext &ctx, const Session &)
{
    const QString user = p.str("Utilizador");
    const QString old = p.str("Password");
    const QString nova = p.str("NovaPassord");
    const qint64 now = nowSeconds();
    // Same pre-hash refusals as login plus the new password's length cap. They answer the generic
    // error text and count no failure.
    if (unusable(user, old) || nova.size() > kMaxScrambledLength)
        return Answer::ofText(QStringLiteral("Erro: utilizador ou senha inválidos."));
    const QString known = knownAccount(user, ctx, now);
    holdBack(user, !known.isEmpty(), ctx, now);
    QString hash, tempHash;
    qint64 tempExpires = 0;
    bool found = false;
    {
        auto g = m_db.lock();
        auto q = m_db.query("SELECT pwd_hash, pwd_temp_hash, pwd_temp_expira FROM conta WHERE utilizador=?", user);
        if (q.next()) {
            found = true;
            hash = q.text(0);
            tempHash = q.text(1);
            tempExpires = q.integer(2);
        }
    }
    bool ok = false;
    if (found) {
        // Short-circuit: the temporary hash is hashed only when the main one fails and is still
        // valid.
        ok = verifyPassword(hash, old, ctx.peer, known) ||
             (!tempHash.isEmpty() && tempExpires > now && verifyPassword(tempHash, old, ctx.peer, known));
    } else {
        burnVerification(old, ctx.peer, known);
    }
    if (!ok) {
        loginFailed(user, !known.isEmpty(), ctx, now);
        return Answer::ofText(QStringLiteral("Erro: utilizador ou senha inválidos."));
    }
    // The checks on the new password run only after the old one is proven, so an unverified caller
    // learns nothing from them.
    if (nova.isEmpty())
        return Answer::ofText(QStringLiteral("Erro: a nova senha está vazia."));
    if (nova == old)
        return Answer::ofText(QStringLiteral("Erro: a nova senha tem de ser diferente da anterior."));
    // scrambledCharacters gives the plain length behind the scrambled text. A negative result
    // skips the minimum-length refusal instead of refusing.
    const int chars = scrambledCharacters(nova, m_config.scrambleMultiplier, m_config.scrambleAddend);
    if (chars >= 0 && chars < 6)
        return Answer::ofText(QStringLiteral("Erro: a nova senha deve ter pelo menos 6 carateres."));
    if (hasForbiddenXmlChars(nova))
        throw Fault(QStringLiteral("Carateres inválidos no parâmetro NovaPassord"));
    const QString newHash = hashPassword(nova, ctx.peer, known);
    {
        WriteTransaction tx(m_db);
        // A new password also clears any temporary password, its expiry, and the must-change mark.
        m_db.exec("UPDATE conta SET pwd_hash=?, pwd_temp_hash=NULL, pwd_temp_expira=NULL, deve_alterar=0,"
                  " alterada_em=? WHERE utilizador=?",
                  newHash, now, user);
        tx.commit();
    }
    m_sessions.closeUser(user); // the old sign-ins no longer stand; the client signs in again
    return Answer::ok();
}

Answer AccountOps::Crialogin(const Params &p, const CallContext &ctx, const Session &who)
{
    // NIF and Utilizador go through text() with a 50-character cap, so overlong or XML-unsafe
    // values fail before the checks below.
    const QString nifParam = text(p, "NIF", 50);
    const QString user = text(p, "Utilizador", 50);
    const QString password = p.str("Password");
    const qint32 tipo = p.integer("Tipo");
    // Over the wire this operation creates only levels 2 and 3; level 1 accounts come from
    // createAccount or the recovery mail.
    if (tipo != 2 && tipo != 3)
        throw Refusal(QStringLiteral("Erro: tipo de utilizador inválido (2 ou 3)."));
    if (user.trimmed().isEmpty())
        throw Refusal(QStringLiteral("Erro: o nome de utilizador está vazio."));
    // A name with leading or trailing spaces is refused, not trimmed, so it can never differ from
    // its stored form by whitespace.
    if (user != user.trimmed())
        throw Refusal(QStringLiteral("Erro: o nome de utilizador não pode começar nem acabar em espaço."));
    const int chars = scrambledCharacters(password, m_config.scrambleMultiplier, m_config.scrambleAddend);
    if (password.isEmpty() || (chars >= 0 && chars < 6))
        throw Refusal(QStringLiteral("Erro: a senha deve ter pelo menos 6 carateres."));
    if (hasForbiddenXmlChars(password))
        throw Fault(QStringLiteral("Carateres inválidos no parâmetro Password"));
    if (password.size() > kMaxScrambledLength)
        throw Refusal(QStringLiteral("Erro: a senha é demasiado longa."));
    const QString hash = hashPassword(password, ctx.peer);
    // An empty NIF makes the user its own tax number: user 'abc' with NIF '' is stored with nif
    // 'abc'.
    const QString nif = nifParam.isEmpty() ? user : nifParam;
    {
        WriteTransaction tx(m_db);
        // The checks and the insert share one write transaction. A Refusal thrown here leaves it
        // uncommitted.
        if (m_db.query("SELECT 1 FROM conta WHERE utilizador=?", user).next())
            throw Refusal(QStringLiteral("Erro: o utilizador já existe."));
        // A name equal to an entity's tax number is refused, because VerificaUser and EnviamailPwd
        // look up accounts by that same value.
        if (m_db.query("SELECT 1 FROM entidade WHERE nif=?", user).next())
            throw Refusal(QStringLiteral("Erro: o nome de utilizador é o NIF de uma entidade."));
        m_db.exec("INSERT INTO conta (utilizador, nif, flag, deve_alterar, pwd_hash, criada_em) VALUES (?,?,?,0,?,?)",
                  user, nif, qint64(tipo), hash, nowSeconds());
        tx.commit();
    }
    audit(ctx, who.user, QStringLiteral("Crialogin"), nif, QStringLiteral("utilizador=%1 tipo=%2").arg(user).arg(tipo));
    return Answer::ok();
}

void AccountOps::createAccount(const QString &user, const QString &nif, int flag, const QString &password,
                               bool temporary)
{
    if (user.trimmed().isEmpty() || user != user.trimmed() || user.size() > 50 || hasForbiddenXmlChars(user))
        throw Refusal(QStringLiteral("Erro: nome de utilizador inválido."));
    if (flag < 1 || flag > 3)
        throw Refusal(QStringLiteral("Erro: tipo de utilizador inválido (1, 2 ou 3)."));
    // The length check is on the plain password. It is then scrambled with the settings'
    // scrambling before hashing, as a client would send it.
    if (password.size() < 6)
        throw Refusal(QStringLiteral("Erro: a senha deve ter pelo menos 6 carateres."));
    const QString hash = hashPassword(scrambled(password));
    const qint64 now = nowSeconds();
    WriteTransaction tx(m_db);
    if (m_db.query("SELECT 1 FROM conta WHERE utilizador=?", user).next())
        throw Refusal(QStringLiteral("Erro: o utilizador já existe."));
    // Only level 1 may take an entity's tax number as its name, as the recovery mail does; levels
    // 2 and 3 may not.
    if (flag >= 2 && m_db.query("SELECT 1 FROM entidade WHERE nif=?", user).next())
        throw Refusal(QStringLiteral("Erro: o nome de utilizador é o NIF de uma entidade."));
    // A temporary account gets only the temporary hash, expiring 72 hours from now, and is marked
    // to change it. Otherwise it gets a permanent hash and no mark.
    if (temporary)
        m_db.exec("INSERT INTO conta (utilizador, nif, flag, deve_alterar, pwd_temp_hash, pwd_temp_expira, criada_em)"
                  " VALUES (?,?,?,1,?,?,?)",
                  user, nif.isEmpty() ? user : nif, qint64(flag), hash, now + kTempPasswordSeconds, now);
    else
        m_db.exec("INSERT INTO conta (utilizador, nif, flag, deve_alterar, pwd_hash, criada_em) VALUES (?,?,?,0,?,?)",
                  user, nif.isEmpty() ? user : nif, qint64(flag), hash, now);
    tx.commit();
}

Answer AccountOps::EnviamailPwd(const Params &p, const CallContext &ctx, const Session &)
{
    const QString nif = p.str("NIF").trimmed();
    const QString email = p.str("Email").trimmed();
    const qint64 now = nowSeconds();
    // Always "true": the answer must not tell which tax number and address belong together.
    if (nif.isEmpty() || m_mailThrottle.blocked(nif, now))
        return Answer::ofBool(true);
    QString stored, name;
    {
        auto g = m_db.lock();
        auto q = m_db.query("SELECT email, nomeentidade FROM entidade WHERE nif=?", nif);
        // An unknown tax number, an empty stored address, or a differing address (case ignored)
        // also answer true and send nothing.
        if (!q.next())
            return Answer::ofBool(true);
        stored = q.text(0).trimmed();
        name = q.text(1);
    }
    if (stored.isEmpty() || stored.compare(email, Qt::CaseInsensitive) != 0)
        return Answer::ofBool(true);
    // The request is counted before the mail goes out, so a repeat for the same tax number while
    // the throttle blocks answers true and sends nothing.
    m_mailThrottle.failure(nif, now);
    const QString temp = temporaryPassword();
    // The temporary password is scrambled before hashing, so it verifies against what the client
    // sends once the user types it.
    const QString hash = hashPassword(scrambled(temp), ctx.peer);
    {
        WriteTransaction tx(m_db);
        auto q = m_db.query("SELECT flag FROM conta WHERE utilizador=?", nif);
        if (q.next()) {
            // An existing account at any level but 1 gets no temporary password. The mail throttle
            // has still counted the request.
            if (q.integer(0) != 1)
                return Answer::ofBool(true);
            // The current password stays valid: a stranger who knows the pair cannot lock the entity out.
            m_db.exec("UPDATE conta SET pwd_temp_hash=?, pwd_temp_expira=?, alterada_em=? WHERE utilizador=?", hash,
                      now + kTempPasswordSeconds, now, nif);
        } else {
            // With no account yet, one is created under the tax number at level 1, marked to
            // change its password, holding only the temporary hash.
            m_db.exec("INSERT INTO conta (utilizador, nif, flag, deve_alterar, pwd_temp_hash, pwd_temp_expira,"
                      " criada_em) VALUES (?,?,1,1,?,?,?)",
                      nif, nif, hash, now + kTempPasswordSeconds, now);
        }
        tx.commit();
    }
    // Sent only after the commit, to the stored address rather than the requested one; the two may
    // differ only in case.
    m_outbox.send(stored, QStringLiteral("Recuperação de senha"),
                  QStringLiteral("Entidade: %1 (%2)\n\nFoi pedida uma nova senha temporária.\n"
                                 "Utilizador: %2\nSenha temporária: %3\n\n"
                                 "A senha temporária é válida durante 72 horas e terá de ser alterada no primeiro "
                                 "acesso. Se não fez este pedido, ignore esta mensagem: a sua senha atual continua "
                                 "válida.\n")
                      .arg(name, nif, temp));
    log(QStringLiteral("%1 EnviamailPwd: temporary password sent").arg(ctx.peer));
    return Answer::ofBool(true);
}

// Opens a session at the account's stored level with no password check and no throttle. An unknown
// account throws Refusal.
QString AccountOps::openFixtureSession(const QString &user)
{
    QString storedUser, nif;
    int flag = 0;
    {
        auto g = m_db.lock();
        auto q = m_db.query("SELECT utilizador, nif, flag FROM conta WHERE utilizador=?", user);
        if (!q.next())
            throw Refusal(QStringLiteral("Erro: utilizador inexistente."));
        storedUser = q.text(0);
        nif = q.text(1);
        flag = int(q.integer(2));
    }
    const qint64 now = nowSeconds();
    return m_sessions.open(Session{storedUser, flag, nif, now, now});
}

} // namespace kzq
