// The pieces under the wire: pinned formats, the justification statement parser, the scrambler, the stores.
#include "server/config.h"
#include "server/endpoint/formats.h"
#include "server/http/http.h"
#include "server/operations/justificacoes.h"
#include "server/security/hashing.h"
#include "server/security/sessions.h"
#include "server/security/tokens.h"
#include "server/store/db.h"
#include "server/store/storage.h"
#include "wire.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kzq;

namespace {

// Amounts become whole cents and are written with a comma and two places, without grouping; halves
// round away from zero even where the double sits just below, so 1.005 gives 1,01 and -2.675 gives
// -2,68.
TEST(ServerFormats, Amounts)
{
    const struct
    {
        double in;
        const char *out;
    } cases[] = {{0, "0,00"},
                 {1500.75, "1500,75"},
                 {0.1, "0,10"},
                 {-0.5, "-0,50"},
                 {1.005, "1,01"},
                 {-2.675, "-2,68"},
                 {0.125, "0,13"},
                 {1e-7, "0,00"},
                 {1234567.891, "1234567,89"},
                 {99999999999999.0, "99999999999999,00"}};
    for (const auto &c : cases) {
        const auto cents = toCents(c.in);
        ASSERT_TRUE(cents) << c.in;
        EXPECT_EQ(formatCents(*cents), QString::fromLatin1(c.out)) << c.in;
    }
    // NaN, infinity and 1e20 give no cents, while fourteen nines still convert.
    EXPECT_FALSE(toCents(std::nan("")));
    EXPECT_FALSE(toCents(HUGE_VAL));
    EXPECT_FALSE(toCents(1e20));
}

// An amount's text is read as the decimal it is written as: the cents of a sum past fifteen digits, which the
// nearest double would move, stay; every xsd:double form of a finite number is read, up to 10^15.
TEST(ServerFormats, AmountTextsAreReadExactly)
{
    // Half a cent rounds away from zero ("0.005" is 1 cent, "-2.675" is -268) and less rounds
    // down; the exponent applies before rounding ("1234e-4" is 12 cents); and 10^15 is the largest
    // magnitude read, "1e15" giving 100000000000000000 cents.
    const struct
    {
        const char *in;
        std::optional<qint64> cents;
    } cases[] = {
        {"599999999999995.99", 59999999999999599},
        {"100000000000000.01", 10000000000000001},
        {"-599999999999995.99", -59999999999999599},
        {"+1500.75", 150075},
        {"1500", 150000},
        {"0", 0},
        {"-0", 0},
        {".5", 50},
        {"5.", 500},
        {"0.005", 1},
        {"0.00499999999", 0},
        {"-2.675", -268},
        {"1.99999", 200},
        {"000123.450", 12345},
        {"1.5E3", 150000},
        {"5.9999999999999599e14", 59999999999999599},
        {"1234e-4", 12},
        {"1e-400", 0},
        {"1e15", 100000000000000000},
        {"1000000000000000.01", std::nullopt},
        {"1e16", std::nullopt},
        {"1e99999999999", std::nullopt},
        {"NaN", std::nullopt},
        {"INF", std::nullopt},
        {"-INF", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12a", std::nullopt},
        // A double written with 17 digits, as gSOAP writes every one, is the amount of its shortest form; a
        // 17-digit sum is no such double (its shortest form is as long) and keeps its cents.
        {"2.6749999999999998", 268},
        {"1.0049999999999999", 101},
        {"0.10000000000000001", 10},
        {"123456789.01000001", 12345678901},
        {"-2.6749999999999998", -268},
        {"599999999999995.88", 59999999999999588},
        {"123456789012345.67", 12345678901234567},
    };
    // Each input goes through the text overload; SCOPED_TRACE names the failing case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(toCents(QStringView(QString::fromLatin1(c.in))), c.cents);
    }
}

// formatDate turns an ISO date into day-month-year and leaves an empty one empty;
// formatDateTimeAt's second argument shifts by minutes, so epoch 0 with 60 reads 01:00:00. The
// local form depends on the machine's zone, so only its 19-character length is checked.
TEST(ServerFormats, DatesAndDateTimes)
{
    EXPECT_EQ(formatDate(QStringLiteral("2024-03-06")), QStringLiteral("06-03-2024"));
    EXPECT_EQ(formatDate(QString()), QString());
    EXPECT_EQ(formatDateTimeAt(0, 60), QStringLiteral("01-01-1970 01:00:00"));
    EXPECT_EQ(formatDateTimeAt(1709717415, 0), QStringLiteral("06-03-2024 09:30:15"));
    EXPECT_EQ(formatDateTimeLocal(1709717415).size(), 19);
}

TEST(ServerFormats, RecordIsEscapedTextChildren)
{
    // A record made for "leSubmissoes" writes its fields inside a submissao element, and an empty
    // value becomes a self-closed child.
    Record r("leSubmissoes");
    r.add("data", QString()).add("utilizador", QStringLiteral("A & <B> \"c\"\r\n"));
    // Ampersand and angle brackets are escaped but quotes are not, and the carriage return is
    // written as &#13; so an XML reader's line-end handling gives back the same text, as the
    // read-back shows.
    EXPECT_EQ(r.xml(), QStringLiteral("<submissao><data/><utilizador>A &amp; &lt;B&gt; \"c\"&#13;\n</utilizador>"
                                      "</submissao>"));
    const auto fields = srvtest::record(r.xml());
    EXPECT_EQ(fields.value("utilizador"), QStringLiteral("A & <B> \"c\"\r\n"));
    EXPECT_TRUE(fields.contains("data"));
}

TEST(ServerFormats, TextChecks)
{
    // A control character, the noncharacter U+FFFE and a lone surrogate are refused; tab, LF, CR,
    // accented letters and an emoji's surrogate pair are allowed.
    EXPECT_TRUE(hasForbiddenXmlChars(QString(QChar(1))));
    EXPECT_TRUE(hasForbiddenXmlChars(QString(QChar(0xFFFE))));
    EXPECT_TRUE(hasForbiddenXmlChars(QString(QChar(0xD800))));
    EXPECT_FALSE(hasForbiddenXmlChars(QStringLiteral("tab\tnl\ncr\r é 😀")));
    // A NIF must be exactly nine digits with a valid last digit: "123456780" differs from an
    // accepted number only there.
    for (const char *ok : {"123456789", "500000000"})
        EXPECT_TRUE(validaNif(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"123456780", "312345678", "12345678", "1234567890", "12345678a", ""})
        EXPECT_FALSE(validaNif(QString::fromLatin1(bad))) << bad;
    // An empty local part passes; the domain needs an inner dot and no trailing one, and a second
    // at sign, a space or a non-ASCII letter is refused.
    EXPECT_TRUE(validaEmail(QStringLiteral("a@b.pt")));
    EXPECT_TRUE(validaEmail(QStringLiteral("@b.pt")));
    for (const char *bad : {"a@b", "a@b@c.pt", "a@b.pt.", "a b@c.pt", "", "á@b.pt"})
        EXPECT_FALSE(validaEmail(QString::fromUtf8(bad))) << bad;
}

TEST(ServerPasswords, ScramblerAndItsWidth)
{
    // With parameters 13 and 100003, "A" becomes "100848" and an empty password stays empty.
    EXPECT_EQ(scramblePassword(QStringLiteral("A"), 13, 100003), QStringLiteral("100848"));
    EXPECT_EQ(scramblePassword(QString(), 13, 100003), QString());
    EXPECT_EQ(scrambledCharacters(scramblePassword(QStringLiteral("abcdef"), 13, 100003), 13, 100003), 6);
    // The count is in UTF-16 units: the five characters include an emoji, a surrogate pair, so six
    // come back.
    EXPECT_EQ(scrambledCharacters(scramblePassword(QStringLiteral("çãõ€😀"), 13, 100003), 13, 100003), 6);
    EXPECT_EQ(scrambledCharacters(QStringLiteral("12345"), 13, 100003), -1);
    EXPECT_EQ(scrambledCharacters(QStringLiteral("1"), 1, 0), -1); // widths vary: no count
    // Hashes are argon2id strings that verify only against the same scrambled text.
    const QString h = hashPassword(QStringLiteral("100848"));
    EXPECT_TRUE(h.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(verifyPassword(h, QStringLiteral("100848")));
    EXPECT_FALSE(verifyPassword(h, QStringLiteral("100849")));
    EXPECT_NE(hashPassword(QStringLiteral("100848")), h); // salted
    EXPECT_EQ(temporaryPassword(10).size(), 10);
}

TEST(ServerJustifications, OnlyTheTemplateParses)
{
    // A doubled quote inside the literal yields one quote, and the unquoted year is read as a
    // number.
    const auto ok = parseJustificationUpdate(
        QStringLiteral("UPDATE dbo.Auto_Avaliacao SET Justificacao = 'D''Ávila' WHERE NIF = '123456789' AND id = 'c' "
                       "AND Ano = 2024"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->justificacao, QStringLiteral("D'Ávila"));
    EXPECT_EQ(ok->nif, QStringLiteral("123456789"));
    EXPECT_EQ(ok->id, QStringLiteral("c"));
    EXPECT_EQ(ok->ano, 2024);
    // Keywords in any case, an N prefix, bracketed names, a quoted year, conditions in any order,
    // newlines in and around the statement, and a semicolon or dashes inside the literal are all
    // accepted.
    const char *const accepted[] = {
        "update Auto_Avaliacao set justificacao=N'x' where ano=2024 and id='a' and nif='1'",
        "UPDATE [dbo].[Auto_Avaliacao] SET [Justificacao] = '' WHERE [NIF] = '' AND [id] = 'l' AND [Ano] = '2024'",
        "  UPDATE dbo.Auto_Avaliacao\n SET Justificacao = 'linha\nnova'\n WHERE NIF = '1' AND id = 'a' AND Ano = 2024 "
        " ",
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'a; DROP TABLE x; --' WHERE NIF = '1' AND id = 'a' AND Ano = "
        "2024",
    };
    for (const char *s : accepted)
        EXPECT_TRUE(parseJustificationUpdate(QString::fromUtf8(s))) << s;
    // Anything after the year, even a lone semicolon or a comment, is refused, as are another
    // table, column or statement, OR, a repeated or missing condition, a non-numeric year, an
    // expression after the literal and an unterminated literal.
    const char *const refused[] = {
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'x' WHERE NIF = '1' AND id = 'a' AND Ano = 2024;",
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'x' WHERE NIF = '1' AND id = 'a' AND Ano = 2024; DROP TABLE "
        "conta",
        "UPDATE dbo.Conta SET Justificacao = 'x' WHERE NIF = '1' AND id = 'a' AND Ano = 2024",
        "UPDATE dbo.Auto_Avaliacao SET Valor = 'x' WHERE NIF = '1' AND id = 'a' AND Ano = 2024",
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'x'",
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'x' WHERE NIF = '1' AND id = 'a'",
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'x' WHERE NIF = '1' AND id = 'a' AND Ano = 20x4",
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'x' WHERE NIF = '1' OR id = 'a' AND Ano = 2024",
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'x' WHERE NIF = '1' AND NIF = '2' AND Ano = 2024",
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'x' WHERE NIF = '1' AND id = 'a' AND Ano = 2024 -- c",
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'x' || (SELECT 1) WHERE NIF = '1' AND id = 'a' AND Ano = 2024",
        "UPDATE dbo.Auto_Avaliacao SET Justificacao = 'unterminated WHERE NIF = '1' AND id = 'a' AND Ano = 2024",
        "DELETE FROM dbo.Auto_Avaliacao",
        "",
    };
    for (const char *s : refused)
        EXPECT_FALSE(parseJustificationUpdate(QString::fromUtf8(s))) << s;
}

// An answer's file is searched a block at a time (for a MIME boundary): a text across two blocks is found too.
TEST(ServerStorage, AnOpenFileFindsATextWhereverItLies)
{
    QTemporaryDir dir;
    // 200 KiB of zeros, with "across" straddling the 64 KiB mark, three bytes on each side, and
    // "last" in the final four bytes.
    QByteArray bytes(200 * 1024, '\0');
    bytes.replace(64 * 1024 - 3, 6, "across");
    bytes.replace(bytes.size() - 4, 4, "last");
    QFile f(dir.filePath(QStringLiteral("f")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    const auto file = OpenFile::open(f.fileName());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), bytes.size());
    const struct
    {
        const char *text;
        bool found;
    } cases[] = {{"across", true}, {"last", true}, {"missing", false}, {"lastx", false}, {"acrosx", false}};
    for (const auto &c : cases)
        EXPECT_EQ(file->contains(c.text), c.found) << c.text;
    EXPECT_FALSE(OpenFile::open(dir.filePath(QStringLiteral("none"))));
    EXPECT_FALSE(OpenFile::open(dir.path())); // a folder is no file to send
}

TEST(ServerStorage, FilesUnderServerKeysAndPrivateOutbox)
{
    QTemporaryDir dir;
    FileStore files(dir.path() + QStringLiteral("/files"));
    // The store picks keys itself: two puts, one of them empty, get different keys, and bytes with
    // an embedded NUL come back whole.
    const QString k1 = files.put(QByteArray("abc\0def", 7)).key;
    const QString k2 = files.put(QByteArray()).key;
    EXPECT_NE(k1, k2);
    // Reads a whole open file; a null file or a short read gives no value.
    const auto bytesOf = [](const std::shared_ptr<const OpenFile> &f) -> std::optional<QByteArray> {
        if (!f)
            return std::nullopt;
        QByteArray b(qsizetype(f->size()), Qt::Uninitialized);
        if (f->read(0, b.data(), b.size()) != b.size())
            return std::nullopt;
        return b;
    };
    EXPECT_EQ(bytesOf(files.open(k1)).value(), QByteArray("abc\0def", 7));
    EXPECT_EQ(bytesOf(files.open(k2)).value(), QByteArray());
    // A key that climbs out of the store's folder opens nothing.
    EXPECT_FALSE(files.open(QStringLiteral("../outbox")));
    // A download under way still reads the file it opened after the key is removed (or replaced).
    const auto held = files.open(k1);
    files.remove(k1);
    EXPECT_FALSE(files.open(k1));
    EXPECT_EQ(bytesOf(held).value(), QByteArray("abc\0def", 7));

    Outbox out(dir.path() + QStringLiteral("/outbox"));
    // The recipient carries a CR LF and a Bcc header; CR and LF each become a space on the To
    // line, hence the two spaces.
    out.send(QStringLiteral("a@b.pt\r\nBcc: x@y.pt"), QStringLiteral("Assunto"), QStringLiteral("linha 1\nlinha 2"));
    const QStringList mails = QDir(out.dir()).entryList(QDir::Files);
    ASSERT_EQ(mails.size(), 1);
    QFile f(out.dir() + QLatin1Char('/') + mails.first());
    EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("To: a@b.pt  Bcc: x@y.pt\r\n"))); // no header injection
    // Bare LF line ends in the body are written as CR LF.
    EXPECT_TRUE(text.contains(QStringLiteral("linha 1\r\nlinha 2")));
}

// A database of the version before drafts had an owning session: it opens, its unowned drafts are gone and the
// closed submissions stay, and two sessions can then hold a draft of the same entity and year.
TEST(ServerDatabase, DraftsGetAnOwningSessionOnUpgrade)
{
    // An old database is made by opening the current schema and undoing it: the owner column and
    // the sessions table go, the index allowing one open draft per entity and year returns, and
    // user_version goes back to 2.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/kzq.sqlite");
    {
        Database db;
        db.open(path);
        db.exec("DROP INDEX submissao_aberta");
        db.exec("ALTER TABLE submissao DROP COLUMN sessao");
        db.exec("CREATE UNIQUE INDEX submissao_aberta ON submissao(nif, ano) WHERE estado = 'aberta'");
        db.exec("DROP TABLE sessao"); // a later version's
        db.exec("PRAGMA user_version = 2");
        db.exec("INSERT INTO entidade (nif, nomeentidade, email, tipoentidade, criada_em)"
                " VALUES ('123456789', 'A', 'a@b.pt', 'N', 0)");
        // One open draft and one closed submission for the same entity and year, which the old
        // index allows.
        for (const char *estado : {"aberta", "fechada"})
            db.exec("INSERT INTO submissao (nif, ano, estado, versao, peer, aberta_em) VALUES"
                    " ('123456789', 2025, ?, '1', '127.0.0.1', 0)",
                    QString::fromLatin1(estado));
    }
    Database db;
    // Opening again brings user_version to kSchemaVersion, and only the closed submission remains.
    db.open(path);
    auto v = db.query("PRAGMA user_version");
    ASSERT_TRUE(v.next());
    EXPECT_EQ(v.integer(0), kSchemaVersion);
    auto left = db.query("SELECT estado FROM submissao");
    ASSERT_TRUE(left.next());
    EXPECT_EQ(left.text(0), QStringLiteral("fechada"));
    EXPECT_FALSE(left.next());
    // Open drafts for one entity and year are accepted under two sessions but a second under s1
    // throws DbError, so uniqueness now includes the owning session.
    for (const char *owner : {"s1", "s2"})
        db.exec("INSERT INTO submissao (nif, ano, estado, versao, peer, sessao, aberta_em) VALUES"
                " ('123456789', 2025, 'aberta', '1', '127.0.0.1', ?, 0)",
                QString::fromLatin1(owner));
    EXPECT_THROW(db.exec("INSERT INTO submissao (nif, ano, estado, versao, peer, sessao, aberta_em) VALUES"
                         " ('123456789', 2025, 'aberta', '1', '127.0.0.1', 's1', 0)"),
                 DbError);
}

// A session lasts while it is used within its idle limit, each use starting the limit again; it outlives the store
// that opened it (a restart) and ends with its account's password change.
TEST(ServerDatabase, SessionsLastWhileUsedWithinTheirIdleLimit)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/kzq.sqlite");
    QString token, other;
    {
        Database db;
        db.open(path);
        // Sessions idle out after 10 s here; times are passed in, so the test sets the clock.
        SessionStore store(db, 10);
        token = store.open(Session{QStringLiteral("servicos"), 2, QStringLiteral("servicos"), 100, 100});
        // The two sessions differ only in the case of their first field.
        other = store.open(Session{QStringLiteral("Servicos"), 2, QStringLiteral("servicos"), 100, 100});
        EXPECT_EQ(token.size(), 64);
        // Each find at 105 and 110 counts as a use and restarts that token's limit.
        EXPECT_TRUE(store.find(token, 105));
        EXPECT_TRUE(store.find(other, 110));
    }
    Database db;
    db.open(path);
    SessionStore store(db, 10);
    const auto s = store.find(token, 115); // 10 s after its last use, the limit itself
    ASSERT_TRUE(s);
    EXPECT_EQ(s->user, QStringLiteral("servicos"));
    EXPECT_EQ(s->flag, 2);
    EXPECT_EQ(s->signedInAt, 100);
    EXPECT_FALSE(store.find(token, 126)); // 11 s idle
    EXPECT_FALSE(store.find(token, 116)); // gone for good
    EXPECT_FALSE(store.find(QString(), 116));
    EXPECT_EQ(store.size(), 1);
    // Given in upper case, closeUser still ends the session opened as "Servicos", leaving none.
    store.closeUser(QStringLiteral("SERVICOS"));
    EXPECT_FALSE(store.find(other, 116));
    EXPECT_EQ(store.size(), 0);

