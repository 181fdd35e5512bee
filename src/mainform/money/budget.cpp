// Budget of the application years, the previous year's financing and their seven totals; the layout for one, two
// or three years; the description of other financing with its counter.
#include "mainform/money/budget.h"
#include "mainform/design/design.h"
#include "mainform/form/kinds.h"
#include "mainform/lists/lists.h"
#include "mainform/money/boxes.h"
#include "mainform/money/moneyfields.h"
#include <algorithm>
#include <array>

namespace mainform {

namespace {

const char *const kOutrosCaption = "Outros financiamentos recebidos *";
const char *const kOutrosCounter = "Outros financiamentos recebidos *    Restam ";
constexpr int kOutrosMax = 500;

QString outrosCounter(const tv::Memo &memo)
{
    return QString::fromUtf8(kOutrosCounter) + QString::number(kOutrosMax - memo.text().size()) +
           QStringLiteral(" carateres");
}

// A year's revenue or expense rows, in the order its total adds them (the equipment in year 1 only).
const QStringList &yearRows(int year, bool revenues)
{
    static const auto rows = [] {
        std::array<QStringList, 6> r;
        for (int y = 1; y <= 3; ++y)
            for (const QString &name : budgetYearEdits(y))
                r[(y - 1) * 2 + (name.startsWith(QLatin1String("ERec_")) ? 0 : 1)] << name;
        return r;
    }();
    return rows[(year - 1) * 2 + (revenues ? 0 : 1)];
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

} // namespace

// ---- Totals

tv::money::Sum Budget::sumOf(const QStringList &items)
{
    // Added in the order given, as the totals are defined; exact, so that a total of the largest amounts shows the
    // sum of the cents its items show, and travels so.
    tv::money::Sum sum;
    for (const QString &name : items)
        sum.add(money().value(name));
    return sum;
}

void Budget::showTotal(const QString &totalEdit, const QStringList &items)
{
    const tv::money::Sum sum = sumOf(items);
    money().value(totalEdit) = sum.value();
    get<tv::Edit>(totalEdit).setText(sum.displayText());
}

void Budget::yearTotal(int year, bool revenues)
{
    showTotal((revenues ? QStringLiteral("ERec_Total%1") : QStringLiteral("EDes_Total%1")).arg(year),
              yearRows(year, revenues));
}

tv::money::Sum Budget::yearSum(int year, bool revenues)
{
    return sumOf(yearRows(year, revenues));
}

tv::money::Sum Budget::supportsSum()
{
    return sumOf(supportMoneyEdits());
}

tv::money::Sum Budget::budgetBalance(int year)
{
    tv::money::Sum sum;
    if (year == 1)
        sum.add(money().value(QStringLiteral("ESld_AnoAnterior")));
    for (const QString &name : yearRows(year, true))
        sum.add(money().value(name));
    for (const QString &name : yearRows(year, false))
        sum.add(-money().value(name));
    return sum;
}

void Budget::ETotalChange()
{
    showTotal(QStringLiteral("ETotal"), supportMoneyEdits());
    TrataOutros_x(get<tv::Edit>(QStringLiteral("EOutros")), get<tv::Label>(QStringLiteral("Label63")),
                  get<tv::Memo>(QStringLiteral("EDescricaoOutros")));
}

void Budget::recalculateTotals()
{
    ETotalChange();
    for (int year = 1; year <= 3; ++year) {
        yearTotal(year, true);
        yearTotal(year, false);
    }
}

// ---- Other financing

void Budget::TrataOutros_x(tv::Edit &LNomeControle, tv::Label &LNome, tv::Memo &MNome)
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

void Budget::EDescricaoOutrosChangeTracking()
{
    get<tv::Label>(QStringLiteral("Label63")).setText(outrosCounter(get<tv::Memo>(QStringLiteral("EDescricaoOutros"))));
}

void Budget::EDescricaoOutrosExit()
{
    if (get<tv::Memo>(QStringLiteral("EDescricaoOutros")).text().isEmpty())
        get<tv::Label>(QStringLiteral("Label63")).setText(QString::fromUtf8(kOutrosCaption));
}

void Budget::TrataCompOrcamentos(qint16 Anos)
{
    // A change of the number of years resets the amounts; applying the same layout again (a sign-in, a reset of
    // the same kind) keeps them. Texts and parsed values move together either way.
    const bool yearsChanged = Anos != m_budgetYears;
    m_budgetYears = Anos;

    // 1. Year choice of the actions list.
    lists().GAcoesAnoCand3AnoVisivelSN();
    if (Anos == 1)
        lists().GAcoesAnoCand3AnosIguais();

    // 2 to 4. Year columns: panels, edits and totals, labels; a hidden year holds no amount.
    for (int year = 2; year <= 3; ++year) {
        const bool shown = Anos >= year;
        get<tv::Component>(year == 2 ? QStringLiteral("Panel3") : QStringLiteral("Panel4")).setVisible(shown);
        QStringList edits = budgetYearEdits(year);
        edits << QStringLiteral("ERec_Total%1").arg(year) << QStringLiteral("EDes_Total%1").arg(year);
        for (const QString &name : edits) {
            auto &e = get<tv::Edit>(name);
            e.setVisible(shown);
            if (!shown) {
                money().value(name) = 0;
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
    kinds().EquipamentoVisivelSN();

    // 7. The years an action can be given.
    auto &years = get<tv::ComboBox>(QStringLiteral("DAcoesAnoCand3Ano"));
    years.clear();
    QStringList items;
    for (int i = 0; i < Anos; ++i)
        items << QString::number(fields().vAno + i);
    years.setItems(items);
    years.setItemIndex(-1);

    // 8. Every amount shows its value; a change of years first resets them all. A text that is not an amount
    // (one a data file brought back as it was) stays for the user to correct: it stands for no value to show.
    const QStringList amounts = validatedMoneyEdits() + QStringList{QStringLiteral("EAcoesAnoCand3Orcamento")};
    for (const QString &name : amounts) {
        double &value = money().value(name);
        auto &e = get<tv::Edit>(name);
        if (yearsChanged)
            value = 0;
        else if (!e.text().isEmpty() && !tv::money::tryParseShown(e.text()))
            continue;
        e.setText(tv::money::displayText(value));
    }
    recalculateTotals();
}

} // namespace mainform
