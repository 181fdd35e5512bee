// Sessions belong to a program, not to an address: the sign-in's answer sets a cookie, and only the calls that
// carry it get the level of that sign-in. Two programs on one address (a municipal desk, a reverse proxy) never
// share a sign-in; a sign-out drops it.
#include "tests/server/fixture.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include "platform/soap/transport.h"
#include "platform/ui/guard.h"
#include "service/clientsettings.h"
#include "service/kzqdata.h"
#include "service/serviceerror.h"

using namespace srvtest;

namespace {

class Sessions : public ServerTest
{
};

// A back-office call that changes something, and whether it went through.
bool changesGridItem(const Wire &w, const QString &legenda)
{
    const Reply r =
        w.call("AtualizaConfig_Grelhas_Avaliacao",
               {{"Tipo", "CGA_AM_SGE_A"}, {"Desc_Alinea", "Item"}, {"Fator_Ponderacao", "10"}, {"Legenda", legenda}});
    return r.ok() && r.text.isEmpty();
}

bool changesEntityType(const Wire &w)
{
    const Reply r = w.call("AlteraTipoEntidade", {{"NIF", kNif2}, {"Tipo", "N"}});
    return r.ok() && r.text.isEmpty();
}

TEST_F(Sessions, SignInSetsAnHttpOnlyCookie)
{
    const Wire w = officeWire();
    const Reply r = w.call("login", {{"Utilizador", "servicos"}, {"Password", scramble("servicos1")}});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(w.cookie().startsWith("KZQSESSION="));
    EXPECT_GE(w.cookie().size(), 11 + 64);
    // A refused sign-in sets none.
    const Wire other = officeWire();
    EXPECT_EQ(other.login(QStringLiteral("servicos"), QStringLiteral("errada")), -1);
    EXPECT_TRUE(other.cookie().isEmpty());
}

TEST_F(Sessions, AClerksSignInGrantsNothingToAnotherProgramOnTheSameAddress)
{
    // The desk: the clerk's program and the association's program share one address.
    const Wire clerk = office();
    EXPECT_TRUE(changesGridItem(clerk, QStringLiteral("pelo serviço")));
    const Wire association = clerk.otherProgram();
    EXPECT_FALSE(changesGridItem(association, QStringLiteral("sem sessão")));
    EXPECT_FALSE(changesEntityType(association));
    EXPECT_FALSE(association.call("LeEntidade", {{"NIF", kNif2}}).ok());
    // Signed in as an entity, the second program reads its own entity and nothing of the back office.
    EXPECT_EQ(association.login(kNif, kEntityPwd), 1);
    EXPECT_TRUE(association.call("LeEntidade", {{"NIF", kNif}}).ok());
    EXPECT_FALSE(association.call("LeEntidade", {{"NIF", kNif2}}).ok());
    EXPECT_FALSE(changesGridItem(association, QStringLiteral("pela entidade")));
    EXPECT_FALSE(changesEntityType(association));
    // The clerk's own program keeps its level.
    EXPECT_TRUE(changesEntityType(clerk));
}

TEST_F(Sessions, SignOutAndANewSignInEndTheEarlierSession)
{
    const Wire clerk = office();
    ASSERT_TRUE(changesGridItem(clerk, QStringLiteral("antes")));
    clerk.signOut();
    EXPECT_FALSE(changesGridItem(clerk, QStringLiteral("depois da saída")));

    // The association signs in on the clerk's program without signing out first: the clerk's session ends.
    const Wire desk = office();
    const QByteArray clerksCookie = desk.cookie();
    EXPECT_EQ(desk.login(kNif, kEntityPwd), 1);
    EXPECT_NE(desk.cookie(), clerksCookie);
    EXPECT_FALSE(changesGridItem(desk, QStringLiteral("herdado")));
    // The replaced session's cookie opens nothing again, nor does a made-up one.
    for (const QByteArray &c : {clerksCookie, QByteArray("KZQSESSION=") + QByteArray(64, 'a')}) {
        const Wire forged = officeWire();
        forged.setCookie(c);
        EXPECT_FALSE(changesEntityType(forged)) << c.constData();
    }
}

TEST_F(Sessions, ThePasswordChangeEndsTheAccountsSessions)
{
    const Wire first = entity();
    const Wire second = entityWire();
    ASSERT_EQ(second.login(kNif, kEntityPwd), 1);
    const Reply ch = first.call("Alteralogin", {{"Utilizador", kNif},
                                                {"Password", scramble(kEntityPwd)},
                                                {"NovaPassord", scramble(QStringLiteral("novasenha1"))}});
    ASSERT_TRUE(ch.ok());
    ASSERT_EQ(ch.text, QString());
    EXPECT_FALSE(second.call("LeEntidade", {{"NIF", kNif}}).ok());
    EXPECT_FALSE(first.call("LeEntidade", {{"NIF", kNif}}).ok());
    EXPECT_EQ(first.login(kNif, QStringLiteral("novasenha1")), 1);
    EXPECT_TRUE(first.call("LeEntidade", {{"NIF", kNif}}).ok());
}

// Two programs of one entity behind one address (a NAT) each send an application: every draft belongs to the
// session that opened it, so each closing call submits only what its own program sent, files included.
TEST_F(Sessions, TwoProgramsOnOneAddressSubmitOnlyTheirOwnDrafts)
{
    const Wire first = entity();
    const Wire second = first.otherProgram();
    ASSERT_EQ(second.login(kNif, kEntityPwd), 1);
    Application a;
    a.mark = QStringLiteral("A");
    a.submit = false;
    Application b;
    b.mark = QStringLiteral("B");
    b.modality = QLatin1Char('D');
    b.years = 1;
    b.rows = 1;
    b.multiFiles = 1; // "Ata 1.pdf" again, with other bytes
    b.submit = false;
    sendApplication(first, kNif, a);
    sendApplication(second, kNif, b); // opened after the first program's draft: that draft stays
    const QString ano = QString::number(QDate::currentDate().year());
    const Args closing = {{"Utilizador", kNif}, {"NIF", kNif}, {"ANO", ano}};

    const Reply s1 = first.call("Submeter", closing);
    ASSERT_TRUE(s1.ok()) << s1.faultText.toStdString();
    ASSERT_EQ(s1.text.left(9), kNif) << s1.text.toStdString();
    expectApplication(first, kNif, a);
    // The closing call took the first program's draft only; the second program's is still there to submit.
    const Reply s2 = second.call("Submeter", closing);
    ASSERT_TRUE(s2.ok()) << s2.faultText.toStdString();
    ASSERT_EQ(s2.text.left(9), kNif) << s2.text.toStdString();
    expectApplication(second, kNif, b);
    // Neither program has a draft left, and a third one on the address never had one.
    EXPECT_TRUE(first.call("Submeter", closing).text.startsWith(QStringLiteral("Erro: ")));
    const Wire third = first.otherProgram();
    ASSERT_EQ(third.login(kNif, kEntityPwd), 1);
    const QByteArray bytes("x");
    const Reply up =
        third.call("UploadFile", {{"afilename", "Ata 9.pdf"}, {"NIF", kNif}, {"Tipo", "T002"}, {"ANO", ano}}, &bytes);
    EXPECT_EQ(up.text, QStringLiteral("false"));
}

// What the open drafts of an entity hold: drafts, staged entity rows, file rows, stored bytes, and the stored
// files of those rows that are still on disk.
struct Drafts
{
    qint64 drafts = 0, staged = 0, files = 0, bytes = 0, onDisk = 0;
};

Drafts draftsOf(kzq::TestServer &srv, const QString &nif)
{
    auto &db = srv.server().database();
    auto g = db.lock();
    Drafts d;
    auto q = db.query("SELECT COUNT(*), (SELECT COUNT(*) FROM entidade_rascunho r JOIN submissao s ON s.id = r.sid"
                      " WHERE s.nif = ?1 AND s.estado = 'aberta') FROM submissao WHERE nif = ?1 AND estado = 'aberta'",
                      nif);
    q.next();
    d.drafts = q.integer(0);
    d.staged = q.integer(1);
    auto f = db.query("SELECT f.chave, f.tamanho FROM ficheiro f JOIN submissao s ON s.id = f.sid"
                      " WHERE s.nif = ? AND s.estado = 'aberta'",
                      nif);
    while (f.next()) {
        ++d.files;
        d.bytes += f.integer(1);
        d.onDisk += QFile::exists(srv.dataDir() + QStringLiteral("/files/") + f.text(0)) ? 1 : 0;
    }
    return d;
}

int storedFiles(kzq::TestServer &srv)
{
    return int(QDir(srv.dataDir() + QStringLiteral("/files")).entryList(QDir::Files | QDir::Hidden).size());
}

void setTotalLimitMb(kzq::TestServer &srv, int mb)
{
    auto &db = srv.server().database();
    auto g = db.lock();
    db.exec("UPDATE configuracoes SET tamanho_maximo_ficheiros_mb = ?", qint64(mb));
}

// Six sign-ins of one entity, each beginning its submission: at most two drafts stay open, the newest two, and
// only their files are kept.
TEST_F(Sessions, SixSignInsOfOneEntityLeaveAtMostTwoOpenDrafts)
{
    setTotalLimitMb(server(), 1);
    const QString ano = QString::number(QDate::currentDate().year());
    std::vector<Wire> programs;
    for (int i = 0; i < 6; ++i) {
        programs.push_back(entityWire().otherProgram());
        const Wire &w = programs.back();
        ASSERT_EQ(w.login(kNif, kEntityPwd), 1);
        Application a;
        a.mark = QStringLiteral("P%1").arg(i);
        a.rows = 1;
        a.years = 1;
        a.submit = false;
        sendApplication(w, kNif, a);
        const QByteArray big(400 * 1024, char('a' + i));
        const Reply up =
            w.call("UploadFile", {{"afilename", "Ata 9.pdf"}, {"NIF", kNif}, {"Tipo", "T002"}, {"ANO", ano}}, &big);
        EXPECT_EQ(up.text, QStringLiteral("true")) << i << up.faultText.toStdString();
        const Drafts d = draftsOf(server(), kNif);
        SCOPED_TRACE(i);
        EXPECT_EQ(d.drafts, qMin(i + 1, 2));
        EXPECT_EQ(d.staged, d.drafts);
        EXPECT_EQ(d.files, d.drafts * 5); // four of the run and the big one
        EXPECT_EQ(d.onDisk, d.files);
        EXPECT_EQ(storedFiles(server()), d.files);
        EXPECT_LE(d.bytes, 2 * 1024 * 1024);
    }
    // The four oldest programs have no draft left; the two newest each submit their own.
    const Args closing = {{"Utilizador", kNif}, {"NIF", kNif}, {"ANO", ano}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(programs[i].call("Submeter", closing).text,
                  QStringLiteral("Erro: não existe submissão aberta para este NIF e ano."))
            << i;
    for (int i = 4; i < 6; ++i)
        EXPECT_EQ(programs[i].call("Submeter", closing).text.left(9), kNif) << i;
    EXPECT_EQ(draftsOf(server(), kNif).drafts, 0);
}

// The stored bytes of all of an entity's open drafts (other years' too) stay within twice the total limit of one
// submission; the refusal says why.
TEST_F(Sessions, AnEntitysOpenDraftsStayWithinTwiceTheTotalLimit)
{
    setTotalLimitMb(server(), 1);
    const int year = QDate::currentDate().year();
    const QByteArray bytes(900 * 1024, 'x');
    std::vector<Wire> programs;
    for (int i = 0; i < 3; ++i) {
        programs.push_back(entityWire().otherProgram());
        ASSERT_EQ(programs.back().login(kNif, kEntityPwd), 1);
        const QString ano = QString::number(year - i);
        ASSERT_EQ(programs.back().call("InicioSubmissao", {{"NIF", kNif}, {"ANO", ano}, {"Versao", "2.0.1.9"}}).text,
                  QString());
        const Reply up = programs.back().call(
            "UploadFile", {{"afilename", "Ata 1.pdf"}, {"NIF", kNif}, {"Tipo", "T002"}, {"ANO", ano}}, &bytes);
        if (i < 2) {
            EXPECT_EQ(up.text, QStringLiteral("true")) << i << up.faultText.toStdString();
        } else {
            EXPECT_TRUE(up.isFault);
            EXPECT_EQ(up.faultText,
                      QStringLiteral("O total dos ficheiros das candidaturas em curso desta entidade "
                                     "excede o limite de 2 MB: o ficheiro \"Ata 1.pdf\" não foi aceite."));
        }
    }
    EXPECT_EQ(draftsOf(server(), kNif).bytes, 2 * bytes.size());
    EXPECT_EQ(storedFiles(server()), 2);
    // Another entity has its own allowance.
    const Wire other = entity2();
    const QString ano = QString::number(year);
    ASSERT_EQ(other.call("InicioSubmissao", {{"NIF", kNif2}, {"ANO", ano}, {"Versao", "2.0.1.9"}}).text, QString());
    EXPECT_EQ(
        other.call("UploadFile", {{"afilename", "Ata 1.pdf"}, {"NIF", kNif2}, {"Tipo", "T002"}, {"ANO", ano}}, &bytes)
            .text,
        QStringLiteral("true"));
}

// A run killed part-way leaves its draft until its session ends; then the periodic clean-up removes it, its files
// and its staged entity data, and leaves the draft of a program still signed in.
TEST_F(Sessions, AKilledRunsDraftAndFilesAreGoneAfterTheCleanUp)
{
    Application killed;
    killed.mark = QStringLiteral("K");
    killed.submit = false;
    sendApplication(entity(), kNif, killed);
    const Drafts before = draftsOf(server(), kNif);
    ASSERT_EQ(before.drafts, 1);
    ASSERT_GT(before.files, 0);
    server().cleanUp();
    EXPECT_EQ(draftsOf(server(), kNif).files, before.files); // its session has not ended yet
    server().restart();
    EXPECT_EQ(draftsOf(server(), kNif).files, before.files);

    server().expireSessions(); // the killed program never comes back
    const Wire live = entity();
    Application a;
    a.mark = QStringLiteral("V");
    a.submit = false;
    sendApplication(live, kNif, a);
    server().cleanUp();
    const Drafts after = draftsOf(server(), kNif);
    EXPECT_EQ(after.drafts, 1);
    EXPECT_EQ(after.staged, 1);
    EXPECT_EQ(after.onDisk, after.files);
    EXPECT_EQ(storedFiles(server()), after.files); // the killed run's files are gone
    const QString ano = QString::number(QDate::currentDate().year());
    EXPECT_EQ(live.call("Submeter", {{"Utilizador", kNif}, {"NIF", kNif}, {"ANO", ano}}).text.left(9), kNif);
    expectApplication(live, kNif, a);
}

// The session is read from every Cookie line (a proxy may split them), quoted or not, past pairs that are not
// name=value: a live session is never told it ended.
TEST_F(Sessions, TheSessionIsReadFromEveryCookieLineQuotedOrNot)
{
    const Wire desk = office();
    const QByteArray token = desk.cookie().mid(desk.cookie().indexOf('=') + 1);
    const QString refusal = QStringLiteral("Operação não autorizada: inicie sessão com um utilizador autorizado.");
    const struct
    {
        const char *what;
        QByteArray lines;
        bool served;
    } cases[] = {
        {"one line", "KZQSESSION=" + token, true},
        {"on a later line, after other cookies", "tema=claro; idioma=pt\nKZQSESSION=" + token, true},
        {"quoted", "KZQSESSION=\"" + token + '"', true},
        {"quoted, on the third line", "a=1\nb=\"2\"\nKZQSESSION=\"" + token + '"', true},
        {"past malformed pairs", "=x; lixo; KZQSESSION=\"partido; KZQSESSION=" + token, true},
        {"with a lone quote", "KZQSESSION=\"" + token, false},
        {"another cookie only", "tema=claro", false},
    };
    for (const auto &c : cases) {
        Wire w = desk.otherProgram();
        w.setCookieLines(c.lines);
        const Reply r = w.call("AlteraTipoEntidade", {{"NIF", kNif2}, {"Tipo", "N"}});
        EXPECT_EQ(r.ok() && r.text.isEmpty(), c.served) << c.what << ": " << r.faultText.toStdString();
        if (!c.served) {
            EXPECT_EQ(r.faultText, refusal) << c.what;
        }
    }
}

class BehindAProxy : public ServerTest
{
protected:
    void configure(kzq::ServerConfig &c) override
    {
        c.trustedProxies = {QStringLiteral("127.0.0.60")};
        c.superAdminNif = QStringLiteral("admin");
        c.enableQueryConsole = true;
    }
};

TEST_F(BehindAProxy, TheClientAddressComesOnlyFromTheTrustedProxy)
{
    auto &endpoint = server().server().endpoint();
    kzq::HttpRequest r;
    r.headers = {{"x-forwarded-for", "10.1.2.3, 192.0.2.7"}};
    r.peer = QStringLiteral("127.0.0.60");
    EXPECT_EQ(endpoint.clientAddress(r), QStringLiteral("192.0.2.7"));
    r.peer = QStringLiteral("127.0.0.61"); // not a trusted proxy: the header is the client's own word
    EXPECT_EQ(endpoint.clientAddress(r), QStringLiteral("127.0.0.61"));

    // Through the proxy, the super-administrator is not on loopback: the console is refused.
    Wire viaProxy(server().port(), QStringLiteral("127.0.0.60"));
    viaProxy.setForwardedFor("192.0.2.7");
    EXPECT_EQ(viaProxy.login(QStringLiteral("admin"), QStringLiteral("admin123")), 3);
    EXPECT_TRUE(viaProxy.call("QryDados", {{"Qry", "SELECT 1"}, {"TpQry", "0"}}).isFault);
    // Two programs behind the one proxy are two sessions.
    Wire another(server().port(), QStringLiteral("127.0.0.60"));
    another.setForwardedFor("192.0.2.7");
    EXPECT_FALSE(changesEntityType(another));
    EXPECT_TRUE(changesEntityType(viaProxy));
}

// A restart (an upgrade, a crash) signs nobody out: an entity in the middle of its application and a clerk in the
// evaluation grid go on through the client's own proxies with the sessions they had, until the idle limit.
TEST_F(Sessions, ARestartKeepsTheSignInsOfAnEntityAndAClerkUntilTheirIdleLimit)
{
    const QString url = server().dataUrl();
    const int ano = QDate::currentDate().year();
    auto signIn = [&](const QString &user, const QString &password) {
        tv::soap::setCurrentSession({});
        EXPECT_FALSE(tv::IKZQData(url).login(user, scramble(password)).isEmpty()) << user.toStdString();
        return tv::soap::currentSession();
    };
    auto saveScore = [&](int score) {
        return tv::IKZQData(url).InserirGrelhas_Avaliacao(kNif, ano, QStringLiteral("CGA_AM_SGE_A"),
                                                          QStringLiteral("0-5"), QStringLiteral("Item"), 10, score,
                                                          QString());
    };
    const tv::soap::SessionState entitySession = signIn(kNif, kEntityPwd);
    EXPECT_EQ(tv::IKZQData(url).InicioSubmissao(kNif, ano, QStringLiteral("2.0.1.9")), QString());
    EXPECT_EQ(tv::IKZQData(url).InserirJustificacao_Candidatura(kNif, ano, QStringLiteral("antes")), QString());
    const tv::soap::SessionState clerkSession = signIn(QStringLiteral("servicos"), QStringLiteral("servicos1"));
    EXPECT_EQ(saveScore(3), QString());

    server().restart();

    // Neither program signs in again: the clerk saves the grid, the entity goes on with its draft.
    tv::soap::setCurrentSession(clerkSession);
    EXPECT_EQ(saveScore(4), QString());
    EXPECT_EQ(record(tv::IKZQData(url).LeGrelhas_Avaliacao(kNif, QStringLiteral("CGA_AM_SGE_A"), ano))
                  .value(QStringLiteral("pont_atrib")),
              QStringLiteral("4"));
    EXPECT_FALSE(tv::IKZQData(url).LeEntidadeSeq(kNif, ano).isEmpty());
    tv::soap::setCurrentSession(entitySession);
    EXPECT_FALSE(tv::IKZQData(url).LeEntidade(kNif).isEmpty());
    EXPECT_EQ(tv::IKZQData(url).InserirJustificacao_Candidatura(kNif, ano, QStringLiteral("depois")), QString());

    // The data folder keeps a digest of each cookie, never the cookie.
    for (const tv::soap::SessionState *s : {&entitySession, &clerkSession}) {
        const QByteArray cookie = s->sessionCookie();
        const QByteArray token = cookie.mid(cookie.indexOf('=') + 1);
        ASSERT_EQ(token.size(), 64);
        for (const QString &f : QDir(dataDir()).entryList({QStringLiteral("kzq.sqlite*")}, QDir::Files)) {
            QFile file(dataDir() + QLatin1Char('/') + f);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains(token)) << f.toStdString();
        }
    }
    EXPECT_EQ(server().server().service().sessionCount(), 2);

    // Past their idle limit both are refused as ended sessions, and signing in again opens a new session.
    server().expireSessions();
    for (const tv::soap::SessionState *s : {&clerkSession, &entitySession}) {
        tv::soap::setCurrentSession(*s);
        try {
            tv::IKZQData(url).LeEntidade(kNif);
            ADD_FAILURE() << "a session past its idle limit was served";
        } catch (const tv::SessionEnded &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(tv::service::kSessionEndedText));
        }
    }
    EXPECT_EQ(server().server().service().sessionCount(), 0);
    signIn(QStringLiteral("servicos"), QStringLiteral("servicos1"));
    EXPECT_EQ(saveScore(5), QString());
    tv::EndServiceSession();
}

// The client's own transport keeps the cookie for its calls and drops it at sign-out.
TEST_F(Sessions, TheClientTransportKeepsTheCookieUntilTheSignOut)
{
    tv::soap::dropSessionCookie();
    const QString url = server().dataUrl();
    tv::IKZQData data(url);
    EXPECT_THROW(data.LeEntidade(kNif), std::exception) << "refused before the sign-in";
    const QString answer = data.login(kNif, scramble(kEntityPwd));
    ASSERT_FALSE(answer.isEmpty());
    EXPECT_TRUE(tv::soap::sessionCookie().startsWith("KZQSESSION="));
    EXPECT_FALSE(tv::IKZQData(url).LeEntidade(kNif).isEmpty());
    tv::EndServiceSession();
    EXPECT_TRUE(tv::soap::sessionCookie().isEmpty());
    EXPECT_THROW(tv::IKZQData(url).LeEntidade(kNif), std::exception);
}

} // namespace
