// The super-administrator's tools of the settings window: the database backup and the query console.
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace botest {
namespace {

// Backup and query-console tests. The fixture's server enables both tools, and local copies land
// in a folder under documents().
class SuperAdmin : public BackOfficeTest
{
protected:
    // Only this fixture turns the two tools on. ConsoleOff keeps the server's default, under which
    // both tools are refused.
    void configureServer(kzq::ServerConfig &c) override
    {
        c.enableBackup = true;
        c.enableQueryConsole = true;
    }
    QString backupPath(const QString &name) const { return documents() + u"/TessariaVavevide/"_s + name; }
    // A file that cannot be opened reads as an empty array, so a missing copy compares unequal to
    // any expected content.
    QByteArray read(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens the settings window and plays the user's part.
    void inSettings(const std::function<void(TFConfiguracoes &)> &play)
    {
        showModal(*FConfiguracoes, [&](tv::Form &) { play(*FConfiguracoes); });
    }
};

// Writes a stale copy first, then clicks the backup button in the shown settings window. The same
// file must afterwards hold a real SQLite database.
TEST_F(SuperAdmin, BackupDownloadsACopyOfTheServerDatabaseAndOverwritesTheLastOne)
{
    signIn(kSuper, kSuperPwd, 3);
    {
        QFile old(backupPath(u"VAZozidid.bak"_s));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older copy");
    }
    inSettings([&](TFConfiguracoes &f) {
        ASSERT_TRUE(f.BCpBD.visible());
        click(f.BCpBD);
    });
    EXPECT_EQ(shown(), QStringList{u"Cópia executada com sucesso"_s});
    const QByteArray copy = read(backupPath(u"VAZozidid.bak"_s));
    // The explicit size of 16 keeps the trailing NUL of the header. Without it the literal would
    // stop at the NUL and compare only 15 bytes.
    EXPECT_TRUE(copy.startsWith(QByteArray("SQLite format 3\0", 16))) << copy.left(16).toStdString();
    // The second call told the server the download is done: its copy is gone.
    EXPECT_THROW(tv::GetIKZQTransfData()->DownloadFile(u"_DfVAZozidid_.cfg"_s, u"0"_s, u"0"_s, 0), tv::ServiceError);
    // With the default marker, only the first of the two local copies is written.
    EXPECT_FALSE(QFile::exists(backupPath(u"JQZDB.bak"_s)));
}

// The local marker picks both server file names and both Tp values. Marker true sends Tp "0",
// downloads _DfVAZozidid_.cfg to VAZozidid.bak, then sends Tp "2". Marker false sends "1", then
// _DfJQZDB_.cfg to JQZDB.bak, then "3".
TEST_F(SuperAdmin, TheMarkerChoosesTheDatabaseOfTheBackup)
{
    struct Case
    {
        bool marker;
        QString first, server, local, second;
    };
    const Case cases[] = {{true, u"0"_s, u"_DfVAZozidid_.cfg"_s, u"VAZozidid.bak"_s, u"2"_s},
                          {false, u"1"_s, u"_DfJQZDB_.cfg"_s, u"JQZDB.bak"_s, u"3"_s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.local.toStdString());
        calls.clear();
        m_dlg.clear();
        setLocalMarker(c.marker);
        script([&](const Call &call) {
            if (call.operation == u"DownloadFile"_s)
                return tv::service::fileAnswer("copia de " + c.server.toUtf8());
            return tv::service::textAnswer(QString());
        });
        // The handler is called directly, so only the scripted calls happen.
        FConfiguracoes->BCpBDClick(FConfiguracoes->BCpBD);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].operation, u"CpBD"_s);
        EXPECT_EQ(calls[0].params.at(u"Tp"_s), c.first);
        EXPECT_EQ(calls[1].operation, u"DownloadFile"_s);
        EXPECT_EQ(calls[1].params.at(u"afilename"_s), c.server);
        EXPECT_EQ(calls[1].params.at(u"NIF"_s), u"0"_s);
        EXPECT_EQ(calls[1].params.at(u"Tipo"_s), u"0"_s);
        EXPECT_EQ(calls[1].params.at(u"ANO"_s), u"0"_s);
        EXPECT_EQ(calls[2].params.at(u"Tp"_s), c.second);
        EXPECT_EQ(read(backupPath(c.local)), "copia de " + c.server.toUtf8());
        EXPECT_EQ(shown(), QStringList{u"Cópia executada com sucesso"_s});
    }
}

// The copy holds the password hashes and every entity's data: only its owner may read it, whether it is new or
// replaces a copy that others could read.
TEST_F(SuperAdmin, TheBackupCopyIsReadableByItsOwnerOnly)
{
    // The six group and other bits; none of them may remain on the copy.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over a world-readable copy" : "a new copy");
        const QString path = backupPath(u"JQZDB.bak"_s);
        QFile::remove(path);
        if (earlier) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an older copy");
            old.close();
            // The stale copy is made readable by group and others, so the check proves the write
            // narrows the mode rather than inheriting it.
            ASSERT_TRUE(old.setPermissions(old.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        setLocalMarker(false);
        script([&](const Call &call) {
            if (call.operation == u"DownloadFile"_s)
                return tv::service::fileAnswer("a copy");
            return tv::service::textAnswer(QString());
        });
        m_dlg.clear();
        FConfiguracoes->BCpBDClick(FConfiguracoes->BCpBD);
        EXPECT_EQ(shown(), QStringList{u"Cópia executada com sucesso"_s});
        EXPECT_EQ(read(path), "a copy");
        const QFileDevice::Permissions mode = QFileInfo(path).permissions();
        // The owner must keep read and write access.
        EXPECT_TRUE(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) << int(mode);
        EXPECT_FALSE(mode & others) << int(mode);
    }
}

// One case per step that can fail. A refusing first CpBD stops after one call, a faulting download
// stops after two, and a missing local folder fails the write after two.
TEST_F(SuperAdmin, AFailedStepEndsTheBackupWithItsMessage)
{
    enum Failure { FirstCall, Download, LocalFolder };
    struct Case
    {
        Failure failure;
        QString message;
        int calls;
    };
    const Case cases[] = {
        {FirstCall, u"Ocorreu um erro: Erro: cópia de segurança desativada no servidor."_s, 1},
        {Download, u"Ocorreu um erro: Ficheiro inexistente"_s, 2},
        {LocalFolder, u"Ocorreu um erro: "_s, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.failure));
        calls.clear();
        m_dlg.clear();
        if (c.failure == LocalFolder)
            QDir(documents() + u"/TessariaVavevide"_s).removeRecursively();
        script([&](const Call &call) -> tv::soap::CallResult {
            if (call.operation == u"CpBD"_s && c.failure == FirstCall)
                return tv::service::textAnswer(u"Erro: cópia de segurança desativada no servidor."_s);
            if (call.operation == u"DownloadFile"_s) {
                if (c.failure == Download)
                    throw tv::ServiceError(u"Ficheiro inexistente"_s, tv::ServiceError::Kind::Fault);
                return tv::service::fileAnswer("copia");
            }
            return tv::service::textAnswer(QString());
        });
        FConfiguracoes->BCpBDClick(FConfiguracoes->BCpBD);
        EXPECT_EQ(int(calls.size()), c.calls); // the second CpBD is never sent after a failure
        ASSERT_EQ(shown().size(), 1);
        EXPECT_TRUE(shown().front().startsWith(c.message)) << shown().front().toStdString();
        // Even the local failure must add a reason after the bare prefix.
        EXPECT_GT(shown().front().size(), QStringLiteral("Ocorreu um erro: ").size());
    }
}

// The two memo lines are sent joined by CR LF and stay in the memo after the run. The answer is
// shown after "Query executado." and a blank line, one row per line with tab-separated columns. A
// statement on a missing table shows the error prefix.
TEST_F(SuperAdmin, TheQueryConsoleShowsWhatTheStatementAnswered)
{
    signIn(kSuper, kSuperPwd, 3);
    server().createEntity(makeNif(5), u"Associação Cinco"_s, u"c@exemplo.pt"_s, u"N"_s, kEntityPwd);
    inSettings([&](TFConfiguracoes &f) {
        f.MQuerys.setLines({u"SELECT nif, nomeentidade"_s, u"FROM entidade"_s});
        click(f.BQueryExecSQL);
        EXPECT_EQ(f.MQuerys.text(), u"SELECT nif, nomeentidade\r\nFROM entidade"_s); // kept
        f.MQuerys.setText(u"SELECT * FROM tabela_inexistente"_s);
        click(f.BQueryExecSQL);
    });
    ASSERT_EQ(shown().size(), 2);
    EXPECT_TRUE(shown()[0].startsWith(u"Query executado.\n\n"_s)) << shown()[0].toStdString();
    EXPECT_TRUE(shown()[0].contains(makeNif(5) + u"\tAssociação Cinco"_s)) << shown()[0].toStdString();
    EXPECT_TRUE(shown()[1].startsWith(u"Ocorreu um erro ao executar query: "_s)) << shown()[1].toStdString();
}

// An empty memo still sends QryDados with an empty Qry and TpQry "0". An empty answer shows "Query
// executado." alone, without the blank line.
TEST_F(SuperAdmin, AnEmptyMemoIsSentAsAnEmptyQuery)
{
    script([](const Call &) { return tv::service::textAnswer(QString()); });
    FConfiguracoes->MQuerys.setText(QString());
    FConfiguracoes->BQueryExecSQLClick(FConfiguracoes->BQueryExecSQL);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, u"QryDados"_s);
    EXPECT_EQ(calls[0].params.at(u"Qry"_s), QString());
    EXPECT_EQ(calls[0].params.at(u"TpQry"_s), u"0"_s);
    EXPECT_EQ(shown(), QStringList{u"Query executado."_s});
}

