// Amounts past fifteen digits: totals and balances the association's budget reaches at 10^13 and 10^14 arrive in
// the server's database to the cent, and its answer gives them back the same.
#include "fixture.h"
#include "server/store/db.h"

using namespace journey;

namespace {

struct StoredBudget
{
    qint64 recTotal = -1, desTotal = -1, total = -1;
};

} // namespace

TEST_F(JourneyTest, TotalsPastFifteenDigitsReachTheServerToTheCent)
{
    submitFirstApplication();
    if (HasFatalFailure())
        return;

    // The association's budget passes 10^14 on both sides, with cents only in the small items: each item fits its
    // box (14 characters), only the sums have more digits than a double's 15; the balance, 10^13, has cents too.
    const char *const revenues[] = {
        "Quotizacoes", "IniciativasRealizadas", "ArrendamentoInstalacoes", "ExploracaoBaresSimilares",
        "Subsidios",   "PatrociniosDonativos",  "OutrasReceitas"};
    const char *const expenses[] = {"FiliacaoOutrasOrganizacoes",
                                    "SalariosTempoInteiro",
                                    "SalariosTempoParcial",
                                    "Equipamento",
                                    "TransportesDeslocacoes",
                                    "ArrendamentoInstalacoes",
                                    "ManutencaoInstalacoes",
                                    "Atividades",
                                    "Publicidade",
                                    "OutrasDespesas"};
    for (const char *r : revenues)
        money(u"ERec_"_s + QLatin1String(r) + u"1"_s, u"0"_s);
    for (const char *e : expenses)
        money(u"EDes_"_s + QLatin1String(e) + u"1"_s, u"0"_s);
    for (const char *s : {"EFundosEuropeus", "EAdministracaoCentral", "EOCamarasRS", "EOCamarasExRS", "EJFreguesias",
                          "EMecenatoPatrocinios", "EOutros"})
        money(QString::fromLatin1(s), u"0"_s);
    // The amounts as typed; the previous year's financing at 10^13.
    const std::pair<const char *, const char *> typed[] = {
        {"ESld_AnoAnterior", "10,01"},
        {"ERec_Quotizacoes1", "99999999999999"},
        {"ERec_Subsidios1", "23456789012345"},
        {"ERec_OutrasReceitas1", "0,67"},
        {"EDes_SalariosTempoInteiro1", "99999999999999"},
        {"EDes_Atividades1", "11111111111111"},
        {"EDes_Publicidade1", "0,05"},
        {"EAdministracaoCentral", "12345678905370"},
        {"EJFreguesias", "0,25"},
    };
    for (const auto &[box, amount] : typed)
        money(QString::fromLatin1(box), QString::fromLatin1(amount));
    EXPECT_EQ(text(u"ERec_Total1"_s), u"123456789 012 344,67 €"_s);
    EXPECT_EQ(text(u"EDes_Total1"_s), u"111111111 111 110,05 €"_s);
    EXPECT_EQ(text(u"ETotal"_s), u"12345678 905 370,25 €"_s);

    // Submitted again over the first submission ("Sim" to the replacement), with the forced save.
    boxAnswers = {true};
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
    ASSERT_TRUE(press(u"Image6"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    ASSERT_TRUE(label(u"LInfo"_s).text().startsWith(u"Submissão com sucesso."_s))
        << dialogs.texts().join(u"|"_s).toStdString();

    kzq::Database db;
    db.open(server().dataDir() + u"/kzq.sqlite"_s);
    auto q = db.query("SELECT o.anoreferencia, o.rec_total, o.des_total, o.total FROM orcam_apoio_financeiro o "
                      "JOIN submissao s ON s.id = o.sid WHERE s.nif = ? AND s.ano = ? AND s.estado = 'fechada'",
                      kNif, m_year);
    QHash<qint64, StoredBudget> stored;
    while (q.next())
        stored.insert(q.integer(0), {q.integer(1), q.integer(2), q.integer(3)});
    ASSERT_EQ(stored.size(), 1);
    const StoredBudget b = stored.value(m_year);
    EXPECT_EQ(b.recTotal, 12345678901234467);
    EXPECT_EQ(b.desTotal, 11111111111111005);
    EXPECT_EQ(b.total, 1234567790124463); // 10,01 + 123 456 789 012 344,67 - 111 111 111 111 110,05
    auto support = db.query("SELECT a.total FROM apoio_ano_anterior a JOIN submissao s ON s.id = a.sid "
                            "WHERE s.nif = ? AND s.ano = ? AND s.estado = 'fechada'",
                            kNif, m_year);
    ASSERT_TRUE(support.next());
    EXPECT_EQ(support.integer(0), 1234567890537025);

    // The server's answer reads back as the same amounts.
    const auto year1 = read([&](const tv::IKZQData &d) { return d.LeOrcam_Apoio_Financeiro(kNif, m_year, m_year); });
    ASSERT_TRUE(year1);
    EXPECT_EQ(year1->text(u"rec_total"_s), u"123456789012344,67"_s);
    EXPECT_EQ(year1->text(u"total"_s), u"12345677901244,63"_s);
}
