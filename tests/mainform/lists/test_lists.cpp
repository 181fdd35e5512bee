// The row editors of the four lists: required inputs, duplicates, limits, update, remove, chosen rows, counters,
// clearing and the date rule of the event lists.
#include "../fieldfixture.h"
#include "mainform/lists/lists.h"
#include "mainform/money/money.h"
#include "mainform/money/moneyfields.h"
#include "platform/text/conversion.h"

namespace {

// The single message shown when an add or update is refused for a missing input.
const QString kFillAll = QStringLiteral("Deve preencher todos os campos");

} // namespace

class RowEditorTest : public FieldEditingTest
{
protected:
    // These settings give a one-year application, so each action gets the first year, and they set
    // the participation count to 10. A count of 10 matches list 2's own limit, so only RowLimits
    // and ParticipationCountCapsItsList see a smaller cap.
    void SetUp() override
    {
        FieldEditingTest::SetUp();
        get<tv::RadioButton>("EAnosCandidatura1").setChecked(true);
        get<tv::NumberBox>("ENumeroParticipacoes").setText(QStringLiteral("10"));
    }

public:
    // Fills list n's editor (n is 1 or 2). An invalid date empties the date text, which is how a
    // missing date is tested. `outras` is optional and defaults to empty.
    void fillEvent(int list, const QString &evento, const QDate &date, const QString &local, const QString &outras = {})
    {
        const QString n = QString::number(list);
        form->get<tv::Memo>(QStringLiteral("MEvento") + n).setText(evento);
        auto &d = form->get<tv::DateEdit>(QStringLiteral("DData") + n);
        if (date.isValid())
            d.setDate(date);
        else
            d.setText(QString());
        form->get<tv::Memo>(QStringLiteral("MLocal") + n).setText(local);
        form->get<tv::Memo>(QStringLiteral("MOutras") + n).setText(outras);
    }

    // Puts the same text into all seven required memos and leaves the optional Outros memo empty.
    // A negative yearIndex leaves the year combo as it is.
    void fillAction(const QString &what, const QString &budget, int yearIndex = -1)
    {
        for (const char *m :
             {"MAcoesAnoCand3Acoes", "MAcoesAnoCand3Caracteriz", "MAcoesAnoCand3Objetivos", "MAcoesAnoCand3Prazos",
              "MAcoesAnoCand3Meios", "MAcoesAnoCand3Publicos", "MAcoesAnoCand3Parcerias"})
            memo(m).setText(what);
        memo("MAcoesAnoCand3Outros").setText(QString());
        edit("EAcoesAnoCand3Orcamento").setText(budget);
        if (yearIndex >= 0)
            get<tv::ComboBox>("DAcoesAnoCand3Ano").setItemIndex(yearIndex);
    }

    void fillSupport(const QString &entidade, const QString &tipo)
    {
        memo("MEntidadesOutros4").setText(entidade);
        memo("MTipoOutros4").setText(tipo);
    }

    // The user picks row `row` (0-based) of a grid.
    void choose(const char *grid, const char *ds, int row)
    {
        // The data set's record numbers start at 1, so row r is record r + 1. The grid selection
        // then mimics the user's click.
        dataSet(ds).setRecNo(row + 1);
        get<tv::Grid>(grid).userSelectRow(row);
    }

    // Collects one field's text from every record in data set order. The tests compare whole lists
    // with it, including where new rows were inserted.
    QStringList column(const char *ds, const char *field)
    {
        QStringList out;
        auto &d = dataSet(ds);
        const int f = d.fieldIndex(QString::fromLatin1(field));
        for (int r = 0; r < d.recordCount(); ++r)
            out << d.textAt(r, f);
        return out;
    }
};

