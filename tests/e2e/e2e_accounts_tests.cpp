// Endpoint choice, sign-in of every kind, first access, password recovery and back-office accounts.
#include "e2e_fixture.h"

#include "platform/ui/guard.h"
#include "server/operations/service.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>

namespace e2e {
namespace {

class Accounts : public E2ETest
{
protected:
    void marker(const char *name, bool present)
    {
        const QString path = programFolder() + u'/' + QString::fromLatin1(name);
        if (present) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        } else {
            QFile::remove(path);
        }
    }

    // The mails in the outbox, oldest first.
    QStringList mails() const
    {
        QStringList out;
        const QDir dir(m_server->server().config().outboxDir());
        for (const QFileInfo &fi : dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed)) {
            QFile f(fi.filePath());
            if (f.open(QIODevice::ReadOnly))
                out << QString::fromUtf8(f.readAll());
        }
        return out;
    }

    QString temporaryPasswordSentTo(const QString &address) const
    {
        static const QRegularExpression re(u"Senha temporária: (\\S+)"_s);
        for (const QString &m : mails())
            if (m.contains(u"To: "_s + address))
                if (const auto hit = re.match(m); hit.hasMatch())
                    return hit.captured(1);
        return QString();
    }
};

TEST_F(Accounts, FactoriesFollowTheMarkerFilesToTheServer)
{
    const QString base = server().baseUrl();
    struct Case
    {
        bool demo, local;
        QString dataUrl, transferUrl;
    };
    const Case cases[] = {
        {false, false, base + u"/KZQAppServer.dll/soap/IKZQData"_s, base + u"/KZQAppServer.dll/soap/IKZQTransfData"_s},
        {false, true, base + u"/KZQ/KZQAppServer.dll/soap/IKZQData"_s,
         base + u"/KZQ/KZQAppServer.dll/soap/IKZQTransfData"_s},
        {true, true, base + u"/KZQ/KZQAppServer.dll/soap/IKZQData"_s,
         base + u"/KZQ/KZQAppServer.dll/soap/IKZQTransfData"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dataUrl.toStdString());
        marker("Demo.cfg", c.demo);
        marker("Local.cfg", c.local);
        EXPECT_EQ(tv::GetIKZQData()->url(), c.dataUrl);
        EXPECT_EQ(tv::GetIKZQTransfData()->url(), c.transferUrl);
        // Both path families are served: the settings record comes back on each.
        EXPECT_EQ(record(tv::GetIKZQData()->leConfiguracoes()).integer(u"escala_avaliacao"), 5);
    }

    // Demo.cfg alone: the test endpoint, where nothing listens; the failure names the URL and the action.
    marker("Demo.cfg", true);
    marker("Local.cfg", false);
    try {
        tv::GetIKZQData()->leConfiguracoes();
        FAIL() << "no error from a closed port";
    } catch (const tv::ServiceError &e) {
        EXPECT_EQ(e.kind(), tv::ServiceError::Kind::Transport);
        EXPECT_TRUE(e.message().endsWith(u" - URL:http://127.0.0.1:1/KZQ/KZQAppServer.dll/soap/IKZQData"
                                         u" - SOAPAction:urn:UKZQData-IKZQData#leConfiguracoes"_s))
            << e.what();
    }

    // A base address with a folder the server does not serve: the path answers 404, an error of the SOAP client.
    marker("Demo.cfg", false);
    QFile ini(programFolder() + u"/TessariaVavevide.ini"_s);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Services]\nProduction=" + base.toUtf8() + "/outra\n");
    ini.close();
    EXPECT_EQ(tv::GetIKZQData()->url(), base + u"/outra/KZQAppServer.dll/soap/IKZQData"_s);
    try {
        tv::GetIKZQData()->leConfiguracoes();
        FAIL() << "no error from an unknown path";
    } catch (const tv::ServiceError &e) {
        EXPECT_EQ(e.kind(), tv::ServiceError::Kind::Http) << e.what();
    }
}

