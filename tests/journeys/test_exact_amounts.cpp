// The largest amounts typed and pasted into the real boxes keep every cent wherever they go: the form, the data
// file, the receipt, what the server stores (the totals and the balance past fifteen digits, which the nearest
// double would move by a cent or more) and what the clerk's import brings back.
#include "../report/pdftools.h"
#include "fixture.h"
#include "mainform/form/entity.h"
#include "server/store/db.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>

using namespace journey;

namespace {

enum class Way { Typed, Pasted };

struct Amount
{
    const char *box;
    Way way;
    const char *brought; // the keys typed or the text pasted
    const char *shown;   // the box's display text once left
    qint64 cents;        // what the server stores
};

// Year 1 of a one-year general application and the previous year's financing: 2^46 and the amount after it, the
// largest amount a box takes with and without cents, many boxes at the largest; pasted as this form, a spreadsheet
// or Portuguese formatting (no-break and narrow no-break spaces) writes them.
const Amount kAmounts[] = {
    {"ESld_AnoAnterior", Way::Pasted, "99 999 999 999,99 €", "99999 999 999,99 €", 9999999999999},
    {"ERec_Quotizacoes1", Way::Typed, "99999999999999", "99999999 999 999,00 €", 9999999999999900},
    {"ERec_IniciativasRealizadas1", Way::Pasted, "99 999 999 999 999", "99999999 999 999,00 €", 9999999999999900},
    {"ERec_ArrendamentoInstalacoes1", Way::Typed, "99999999999999", "99999999 999 999,00 €", 9999999999999900},
    {"ERec_ExploracaoBaresSimilares1", Way::Pasted, "99\u00A0999\u00A0999\u00A0999\u00A0999,00\u00A0€",
     "99999999 999 999,00 €", 9999999999999900},
    {"ERec_Subsidios1", Way::Typed, "99999999999999", "99999999 999 999,00 €", 9999999999999900},
    {"ERec_PatrociniosDonativos1", Way::Pasted, "99\u202F999\u202F999\u202F999\u202F999\u00A0€",
     "99999999 999 999,00 €", 9999999999999900},
    {"ERec_OutrasReceitas1", Way::Typed, "0,99", "  0,99 €", 99},
    {"EDes_FiliacaoOutrasOrganizacoes1", Way::Typed, "70368744177664", "70368744 177 664,00 €", 7036874417766400},
    {"EDes_SalariosTempoInteiro1", Way::Pasted, "70368744177665", "70368744 177 665,00 €", 7036874417766500},
    {"EDes_SalariosTempoParcial1", Way::Typed, "99999999999,99", "99999 999 999,99 €", 9999999999999},
    {"EDes_Equipamento1", Way::Pasted, "0,02\u202F€", "  0,02 €", 2},
    {"EFundosEuropeus", Way::Typed, "99999999999999", "99999999 999 999,00 €", 9999999999999900},
    {"EAdministracaoCentral", Way::Pasted, "99 999 999 999 999 €", "99999999 999 999,00 €", 9999999999999900},
    {"EOCamarasRS", Way::Pasted, "70\u202F368\u202F744\u202F177\u202F664\u202F€", "70368744 177 664,00 €",
     7036874417766400},
    {"EOCamarasExRS", Way::Typed, "0,01", "  0,01 €", 1},
    {"EJFreguesias", Way::Typed, "0.25", "  0,25 €", 25},
    {"EMecenatoPatrocinios", Way::Pasted, "99999999999,99", "99999 999 999,99 €", 9999999999999},
};

struct Total
{
    const char *box;
    const char *shown;
    qint64 cents;
};

const Total kTotals[] = {
    {"ERec_Total1", "599999999 999 994,99 €", 59999999999999499},
    {"EDes_Total1", "140837488 355 329,01 €", 14083748835532901},
    {"ETotal", "270468744 177 662,25 €", 27046874417766225},
};
// The year's balance: 99 999 999 999,99 + 599 999 999 999 994,99 - 140 837 488 355 329,01.
constexpr qint64 kBalance = 45926251164466597;

// The other money boxes of the year and of the financing, emptied so that the totals are those above.
const char *const kZeroed[] = {"EDes_TransportesDeslocacoes1",
                               "EDes_ArrendamentoInstalacoes1",
                               "EDes_ManutencaoInstalacoes1",
                               "EDes_Atividades1",
                               "EDes_Publicidade1",
                               "EDes_OutrasDespesas1",
                               "EOutros"};

} // namespace

class ExactAmounts : public JourneyTest
{
protected:
    // The user clicks into the box (its page brought to the front), selects its text, types or pastes, and leaves
    // it with Tab.
    void bring(const QString &box, Way way, const QString &text)
    {
        QList<tv::TabItem *> tabs;
        for (tv::Component *c = edit(box).parent(); c; c = c->parent())
            if (auto *tab = dynamic_cast<tv::TabItem *>(c))
                tabs.prepend(tab);
        for (tv::TabItem *tab : tabs)
            tab->select();
        QApplication::processEvents();
        auto *line = qobject_cast<QLineEdit *>(tv::widgetOf(edit(box)));
        ASSERT_TRUE(line && line->isVisible() && line->isEnabled()) << box.toStdString();
        QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        if (way == Way::Pasted) {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(line, text);
        }
        QTest::keyClick(line, Qt::Key_Tab);
        QApplication::processEvents();
    }
    QString shownIn(const QString &box) { return qobject_cast<QLineEdit *>(tv::widgetOf(edit(box)))->text(); }
};

