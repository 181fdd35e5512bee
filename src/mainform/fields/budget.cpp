// Concern: the field rules of the pages (money, budget and totals, list row editors, supports, indicators,
// counters, identification marks). Calls: form/ for the modality table; validation/ reads what it leaves.
// Budget of the application years, the previous year's financing and their seven totals; the layout for one, two
// or three years; the description of other financing with its counter.
#include "mainform/TTabbedForm.h"
#include "mainform/design/design.h"
#include "mainform/fields/money.h"
#include "mainform/fields/money_names.h"
#include <algorithm>
#include <initializer_list>

namespace {

const char *const kOutrosCaption = "Outros financiamentos recebidos *";
const char *const kOutrosCounter = "Outros financiamentos recebidos *    Restam ";
constexpr int kOutrosMax = 500;

QString outrosCounter(const tv::Memo &memo)
{
    return QString::fromUtf8(kOutrosCounter) + QString::number(kOutrosMax - memo.text().size()) +
           QStringLiteral(" carateres");
}

// The budget rows of a year (revenues, then expenses); equipment exists in year 1 only.
QStringList budgetEdits(int year)
{
    return mainform::budgetYearEdits(year);
}

const QStringList &supportEdits()
{
    static const QStringList names = {
        QStringLiteral("EFundosEuropeus"), QStringLiteral("EAdministracaoCentral"),
        QStringLiteral("EOCamarasRS"),     QStringLiteral("EOCamarasExRS"),
        QStringLiteral("EJFreguesias"),    QStringLiteral("EMecenatoPatrocinios"),
        QStringLiteral("EOutros"),
    };
    return names;
}

// Labels of the year-2 and year-3 columns.
const QStringList &yearLabels(int year)
{
    static const QStringList two = {
        QStringLiteral("Label93"),  QStringLiteral("Label170"), QStringLiteral("Label92"),  QStringLiteral("Label94"),
        QStringLiteral("Label136"), QStringLiteral("Label143"), QStringLiteral("Label155"), QStringLiteral("Label156"),
        QStringLiteral("Label168"), QStringLiteral("Label157"), QStringLiteral("Label169"), QStringLiteral("Label171"),
        QStringLiteral("Label172"), QStringLiteral("Label173"), QStringLiteral("Label174"), QStringLiteral("Label183"),
        QStringLiteral("Label185"), QStringLiteral("Label66"),  QStringLiteral("Label186"), QStringLiteral("Label175"),
    };
    static const QStringList three = {
        QStringLiteral("Label189"), QStringLiteral("Label208"), QStringLiteral("Label188"), QStringLiteral("Label190"),
        QStringLiteral("Label191"), QStringLiteral("Label192"), QStringLiteral("Label193"), QStringLiteral("Label194"),
        QStringLiteral("Label206"), QStringLiteral("Label195"), QStringLiteral("Label207"), QStringLiteral("Label209"),
        QStringLiteral("Label210"), QStringLiteral("Label211"), QStringLiteral("Label212"), QStringLiteral("Label221"),
        QStringLiteral("Label223"), QStringLiteral("Label204"), QStringLiteral("Label224"), QStringLiteral("Label213"),
    };
    return year == 2 ? two : three;
}

double sum(std::initializer_list<double> items)
{
    double s = 0;
    for (double v : items)
        s += v;
    return s;
}

} // namespace

// ---- Totals

void TTabbedForm::showTotal(const QString &totalEdit, double value)
{
    get<tv::Edit>(totalEdit).setText(tv::money::displayText(value));
}

void TTabbedForm::ERec_Total1Change(tv::Component *)
{
    VarERec_Total1 = sum({VarERec_Quotizacoes1, VarERec_IniciativasRealizadas1, VarERec_ArrendamentoInstalacoes1,
                          VarERec_ExploracaoBaresSimilares1, VarERec_Subsidios1, VarERec_PatrociniosDonativos1,
                          VarERec_OutrasReceitas1});
    showTotal(QStringLiteral("ERec_Total1"), VarERec_Total1);
}