    // server.ini gives the limit in hours, or in seconds when session_idle_seconds is set.
    ServerConfig c = ServerConfig::load(dir.path() + QStringLiteral("/d"));
    // Eight hours when the ini sets nothing; session_idle_seconds, once saved, wins over the
    // hours.
    EXPECT_EQ(c.sessionIdle(), 8 * 3600);
    c.sessionIdleSeconds = 2;
    c.save();
    EXPECT_EQ(ServerConfig::load(c.dataDir).sessionIdle(), 2);
}

// The HTTP side's stall and answer limits come from server.ini; a value below one second keeps the default.
TEST(ServerConfigFile, TheStallAndAnswerLimits)
{
    QTemporaryDir dir;
    // A new data folder loads 30 s idle and 60 s for writing; saved values are read back, and 0 or
    // -1 fall back to these defaults.
    ServerConfig c = ServerConfig::load(dir.path() + QStringLiteral("/d"));
    EXPECT_EQ(c.idleSeconds, 30);
    EXPECT_EQ(c.writeSeconds, 60);
    c.idleSeconds = 7;
    c.writeSeconds = 9;
    c.save();
    const ServerConfig read = ServerConfig::load(c.dataDir);
    EXPECT_EQ(read.idleSeconds, 7);
    EXPECT_EQ(read.writeSeconds, 9);
    c.idleSeconds = 0;
    c.writeSeconds = -1;
    c.save();
    EXPECT_EQ(ServerConfig::load(c.dataDir).idleSeconds, 30);
    EXPECT_EQ(ServerConfig::load(c.dataDir).writeSeconds, 60);
}

