// The service settings and the application periods: each write, then the reads the client makes.
#include "e2e_fixture.h"

namespace e2e {
namespace {

using SettingsAndPeriods = E2ETest;

TEST_F(SettingsAndPeriods, SettingsWrittenByTheAdministratorAreReadBack)
{
    // Before any sign-in the settings are readable (the program's start needs them) and complete.
    const auto seeded = record(tv::GetIKZQData()->leConfiguracoes());
    // Each setting the client needs at start must be in the answer before anyone signs in.
    for (const char16_t *e :
         {u"mail_notificacao", u"mail_admin", u"tipo_ficheiros", u"ultima_versao", u"versao_para_submissao",
          u"entid_excep", u"tamanho_maximo_ficheiros_mb", u"numero_max_anexos", u"escala_avaliacao"})
        EXPECT_TRUE(seeded.has(e)) << QString::fromUtf16(e).toStdString();
    // These are sanity ranges for seeded values: a scale of at least 1, and no negative counts or
    // sizes.
    EXPECT_GE(seeded.integer(u"escala_avaliacao"), 1);
    EXPECT_GE(seeded.integer(u"numero_max_anexos"), 0);
    EXPECT_GE(seeded.integer(u"tamanho_maximo_ficheiros_mb"), 0);

    signIn(kAdmin, kAdminPwd, 3);
    const QString tipos = u"Documentos PDF|*.pdf;*.PDF|Imagens|*.jpg;*.jpeg;*.png"_s;
    // The arguments, as the reads below check them, are: notification mail, administrator mail,
    // file types, latest version, version for submission, excepted entities, size limit in MB
    // (12), attachment limit (7) and scale (20).
    ASSERT_EQ(tv::GetIKZQData()->InserirConfiguracoes(u"notifica@exemplo.pt"_s, u"admin@exemplo.pt"_s, tipos,
                                                      u"2.0.1.10"_s, u"2.0.1.9"_s, u"123456789;500000000"_s, 12, 7, 20),
              QString());
    const auto r = record(tv::GetIKZQData()->leConfiguracoes());
    EXPECT_EQ(r.text(u"mail_notificacao"), u"notifica@exemplo.pt"_s);
    EXPECT_EQ(r.text(u"mail_admin"), u"admin@exemplo.pt"_s);
    EXPECT_EQ(r.text(u"tipo_ficheiros"), tipos);
    EXPECT_EQ(r.text(u"ultima_versao"), u"2.0.1.10"_s);
    EXPECT_EQ(r.text(u"versao_para_submissao"), u"2.0.1.9"_s);
    EXPECT_EQ(r.text(u"entid_excep"), u"123456789;500000000"_s);
    EXPECT_EQ(r.integer(u"tamanho_maximo_ficheiros_mb"), 12);
    EXPECT_EQ(r.integer(u"numero_max_anexos"), 7);
    EXPECT_EQ(r.integer(u"escala_avaliacao"), 20);

    // Refused writes answer an error text (never nine digits first) and leave the record as it was.
    struct Bad
    {
        QString ultima, tipos;
        qint32 tamanho, anexos, escala;
    };
    // Each row breaks one thing compared with the accepted write: a scale of 0, a version that is
    // not dotted numbers, file types with no "|" pair, or a negative size.
    const Bad bad[] = {{u"2.0.1.10"_s, tipos, 12, 7, 0},
                       {u"2.x"_s, tipos, 12, 7, 5},
                       {u"2.0.1.10"_s, u"só uma parte"_s, 12, 7, 5},
                       {u"2.0.1.10"_s, tipos, -1, 7, 5}};
    for (const Bad &b : bad) {
        const QString answer = tv::GetIKZQData()->InserirConfiguracoes(
            u"n@exemplo.pt"_s, QString(), b.tipos, b.ultima, QString(), QString(), b.tamanho, b.anexos, b.escala);
        EXPECT_TRUE(answer.startsWith(u"Erro"_s)) << answer.toStdString();
    }
    // The scale still reads 20, so no refused write changed the record.
    EXPECT_EQ(record(tv::GetIKZQData()->leConfiguracoes()).integer(u"escala_avaliacao"), 20);
}

TEST_F(SettingsAndPeriods, PeriodsRoundTripToTheSecondAndDecideTheOpening)
{
    const int year = currentYear();
    signIn(kAdmin, kAdminPwd, 3);
    // The start carries 15 seconds, which checks that seconds survive the round trip.
    const QDateTime start(QDate(year, 1, 2), QTime(9, 30, 15));
    QDateTime end = QDateTime::currentDateTime().addDays(2);
    // The end is cut to whole seconds because periods are kept to the second; milliseconds would
    // make the comparisons fail.
    end.setTime(QTime(end.time().hour(), end.time().minute(), end.time().second()));
    ASSERT_EQ(tv::GetIKZQData()->InserirPrazos(u"N"_s, year, start, end), QString());
    const auto n = record(tv::GetIKZQData()->lePrazos(year, u"N"_s));
    // The text form is dd-MM-yyyy hh:mm:ss.
    EXPECT_EQ(n.text(u"data_inicio"), u"02-01-%1 09:30:15"_s.arg(year));
    EXPECT_EQ(n.dateTime(u"data_inicio"), start);
    EXPECT_EQ(n.dateTime(u"data_fim"), end);
    // Saved again as read, nothing shifts.
    ASSERT_EQ(tv::GetIKZQData()->InserirPrazos(u"N"_s, year, n.dateTime(u"data_inicio"), n.dateTime(u"data_fim")),
              QString());
    EXPECT_EQ(record(tv::GetIKZQData()->lePrazos(year, u"N"_s)).dateTime(u"data_fim"), end);

    // A closed period whose ends lie on both sides of a change of summer time keeps each end's own offset.
    const QDateTime winter(QDate(year - 1, 1, 1), QTime(0, 0, 0));
    const QDateTime summer(QDate(year - 1, 7, 1), QTime(23, 59, 59));
    ASSERT_EQ(tv::GetIKZQData()->InserirPrazos(u"E"_s, year, winter, summer), QString());
    const auto e = record(tv::GetIKZQData()->lePrazos(year, u"E"_s));
    EXPECT_EQ(e.dateTime(u"data_inicio"), winter);
    EXPECT_EQ(e.dateTime(u"data_fim"), summer);
    EXPECT_EQ(e.text(u"data_fim"), u"01-07-%1 23:59:59"_s.arg(year - 1));

    struct Case
    {
        QString tipo;
        int year;
        bool open;
    };
    // N this year is open because it runs from 2 January to two days from now. E has closed, N
    // three years ahead has no period, and X is no kind at all. Only "0" means open.
    const Case cases[] = {
        {u"N"_s, year, true}, {u"E"_s, year, false}, {u"N"_s, year + 3, false}, {u"X"_s, year, false}};
    for (const Case &c : cases) {
        const QString answer = tv::GetIKZQData()->ValidaPrazos(c.tipo, c.year);
        EXPECT_EQ(answer == u"0"_s, c.open) << c.tipo.toStdString() << " " << c.year << ": " << answer.toStdString();
    }
    // A year without a period answers the empty text rather than a record.
    EXPECT_EQ(tv::GetIKZQData()->lePrazos(year + 3, u"N"_s), QString());

    // An end before the start is refused, and the stored start stays as it was.
    const QString refused = tv::GetIKZQData()->InserirPrazos(u"N"_s, year, end, start);
    EXPECT_TRUE(refused.startsWith(u"Erro"_s)) << refused.toStdString();
    EXPECT_EQ(record(tv::GetIKZQData()->lePrazos(year, u"N"_s)).dateTime(u"data_inicio"), start);
}

} // namespace
} // namespace e2e