void TTabbedForm::ERec_Total2Change(tv::Component *)
{
    VarERec_Total2 = sum({VarERec_Quotizacoes2, VarERec_IniciativasRealizadas2, VarERec_ArrendamentoInstalacoes2,
                          VarERec_ExploracaoBaresSimilares2, VarERec_Subsidios2, VarERec_PatrociniosDonativos2,
                          VarERec_OutrasReceitas2});
    showTotal(QStringLiteral("ERec_Total2"), VarERec_Total2);
}

void TTabbedForm::ERec_Total3Change(tv::Component *)
{
    VarERec_Total3 = sum({VarERec_Quotizacoes3, VarERec_IniciativasRealizadas3, VarERec_ArrendamentoInstalacoes3,
                          VarERec_ExploracaoBaresSimilares3, VarERec_Subsidios3, VarERec_PatrociniosDonativos3,
                          VarERec_OutrasReceitas3});
    showTotal(QStringLiteral("ERec_Total3"), VarERec_Total3);
}

void TTabbedForm::EDes_Total1Change(tv::Component *)
{
    VarEDes_Total1 =
        sum({VarEDes_FiliacaoOutrasOrganizacoes1, VarEDes_SalariosTempoInteiro1, VarEDes_SalariosTempoParcial1,
             VarEDes_Equipamento1, VarEDes_TransportesDeslocacoes1, VarEDes_ArrendamentoInstalacoes1,
             VarEDes_ManutencaoInstalacoes1, VarEDes_Atividades1, VarEDes_Publicidade1, VarEDes_OutrasDespesas1});
    showTotal(QStringLiteral("EDes_Total1"), VarEDes_Total1);
}

void TTabbedForm::EDes_Total2Change(tv::Component *)
{
    VarEDes_Total2 =
        sum({VarEDes_FiliacaoOutrasOrganizacoes2, VarEDes_SalariosTempoInteiro2, VarEDes_SalariosTempoParcial2,
             VarEDes_Equipamento2, VarEDes_TransportesDeslocacoes2, VarEDes_ArrendamentoInstalacoes2,
             VarEDes_ManutencaoInstalacoes2, VarEDes_Atividades2, VarEDes_Publicidade2, VarEDes_OutrasDespesas2});
    showTotal(QStringLiteral("EDes_Total2"), VarEDes_Total2);
}

void TTabbedForm::EDes_Total3Change(tv::Component *)
{
    VarEDes_Total3 =
        sum({VarEDes_FiliacaoOutrasOrganizacoes3, VarEDes_SalariosTempoInteiro3, VarEDes_SalariosTempoParcial3,
             VarEDes_Equipamento3, VarEDes_TransportesDeslocacoes3, VarEDes_ArrendamentoInstalacoes3,
             VarEDes_ManutencaoInstalacoes3, VarEDes_Atividades3, VarEDes_Publicidade3, VarEDes_OutrasDespesas3});
    showTotal(QStringLiteral("EDes_Total3"), VarEDes_Total3);
}

void TTabbedForm::ETotalChange(tv::Component *)
{
    VarETotal = sum({VarEAdministracaoCentral, VarEOCamarasRS, VarEOCamarasExRS, VarEJFreguesias,
                     VarEMecenatoPatrocinios, VarEFundosEuropeus, VarEOutros});
    showTotal(QStringLiteral("ETotal"), VarETotal);
    TrataOutros_x(get<tv::Edit>(QStringLiteral("EOutros")), get<tv::Label>(QStringLiteral("Label63")),
                  get<tv::Memo>(QStringLiteral("EDescricaoOutros")));
}

void TTabbedForm::RecalculaTotais()
{
    ETotalChange();
    ERec_Total1Change();
    EDes_Total1Change();
    ERec_Total2Change();
    EDes_Total2Change();
    ERec_Total3Change();
    EDes_Total3Change();
}

// ---- Other financing

void TTabbedForm::TrataOutros_x(tv::Edit &LNomeControle, tv::Label &LNome, tv::Memo &MNome)
{
    // The test is on the text: "" or "0" count as an amount, only a zero with two decimals hides the memo.
    const QString t = tv::money::withoutBlanks(tv::money::withoutEuro(LNomeControle.text()));
    if (t != QLatin1String("0.00") && t != QLatin1String("0,00")) {
        LNome.setVisible(true);
        LNome.setText(MNome.text().isEmpty() ? QString::fromUtf8(kOutrosCaption) : outrosCounter(MNome));
        MNome.setVisible(true);
    } else {
        LNome.setVisible(false);
        MNome.setVisible(false);
        MNome.setText(QString());
    }
}