// Each case leaves exactly one required input empty. It expects one dialog, no row added, and
// focus on the first memo of that editor, whichever input was missing.
TEST_F(RowEditorTest, MissingRequiredInputIsRefused)
{
    struct Case
    {
        const char *what;
        std::function<void(RowEditorTest &)> fill; // a full editor but for one input
        const char *add;
        const char *ds;
        const char *first;
    };
    const QDate d(2025, 5, 1);
    const Case cases[] = {
        {"list 1 without local", [d](RowEditorTest &t) { t.fillEvent(1, QStringLiteral("e"), d, QString()); },
         "BtADesenvAnoAnt1", "DSDesenvAnoAnt1", "MEvento1"},
        {"list 1 without date", [](RowEditorTest &t) { t.fillEvent(1, QStringLiteral("e"), {}, QStringLiteral("l")); },
         "BtADesenvAnoAnt1", "DSDesenvAnoAnt1", "MEvento1"},
        {"list 2 without event", [d](RowEditorTest &t) { t.fillEvent(2, QString(), d, QStringLiteral("l")); },
         "BtAParticipaPromovCM2", "DSParticipaPromovCM2", "MEvento2"},
        {"list 3 without budget text", [](RowEditorTest &t) { t.fillAction(QStringLiteral("a"), QString()); },
         "BtAAcoesAnoCand3", "DSAcoesAnoCand3", "MAcoesAnoCand3Acoes"},
        {"list 3 without partnerships",
         [](RowEditorTest &t) {
             t.fillAction(QStringLiteral("a"), QStringLiteral("5"));
             t.memo("MAcoesAnoCand3Parcerias").setText(QString());
         },
         "BtAAcoesAnoCand3", "DSAcoesAnoCand3", "MAcoesAnoCand3Acoes"},
        {"list 4 without type", [](RowEditorTest &t) { t.fillSupport(QStringLiteral("x"), QString()); }, "BtAOutros4",
         "DSOutros4", "MEntidadesOutros4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the dialogs and the focus per case keeps one case's dialog or focus from
        // satisfying the next case's checks.
        dialogs.clear();
        form->focusComponent(nullptr);
        c.fill(*this);
        button(c.add).click();
        EXPECT_EQ(dialogs.texts(), QStringList{kFillAll});
        EXPECT_EQ(dataSet(c.ds).recordCount(), 0);
        EXPECT_EQ(form->focused(), form->find(QString::fromLatin1(c.first)));
    }
}

TEST_F(RowEditorTest, AddInsertsBeforeTheCurrentRowAndClearsTheEditor)
{
    fillEvent(1, QStringLiteral("first"), QDate(2025, 2, 1), QStringLiteral("here"), QStringLiteral("more"));
    button("BtADesenvAnoAnt1").click();
    fillEvent(1, QStringLiteral("second"), QDate(2025, 3, 1), QStringLiteral("there"));
    // New rows go before the current row, so after two adds "second" precedes "first". EData holds
    // the date as dd/MM/yyyy text.
    button("BtADesenvAnoAnt1").click();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(column("DSDesenvAnoAnt1", "EEvento"), (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    EXPECT_EQ(column("DSDesenvAnoAnt1", "EData"),
              (QStringList{QStringLiteral("01/03/2025"), QStringLiteral("01/02/2025")}));
    EXPECT_EQ(column("DSDesenvAnoAnt1", "EOutrasInformacoes"), (QStringList{QString(), QStringLiteral("more")}));
    // The editor is empty again, its date kept behind an empty text, its captions back.
    EXPECT_TRUE(memo("MEvento1").text().isEmpty());
    EXPECT_TRUE(get<tv::DateEdit>("DData1").text().isEmpty());
    EXPECT_EQ(get<tv::DateEdit>("DData1").date(), QDate(2025, 1, 1));
    // The caption is back to its bare text, without the "restam" count that typing adds.
    EXPECT_EQ(label("LEvento1").text(), QStringLiteral("Evento (Máx. 100 carateres) *"));
    EXPECT_EQ(form->focused(), form->find(QStringLiteral("MEvento1")));
    // With one row or more, update and remove become enabled.
    EXPECT_TRUE(button("BtUDesenvAnoAnt1").enabled());
    EXPECT_TRUE(button("BtRDesenvAnoAnt1").enabled());
}

// A duplicate is checked only against the current row. The rows are x then a. Re-adding the chosen
// a unchanged is ignored. Changing Outros inserts before a, giving x, a/c2, a. Adding a's values
// while x is current adds a fourth row.
TEST_F(RowEditorTest, DuplicateOfTheCurrentRowIsNotAdded)
{
    fillEvent(1, QStringLiteral("a"), QDate(2025, 2, 1), QStringLiteral("b"), QStringLiteral("c"));
    button("BtADesenvAnoAnt1").click();
    fillEvent(1, QStringLiteral("x"), QDate(2025, 2, 2), QStringLiteral("y"), QStringLiteral("z"));
    button("BtADesenvAnoAnt1").click();
    ASSERT_EQ(dataSet("DSDesenvAnoAnt1").recordCount(), 2);

    // The chosen row copied back and added unchanged: nothing happens.
    choose("GDesenvAnoAnt1", "DSDesenvAnoAnt1", 1);
    EXPECT_EQ(memo("MEvento1").text(), QStringLiteral("a"));
    EXPECT_EQ(get<tv::DateEdit>("DData1").date(), QDate(2025, 2, 1));
    button("BtADesenvAnoAnt1").click();
    EXPECT_EQ(dataSet("DSDesenvAnoAnt1").recordCount(), 2);
    EXPECT_TRUE(dialogs.shown.empty());
    // One optional field changed: a new row.
    memo("MOutras1").setText(QStringLiteral("c2"));
    button("BtADesenvAnoAnt1").click();
    EXPECT_EQ(dataSet("DSDesenvAnoAnt1").recordCount(), 3);
    // The same values as a row that is not the current one: added as well.
    choose("GDesenvAnoAnt1", "DSDesenvAnoAnt1", 0);
    fillEvent(1, QStringLiteral("a"), QDate(2025, 2, 1), QStringLiteral("b"), QStringLiteral("c"));
    button("BtADesenvAnoAnt1").click();
    EXPECT_EQ(dataSet("DSDesenvAnoAnt1").recordCount(), 4);
}

// Each case fills the list to its limit. The actions list stops at the value passed to setLinhas
// (10 gives 10, 15 gives 15), while supports stop at 5 with it at 10.
TEST_F(RowEditorTest, RowLimits)
{
    struct Case
    {
        const char *what;
        std::function<void(RowEditorTest &, int)> fill;
        const char *add, *update, *remove, *grid, *ds;
        int limit;
        int linhas;
    };
    const Case cases[] = {
        {"activities",
         [](RowEditorTest &t, int i) { t.fillEvent(1, QString::number(i), QDate(2025, 1, 2), QStringLiteral("l")); },
         "BtADesenvAnoAnt1", "BtUDesenvAnoAnt1", "BtRDesenvAnoAnt1", "GDesenvAnoAnt1", "DSDesenvAnoAnt1", 10, 10},
        {"participations",
         [](RowEditorTest &t, int i) { t.fillEvent(2, QString::number(i), QDate(2025, 1, 2), QStringLiteral("l")); },
         "BtAParticipaPromovCM2", "BtUParticipaPromovCM2", "BtRParticipaPromovCM2", "GParticipaPromovCM2",
         "DSParticipaPromovCM2", 10, 10},
        {"actions of the general kind",
         [](RowEditorTest &t, int i) { t.fillAction(QString::number(i), QStringLiteral("1")); }, "BtAAcoesAnoCand3",
         "BtUAcoesAnoCand3", "BtRAcoesAnoCand3", "GAcoesAnoCand3", "DSAcoesAnoCand3", 10, 10},
        {"actions of the facility kind",
         [](RowEditorTest &t, int i) { t.fillAction(QString::number(i), QStringLiteral("1")); }, "BtAAcoesAnoCand3",
         "BtUAcoesAnoCand3", "BtRAcoesAnoCand3", "GAcoesAnoCand3", "DSAcoesAnoCand3", 15, 15},
        {"supports", [](RowEditorTest &t, int i) { t.fillSupport(QString::number(i), QStringLiteral("t")); },
         "BtAOutros4", "BtUOutros4", "BtROutros4", "GOutros4", "DSOutros4", 5, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setLinhas(c.linhas);
        // Emptying the rows and re-enabling add is needed because the actions list appears in two
        // cases.
        dataSet(c.ds).emptyDataSet();
        button(c.add).setEnabled(true);
        for (int i = 1; i <= c.limit; ++i) {
            c.fill(*this, i);
            button(c.add).click();
            EXPECT_EQ(dataSet(c.ds).recordCount(), i);
            // Add turns off exactly when the limit is reached. With limit 10 it stays enabled
            // after adds 1 to 9 and turns off after the tenth.
            EXPECT_EQ(button(c.add).enabled(), i < c.limit) << i;
        }
        EXPECT_TRUE(button(c.update).enabled());
        // A remove makes room again.
        choose(c.grid, c.ds, 3);
        button(c.remove).click();
        EXPECT_EQ(dataSet(c.ds).recordCount(), c.limit - 1);
        EXPECT_TRUE(button(c.add).enabled());
        EXPECT_TRUE(button(c.remove).enabled());
        // Remove down to nothing, and once more: nothing happens.
        while (!dataSet(c.ds).isEmpty())
            button(c.remove).click();
        EXPECT_FALSE(button(c.update).enabled());
        EXPECT_FALSE(button(c.remove).enabled());
        // A remove on an empty list does nothing and shows no dialog.
        button(c.remove).click();
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

// List 2 is capped by the smaller of the participation count and its own limit of 10. A count of 3
// disables add after 3 rows but not after 2. A count of 12 still stops at 10.
TEST_F(RowEditorTest, ParticipationCountCapsItsList)
{
    struct Case
    {
        const char *count;
        int adds;
        bool addEnabledAfter;
    };
    const Case cases[] = {{"3", 3, false}, {"3", 2, true}, {"1", 1, false}, {"12", 10, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        dataSet("DSParticipaPromovCM2").emptyDataSet();
        get<tv::NumberBox>("ENumeroParticipacoes").setText(QString::fromLatin1(c.count));
        button("BtAParticipaPromovCM2").setEnabled(true);
        for (int i = 0; i < c.adds; ++i) {
            fillEvent(2, QString::number(i), QDate(2025, 6, 1), QStringLiteral("l"));
            button("BtAParticipaPromovCM2").click();
        }
        EXPECT_EQ(dataSet("DSParticipaPromovCM2").recordCount(), c.adds);
        EXPECT_EQ(button("BtAParticipaPromovCM2").enabled(), c.addEnabledAfter);
        EXPECT_TRUE(button("BtUParticipaPromovCM2").enabled());
    }
    // Removing below the count enables add again; the mark shows while the count is below the rows.
    get<tv::NumberBox>("ENumeroParticipacoes").setText(QStringLiteral("2"));
    button("BtRParticipaPromovCM2").click();
    EXPECT_EQ(dataSet("DSParticipaPromovCM2").recordCount(), 9);
    EXPECT_TRUE(label("ErroENumeroParticipacoes").visible());
    EXPECT_FALSE(button("BtAParticipaPromovCM2").enabled());
    while (dataSet("DSParticipaPromovCM2").recordCount() > 1)
        button("BtRParticipaPromovCM2").click();
    EXPECT_FALSE(label("ErroENumeroParticipacoes").visible());
    EXPECT_TRUE(button("BtAParticipaPromovCM2").enabled());
}

TEST_F(RowEditorTest, UpdateWritesTheCurrentRow)
{
    fillEvent(1, QStringLiteral("a"), QDate(2025, 2, 1), QStringLiteral("b"));
    button("BtADesenvAnoAnt1").click();
    fillEvent(1, QStringLiteral("c"), QDate(2025, 2, 2), QStringLiteral("d"));
    button("BtADesenvAnoAnt1").click();
    // Without choosing a row, the row just added is the one updated.
    fillEvent(1, QStringLiteral("e"), QDate(2025, 2, 3), QStringLiteral("f"), QStringLiteral("g"));
    button("BtUDesenvAnoAnt1").click();
    EXPECT_EQ(column("DSDesenvAnoAnt1", "EEvento"), (QStringList{QStringLiteral("e"), QStringLiteral("a")}));
    EXPECT_EQ(column("DSDesenvAnoAnt1", "EOutrasInformacoes"), (QStringList{QStringLiteral("g"), QString()}));
    EXPECT_TRUE(memo("MEvento1").text().isEmpty());
    // A chosen row, updated with a required input empty: refused.
    choose("GDesenvAnoAnt1", "DSDesenvAnoAnt1", 1);
    memo("MLocal1").setText(QString());
    button("BtUDesenvAnoAnt1").click();
    EXPECT_EQ(dialogs.texts(), QStringList{kFillAll});
    // The refused update left the chosen row's Local at "b".
    EXPECT_EQ(column("DSDesenvAnoAnt1", "ELocal"), (QStringList{QStringLiteral("f"), QStringLiteral("b")}));

    // List 4: the type of support is required on update as well.
    dialogs.clear();
    fillSupport(QStringLiteral("Junta"), QStringLiteral("Transporte"));
    button("BtAOutros4").click();
    fillSupport(QStringLiteral("Junta"), QString());
    button("BtUOutros4").click();
    EXPECT_EQ(dialogs.texts(), QStringList{kFillAll});
    EXPECT_EQ(column("DSOutros4", "ETipoApoio"), QStringList{QStringLiteral("Transporte")});
    fillSupport(QStringLiteral("Junta"), QStringLiteral("Sala"));
    button("BtUOutros4").click();
    EXPECT_EQ(column("DSOutros4", "ETipoApoio"), QStringList{QStringLiteral("Sala")});
}

// With one year the year combo is hidden and every row gets 2026. The budget text " 1 234,50 €" is
// stored as the number 1234.5. A zero budget is accepted on add but refused on update (see below).
// The rows read b then a because each add goes before the current row.
TEST_F(RowEditorTest, ActionsOfAOneYearApplication)
{
    EXPECT_FALSE(get<tv::ComboBox>("DAcoesAnoCand3Ano").visible());
    fillAction(QStringLiteral("a"), QStringLiteral("0")); // a zero budget may be added
    button("BtAAcoesAnoCand3").click();
    fillAction(QStringLiteral("b"), QStringLiteral(" 1 234,50 €"));
    button("BtAAcoesAnoCand3").click();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(column("DSAcoesAnoCand3", "EAno"), (QStringList{QStringLiteral("2026"), QStringLiteral("2026")}));
    auto &ds = dataSet("DSAcoesAnoCand3");
    EXPECT_EQ(ds.valueAt(0, ds.fieldIndex(QStringLiteral("EOrcamento"))).toDouble(), 1234.5);
    EXPECT_EQ(ds.valueAt(1, ds.fieldIndex(QStringLiteral("EOrcamento"))).toDouble(), 0);
    // After an add, the budget edit shows zero in the money format.
    EXPECT_EQ(edit("EAcoesAnoCand3Orcamento").text(), QStringLiteral("  0,00 €"));
    EXPECT_EQ(form->focused(), form->find(QStringLiteral("MAcoesAnoCand3Acoes")));

    // Choosing a row shows its budget as money text and keeps its amount.
    choose("GAcoesAnoCand3", "DSAcoesAnoCand3", 0);
    EXPECT_EQ(edit("EAcoesAnoCand3Orcamento").text(), QStringLiteral(" 1 234,50 €"));
    EXPECT_EQ(var("EAcoesAnoCand3Orcamento"), 1234.5);
    EXPECT_EQ(memo("MAcoesAnoCand3Acoes").text(), QStringLiteral("b"));
    // ... and an update with a budget of zero is refused.
    edit("EAcoesAnoCand3Orcamento").setText(QStringLiteral("0,00"));
    button("BtUAcoesAnoCand3").click();
    EXPECT_EQ(dialogs.texts(), QStringList{kFillAll});
    EXPECT_EQ(ds.valueAt(0, ds.fieldIndex(QStringLiteral("EOrcamento"))).toDouble(), 1234.5);

    // A budget that is not a number reaches the error box; nothing is added and the amount stays.
    dialogs.clear();
    edit("EAcoesAnoCand3Orcamento").setText(QStringLiteral("5"));
    form->money().Exit(QStringLiteral("EAcoesAnoCand3Orcamento"));
    fillAction(QStringLiteral("c"), QStringLiteral("1,2,3"));
    EXPECT_THROW(button("BtAAcoesAnoCand3").click(), tv::ConversionError);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(var("EAcoesAnoCand3Orcamento"), 5);
}

// With several years, the year is required: the refusal puts focus on the combo. Index 2 adds a
// 2028 row, and index 1 then inserts 2027 before it. The repeat with index 1 equals the new
// current row, so it adds nothing, leaving 2027, 2028.
TEST_F(RowEditorTest, ActionsOfSeveralYearsNeedTheirYear)
{
    get<tv::RadioButton>("EAnosCandidatura3").setChecked(true);
    auto &years = get<tv::ComboBox>("DAcoesAnoCand3Ano");
    ASSERT_TRUE(years.visible());
    fillAction(QStringLiteral("a"), QStringLiteral("10"));
    button("BtAAcoesAnoCand3").click();
    EXPECT_EQ(dialogs.texts(), QStringList{kFillAll});
    EXPECT_EQ(form->focused(), &years);
    dialogs.clear();

    fillAction(QStringLiteral("a"), QStringLiteral("10"), 2);
    button("BtAAcoesAnoCand3").click();
    // A successful add resets the year combo to no selection.
    EXPECT_EQ(years.itemIndex(), -1);
    // The same values in another year are a new row at once.
    fillAction(QStringLiteral("a"), QStringLiteral("10"), 1);
    button("BtAAcoesAnoCand3").click();
    fillAction(QStringLiteral("a"), QStringLiteral("10"), 1);
    button("BtAAcoesAnoCand3").click();
    EXPECT_EQ(column("DSAcoesAnoCand3", "EAno"), (QStringList{QStringLiteral("2027"), QStringLiteral("2028")}));

    // The chosen row selects its year.
    choose("GAcoesAnoCand3", "DSAcoesAnoCand3", 1);
    // Choosing row 1 selects its year in the combo. Index 0 is 2026, which the update writes into
    // that row.
    EXPECT_EQ(years.selectedText(), QStringLiteral("2028"));
    years.setItemIndex(0);
    button("BtUAcoesAnoCand3").click();
    EXPECT_EQ(column("DSAcoesAnoCand3", "EAno"), (QStringList{QStringLiteral("2027"), QStringLiteral("2026")}));
    EXPECT_TRUE(dialogs.shown.empty());

    // Back to one year: every action takes the first year, and the update keeps a row's year.
    get<tv::RadioButton>("EAnosCandidatura1").setChecked(true);
    EXPECT_EQ(column("DSAcoesAnoCand3", "EAno"), (QStringList{QStringLiteral("2026"), QStringLiteral("2026")}));
}

// setLinhas(2) sets the actions limit to 2. Add is re-enabled by hand, and an update recomputes
// the limit and turns it off again.
TEST_F(RowEditorTest, TheActionsLimitAlsoHoldsOnUpdate)
{
    setLinhas(2);
    for (int i = 0; i < 2; ++i) {
        fillAction(QString::number(i), QStringLiteral("3"));
        button("BtAAcoesAnoCand3").click();
    }
    EXPECT_FALSE(button("BtAAcoesAnoCand3").enabled());
    button("BtAAcoesAnoCand3").setEnabled(true);
    fillAction(QStringLiteral("x"), QStringLiteral("3"));
    button("BtUAcoesAnoCand3").click();
    EXPECT_FALSE(button("BtAAcoesAnoCand3").enabled());
}

// While a memo has text, its caption gets three blanks and "restam N carateres", where N is the
// maximum minus the length (100 − 30 = 70). Leaving keeps that text. An empty memo shows the bare
// caption once left.
TEST_F(RowEditorTest, MemoCounters)
{
    struct Case
    {
        const char *memo;
        const char *label;
        const char *prefix;
        int max;
    };
    const Case cases[] = {
        {"MEvento1", "LEvento1", "Evento (Máx. 100 carateres) *", 100},
        {"MOutras2", "LOutras2", "Outras informações (Máx. 500 carateres)", 500},
        {"MAcoesAnoCand3Meios", "LAcoesAnoCand3Meios", "Meios de divulgação e promoção (Máx. 250 carateres) *", 250},
        {"MAcoesAnoCand3Outros", "LAcoesAnoCand3Outros", "Outros elementos relevantes (Máx. 500 carateres)", 500},
        {"MTipoOutros4", "LTipoOutros4", "Tipo de apoio (Máx. 200 carateres) *", 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.memo);
        const QString caption = QString::fromUtf8(c.prefix);
        typeMemo(c.memo, QString(30, QLatin1Char('x')));
        EXPECT_EQ(label(c.label).text(),
                  caption + QStringLiteral("   restam ") + QString::number(c.max - 30) + QStringLiteral(" carateres"));
        form->focusComponent(nullptr);
        EXPECT_EQ(label(c.label).text(),
                  caption + QStringLiteral("   restam ") + QString::number(c.max - 30) + QStringLiteral(" carateres"));
        typeMemo(c.memo, QString());
        form->focusComponent(nullptr);
        EXPECT_EQ(label(c.label).text(), caption);
    }
    // Two blanks before the count of the entity; a character outside the basic plane counts twice.
    typeMemo("MEntidadesOutros4", QStringLiteral("a\U0001F600"));
    EXPECT_EQ(label("LEntidadesOutros4").text(),
              QStringLiteral("Entidade (Máx. 100 carateres) *  restam 97 carateres"));
    // Entering an empty memo shows its full count.
    form->focusComponent(nullptr);
    memo("MLocal1").setText(QString());
    form->focusComponent(&memo("MLocal1"));
    EXPECT_EQ(label("LLocal1").text(), QStringLiteral("Local (Máx. 100 carateres) *   restam 100 carateres"));
}

TEST_F(RowEditorTest, SubTabsClearTheirEditorsAndKeepTheRows)
{
    fillEvent(1, QStringLiteral("a"), QDate(2025, 2, 1), QStringLiteral("b"));
    button("BtADesenvAnoAnt1").click();
    fillEvent(1, QStringLiteral("left"), QDate(2025, 2, 1), QStringLiteral("over"));
    typeMemo("MEvento2", QStringLiteral("abc"));
    fillSupport(QStringLiteral("x"), QStringLiteral("y"));
    // OnClick is called directly with the tab as its sender. This tab clears the editors of lists
    // 1 and 2 but leaves list 4's and keeps every row.
    get<tv::TabItem>("TbAtiv1").OnClick(get<tv::TabItem>("TbAtiv1"));
    for (const char *m : {"MEvento1", "MLocal1", "MEvento2"})
        EXPECT_TRUE(memo(m).text().isEmpty()) << m;
    EXPECT_TRUE(get<tv::DateEdit>("DData1").text().isEmpty());
    EXPECT_EQ(label("LEvento2").text(), QStringLiteral("Evento (Máx. 100 carateres) *"));
    EXPECT_EQ(dataSet("DSDesenvAnoAnt1").recordCount(), 1);
    EXPECT_EQ(memo("MTipoOutros4").text(), QStringLiteral("y"));
    // The supports tab clears list 4's editor.
    get<tv::TabItem>("TbApoios1").OnClick(get<tv::TabItem>("TbApoios1"));
    EXPECT_TRUE(memo("MTipoOutros4").text().isEmpty());
}

TEST_F(RowEditorTest, UpdateAndRemoveFollowTheRows)
{
    fillSupport(QStringLiteral("x"), QStringLiteral("y"));
    button("BtAOutros4").click();
    // Inverts each button first, so only a recount from the rows can give the expected states.
    for (const char *b : {"BtUDesenvAnoAnt1", "BtRDesenvAnoAnt1", "BtUOutros4", "BtROutros4"})
        button(b).setEnabled(!button(b).enabled());
    // TrataBtGrelhas enables update and remove from each list's rows: list 1 is empty, so its
    // buttons are off, and list 4 has one row, so its buttons are on.
    form->lists().TrataBtGrelhas();
    EXPECT_FALSE(button("BtUDesenvAnoAnt1").enabled());
    EXPECT_FALSE(button("BtRDesenvAnoAnt1").enabled());
    EXPECT_TRUE(button("BtUOutros4").enabled());
    EXPECT_TRUE(button("BtROutros4").enabled());
}

// ---- Dates of the event lists (today is 10 March 2026)

TEST_F(RowEditorTest, ValidaDataComparesWithTodaysYear)
{
    // With today in 2026, numAnos 1 accepts only dates in 2025, and numAnos 0 accepts the current
    // year. vAno 2026 and 2030 give the same results, so the check follows today's year. Unpadded
    // "1/2/2025" is read too.
    struct Case
    {
        const char *date;
        int numAnos;
        bool ok;
    };
    const Case cases[] = {{"01/01/2025", 1, true},  {"31/12/2025", 1, true}, {"01/01/2026", 1, false},
                          {"31/12/2024", 1, false}, {"10/03/2026", 0, true}, {"1/2/2025", 1, true}};
    for (int vAno : {2026, 2030}) {
        form->vAno = qint16(vAno);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.date);
            EXPECT_EQ(form->lists().ValidaData(QString::fromLatin1(c.date), c.numAnos, 1), c.ok);
        }
    }
    EXPECT_TRUE(dialogs.shown.empty());
    // With a third argument of 0 a refusal shows a dialog; with 1, as in the loop above, none
    // appears.
    EXPECT_FALSE(form->lists().ValidaData(QStringLiteral("01/01/2026"), 1, 0));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Data inválida ou não permitida!")});
    // Empty text and ISO text are not dd/MM/yyyy dates, so both throw ConversionError.
    EXPECT_THROW(form->lists().ValidaData(QString(), 1, 1), tv::ConversionError);
    EXPECT_THROW(form->lists().ValidaData(QStringLiteral("2025-01-01"), 1, 1), tv::ConversionError);
}

// Leaving a date of either event list applies the previous-year rule. Back office (uBO) lifts it,
// and an empty date is accepted. guard returns whether the leave completed without being refused.
TEST_F(RowEditorTest, EventDatesMustBeOfThePreviousYear)
{
    struct Case
    {
        const char *control;
        QDate date;
        bool backOffice;
        bool refused;
    };
    const Case cases[] = {
        {"DData1", QDate(2025, 7, 1), false, false},
        {"DData1", QDate(2026, 1, 5), false, true},
        {"DData2", QDate(2024, 12, 31), false, true},
        {"DData2", QDate(2026, 1, 5), true, false},
        {"DData1", QDate(), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        dialogs.clear();
        form->uBO = c.backOffice;
        auto &d = get<tv::DateEdit>(c.control);
        form->focusComponent(&d);
        if (c.date.isValid())
            d.setDate(c.date);
        else
            d.setText(QString());
        const bool ok = tv::guard([&] { form->focusComponent(nullptr); });
        EXPECT_EQ(ok, !c.refused);
        EXPECT_EQ(dialogs.texts(),
                  c.refused ? QStringList{QStringLiteral("Data só pode ser do ano anterior.")} : QStringList());
    }
}

TEST_F(RowEditorTest, EnteringAnEmptyDateOffersTheFirstDayOfThePreviousYear)
{
    // With vAno 2027, entering an empty date offers 1 January 2026, the year before vAno. The
    // validation above follows today's year instead.
    form->vAno = 2027;
    auto &d = get<tv::DateEdit>("DData2");
    d.setText(QString());
    form->focusComponent(&d);
    EXPECT_EQ(d.date(), QDate(2026, 1, 1));
    EXPECT_EQ(d.text(), QStringLiteral("01/01/2026"));
    // Back office is set so that leaving with the offered 2026 date, which is not of today's
    // previous year, is accepted rather than refused.
    form->uBO = true;
    form->focusComponent(nullptr);
    d.setDate(QDate(2025, 4, 4));
    // A date already set is kept on entry; only an empty one is replaced by the offer.
    form->focusComponent(&d);
    EXPECT_EQ(d.date(), QDate(2025, 4, 4));
}
