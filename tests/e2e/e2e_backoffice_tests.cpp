// Evaluation grids, the rewrite of the self-evaluation justifications, the query console and the backup.
#include "e2e_fixture.h"

#include "server/operations/service.h"

namespace e2e {
namespace {

using Evaluation = E2ETest;
using BackOffice = E2ETest;

// The item is written with markup characters, accents and a two-line legend, so the round trip
// must keep them as they are; the weight goes out as the text "15" and comes back as the integer
// 15.
TEST_F(Evaluation, GridItemConfigurationAndScoresRoundTrip)
{
    const int ano = currentYear();
    signIn(kOffice, kOfficePwd, 2);

    const QString item = u"CGA_AM_SGE_A"_s;
    // An item that was never configured reads as the empty answer, not as an empty record.
    EXPECT_EQ(tv::GetIKZQData()->LeConfig_Grelhas_Avaliacao(item), QString());
    ASSERT_EQ(tv::GetIKZQData()->AtualizaConfig_Grelhas_Avaliacao(item, u"Qualidade <artística> & mérito"_s, u"15"_s,
                                                                  u"0 - sem mérito\n5 - excelente"_s),
              QString());
    auto c = record(tv::GetIKZQData()->LeConfig_Grelhas_Avaliacao(item));
    EXPECT_EQ(c.text(u"desc_alinea"), u"Qualidade <artística> & mérito"_s);
    EXPECT_EQ(c.integer(u"fator_ponderacao"), 15);
    EXPECT_EQ(c.text(u"legenda"), u"0 - sem mérito\n5 - excelente"_s);
    // A weight the grid could not convert later is refused.
    EXPECT_TRUE(
        tv::GetIKZQData()->AtualizaConfig_Grelhas_Avaliacao(item, u"x"_s, u"12,5"_s, QString()).startsWith(u"Erro"_s));
    // The refused "12,5" left the stored weight at 15, so a refused update writes nothing.
    EXPECT_EQ(record(tv::GetIKZQData()->LeConfig_Grelhas_Avaliacao(item)).integer(u"fator_ponderacao"), 15);

    // A general grid (A to I) and a specific one (A to E) saved as the grid form saves them, then read back.
    QStringList keys;
    // Fourteen keys in all: nine general ones, CGA_AM_SGE_A to I, then five specific ones,
    // CEA_AM_SGE_A to E.
    for (QChar l : u"ABCDEFGHI"_s)
        keys << u"CGA_AM_SGE_"_s + l;
    for (QChar l : u"ABCDE"_s)
        keys << u"CEA_AM_SGE_"_s + l;
    EXPECT_EQ(tv::GetIKZQData()->LeGrelhas_Avaliacao(kNifN, keys.first(), ano), QString()); // never saved
    // Points are (k + pass) % 6, so every key gets a different value on the second pass (k = 5
    // goes from 5 to 0). This proves that a second save replaces the first rather than being
    // ignored.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < keys.size(); ++k) {
            const int points = (k + pass) % 6;
            // The weight 5 + k differs for each key, so a read that answered another key's row
            // would fail.
            ASSERT_EQ(tv::GetIKZQData()->InserirGrelhas_Avaliacao(kNifN, ano, keys[k], u"0-5"_s, u"Alínea %1"_s.arg(k),
                                                                  5 + k, points, u"Legenda %1 – ç"_s.arg(k)),
                      QString())
                << keys[k].toStdString();
        }
        for (int k = 0; k < keys.size(); ++k) {
            SCOPED_TRACE(keys[k].toStdString());
            const auto g = record(tv::GetIKZQData()->LeGrelhas_Avaliacao(kNifN, keys[k], ano));
            EXPECT_EQ(g.integer(u"pont_atrib"), (k + pass) % 6); // the last save stands
            EXPECT_EQ(g.text(u"escala_avaliacao"), u"0-5"_s);
            EXPECT_EQ(g.integer(u"fator_ponderacao"), 5 + k);
            EXPECT_EQ(g.text(u"desc_alinea"), u"Alínea %1"_s.arg(k));
            EXPECT_EQ(g.text(u"legenda"), u"Legenda %1 – ç"_s.arg(k));
        }
    }
    // Other entity, other year, a key of another pattern: nothing saved.
    EXPECT_EQ(tv::GetIKZQData()->LeGrelhas_Avaliacao(kNifE, keys.first(), ano), QString());
    EXPECT_EQ(tv::GetIKZQData()->LeGrelhas_Avaliacao(kNifN, keys.first(), ano - 1), QString());
    EXPECT_EQ(tv::GetIKZQData()->LeGrelhas_Avaliacao(kNifN, u"CGA_AM_SGE_M"_s, ano), QString());