// An idle connection's wait: above the proxies' own by default; a fraction of a second is read as written, and a
// value that is no positive number keeps the default.
TEST(ServerConfigFile, TheKeepAliveWait)
{
    QTemporaryDir dir;
    ServerConfig c = ServerConfig::load(dir.path() + QStringLiteral("/d"));
    EXPECT_EQ(c.keepAliveSeconds, 75);
    // "0.25" is read as written, while zero, a negative number, words and empty text all keep 75.
    const struct
    {
        const char *written;
        double read;
    } cases[] = {{"0.25", 0.25}, {"90", 90}, {"0", 75}, {"-3", 75}, {"cinco", 75}, {"", 75}};
    for (const auto &k : cases) {
        {
            // QSettings writes the text straight into server.ini and is destroyed before the load,
            // so the file is synced when read.
            QSettings ini(c.iniPath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("server/keep_alive_seconds"), QString::fromLatin1(k.written));
        }
        EXPECT_EQ(ServerConfig::load(c.dataDir).keepAliveSeconds, k.read) << k.written;
    }
    // A value under a tenth of a second survives save and load unchanged.
    c.keepAliveSeconds = 0.08;
    c.save();
    EXPECT_EQ(ServerConfig::load(c.dataDir).keepAliveSeconds, 0.08);
}

} // namespace