void TTabbedForm::EDescricaoOutrosChangeTracking(tv::Component *)
{
    get<tv::Label>(QStringLiteral("Label63")).setText(outrosCounter(get<tv::Memo>(QStringLiteral("EDescricaoOutros"))));
}

void TTabbedForm::EDescricaoOutrosExit(tv::Component *)
{
    if (get<tv::Memo>(QStringLiteral("EDescricaoOutros")).text().isEmpty())
        get<tv::Label>(QStringLiteral("Label63")).setText(QString::fromUtf8(kOutrosCaption));
}

// ---- Number of application years

void TTabbedForm::EAnosCandidatura1Change(tv::Component *)
{
    TrataCompOrcamentos(1);
}

void TTabbedForm::EAnosCandidatura2Change(tv::Component *)
{
    TrataCompOrcamentos(2);
}

void TTabbedForm::EAnosCandidatura3Change(tv::Component *)
{
    TrataCompOrcamentos(3);
}

void TTabbedForm::TrataCompOrcamentos(qint16 Anos)
{
    // A change of the number of years resets the amounts; applying the same layout again (a sign-in, a reset of
    // the same kind) keeps them. Texts and parsed values move together either way.
    const bool yearsChanged = Anos != m_budgetYears;
    m_budgetYears = Anos;

    // 1. Year choice of the actions list.
    GAcoesAnoCand3AnoVisivelSN();
    if (Anos == 1)
        GAcoesAnoCand3AnosIguais();

    // 2 to 4. Year columns: panels, edits and totals, labels; a hidden year holds no amount.
    for (int year = 2; year <= 3; ++year) {
        const bool shown = Anos >= year;
        get<tv::Component>(year == 2 ? QStringLiteral("Panel3") : QStringLiteral("Panel4")).setVisible(shown);
        QStringList edits = budgetEdits(year);
        edits << QStringLiteral("ERec_Total%1").arg(year) << QStringLiteral("EDes_Total%1").arg(year);
        for (const QString &name : edits) {
            auto &e = get<tv::Edit>(name);
            e.setVisible(shown);
            if (!shown) {
                moneyVar(name) = 0;
                e.setText(QStringLiteral("0"));
            }
        }
        for (const QString &name : yearLabels(year))
            get<tv::Component>(name).setVisible(shown);
    }

    // 5. The activity plan's document list grows for several years; the rows below it follow.
    const int shownYears = std::clamp<int>(Anos, 1, 3);
    get<tv::Component>(QStringLiteral("ListBox9")).setHeight(design::documentListHeight(9, shownYears));
    for (int list = 10; list <= 14; ++list) {
        const int select = 2 * list + 7;
        const QString row[] = {design::documentCaptionName(list), QStringLiteral("Button%1").arg(select),
                               QStringLiteral("ListBox%1").arg(list), QStringLiteral("Button%1").arg(select + 1)};
        for (const QString &name : row) {
            auto &c = get<tv::Component>(name);
            QRect r = c.geometry();
            r.moveTop(design::documentRowTop(list, shownYears));
            c.setGeometry(r);
        }
    }

    // 6. The equipment row follows the application kind.
    EquipamentoVisivelSN();

    // 7. The years an action can be given.
    auto &years = get<tv::ComboBox>(QStringLiteral("DAcoesAnoCand3Ano"));
    years.clear();
    QStringList items;
    for (int i = 0; i < Anos; ++i)
        items << QString::number(vAno + i);
    years.setItems(items);
    years.setItemIndex(-1);

    // 8. Every amount shows its value; a change of years first resets them all.
    QStringList amounts = supportEdits();
    amounts << QStringLiteral("ESld_AnoAnterior");
    for (int year = 1; year <= 3; ++year)
        amounts << budgetEdits(year);
    amounts << QStringLiteral("EAcoesAnoCand3Orcamento");
    for (const QString &name : amounts) {
        double &value = moneyVar(name);
        if (yearsChanged)
            value = 0;
        get<tv::Edit>(name).setText(tv::money::displayText(value));
    }
    RecalculaTotais();
}