TEST_F(Accounts, SignInOfEveryKindAndTheLevelsItOpens)
{
    // Nobody signed in yet: an entity's record is refused with the server's fault text.
    try {
        tv::GetIKZQData()->LeEntidade(kNifN);
        FAIL() << "read allowed without a sign-in";
    } catch (const tv::ServiceError &e) {
        EXPECT_EQ(e.kind(), tv::ServiceError::Kind::Fault);
        EXPECT_EQ(e.message(), QString::fromUtf8(kzq::kRefusedText));
    }

    struct Case
    {
        QString user, password, nif;
        int flag;
    };
    const Case cases[] = {
        {kNifN, kEntityPwd, kNifN, 1}, {kOffice, kOfficePwd, kOffice, 2}, {kAdmin, kAdminPwd, kAdmin, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        const auto r = record(login(c.user, c.password));
        EXPECT_EQ(r.text(u"utilizador"), c.user);
        EXPECT_EQ(r.text(u"password"), scrambled(c.password)); // the echo the password change sends back
        EXPECT_EQ(r.integer(u"flag"), c.flag);
        EXPECT_EQ(r.text(u"nif"), c.nif);
        EXPECT_EQ(tv::GetIKZQData()->InserirUtilizacao(c.user), QString());
        // Refused: a wrong password, an unknown user, the password unscrambled.
        EXPECT_EQ(login(c.user, c.password + u'x'), QString());
        EXPECT_EQ(tv::GetIKZQData()->login(c.user, c.password), QString());
    }
    EXPECT_EQ(login(u"ninguem"_s, kEntityPwd), QString());

    // What the sign-in form reads next.
    const auto ent = record(tv::GetIKZQData()->LeEntidade(kNifN));
    EXPECT_EQ(ent.text(u"nomeentidade"), u"Associação Um"_s);
    EXPECT_EQ(ent.text(u"tipoentidade"), u"N"_s);
    EXPECT_EQ(tv::GetIKZQData()->ValidaPrazos(u"N"_s, currentYear()), u"0"_s);
    EXPECT_EQ(tv::GetIKZQData()->LeEntidade(u"999999990"_s), QString());
}

// A session the server no longer keeps is told apart from a refused level and from no session at all: the program
// learns that its user must sign in again, whichever call was refused.
TEST_F(Accounts, ASessionTheServerNoLongerKeepsIsToldApart)
{
    struct Case
    {
        const char *how;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"password changed",
         [] {
             ASSERT_EQ(tv::GetIKZQData()->Alteralogin(kNifN, scrambled(kEntityPwd), scrambled(u"outra-senha1"_s)),
                       QString());
             ASSERT_EQ(tv::GetIKZQData()->Alteralogin(kNifN, scrambled(u"outra-senha1"_s), scrambled(kEntityPwd)),
                       QString());
         }},
        {"past its idle limit", [this] { server().expireSessions(); }},
    };
    // The plain refusal, never taken for an ended session.
    const auto refused = [](const QString &nif, const char *what) {
        try {
            tv::GetIKZQData()->LeEntidade(nif);
            ADD_FAILURE() << what << ": the record was read";
        } catch (const tv::SessionEnded &) {
            ADD_FAILURE() << what << ": told as an ended session";
        } catch (const tv::ServiceError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(kzq::kRefusedText)) << what;
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        signIn(kNifN, kEntityPwd, 1);
        // A level the session does not have: refused as such, the session goes on.
        refused(kNifE, "another entity's record");
        EXPECT_FALSE(tv::GetIKZQData()->LeEntidade(kNifN).isEmpty());

        c.end();
        for (const auto &call : std::initializer_list<std::function<void()>>{
                 [] { tv::GetIKZQData()->LeEntidade(kNifN); },
                 [] { tv::GetIKZQData()->InicioSubmissao(kNifN, currentYear(), u"2.0.1.10"_s); },
                 [this] {
                     const QString path = workFolder() + u"/doc.pdf"_s;
                     QFile f(path);
                     ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                     f.write("%PDF");
                     f.close();
                     tv::GetIKZQTransfData()->UploadFile(u"doc.pdf"_s, kNifN, u"T001"_s,
                                                         tv::soap::Attachment::fromFile(path), currentYear());
                 }}) {
            try {
                call();
                ADD_FAILURE() << "a call went through after the session ended";
            } catch (const tv::SessionEnded &e) {
                EXPECT_EQ(e.message(), u"A sessão terminou. Inicie sessão de novo."_s);
            } catch (const std::exception &e) {
                ADD_FAILURE() << "not told as an ended session: " << e.what();
            }
        }

        // Signed out, the program has no session to lose: the plain refusal.
        tv::EndServiceSession();
        refused(kNifN, "without a sign-in");
    }
}