using ConsoleOff = BackOfficeTest;

// With both tools off on the server, each click shows its own refusal, in click order.
TEST_F(ConsoleOff, AServerWithoutTheConsoleAnswersAFaultThatIsShown)
{
    signIn(kSuper, kSuperPwd, 3);
    showModal(*FConfiguracoes, [&](tv::Form &) {
        FConfiguracoes->MQuerys.setText(u"SELECT 1"_s);
        click(FConfiguracoes->BQueryExecSQL);
        click(FConfiguracoes->BCpBD);
    });
    EXPECT_EQ(shown(),
              (QStringList{u"Ocorreu um erro ao executar query: Consola de consultas desativada no servidor."_s,
                           u"Ocorreu um erro: Erro: cópia de segurança desativada no servidor."_s}));
}

// Being signed in with kind 3 is not enough: the server refuses both tools to an ordinary
// administrator, and no backup file appears.
TEST_F(SuperAdmin, AnOrdinaryAdministratorGetsNeitherToolFromTheServer)
{
    signIn(kAdm, kAdmPwd, 3);
    FConfiguracoes->MQuerys.setText(u"SELECT 1"_s);
    FConfiguracoes->BQueryExecSQLClick(FConfiguracoes->BQueryExecSQL);
    FConfiguracoes->BCpBDClick(FConfiguracoes->BCpBD);
    ASSERT_EQ(shown().size(), 2);
    EXPECT_TRUE(shown()[0].startsWith(u"Ocorreu um erro ao executar query: Operação não autorizada"_s))
        << shown()[0].toStdString();
    EXPECT_TRUE(shown()[1].startsWith(u"Ocorreu um erro: "_s)) << shown()[1].toStdString();
    EXPECT_FALSE(QFile::exists(backupPath(u"VAZozidid.bak"_s)));
}

} // namespace
} // namespace botest