    // Refused in turn: 6 points on a 0-5 scale, a scale written as "1..5", a key of no grid
    // pattern, and a NIF that is not among the entities this fixture creates.
    const QString refused[] = {
        tv::GetIKZQData()->InserirGrelhas_Avaliacao(kNifN, ano, keys.first(), u"0-5"_s, QString(), 10, 6, QString()),
        tv::GetIKZQData()->InserirGrelhas_Avaliacao(kNifN, ano, keys.first(), u"1..5"_s, QString(), 10, 1, QString()),
        tv::GetIKZQData()->InserirGrelhas_Avaliacao(kNifN, ano, u"XYZ"_s, u"0-5"_s, QString(), 10, 1, QString()),
        tv::GetIKZQData()->InserirGrelhas_Avaliacao(u"999999990"_s, ano, keys.first(), u"0-5"_s, QString(), 10, 1,
                                                    QString()),
    };
    for (const QString &r : refused)
        EXPECT_TRUE(r.startsWith(u"Erro"_s)) << r.toStdString();
    // Key 0 still holds 1, the value from pass 1 ((0 + 1) % 6), so none of the refused calls
    // touched it.
    EXPECT_EQ(record(tv::GetIKZQData()->LeGrelhas_Avaliacao(kNifN, keys.first(), ano)).integer(u"pont_atrib"), 1);
}

TEST_F(BackOffice, JustificationsAreRewrittenWithTheirQuotesAndNothingElse)
{
    const int ano = currentYear();
    signIn(kNifN, kEntityPwd, 1);
    Application a;
    a.rows = 1;
    a.years = 1;
    a.multiFiles = 0;
    ASSERT_EQ(sendApplication(kNifN, a, workFolder()).size(), 33);

    signIn(kOffice, kOfficePwd, 2);
    // Wraps a text as an SQL string literal and doubles each quote: D'Ávila becomes 'D''Ávila'.
    auto quoted = [](QString s) { return u'\'' + s.replace(u'\'', u"''"_s) + u'\''; };
    // The justification holds a quote and a trailing statement, so it is stored whole only if the
    // server takes the quoted literal as text.
    auto justification = [](QChar x) { return u"D'Ávila (%1)'; DROP TABLE entidade; --"_s.arg(x); };
    // All twelve letters are sent, as the command does; j to l do not exist for this entity and change nothing.
    for (QChar x : u"abcdefghijkl"_s) {
        // One UPDATE per letter, keyed on NIF, letter and year, built the way the command sends
        // it.
        const QString act = u"UPDATE dbo.Auto_Avaliacao SET Justificacao = "_s + quoted(justification(x)) +
                            u" WHERE NIF = "_s + quoted(kNifN) + u" AND id = '"_s + x + u"' AND Ano = "_s +
                            QString::number(ano);
        EXPECT_EQ(tv::GetIKZQData()->AtualizaJustificacoes(act), QString()) << act.toStdString();
    }
    for (QChar x : u"abcdefghi"_s) {
        const auto r = record(tv::GetIKZQData()->LeAuto_Avaliacao(kNifN, QString(x), ano));
        EXPECT_EQ(r.text(u"justificacao"), justification(x));
        // This is the value sendApplication wrote, (letter - 'a') * 2 % 21; for example, 'e' gives
        // 8.
        EXPECT_EQ(r.integer(u"valor"), (x.unicode() - 'a') * 2 % 21); // the score is untouched
    }
    EXPECT_EQ(tv::GetIKZQData()->LeAuto_Avaliacao(kNifN, u"j"_s, ano), QString());
    // The entity table still answers, so the DROP inside the justification text was never run.
    EXPECT_FALSE(tv::GetIKZQData()->LeEntidade(kNifN).isEmpty());

    // Any other statement is refused and changes nothing.
    const QString others[] = {
        u"UPDATE dbo.Auto_Avaliacao SET Justificacao = 'x' WHERE NIF = '%1' AND id = 'a' AND Ano = %2; DELETE FROM entidade"_s
            .arg(kNifN)
            .arg(ano),
        u"UPDATE dbo.Auto_Avaliacao SET Valor = 0 WHERE NIF = '%1' AND id = 'a' AND Ano = %2"_s.arg(kNifN).arg(ano),
        u"DELETE FROM entidade"_s,
    };
    // A second statement after the update, a change of Valor, and a bare DELETE each get a
    // non-empty answer.
    for (const QString &act : others)
        EXPECT_FALSE(tv::GetIKZQData()->AtualizaJustificacoes(act).isEmpty()) << act.toStdString();
    // Letter a keeps the justification written by the loop above, not the 'x' of the refused
    // statement.
    EXPECT_EQ(record(tv::GetIKZQData()->LeAuto_Avaliacao(kNifN, u"a"_s, ano)).text(u"justificacao"),
              justification(u'a'));
}