TEST_F(Accounts, NewEntityChangesItsTemporaryPasswordOnFirstAccess)
{
    signIn(kOffice, kOfficePwd, 2);
    const QString nif = makeNif(4242);
    tv::EntityBlock e;
    e.NIF = nif;
    e.NomeEntidade = u"Rancho Folclórico da Serra"_s;
    e.Email = u"rancho@exemplo.pt"_s;
    e.TipoEntidade = u"N"_s;
    e.DataUltimaContagem = e.DataConstituicao = e.DataPublicacaoEstatutos = QDate::currentDate();
    ASSERT_EQ(tv::GetIKZQData()->InserirEntidadeNova(e), QString());

    const QString temporary = temporaryPasswordSentTo(e.Email);
    ASSERT_FALSE(temporary.isEmpty()) << "no welcome mail";
    const auto first = record(login(nif, temporary));
    EXPECT_EQ(first.integer(u"flag"), 0);
    EXPECT_EQ(first.text(u"nif"), nif);

    // The password change sends back the password element of the login answer.
    EXPECT_EQ(tv::GetIKZQData()->Alteralogin(nif, first.text(u"password"), scrambled(u"nova-senha"_s)), QString());
    EXPECT_EQ(login(nif, temporary), QString());
    signIn(nif, u"nova-senha"_s, 1);
    EXPECT_EQ(record(tv::GetIKZQData()->LeEntidade(nif)).text(u"nomeentidade"), e.NomeEntidade);

    // A wrong old password or too short a new one changes nothing.
    EXPECT_NE(tv::GetIKZQData()->Alteralogin(nif, scrambled(u"errada"_s), scrambled(u"outra-senha"_s)), QString());
    EXPECT_NE(tv::GetIKZQData()->Alteralogin(nif, scrambled(u"nova-senha"_s), scrambled(u"curta"_s)), QString());
    signIn(nif, u"nova-senha"_s, 1);
}

TEST_F(Accounts, RecoveryMailsATemporaryPasswordAndKeepsTheOldOne)
{
    EXPECT_TRUE(tv::GetIKZQData()->EnviamailPwd(kNifN, u" UM@Exemplo.pt "_s));
    const QString temporary = temporaryPasswordSentTo(u"um@exemplo.pt"_s);
    ASSERT_FALSE(temporary.isEmpty()) << "no recovery mail";
    EXPECT_EQ(record(login(kNifN, temporary)).integer(u"flag"), 0);
    EXPECT_EQ(record(login(kNifN, kEntityPwd)).integer(u"flag"), 1);

    // A pair that does not match answers the same and sends nothing.
    const qsizetype before = mails().size();
    EXPECT_TRUE(tv::GetIKZQData()->EnviamailPwd(kNifE, u"outro@exemplo.pt"_s));
    EXPECT_TRUE(tv::GetIKZQData()->EnviamailPwd(u"999999990"_s, u"um@exemplo.pt"_s));
    EXPECT_EQ(mails().size(), before);
}

TEST_F(Accounts, AdministratorCreatesBackOfficeUsers)
{
    signIn(kAdmin, kAdminPwd, 3);
    EXPECT_EQ(tv::GetIKZQData()->VerificaUser(u"tecnica"_s), QString());
    EXPECT_EQ(tv::GetIKZQData()->VerificaUser(QString()), QString()); // Crialogin then says what is wrong
    EXPECT_EQ(tv::GetIKZQData()->Crialogin(u"tecnica"_s, u"tecnica"_s, scrambled(u"tecnica1"_s), 2), QString());
    EXPECT_NE(tv::GetIKZQData()->VerificaUser(u"tecnica"_s), QString());
    EXPECT_NE(tv::GetIKZQData()->VerificaUser(kNifN), QString()); // an entity's NIF is taken too

    struct Refused
    {
        QString user, password;
        qint32 tipo;
    };
    const Refused refused[] = {{u"tecnica"_s, u"tecnica1"_s, 2}, // exists
                               {u"curta"_s, u"abc"_s, 2},        // too short
                               {u"vazia"_s, QString(), 3},
                               {u"entidade"_s, u"entidade1"_s, 1}, // entity accounts are not made here
                               {kNifE, u"servicos1"_s, 2}};
    for (const Refused &r : refused) {
        const QString answer = tv::GetIKZQData()->Crialogin(
            r.user, r.user, r.password.isEmpty() ? QString() : scrambled(r.password), r.tipo);
        EXPECT_TRUE(answer.startsWith(u"Erro"_s)) << r.user.toStdString() << ": " << answer.toStdString();
    }
    EXPECT_EQ(login(u"curta"_s, u"abc"_s), QString());
    signIn(u"tecnica"_s, u"tecnica1"_s, 2);
}

} // namespace
} // namespace e2e