TEST_F(ExactAmounts, TheLargestAmountsKeepTheirCentsFromTheBoxesToTheServerAndBack)
{
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    fill();
    for (const char *box : kZeroed)
        bring(QString::fromLatin1(box), Way::Typed, u"0"_s);
    for (const Amount &a : kAmounts)
        bring(QString::fromLatin1(a.box), a.way, QString::fromUtf8(a.brought));

    // The form.
    for (const Amount &a : kAmounts) {
        EXPECT_EQ(text(QString::fromLatin1(a.box)), QString::fromUtf8(a.shown)) << a.box;
        EXPECT_EQ(shownIn(QString::fromLatin1(a.box)), QString::fromUtf8(a.shown)) << a.box;
    }
    for (const Total &t : kTotals)
        EXPECT_EQ(text(QString::fromLatin1(t.box)), QString::fromUtf8(t.shown)) << t.box;
    ASSERT_TRUE(press(u"Image5"_s));
    EXPECT_EQ(get<tv::ListBox>(u"ListBox15"_s).items(), QStringList());
    for (const Total &t : kTotals)
        EXPECT_EQ(text(QString::fromLatin1(t.box)), QString::fromUtf8(t.shown)) << "after Validar: " << t.box;

    // The data file (the validation trimmed the texts' leading blanks).
    const QString file = m_base + u"/valores.dat"_s;
    dialogs.files.push_back(file);
    ASSERT_TRUE(press(u"Image1"_s));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject state = QJsonDocument::fromJson(saved.readAll()).object();
    const auto inFile = [&](const char *box) {
        return state.value(QString::fromLatin1(box)).toObject().value(u"data"_s).toString();
    };
    for (const Amount &a : kAmounts)
        EXPECT_EQ(inFile(a.box), QString::fromUtf8(a.shown).trimmed()) << "in the file: " << a.box;
    for (const Total &t : kTotals)
        EXPECT_EQ(inFile(t.box), QString::fromUtf8(t.shown).trimmed()) << "in the file: " << t.box;

    // The submission and its receipt.
    dialogs.files.push_back(file);
    dialogs.shown.clear();
    ASSERT_TRUE(press(u"Image6"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    ASSERT_TRUE(label(u"LInfo"_s).text().startsWith(u"Submissão com sucesso."_s))
        << dialogs.texts().join(u"|"_s).toStdString();
    if (pdftools::available()) {
        const auto printed = pdftools::text(workingFolder() + kNif + QDir::separator() + receiptName());
        ASSERT_TRUE(printed);
        const QString receipt = printed->simplified();
        for (const Total &t : kTotals)
            EXPECT_TRUE(receipt.contains(QString::fromUtf8(t.shown).simplified())) << "in the receipt: " << t.box;
        for (const Amount &a : kAmounts)
            EXPECT_TRUE(receipt.contains(QString::fromUtf8(a.shown).simplified())) << "in the receipt: " << a.box;
    }

    // What the server stored.
    kzq::Database db;
    db.open(server().dataDir() + u"/kzq.sqlite"_s);
    const auto stored = [&](const char *table, const char *column) -> qint64 {
        auto q = db.query(QStringLiteral("SELECT t.%1 FROM %2 t JOIN submissao s ON s.id = t.sid "
                                         "WHERE s.nif = ? AND s.ano = ? AND s.estado = 'fechada'")
                              .arg(QLatin1String(column), QLatin1String(table))
                              .toUtf8()
                              .constData(),
                          kNif, m_year);
        return q.next() ? q.integer(0) : -1;
    };
    for (const Amount &a : kAmounts) {
        const QString box = QString::fromLatin1(a.box);
        const bool support = !box.startsWith(u"ERec_"_s) && !box.startsWith(u"EDes_"_s) && !box.startsWith(u"ESld_"_s);
        QString column = box.mid(1).toLower();
        if (!support && column != u"sld_anoanterior"_s)
            column.chop(1); // the year digit
        EXPECT_EQ(stored(support ? "apoio_ano_anterior" : "orcam_apoio_financeiro", column.toLatin1().constData()),
                  a.cents)
            << a.box;
    }
    EXPECT_EQ(stored("orcam_apoio_financeiro", "rec_total"), kTotals[0].cents);
    EXPECT_EQ(stored("orcam_apoio_financeiro", "des_total"), kTotals[1].cents);
    EXPECT_EQ(stored("apoio_ano_anterior", "total"), kTotals[2].cents);
    EXPECT_EQ(stored("orcam_apoio_financeiro", "total"), kBalance);

    // The clerk's import, in a program of its own.
    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"BInicioSessao"_s));
    window->close();
    QApplication::processEvents();
    delete window;
    startProgram();
    loginUser = kBackOffice;
    loginPwd = kBackOfficePwd;
    boxAnswers = {true};
    firstShow();
    ASSERT_TRUE(f().uBO);
    f().vAno = qint16(m_year);
    label(u"LContribuinte"_s).setText(kNif);
    f().entity().LeEntidade(kNif);
    dialogs.shown.clear();
    ASSERT_TRUE(click([this] { f().Image7Click(nullptr); }));
    EXPECT_EQ(dialogs.texts(), QStringList{u"Importação concluída!"_s});
    for (const Amount &a : kAmounts)
        EXPECT_EQ(text(QString::fromLatin1(a.box)), QString::fromUtf8(a.shown)) << "imported: " << a.box;
    for (const Total &t : kTotals)
        EXPECT_EQ(text(QString::fromLatin1(t.box)), QString::fromUtf8(t.shown)) << "imported: " << t.box;
}