// With the default server configuration both features stay off, even for the super-administrator.
TEST_F(BackOffice, QueryConsoleAndBackupAreOffUnlessTheServerEnablesThem)
{
    server().createAccount(kSuperAdmin, kSuperAdmin, 3, kSuperAdminPwd);
    signIn(kSuperAdmin, kSuperAdminPwd, 3);
    try {
        tv::GetIKZQData()->QryDados(u"SELECT 1"_s, 0);
        FAIL() << "query console answered";
    } catch (const tv::ServiceError &e) {
        // The disabled console shows up as an exception of kind Fault carrying the server's text,
        // not as an empty answer.
        EXPECT_EQ(e.kind(), tv::ServiceError::Kind::Fault);
        EXPECT_EQ(e.message(), u"Consola de consultas desativada no servidor."_s);
    }
    // The backup copy is refused with an "Erro" answer rather than an exception.
    EXPECT_TRUE(tv::GetIKZQData()->CpBD(0).startsWith(u"Erro"_s));
    // No copy was made, so downloading its file fails.
    EXPECT_THROW(tv::GetIKZQTransfData()->DownloadFile(u"_DfVAZozidid_.cfg"_s, u"0"_s, u"0"_s, 0), tv::ServiceError);
}

// configure runs inside the server set-up lambda after the base settings, so these switches are in
// force before any test step.
class SuperAdministrator : public E2ETest
{
protected:
    void configure(kzq::ServerConfig &c) override
    {
        c.enableQueryConsole = true;
        c.enableBackup = true;
    }
};

TEST_F(SuperAdministrator, RunsTheQueryConsoleAndDownloadsTheBackup)
{
    // An ordinary administrator is not enough.
    signIn(kAdmin, kAdminPwd, 3);
    try {
        tv::GetIKZQData()->QryDados(u"SELECT 1"_s, 0);
        FAIL() << "query console answered an administrator";
    } catch (const tv::ServiceError &e) {
        // The administrator gets the general refusal text, not the disabled-console message.
        EXPECT_EQ(e.message(), QString::fromUtf8(kzq::kRefusedText));
    }

    server().createAccount(kSuperAdmin, kSuperAdmin, 3, kSuperAdminPwd);
    signIn(kSuperAdmin, kSuperAdminPwd, 3);
    // Each row comes back with its columns separated by a tab.
    const QString rows = tv::GetIKZQData()->QryDados(u"SELECT nif, nomeentidade FROM entidade ORDER BY nif"_s, 0);
    EXPECT_TRUE(rows.contains(u"123456789\tAssociação Um"_s)) << rows.toStdString();
    EXPECT_TRUE(rows.contains(u"500000000\tAssociação Dois"_s)) << rows.toStdString();
    // Two statements in one query are refused.
    EXPECT_THROW(tv::GetIKZQData()->QryDados(u"SELECT 1; SELECT 2"_s, 0), tv::ServiceError);

    // The backup: a copy is made, downloaded whole through the file transfer service, then removed.
    ASSERT_EQ(tv::GetIKZQData()->CpBD(0), QString());
    const QByteArray copy = tv::GetIKZQTransfData()->DownloadFile(u"_DfVAZozidid_.cfg"_s, u"0"_s, u"0"_s, 0).data();
    // The copy must begin with the 16-byte SQLite file header, including its closing NUL; on
    // failure the first 32 bytes are printed as hex.
    EXPECT_TRUE(copy.startsWith(QByteArray("SQLite format 3\0", 16))) << copy.left(32).toHex().toStdString();
    EXPECT_GT(copy.size(), 4096);
    // This call answers empty, and the same download then throws, so the copy is gone.
    EXPECT_EQ(tv::GetIKZQData()->CpBD(2), QString());
    EXPECT_THROW(tv::GetIKZQTransfData()->DownloadFile(u"_DfVAZozidid_.cfg"_s, u"0"_s, u"0"_s, 0), tv::ServiceError);
}

} // namespace
} // namespace e2e
