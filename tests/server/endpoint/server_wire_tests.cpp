// Request/answer round trips through HTTP: each write, then the read the client does, in the pinned formats.
#include "tests/server/fixture.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

using namespace srvtest;

namespace {

// The current calendar year as text, read once when the test binary starts; the tests use it
// wherever they need the year the fixture's open periods and submissions belong to.
const QString kYear = QString::number(QDate::currentDate().year());

// Has no members and no configure override, so these tests run under their own suite name against
// ServerTest's default server configuration, unlike ServerSuperAdmin below.
class ServerWire : public ServerTest
{
};

TEST_F(ServerWire, SettingsArePresetAndRoundTrip)
{
    // Reading settings needs no sign-in. The parsed record is keyed by the lowercase form of each
    // name, while writes use the mixed-case names.
    const auto before = record(anonymous().call("leConfiguracoes", {}).text);
    EXPECT_EQ(before.value("tipo_ficheiros"), QStringLiteral("Documentos|*.pdf;*.jpg;*.jpeg;*.png;*.doc;*.docx"));
    EXPECT_EQ(before.value("numero_max_anexos"), QStringLiteral("5"));
    EXPECT_EQ(before.value("escala_avaliacao"), QStringLiteral("5"));
    // No latest version is set until an administrator writes one.
    EXPECT_EQ(before.value("ultima_versao"), QString());

    const Wire a = admin();
    const Args settings = {{"Mail_Notificacao", "n@exemplo.pt"},
                           {"Mail_Admin", "a@exemplo.pt"},
                           {"Tipo_Ficheiros", "PDF|*.pdf|Imagens|*.jpg;*.png"},
                           {"Ultima_Versao", "2.0.1.10"},
                           {"Versao_Para_Submissao", "2.0.1.9"},
                           {"Entid_Excep", "123456789;999"},
                           {"Tamanho_Maximo_Ficheiros_MB", "40"},
                           {"Numero_Max_Anexos", "7"},
                           {"Escala_Avaliacao", "4"}};
    // An empty text answer means the write succeeded; refusals start with "Erro: ", as the loop
    // below expects.
    EXPECT_EQ(a.call("InserirConfiguracoes", settings).text, QString());
    // A fresh anonymous wire reads the stored values back, so the check does not depend on any
    // state in the administrator's wire.
    const auto after = record(anonymous().call("leConfiguracoes", {}).text);
    EXPECT_EQ(after.value("mail_admin"), QStringLiteral("a@exemplo.pt"));
    EXPECT_EQ(after.value("tipo_ficheiros"), QStringLiteral("PDF|*.pdf|Imagens|*.jpg;*.png"));
    EXPECT_EQ(after.value("ultima_versao"), QStringLiteral("2.0.1.10"));
    EXPECT_EQ(after.value("entid_excep"), QStringLiteral("123456789;999"));
    EXPECT_EQ(after.value("tamanho_maximo_ficheiros_mb"), QStringLiteral("40"));
    EXPECT_EQ(after.value("numero_max_anexos"), QStringLiteral("7"));
    EXPECT_EQ(after.value("escala_avaliacao"), QStringLiteral("4"));

    // Refusals name the field and change nothing.
    const struct
    {
        // The setting to overwrite, in the same mixed case the write uses; the assertion below
        // expects the refusal to name it that way.
        const char *field;
        // The invalid replacement. For example "PDF|*.pdf|Imagens" leaves a label with no pattern
        // after it, while the accepted value has four '|'-separated parts.
        const char *value;
    } bad[] = {{"Escala_Avaliacao", "0"},
               {"Numero_Max_Anexos", "-1"},
               {"Ultima_Versao", "2.0a"},
               {"Tipo_Ficheiros", "PDF|*.pdf|Imagens"},
               {"Mail_Admin", "x@exemplo.pt.........................................."}};
    // Each case starts from the full valid set and changes one field, so any refusal can only come
    // from that field.
    for (const auto &b : bad) {
        Args s = settings;
        // Args holds name/value pairs; only the pair whose name matches is replaced, and the order
        // stays the same.
        for (auto &p : s)
            if (p.first == QLatin1String(b.field))
                p.second = QString::fromUtf8(b.value);
        const QString answer = a.call("InserirConfiguracoes", s).text;
        EXPECT_TRUE(answer.startsWith(QStringLiteral("Erro: "))) << b.field;
        // On failure the whole answer is printed, so a message naming the wrong field shows up.
        EXPECT_TRUE(answer.contains(QString::fromLatin1(b.field))) << answer.toStdString();
    }
    // Comparing the complete record with the one read after the valid write shows that none of the
    // five refusals stored anything, not even the valid fields sent with it.
    EXPECT_EQ(record(anonymous().call("leConfiguracoes", {}).text), after);
}

// Stores a future period, checks that its times come back unchanged in the read format, and then
// works through the answers ValidaPrazos gives for open, not-yet-open, missing and closed periods.
TEST_F(ServerWire, PeriodsKeepTheirOffsetAndDecideValidaPrazos)
{
    const Wire a = admin();
    EXPECT_EQ(a.call("InserirPrazos", {{"Tipo", "E"},
                                       {"ANO", "2031"},
                                       {"Data_Inicio", "2031-03-01T09:30:15"},
                                       {"Data_Fim", "2031-04-30T18:00:00"}})
                  .text,
              QString());
    // The period is looked up by year and type, which together act as its key.
    const auto p = record(anonymous().call("lePrazos", {{"ANO", "2031"}, {"Tipo", "E"}}).text);
    // Start and end come back as dd-MM-yyyy HH:mm:ss with no shift: 2031-03-01T09:30:15 reads as
    // 01-03-2031 09:30:15, seconds included.
    EXPECT_EQ(p.value("data_inicio"), QStringLiteral("01-03-2031 09:30:15"));
    EXPECT_EQ(p.value("data_fim"), QStringLiteral("30-04-2031 18:00:00"));
    // Only type E was stored for 2031, so asking for N gives empty text, not an error.
    EXPECT_EQ(anonymous().call("lePrazos", {{"ANO", "2031"}, {"Tipo", "N"}}).text, QString());
    // Equal start and end are refused with this exact message, so the end must be strictly later
    // than the start.
    EXPECT_EQ(a.call("InserirPrazos", {{"Tipo", "N"},
                                       {"ANO", "2031"},
                                       {"Data_Inicio", "2031-03-01T09:00:00Z"},
                                       {"Data_Fim", "2031-03-01T09:00:00Z"}})
                  .text,
              QStringLiteral("Erro: a data de fim tem de ser posterior à data de início"));
    // An unknown type is refused even with a valid one-day span.
    EXPECT_TRUE(a.call("InserirPrazos", {{"Tipo", "X"},
                                         {"ANO", "2031"},
                                         {"Data_Inicio", "2031-03-01T09:00:00Z"},
                                         {"Data_Fim", "2031-03-02T09:00:00Z"}})
                    .text.startsWith(QStringLiteral("Erro: ")));

    // From these cases: "0" means the period is open now; "1" means one exists but is not open
    // (2031 E lies in the future; closed periods further down); "2" means none exists for that
    // type and year.
    EXPECT_EQ(anonymous().call("ValidaPrazos", {{"TipoCand", "N"}, {"ANO", kYear}}).text, QStringLiteral("0"));
    EXPECT_EQ(anonymous().call("ValidaPrazos", {{"TipoCand", "E"}, {"ANO", "2031"}}).text, QStringLiteral("1"));
    EXPECT_EQ(anonymous().call("ValidaPrazos", {{"TipoCand", "N"}, {"ANO", "2031"}}).text, QStringLiteral("2"));
    // An empty type matches no period, so the answer is "2".
    EXPECT_EQ(anonymous().call("ValidaPrazos", {{"TipoCand", ""}, {"ANO", kYear}}).text, QStringLiteral("2"));
    // After the fixture closes its periods, the query that answered "0" above answers "1".
    server().closePeriods();
    EXPECT_EQ(anonymous().call("ValidaPrazos", {{"TipoCand", "N"}, {"ANO", kYear}}).text, QStringLiteral("1"));
}

// Signs in with a scrambled password, checks the record the login returns, checks that wrong pairs
// answer -1, and shows that five failures block one name for one peer only.
TEST_F(ServerWire, LoginEchoesTheScrambledPasswordAndThrottles)
{
    const Wire w = officeWire();
    // The name is sent upper case; the server matches it regardless of case and echoes it lower
    // case.
    const Reply r = w.call("login", {{"Utilizador", "SERVICOS"}, {"Password", scramble("servicos1")}});
    const auto rec = record(r.text);
    EXPECT_EQ(rec.value("utilizador"), QStringLiteral("servicos"));
    // The password comes back exactly as scrambled on the way in.
    EXPECT_EQ(rec.value("password"), scramble("servicos1"));
    EXPECT_EQ(rec.value("flag"), QStringLiteral("2"));
    // For this office account the nif field carries the user name.
    EXPECT_EQ(rec.value("nif"), QStringLiteral("servicos"));
    // The login helper returns the account flag, or -1 when refused. A wrong password, an unknown
    // name and an empty pair all give -1.
    EXPECT_EQ(w.login("servicos", "errada"), -1);
    EXPECT_EQ(w.login("ninguem", "servicos1"), -1);
    EXPECT_EQ(w.login("", ""), -1);
    // Five failures block the name for this peer, the right password included; another peer is not blocked.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w.login("admin", "errada"), -1);
    // The earlier failures on this wire were for other names, so only the five for "admin" count.
    // The block then refuses the correct password too.
    EXPECT_EQ(w.login("admin", "admin123"), -1);
    // A wire on a different peer address still signs in as administrator, flag 3.
    EXPECT_EQ(adminWire().login("admin", "admin123"), 3);
}

TEST_F(ServerWire, AccountsCreatedByTheAdministrator)
{
    const Wire a = admin();
    // VerificaUser answers "existe" for a taken name, whatever its case, and for an entity's NIF.
    // A free name or an empty one gives empty text.
    EXPECT_EQ(a.call("VerificaUser", {{"Utilizador", "novo"}}).text, QString());
    EXPECT_EQ(a.call("VerificaUser", {{"Utilizador", "SERVICOS"}}).text, QStringLiteral("existe"));
    EXPECT_EQ(a.call("VerificaUser", {{"Utilizador", kNif}}).text, QStringLiteral("existe"));
    EXPECT_EQ(a.call("VerificaUser", {{"Utilizador", ""}}).text, QString());
    // NIF and user name get the same value; tipo becomes the account flag that login returns
    // later.
    const auto create = [&](const QString &user, const QString &pwd, const char *tipo) {
        return a.call("Crialogin", {{"NIF", user}, {"Utilizador", user}, {"Password", scramble(pwd)}, {"Tipo", tipo}})
            .text;
    };
    EXPECT_EQ(create("novo", "segredo1", "2"), QString());
    // A new wire with its own peer address signs in, so throttling from other peers cannot affect
    // the result; the flag is the tipo given at creation.
    EXPECT_EQ(Wire(server().port(), "127.0.0.20").login("novo", "segredo1"), 2);
    EXPECT_TRUE(create("novo", "segredo1", "3").startsWith(QStringLiteral("Erro: "))); // exists
    // The name differs only in case from an existing account, so it counts as taken.
    EXPECT_TRUE(create("NOVO", "segredo1", "2").startsWith(QStringLiteral("Erro: "))); // case-free
    // "12345" (5 characters) is refused and "123456" (6 characters) is accepted further down, so
    // the shortest password allowed here is six characters.
    EXPECT_TRUE(create("outro", "12345", "2").startsWith(QStringLiteral("Erro: ")));   // 5 characters
    EXPECT_TRUE(create("outro", "", "2").startsWith(QStringLiteral("Erro: ")));
    // Flag 1 is the flag entity accounts sign in with (see the password-change test), and this
    // call refuses to create it.
    EXPECT_TRUE(create("outro", "segredo1", "1").startsWith(QStringLiteral("Erro: "))); // entity kinds not here
    EXPECT_TRUE(create("", "segredo1", "2").startsWith(QStringLiteral("Erro: ")));
    // kNif2 belongs to an existing entity, so it cannot become an account name here.
    EXPECT_TRUE(create(kNif2, "segredo1", "3").startsWith(QStringLiteral("Erro: "))); // an entity's NIF
    EXPECT_EQ(create("outro", "123456", "3"), QString());
    // Flag 3 is the administrator's flag.
    EXPECT_EQ(Wire(server().port(), "127.0.0.21").login("outro", "123456"), 3);
}

TEST_F(ServerWire, PasswordChangeAndRecovery)
{
    // A wire already signed in for the first entity; all changes below go through it.
    const Wire w = entityWire();
    // The recovery answers true in every case; only the right pair mails a temporary password.
    EXPECT_EQ(anonymous().call("EnviamailPwd", {{"NIF", kNif}, {"Email", "outro@exemplo.pt"}}).text,
              QStringLiteral("true"));
    // lastMailTo reads the latest mail written to the data directory for that recipient. Empty
    // text means the wrong address produced no mail.
    EXPECT_EQ(lastMailTo(dataDir(), "um@exemplo.pt"), QString());
    EXPECT_EQ(anonymous().call("EnviamailPwd", {{"NIF", "999999990"}, {"Email", "x@y.pt"}}).text,
              QStringLiteral("true"));
    // Surrounding spaces and case in the address are ignored, so this request matches the entity's
    // registered address and sends mail.
    EXPECT_EQ(anonymous().call("EnviamailPwd", {{"NIF", kNif}, {"Email", " UM@exemplo.PT "}}).text,
              QStringLiteral("true"));
    // The temporary password is taken from the mail body and must be exactly ten characters long.
    const QString temp = temporaryPasswordIn(lastMailTo(dataDir(), "um@exemplo.pt"));
    ASSERT_EQ(temp.size(), 10);
    // The old password still works; the temporary one signs in with flag 0.
    EXPECT_EQ(w.login(kNif, kEntityPwd), 1);
    // Flag 0 marks a sign-in with a temporary password.
    EXPECT_EQ(w.login(kNif, temp), 0);
    // Both the old and the new password travel scrambled, under the parameter names exactly as
    // spelled here.
    const auto change = [&](const QString &old, const QString &nova) {
        return w
            .call("Alteralogin", {{"Utilizador", kNif}, {"Password", scramble(old)}, {"NovaPassord", scramble(nova)}})
            .text;
    };
    // Refused: a wrong old password, then a 5-character new one, then a new password equal to the
    // old one.
    EXPECT_TRUE(change("errada", "novasenha").startsWith(QStringLiteral("Erro: ")));
    EXPECT_TRUE(change(temp, "12345").startsWith(QStringLiteral("Erro: ")));
    EXPECT_TRUE(change(temp, temp).startsWith(QStringLiteral("Erro: ")));
    // After the change only the new password signs in; both the temporary and the original one
    // answer -1.
    EXPECT_EQ(change(temp, "novasenha"), QString());
    EXPECT_EQ(w.login(kNif, "novasenha"), 1);
    EXPECT_EQ(w.login(kNif, temp), -1);
    EXPECT_EQ(w.login(kNif, kEntityPwd), -1);
    // A second request within ten minutes sends nothing.
    const QString mail = lastMailTo(dataDir(), "um@exemplo.pt");
    // The address matches exactly and the answer is still "true", but the latest mail is the same
    // one as before, so nothing new was sent.
    EXPECT_EQ(anonymous().call("EnviamailPwd", {{"NIF", kNif}, {"Email", "um@exemplo.pt"}}).text,
              QStringLiteral("true"));
    EXPECT_EQ(lastMailTo(dataDir(), "um@exemplo.pt"), mail);
}

TEST_F(ServerWire, NewEntityGetsATemporaryAccountAndIsListed)
{
    // Creates an entity from the back office, checks what is stored and mailed, lets the entity
    // change its temporary password and record a use, and then walks the office list.
    const Wire o = office();
    const QString nif = makeNif(42);
    Args ent = entityArgs(nif, "Nova Associação", "nova@exemplo.pt", "E");
    // The second identical insert is refused because the NIF exists.
    EXPECT_EQ(o.call("InserirEntidadeNova", ent).text, QString());
    EXPECT_TRUE(o.call("InserirEntidadeNova", ent).text.startsWith(QStringLiteral("Erro: "))); // exists
    // A nine-digit value the server refuses as a NIF.
    Args badNif = entityArgs("123456780", "X", "x@exemplo.pt", "N");
    EXPECT_TRUE(o.call("InserirEntidadeNova", badNif).text.startsWith(QStringLiteral("Erro: ")));
    // An address with no '@' is refused.
    Args badMail = entityArgs(makeNif(43), "X", "sem arroba", "N");
    EXPECT_TRUE(o.call("InserirEntidadeNova", badMail).text.startsWith(QStringLiteral("Erro: ")));

    // The accented name, the "&" and the angle brackets all come back unchanged, so the wire
    // format carries them without loss.
    const auto e = record(o.call("LeEntidade", {{"NIF", nif}}).text);
    EXPECT_EQ(e.value("nomeentidade"), QStringLiteral("Nova Associação"));
    EXPECT_EQ(e.value("tipoentidade"), QStringLiteral("E"));
    EXPECT_EQ(e.value("meritoculturaldiariorep"), QStringLiteral("Mérito 7"));
    EXPECT_EQ(e.value("banco"), QStringLiteral("Banco & Cª"));
    EXPECT_EQ(e.value("representantelegal"), QStringLiteral("Maria <Presidente>"));
    EXPECT_EQ(e.value("dataconstituicao"), QString()); // placeholders of the creation form are not kept
    // The history is returned as plain text with its line break kept.
    EXPECT_EQ(o.call("LeEntidadeHistorial", {{"NIF", nif}}).text,
              QStringLiteral("Fundada em 1987.\nLinha dois & mais."));

    // Creating the entity mails a temporary password to its address.
    const QString temp = temporaryPasswordIn(lastMailTo(dataDir(), "nova@exemplo.pt"));
    ASSERT_FALSE(temp.isEmpty());
    // A separate peer address for the new entity's own sign-in.
    const Wire w(server().port(), "127.0.0.30");
    // Flag 0 until the temporary password is replaced; flag 1 afterwards.
    EXPECT_EQ(w.login(nif, temp), 0);
    EXPECT_EQ(w.call("Alteralogin",
                     {{"Utilizador", nif}, {"Password", scramble(temp)}, {"NovaPassord", scramble("minha123")}})
                  .text,
              QString());
    EXPECT_EQ(w.login(nif, "minha123"), 1);
    // Recorded right after this peer signed in, so the list below shows a use for this entity.
    EXPECT_EQ(w.call("InserirUtilizacao", {{"Utilizador", nif}}).text, QString());

    // The list: ordered, ends with "", the last use within the year as a 19-character date-time.
    QStringList nifs;
    // Paging cursor: each call returns the entity after the given NIF, and an empty NIF starts at
    // the first one.
    QString cursor;
    // The guard stops the walk after ten pages, so a server that never answers empty makes the
    // test fail instead of loop.
    for (int guard = 0; guard < 10; ++guard) {
        const Reply r = o.call("LeEntidadeSeq", {{"NIF", cursor}, {"ANO", kYear}});
        // A fault stops the test here instead of being read as the end of the list.
        ASSERT_TRUE(r.ok());
        if (r.text.isEmpty())
            break;
        const auto row = record(r.text);
        cursor = row.value("nif");
        nifs << cursor;
        if (cursor == nif) {
            // 19 characters is the length of dd-MM-yyyy HH:mm:ss.
            EXPECT_EQ(row.value("ultima_utilizacao").size(), 19);
            EXPECT_EQ(row.value("ultima_submissao"), QString());
            EXPECT_EQ(row.value("tipoentidade"), QStringLiteral("E"));
        } else {
            // The fixture's entities have no use recorded this year.
            EXPECT_EQ(row.value("ultima_utilizacao"), QString());
        }
    }
    // The fixture's two entities come first, followed by the new one.
    EXPECT_EQ(nifs, (QStringList{kNif, kNif2, nif}));
    // The cursor kNif2 returns the next row, the new entity; in 2020 it has no use, because uses
    // are counted per year.
    const auto other = record(o.call("LeEntidadeSeq", {{"NIF", kNif2}, {"ANO", "2020"}}).text);
    EXPECT_EQ(other.value("ultima_utilizacao"), QString()); // scoped to the year asked for
}

// Shows that InserirUtilizacao answers empty text even when it records nothing: for an anonymous
// caller, and for a wire signed in as a different user.
TEST_F(ServerWire, UseIsRecordedOnlyRightAfterThatPeersSignIn)
{
    const Wire w = entity();
    EXPECT_EQ(anonymous().call("InserirUtilizacao", {{"Utilizador", kNif2}}).text, QString());
    EXPECT_EQ(w.call("InserirUtilizacao", {{"Utilizador", kNif2}}).text, QString()); // not this peer's user
    const Wire o = office();
    // The cursor kNif returns the row for kNif2, whose use is still empty after both calls.
    auto row = record(o.call("LeEntidadeSeq", {{"NIF", kNif}, {"ANO", kYear}}).text);
    ASSERT_EQ(row.value("nif"), kNif2);
    EXPECT_EQ(row.value("ultima_utilizacao"), QString());
}

TEST_F(ServerWire, ChangesOfTypeAndEmail)
{
    const Wire o = office();
    // Each change is confirmed by reading the entity back, not only by the empty answer.
    EXPECT_EQ(o.call("AlteraTipoEntidade", {{"NIF", kNif}, {"Tipo", "E"}}).text, QString());
    EXPECT_EQ(record(o.call("LeEntidade", {{"NIF", kNif}}).text).value("tipoentidade"), QStringLiteral("E"));
    // An unknown NIF gets this exact message.
    EXPECT_EQ(o.call("AlteraTipoEntidade", {{"NIF", "999999990"}, {"Tipo", "E"}}).text,
              QStringLiteral("Erro: entidade inexistente."));
    EXPECT_TRUE(o.call("AlteraTipoEntidade", {{"NIF", kNif}, {"Tipo", "X"}}).text.startsWith(QStringLiteral("Erro: ")));
    EXPECT_EQ(o.call("AlteraEMailEntidade", {{"NIF", kNif}, {"Email", "novo@exemplo.pt"}}).text, QString());
    EXPECT_EQ(record(o.call("LeEntidade", {{"NIF", kNif}}).text).value("email"), QStringLiteral("novo@exemplo.pt"));
    // An empty address is refused, and so is the much longer one built from 51 letters.
    EXPECT_TRUE(
        o.call("AlteraEMailEntidade", {{"NIF", kNif}, {"Email", ""}}).text.startsWith(QStringLiteral("Erro: ")));
    EXPECT_TRUE(o.call("AlteraEMailEntidade", {{"NIF", kNif}, {"Email", QString(51, QLatin1Char('a')) + "@x.pt"}})
                    .text.startsWith(QStringLiteral("Erro: ")));
    // An empty or unknown NIF reads as empty text, not as an error.
    EXPECT_EQ(o.call("LeEntidade", {{"NIF", ""}}).text, QString());
    EXPECT_EQ(o.call("LeEntidade", {{"NIF", "999999990"}}).text, QString());
}

TEST_F(ServerWire, FullApplicationReadsBackInThePinnedFormats)
{
    // Sends a complete default application, checks the answer layout, reads every part back, and
    // follows the receipt from upload to download.
    const Wire w = entity();
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // sendApplication returns the answer to the closing call.
    const QString answer = sendApplication(w, kNif, Application{});
    // 33 characters: the 9-digit NIF, five spaces, then the 19-character dd-MM-yyyy HH:mm:ss time
    // of submission.
    ASSERT_EQ(answer.size(), 33);
    EXPECT_EQ(answer.left(9), kNif);
    EXPECT_EQ(answer.mid(9, 5), QStringLiteral("     "));
    const QDateTime at = QDateTime::fromString(answer.mid(14), QStringLiteral("dd-MM-yyyy HH:mm:ss"));
    ASSERT_TRUE(at.isValid()) << answer.toStdString();
    // The server's time may differ by up to a minute from the moment just before sending.
    EXPECT_LE(std::abs(at.toSecsSinceEpoch() - before), 60);
    expectApplication(w, kNif, Application{});

    // The submission record stores the same time text as the answer.
    const auto s = record(w.call("leSubmissoes", {{"NIF", kNif}, {"ANO", kYear}}).text);
    EXPECT_EQ(s.value("data"), answer.mid(14));
    EXPECT_EQ(s.value("utilizador"), kNif);
    const auto e = record(w.call("LeEntidade", {{"NIF", kNif}}).text);
    // The founding date is stored as dd-MM-yyyy; an unset date stays empty; the postal code keeps
    // its hyphen; the parish is kept as its code.
    EXPECT_EQ(e.value("dataconstituicao"), QStringLiteral("06-03-1987"));
    EXPECT_EQ(e.value("datapublicacaoestatutos"), QString());
    EXPECT_EQ(e.value("codigopostal"), QStringLiteral("1234-567"));
    EXPECT_EQ(e.value("telefone1"), QStringLiteral("210000001"));
    EXPECT_EQ(e.value("nosocios"), QStringLiteral("120"));
    EXPECT_EQ(e.value("freguesia"), QStringLiteral("3"));
    EXPECT_FALSE(lastMailTo(dataDir(), "um@exemplo.pt").isEmpty()); // the confirmation

    // The back office sees it in the list; the receipt is recorded on the closed submission.
    const auto row = record(office().call("LeEntidadeSeq", {{"NIF", ""}, {"ANO", kYear}}).text);
    EXPECT_EQ(row.value("ultima_submissao"), answer.mid(14));
    // The receipt name is built from the NIF and the year, so it is the same on every run in a
    // given year.
    const QString receipt =
        kNif + QStringLiteral(" - comprovativo de submissão para ") + kYear + QStringLiteral(".pdf");
    // The bytes begin like a PDF; the download at the end must return them byte for byte.
    const QByteArray pdf("%PDF-1.4 receipt");
    // The bytes go as the call's third argument; a successful upload answers "true".
    EXPECT_EQ(
        w.call("UploadFile", {{"afilename", receipt}, {"NIF", kNif}, {"Tipo", "T099"}, {"ANO", kYear}}, &pdf).text,
        QStringLiteral("true"));
    // The document is listed only after UploadFile, since listing a file that never arrived is
    // refused (see SubmissionRules).
    EXPECT_EQ(w.call("InserirDocumentos", {{"NIF", kNif},
                                           {"id", "T099"},
                                           {"NomeFicheiro", receipt},
                                           {"Localizacao", "C:\\"},
                                           {"ANO", kYear},
                                           {"Contador", "0"}})
                  .text,
              QString());
    EXPECT_EQ(record(w.call("LeDocumentos", {{"NIF", kNif}, {"id", "T099"}, {"ANO", kYear}, {"Contador", "0"}}).text)
                  .value("nomeficheiro"),
              receipt);
    EXPECT_EQ(w.call("DownloadFile", {{"afilename", receipt}, {"NIF", kNif}, {"Tipo", "T099"}, {"ANO", kYear}}).file,
              pdf);
}

// A wire built with the third argument set to true must sign in, read and upload just like the
// default wires.
TEST_F(ServerWire, ProductionPathsServeTheSameOperations)
{
    const Wire p(server().port(), "127.0.0.4", true);
    EXPECT_EQ(p.login(kNif, kEntityPwd), 1);
    EXPECT_EQ(record(p.call("LeEntidade", {{"NIF", kNif}}).text).value("nomeentidade"),
              QStringLiteral("Associação Um"));
    const QByteArray bytes("x");
    // The answer is not checked. The call only opens the submission the upload needs.
    p.call("InicioSubmissao", {{"NIF", kNif}, {"ANO", kYear}, {"Versao", "2.0.1.9"}});
    EXPECT_EQ(
        p.call("UploadFile", {{"afilename", "a.pdf"}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", kYear}}, &bytes).text,
        QStringLiteral("true"));
}

TEST_F(ServerWire, ResubmissionReplacesEverything)
{
    const Wire w = entity();
    // The first, default application is sent and closed before the second replaces it.
    sendApplication(w, kNif, Application{});
    Application second;
    second.modality = QLatin1Char('D');
    second.years = 1;
    second.rows = 1;
    second.multiFiles = 1;
    // The second application differs in modality, years, rows, files and mark, so anything left
    // over from the first would show up in the read-back.
    second.mark = QStringLiteral("B");
    const QString answer = sendApplication(w, kNif, second);
    EXPECT_EQ(answer.left(9), kNif);
    // Every part read back matches the second application only.
    expectApplication(w, kNif, second);
    // Nothing of the first generation is kept on disk either.
    EXPECT_EQ(QDir(dataDir() + "/files").entryList(QDir::Files).size(), 2);
}

// Abandons a draft, then has Submeter refuse an incomplete draft, and checks that the last closed
// application is still read back complete after both.
TEST_F(ServerWire, FailedResubmissionLeavesThePreviousWhole)
{
    const Wire w = entity();
    sendApplication(w, kNif, Application{});
    Application broken;
    broken.modality = QLatin1Char('E');
    broken.years = 1;
    broken.rows = 1;
    broken.multiFiles = 0;
    broken.mark = QStringLiteral("C");
    // With submit false the helper leaves the draft open and never closes it.
    broken.submit = false;
    sendApplication(w, kNif, broken);
    // Submeter refused for an incomplete draft also keeps the previous one.
    Application incomplete = broken;
    // Opens the submission again so that Submeter checks the incomplete draft.
    w.call("InicioSubmissao", {{"NIF", kNif}, {"ANO", kYear}, {"Versao", "2.0.1.9"}});
    const QString refused = w.call("Submeter", {{"Utilizador", kNif}, {"NIF", kNif}, {"ANO", kYear}}).text;
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Erro: submissão incompleta"))) << refused.toStdString();
    // The first, default application is still read back in full.
    expectApplication(w, kNif, Application{});
}

TEST_F(ServerWire, SubmissionRules)
{
    const Wire w = entity();
    // Returns only the text of InicioSubmissao; empty means the submission was opened.
    const auto start = [&](const Args &a) { return w.call("InicioSubmissao", a).text; };
    // Content without an open submission is refused.
    EXPECT_EQ(w.call("InserirJustificacao_Candidatura", {{"NIF", kNif}, {"ANO", kYear}, {"Justificacao", "x"}}).text,
              QStringLiteral("Erro: não existe submissão aberta para este NIF e ano."));
    // A year other than the open one is refused.
    EXPECT_TRUE(start({{"NIF", kNif}, {"ANO", "2016"}, {"Versao", "2.0.1.9"}}).startsWith(QStringLiteral("Erro: ")));
    // An older program than the required version is refused, compared number by number.
    const Wire a = admin();
    // The answer is not checked here. The call raises the required version so the comparison below
    // can be tested.
    a.call("InserirConfiguracoes", {{"Mail_Notificacao", ""},
                                    {"Mail_Admin", ""},
                                    {"Tipo_Ficheiros", ""},
                                    {"Ultima_Versao", ""},
                                    {"Versao_Para_Submissao", "2.0.1.10"},
                                    {"Entid_Excep", ""},
                                    {"Tamanho_Maximo_Ficheiros_MB", "50"},
                                    {"Numero_Max_Anexos", "5"},
                                    {"Escala_Avaliacao", "5"}});
    EXPECT_TRUE(start({{"NIF", kNif}, {"ANO", kYear}, {"Versao", "2.0.1.9"}}).startsWith(QStringLiteral("Erro: ")));
    EXPECT_EQ(start({{"NIF", kNif}, {"ANO", kYear}, {"Versao", "2.0.1.10"}}), QString());
    // A closed period refuses, unless the NIF is exempted.
    server().closePeriods();
    // Closed periods give this exact message even for an acceptable version.
    EXPECT_EQ(start({{"NIF", kNif}, {"ANO", kYear}, {"Versao", "2.0.1.10"}}),
              QStringLiteral("Erro: as candidaturas estão fechadas."));
    a.call("InserirConfiguracoes", {{"Mail_Notificacao", ""},
                                    {"Mail_Admin", ""},
                                    {"Tipo_Ficheiros", ""},
                                    {"Ultima_Versao", ""},
                                    {"Versao_Para_Submissao", ""},
                                    {"Entid_Excep", "x;123456789"},
                                    {"Tamanho_Maximo_Ficheiros_MB", "50"},
                                    {"Numero_Max_Anexos", "5"},
                                    {"Escala_Avaliacao", "5"}});
    // Opens despite the closed period because kNif is exempt.
    EXPECT_EQ(start({{"NIF", kNif}, {"ANO", kYear}, {"Versao", "2.0.1.9"}}), QString());
    // Rows must come without gaps; keys are checked.
    const Args row3 = {{"NIF", kNif},  {"Evento", "e"}, {"Local", "l"}, {"Data", ""}, {"OutrasInformacoes", ""},
                       {"ANO", kYear}, {"Numero", "3"}};
    EXPECT_TRUE(w.call("InserirAtividades_Ano_Anterior", row3).text.startsWith(QStringLiteral("Erro: ")));
    // A workspace row whose coded values the server refuses.
    EXPECT_TRUE(w.call("InserirEspacos_Trabalho", {{"NIF", kNif},
                                                   {"Tipo", "E"},
                                                   {"TipoOcupacao", "A"},
                                                   {"CedidoCamara", "S"},
                                                   {"Morada", "m"},
                                                   {"ANO", kYear},
                                                   {"Linha", "1"}})
                    .text.startsWith(QStringLiteral("Erro: ")));
    // A financial-support row with code D6 is refused.
    EXPECT_TRUE(w.call("InserirApoio_Financeiro", {{"NIF", kNif},
                                                   {"TipoEntidade", "D"},
                                                   {"Codigo", "D6"},
                                                   {"Questao", ""},
                                                   {"ANO", kYear},
                                                   {"Numero", "1"},
                                                   {"Justificacao", ""}})
                    .text.startsWith(QStringLiteral("Erro: ")));
    // An empty application type is refused.
    EXPECT_TRUE(w.call("InserirModalidade_Candidatura", {{"NIF", kNif},
                                                         {"ANO", kYear},
                                                         {"AnosCandidatura", "1"},
                                                         {"TipoCandidatura", ""},
                                                         {"NumeroParticipacoes", "0"}})
                    .text.startsWith(QStringLiteral("Erro: ")));
    // NaN, infinities and negative budgets are all refused; a failure prints the amount that got
    // through.
    for (const char *amount : {"NaN", "INF", "-INF", "-1"})
        EXPECT_TRUE(w.call("InserirAtividades_A_Desenvolver", {{"NIF", kNif},
                                                               {"AcoesDesenvolver", ""},
                                                               {"PrazosFasesExecucao", ""},
                                                               {"MeiosDivulgacaoPromocao", ""},
                                                               {"ParceriasIntercambios", ""},
                                                               {"PublicosDestinatarios", ""},
                                                               {"OutrosElementosRelevantes", ""},
                                                               {"Caracterizacao", ""},
                                                               {"Objetivos", ""},
                                                               {"ANO", kYear},
                                                               {"Numero", "1"},
                                                               {"Ano_Atividade", kYear},
                                                               {"Orcamento", amount}})
                        .text.startsWith(QStringLiteral("Erro: ")))
            << amount;
    // The document must have arrived before it is listed.
    EXPECT_TRUE(w.call("InserirDocumentos", {{"NIF", kNif},
                                             {"id", "T001"},
                                             {"NomeFicheiro", "nunca.pdf"},
                                             {"Localizacao", ""},
                                             {"ANO", kYear},
                                             {"Contador", "0"}})
                    .text.startsWith(QStringLiteral("Erro: ficheiro não recebido")));
    // The closing call names the signed-in NIF, and an error never starts with nine digits.
    const QString wrong = w.call("Submeter", {{"Utilizador", kNif2}, {"NIF", kNif}, {"ANO", kYear}}).text;
    EXPECT_TRUE(wrong.startsWith(QStringLiteral("Erro: ")));
    // Nothing was closed, so there is no submission to read.
    EXPECT_EQ(w.call("leSubmissoes", {{"NIF", kNif}, {"ANO", kYear}}).text, QString()); // a draft is not a submission
}

TEST_F(ServerWire, EvaluationGrids)
{
    // Saves, overwrites and reads back one evaluation grid, checks which values and keys are
    // refused, then updates and reads the per-type grid configuration.
    const Wire o = office();
    const Args grid = {{"NIF", kNif},
                       {"ANO", kYear},
                       {"Tipo", "CGA_AM_SGE_A"},
                       {"Escala_Avaliacao", "0-5"},
                       {"Desc_Alinea", "Qualidade"},
                       {"Fator_Ponderacao", "20"},
                       {"Pont_Atrib", "4"},
                       {"Legenda", "0 - nada\n5 - muito"}};
    // No grid exists yet for this key.
    EXPECT_EQ(o.call("LeGrelhas_Avaliacao", {{"NIF", kNif}, {"Tipo", "CGA_AM_SGE_A"}, {"ANO", kYear}}).text, QString());
    EXPECT_EQ(o.call("InserirGrelhas_Avaliacao", grid).text, QString());
    auto g = record(o.call("LeGrelhas_Avaliacao", {{"NIF", kNif}, {"Tipo", "CGA_AM_SGE_A"}, {"ANO", kYear}}).text);
    EXPECT_EQ(g.value("pont_atrib"), QStringLiteral("4"));
    EXPECT_EQ(g.value("escala_avaliacao"), QStringLiteral("0-5"));
    EXPECT_EQ(g.value("fator_ponderacao"), QStringLiteral("20"));
    EXPECT_EQ(g.value("legenda"), QStringLiteral("0 - nada\n5 - muito"));
    Args again = grid;
    // Index 6 is Pont_Atrib in grid's order, so editing by position depends on that order.
    again[6].second = QStringLiteral("5");
    EXPECT_EQ(o.call("InserirGrelhas_Avaliacao", again).text, QString());
    g = record(o.call("LeGrelhas_Avaliacao", {{"NIF", kNif}, {"Tipo", "CGA_AM_SGE_A"}, {"ANO", kYear}}).text);
    EXPECT_EQ(g.value("pont_atrib"), QStringLiteral("5")); // the last save wins
    Args above = grid;
    // 6 lies outside the 0-5 scale and is refused.
    above[6].second = QStringLiteral("6");
    EXPECT_TRUE(o.call("InserirGrelhas_Avaliacao", above).text.startsWith(QStringLiteral("Erro: ")));
    Args badKey = grid;
    // Index 2 is Tipo; this key is refused.
    badKey[2].second = QStringLiteral("CGA_XX_SGE_A");
    EXPECT_TRUE(o.call("InserirGrelhas_Avaliacao", badKey).text.startsWith(QStringLiteral("Erro: ")));
    // A type containing a quote and SQL words reads as empty text, the same as any unknown type,
    // and not as an error.
    EXPECT_EQ(o.call("LeGrelhas_Avaliacao", {{"NIF", kNif}, {"Tipo", "x' OR 1=1 --"}, {"ANO", kYear}}).text, QString());

    EXPECT_EQ(
        o.call("AtualizaConfig_Grelhas_Avaliacao",
               {{"Tipo", "CEA_EF_CGE_B"}, {"Desc_Alinea", "Descrição"}, {"Fator_Ponderacao", "15"}, {"Legenda", "L"}})
            .text,
        QString());
    const auto c = record(o.call("LeConfig_Grelhas_Avaliacao", {{"Tipo", "CEA_EF_CGE_B"}}).text);
    EXPECT_EQ(c.value("desc_alinea"), QStringLiteral("Descrição"));
    EXPECT_EQ(c.value("fator_ponderacao"), QStringLiteral("15"));
    // An empty description together with a fractional factor is refused.
    EXPECT_TRUE(o.call("AtualizaConfig_Grelhas_Avaliacao",
                       {{"Tipo", "CEA_EF_CGE_B"}, {"Desc_Alinea", ""}, {"Fator_Ponderacao", "12.5"}, {"Legenda", ""}})
                    .text.startsWith(QStringLiteral("Erro: ")));
    // A type that was never configured reads as empty text.
    EXPECT_EQ(o.call("LeConfig_Grelhas_Avaliacao", {{"Tipo", "CEA_EF_CGE_A"}}).text, QString());
}

TEST_F(ServerWire, JustificationUpdatesUseTheOneTemplate)
{
    const Wire w = entity();
    sendApplication(w, kNif, Application{});
    const Wire o = office();
    // Act carries the full text of an UPDATE statement.
    const auto act = [&](const QString &text) { return o.call("AtualizaJustificacoes", {{"Act", text}}).text; };
    // The statement shape this endpoint accepts. The value contains a doubled quote and SQL words
    // after a semicolon; the read below returns it as literal text with a single quote, so the
    // value is stored and not run.
    const QString t = QStringLiteral("UPDATE dbo.Auto_Avaliacao SET Justificacao = 'D''Ávila; DROP TABLE conta' "
                                     "WHERE NIF = '%1' AND id = 'b' AND Ano = %2")
                          .arg(kNif, kYear);
    EXPECT_EQ(act(t), QString());
    EXPECT_EQ(
        record(w.call("LeAuto_Avaliacao", {{"NIF", kNif}, {"id", "b"}, {"ANO", kYear}}).text).value("justificacao"),
        QStringLiteral("D'Ávila; DROP TABLE conta"));
    // A criterion the application does not have changes nothing and is no error.
    EXPECT_EQ(
        act(QStringLiteral("UPDATE dbo.Auto_Avaliacao SET Justificacao = '' WHERE NIF = '%1' AND id = 'k' AND Ano = %2")
                .arg(kNif, kYear)),
        QString());
    // Anything appended after the template is refused with this exact message.
    EXPECT_EQ(act(t + QStringLiteral("; DELETE FROM conta")), QStringLiteral("Erro: instrução não suportada."));
    // The administrator can still sign in, so nothing in the refused text was run against the
    // accounts.
    EXPECT_EQ(anonymous().login("admin", "admin123"), 3); // the accounts are still there
}

TEST_F(ServerWire, QueryConsoleAndBackupAreOffByDefault)
{
    const Wire a = admin();
    // The disabled console answers with a fault carrying this message, not with an "Erro: " text.
    const Reply q = a.call("QryDados", {{"Qry", "SELECT * FROM conta"}, {"TpQry", "0"}});
    EXPECT_TRUE(q.isFault);
    EXPECT_EQ(q.faultText, QStringLiteral("Consola de consultas desativada no servidor."));
    // The disabled backup answers with an error text instead of a fault.
    EXPECT_EQ(a.call("CpBD", {{"Tp", "0"}}).text, QStringLiteral("Erro: cópia de segurança desativada no servidor."));
    // Downloading under the backup copy's file name is a fault while backup is off.
    EXPECT_TRUE(a.call("DownloadFile", {{"afilename", "_DfVAZozidid_.cfg"}, {"NIF", "0"}, {"Tipo", "0"}, {"ANO", "0"}})
                    .isFault);
}

// The same fixture with three settings changed: the query console and backup are on, and one NIF
// is named the super-administrator.
class ServerSuperAdmin : public ServerTest
{
protected:
    // Only these three fields are set; every other configuration value keeps its default.
    void configure(kzq::ServerConfig &c) override
    {
        c.enableQueryConsole = true;
        c.enableBackup = true;
        c.superAdminNif = QStringLiteral("999999990");
    }
};

TEST_F(ServerSuperAdmin, QueryConsoleAndBackupForTheSuperAdministratorOnly)
{
    // Creates the super-administrator's account directly on the server, with flag 3 and with the
    // NIF as user name.
    server().createAccount("999999990", "999999990", 3, "superior1");
    const Wire s(server().port(), "127.0.0.6");
    ASSERT_EQ(s.login("999999990", "superior1"), 3);
    const Wire a = admin();
    EXPECT_TRUE(
        a.call("QryDados", {{"Qry", "SELECT 1"}, {"TpQry", "0"}}).isFault); // an administrator, not the super one
    EXPECT_TRUE(a.call("CpBD", {{"Tp", "0"}}).isFault);

    const Reply q =
        s.call("QryDados", {{"Qry", "SELECT nif, nomeentidade FROM entidade ORDER BY nif"}, {"TpQry", "0"}});
    // Column names in a tab-separated header line, then one line per row, each ending in a
    // newline.
    EXPECT_EQ(q.text, QStringLiteral("nif\tnomeentidade\n123456789\tAssociação Um\n500000000\tAssociação Dois\n"));
    // Changes are answered with a row count; both fixture entities were updated.
    EXPECT_EQ(s.call("QryDados", {{"Qry", "UPDATE entidade SET site='x'"}, {"TpQry", "0"}}).text,
              QStringLiteral("2 linha(s) alterada(s)"));
    // Several statements in one query give a fault.
    EXPECT_TRUE(s.call("QryDados", {{"Qry", "SELECT 1; SELECT 2"}, {"TpQry", "0"}}).isFault);
    EXPECT_TRUE(s.call("QryDados", {{"Qry", "ATTACH DATABASE '/tmp/x.db' AS x"}, {"TpQry", "0"}}).isFault);
    // VACUUM is refused in any form: plain, with INTO after a leading comment and a line break, or
    // in lower case.
    for (const char *q : {"VACUUM INTO '/tmp/kzq-copy.db'", "/* x */ VACUUM\nINTO '/tmp/kzq-copy.db'", "vacuum"})
        EXPECT_TRUE(s.call("QryDados", {{"Qry", q}, {"TpQry", "0"}}).isFault) << q;
    // No copy file was written by any of those attempts.
    EXPECT_FALSE(QFile::exists("/tmp/kzq-copy.db"));
    EXPECT_TRUE(s.call("QryDados", {{"Qry", "SELECT * FROM nada"}, {"TpQry", "0"}}).isFault);

    // Tp 0 answers empty text and makes the copy downloadable under the special file name below.
    EXPECT_EQ(s.call("CpBD", {{"Tp", "0"}}).text, QString());
    const Reply copy =
        s.call("DownloadFile", {{"afilename", "_DfVAZozidid_.cfg"}, {"NIF", "0"}, {"Tipo", "0"}, {"ANO", "0"}});
    ASSERT_TRUE(copy.ok()) << copy.faultText.toStdString();
    // The download starts with SQLite's file header.
    EXPECT_TRUE(copy.file.startsWith("SQLite format 3"));
    // Any other special name gives a fault.
    EXPECT_TRUE(
        s.call("DownloadFile", {{"afilename", "_DfJQZDB_.cfg"}, {"NIF", "0"}, {"Tipo", "0"}, {"ANO", "0"}}).isFault);
    // After Tp 2 the same download gives a fault again.
    EXPECT_EQ(s.call("CpBD", {{"Tp", "2"}}).text, QString());
    EXPECT_TRUE(s.call("DownloadFile", {{"afilename", "_DfVAZozidid_.cfg"}, {"NIF", "0"}, {"Tipo", "0"}, {"ANO", "0"}})
                    .isFault);
    // Any other code gets this exact message.
    EXPECT_EQ(s.call("CpBD", {{"Tp", "7"}}).text, QStringLiteral("Erro: código inválido."));
    // Nothing is left in the backups directory.
    EXPECT_TRUE(QDir(dataDir() + "/backups").entryList(QDir::Files).isEmpty());
}

} // namespace

namespace {

// The console changes the application's data, but neither the schema nor the audit: each refusal says why, every
// statement is audited before it runs, and the audit keeps every row it had.
TEST_F(ServerSuperAdmin, TheConsoleChangesDataButNeitherTheSchemaNorTheAudit)
{
    // Same sign-in as above; the super-administrator is the only one the console accepts.
    server().createAccount("999999990", "999999990", 3, "superior1");
    const Wire s(server().port(), "127.0.0.6");
    ASSERT_EQ(s.login("999999990", "superior1"), 3);
    // The test reads the server's database directly to compare schema and audit before and after.
    auto &db = server().server().database();
    // Runs one query and returns each row as its column texts joined with '|'.
    auto all = [&](const char *sql) {
        // The guard stays held until the lambda returns, so each snapshot is read in one piece
        // under the lock.
        auto g = db.lock();
        auto q = db.query(sql);
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < q.columnCount(); ++c)
                row << q.text(c);
            rows << row.join(QLatin1Char('|'));
        }
        return rows;
    };
    // Sorted snapshot of every table, index, view and trigger, including their SQL.
    const char *const kSchema = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name";
    // Every audit row in id order, so rows can be compared by position.
    const char *const kAudit = "SELECT id, quando, peer, utilizador, operacao, nif, detalhe FROM auditoria ORDER BY id";
    const QStringList schema = all(kSchema);
    // An audited write, so the audit has rows before the console runs.
    EXPECT_EQ(s.call("AlteraTipoEntidade", {{"NIF", kNif2}, {"Tipo", "N"}}).text, QString()); // an audited write
    const QStringList audit = all(kAudit);
    ASSERT_FALSE(audit.isEmpty());

    const QString schemaText = QStringLiteral("Erro na consulta: instrução não permitida na consola: a estrutura da "
                                              "base de dados (tabelas, índices, vistas e gatilhos) não pode ser "
                                              "criada, alterada nem eliminada");
    const QString auditText =
        QStringLiteral("Erro na consulta: instrução não permitida na consola: a tabela de auditoria só pode ser lida");
    // Covers TEMP objects, tables made from queries, mixed case with a main. prefix, REPLACE, and
    // a DELETE hidden behind a WITH clause.
    const QList<QPair<const char *, QString>> refused = {
        {"CREATE TRIGGER silencio AFTER INSERT ON auditoria BEGIN DELETE FROM auditoria; END", schemaText},
        {"CREATE TEMP TRIGGER t AFTER INSERT ON entidade BEGIN SELECT 1; END", schemaText},
        {"CREATE TABLE copia AS SELECT * FROM conta", schemaText},
        {"CREATE TEMP TABLE t (x)", schemaText},
        {"CREATE INDEX i ON entidade(site)", schemaText},
        {"CREATE VIEW v AS SELECT * FROM auditoria", schemaText},
        {"DROP TABLE auditoria", schemaText},
        {"DROP TABLE grelhas_avaliacao", schemaText},
        {"DROP INDEX conta_nif", schemaText},
        {"ALTER TABLE auditoria RENAME TO antiga", schemaText},
        {"ALTER TABLE entidade ADD COLUMN extra TEXT", schemaText},
        {"DELETE FROM auditoria", auditText},
        {"delete from main.AUDITORIA where id > 0", auditText},
        {"UPDATE auditoria SET detalhe = ''", auditText},
        {"INSERT INTO auditoria (quando, peer, operacao) VALUES (0, 'x', 'falsa')", auditText},
        {"REPLACE INTO auditoria (id, quando, peer, operacao) VALUES (1, 0, 'x', 'falsa')", auditText},
        {"WITH v(n) AS (SELECT 1) DELETE FROM auditoria WHERE id IN (SELECT n FROM v)", auditText},
    };
    // Each refusal must be a fault with the exact text for its category.
    for (const auto &[sql, text] : refused) {
        const Reply r = s.call("QryDados", {{"Qry", sql}, {"TpQry", "0"}});
        EXPECT_TRUE(r.isFault) << sql;
        EXPECT_EQ(r.faultText, text) << sql;
    }
    // The application's tables are read and changed as before.
    const QList<QPair<const char *, QString>> allowed = {
        {"INSERT INTO config_grelhas_avaliacao (tipo, desc_alinea) VALUES ('CGA_AM_SGE_A', 'nova')",
         "1 linha(s) alterada(s)"},
        {"UPDATE config_grelhas_avaliacao SET fator_ponderacao = 20 WHERE tipo = 'CGA_AM_SGE_A'",
         "1 linha(s) alterada(s)"},
        {"SELECT tipo, desc_alinea, fator_ponderacao FROM config_grelhas_avaliacao",
         "tipo\tdesc_alinea\tfator_ponderacao\nCGA_AM_SGE_A\tnova\t20\n"},
        {"DELETE FROM config_grelhas_avaliacao WHERE tipo = 'CGA_AM_SGE_A'", "1 linha(s) alterada(s)"},
        {"SELECT COUNT(*) AS n FROM config_grelhas_avaliacao", "n\n0\n"},
    };
    for (const auto &[sql, text] : allowed) {
        const Reply r = s.call("QryDados", {{"Qry", sql}, {"TpQry", "0"}});
        EXPECT_TRUE(r.ok()) << sql << ": " << r.faultText.toStdString();
        EXPECT_EQ(r.text, text) << sql;
    }
    // The schema is as it was; the audit has every row it had, then one per console statement (refused ones
    // included, in the order sent), and it still grows with the next audited write.
    EXPECT_EQ(all(kSchema), schema);
    const QStringList after = all(kAudit);
    // One new audit row per console statement: 17 refused plus 5 allowed gives 22 more than
    // before.
    ASSERT_EQ(after.size(), audit.size() + refused.size() + allowed.size());
    // The rows from before are identical and in the same positions.
    EXPECT_EQ(after.mid(0, audit.size()), audit);
    // Each refused statement was audited in the order sent: operation QryDados, an empty nif, then
    // the statement text in the last column.
    for (qsizetype i = 0; i < refused.size(); ++i)
        EXPECT_TRUE(after.at(audit.size() + i).endsWith(QStringLiteral("|QryDados||") + refused.at(i).first))
            << after.at(audit.size() + i).toStdString();
    // The next audited write adds exactly one row, so the audit is still being written.
    EXPECT_EQ(s.call("AlteraTipoEntidade", {{"NIF", kNif2}, {"Tipo", "E"}}).text, QString());
    EXPECT_EQ(all(kAudit).size(), after.size() + 1);
}

} // namespace
