/*
 * Builds a form holding one component of each kind the state file handles, for the state-file
 * tests to save, restore and compare. The constructor creates the components, sets their limits
 * and groups, and gives every change handler one logger that appends to the log. fill() then puts
 * in the values that the stored exact-bytes fixture expects and clears the log. Components are
 * created in a fixed order, and that order is the form's component order. The tests' expected
 * handler logs, missing-dataset lists and fixture bytes all follow it.
 */
#pragma once
// A small form with one component of each kind the state file knows, in a fixed component order.
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/form.h"

#include <QStringList>

namespace sftest {

struct FixtureForm : tv::Form
{
    FixtureForm() : tv::Form(QStringLiteral("TFFixture"), QStringLiteral("FFixture"))
    {
        using namespace tv;
        // Components given a nullptr parent sit at the top level, and the others nest under the
        // pointer passed in. Inserting or moving a create call changes the component order, so the
        // expected logs and the exact-bytes fixture in the tests would have to change with it.
        TC1 = &create<TabControl>(QStringLiteral("TC1"), nullptr);
        TbEnt1 = &create<TabItem>(QStringLiteral("TbEnt1"), TC1);
        ScrollBox4 = &create<ScrollBox>(QStringLiteral("ScrollBox4"), TbEnt1);
        Label1 = &create<Label>(QStringLiteral("Label1"), ScrollBox4);
        ENome = &create<Edit>(QStringLiteral("ENome"), ScrollBox4);
        ENome->setMaxLength(60);
        ENIF = &create<Edit>(QStringLiteral("ENIF"), ScrollBox4);
        // RestoreRules relies on these two limits: a restored "..\/12a3456789012" loses its
        // non-digits and is cut to nine characters, giving "123456789".
        ENIF->setFilterChar(QStringLiteral("0123456789"));
        ENIF->setMaxLength(9);
        EHistorial = &create<Memo>(QStringLiteral("EHistorial"), ScrollBox4);
        ENoSocios = &create<NumberBox>(QStringLiteral("ENoSocios"), ScrollBox4);
        EDataConstituicao = &create<DateEdit>(QStringLiteral("EDataConstituicao"), ScrollBox4);
        EDataVazia = &create<DateEdit>(QStringLiteral("EDataVazia"), ScrollBox4);
        EOutrosS = &create<RadioButton>(QStringLiteral("EOutrosS"), ScrollBox4);
        EOutrosN = &create<RadioButton>(QStringLiteral("EOutrosN"), ScrollBox4);
        // The shared group name makes the pair exclusive, so checking one unchecks the other. The
        // round-trip test depends on this when EOutrosN starts checked and the restore checks
        // EOutrosS.
        EOutrosS->setGroupName(QStringLiteral("Outros"));
        EOutrosN->setGroupName(QStringLiteral("Outros"));
        ECedidoCamara1 = &create<CheckBox>(QStringLiteral("ECedidoCamara1"), ScrollBox4);
        EFreguesia = &create<ComboBox>(QStringLiteral("EFreguesia"), ScrollBox4);
        ListBox1 = &create<ListBox>(QStringLiteral("ListBox1"), ScrollBox4);
        PB = &create<ProgressBar>(QStringLiteral("PB"), nullptr);
        BInicioSessao = &create<Button>(QStringLiteral("BInicioSessao"), nullptr);
        Image1 = &create<Image>(QStringLiteral("Image1"), nullptr);
        StyleTextObject1 = &create<StyleTextObject>(QStringLiteral("StyleTextObject1"), nullptr);
        Timer1 = &create<Timer>(QStringLiteral("Timer1"), nullptr);
        Timer1->setTimerEnabled(false);
        SDGrava = &create<FileDialog>(QStringLiteral("TSaveDialog"), QStringLiteral("SDGrava"), nullptr);
        BDOutros4 = &create<NonVisual>(QStringLiteral("TBindSourceDB"), QStringLiteral("BDOutros4"), nullptr);
        GOutros4 = &create<Grid>(QStringLiteral("GOutros4"), ScrollBox4);
        // DSOutros4 has an auto-increment line number and two string columns. The tests count its
        // rows to tell whether the saved dataset files were loaded.
        DSOutros4 = &create<DataSetComponent>(QStringLiteral("DSOutros4"), nullptr,
                                              QList<FieldDef>{FieldDef::autoInc(QStringLiteral("ELinha")),
                                                              FieldDef::string(QStringLiteral("EEntidade"), 100),
                                                              FieldDef::string(QStringLiteral("ETipoApoio"), 200)});
        // Of these two memo fields, fill() sets only EHistorial. EJustificacao stays empty in the
        // saved row.
        DSCamposMemos = &create<DataSetComponent>(QStringLiteral("DSCamposMemos"), nullptr,
                                                  QList<FieldDef>{FieldDef::wideMemo(QStringLiteral("EHistorial")),
                                                                  FieldDef::wideMemo(QStringLiteral("EJustificacao"))});
        GOutros4->setDataSet(&DSOutros4->dataSet());

        // Every change handler writes to the log, with the rows of DSOutros4 it sees.
        auto logger = [this](tv::Component &c) {
            // The logger writes "name:rows", for example "ENome:0". The row count stays 0 while
            // the restore applies component values before loading any dataset, and the round-trip
            // test checks that.
            log << QStringLiteral("%1:%2").arg(c.name()).arg(DSOutros4->dataSet().recordCount());
        };
        ENome->OnChange = logger;
        ENIF->OnChange = logger;
        EHistorial->OnChange = logger;
        ENoSocios->OnChange = logger;
        EDataConstituicao->OnChange = logger;
        EOutrosS->OnChange = logger;
        EOutrosN->OnChange = logger;
        ECedidoCamara1->OnChange = logger;
    }

    // The values the exact-bytes fixture holds.
    void fill()
    {
        TbEnt1->setText(QStringLiteral("Identificação"));
        Label1->setText(QStringLiteral("Nome *"));
        // The quote and the slash make the saved JSON use its escapes for both characters.
        ENome->setText(QStringLiteral("Associação \"Coral\" / Nº1"));
        ENIF->setText(QStringLiteral("501234567"));
        EHistorial->setLines({QStringLiteral("linha 1"), QStringLiteral("linha 2"), QStringLiteral("linha 3")});
        ENoSocios->setValue(12);
        EDataConstituicao->setDate(QDate(2019, 3, 6));
        // Setting a date and then clearing the text leaves the date edit with an empty text. The
        // round trip expects it to come back empty, not as 01/01/2020.
        EDataVazia->setDate(QDate(2020, 1, 1));
        EDataVazia->setText(QString());
        EOutrosS->setChecked(true);
        EFreguesia->setItems({QStringLiteral("Sé"), QStringLiteral("Outra")});
        // Combo boxes are not restored, so after a load this index is expected to be -1, not 1.
        EFreguesia->setItemIndex(1);
        ListBox1->setItems({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
        // Index 1 selects "b.pdf", the text the restore writes into a list box's selected item.
        ListBox1->setItemIndex(1);
        // A fractional value, so the round trip checks that the progress bar keeps 37.5 exactly.
        PB->setValue(37.5);
        // A character outside the Basic Multilingual Plane, a tab and a backslash force
        // surrogate-pair, control and backslash escapes in the JSON.
        StyleTextObject1->setText(QStringLiteral("Demo € ") + QString::fromUcs4(U"\U0001F600") +
                                  QStringLiteral("\ttab\\fim"));
        auto &o = DSOutros4->dataSet();
        // Two rows whose ELinha values the auto-increment field fills in. A restore that loads
        // this dataset file therefore gives two rows, while a fresh form has none.
        for (const char *e : {"Fundação A", "Instituto B"}) {
            o.append();
            o.setValue(QStringLiteral("EEntidade"), QString::fromUtf8(e));
            o.setValue(QStringLiteral("ETipoApoio"), QStringLiteral("Financeiro"));
            o.post();
        }
        auto &m = DSCamposMemos->dataSet();
        m.append();
        // The CRLF pair inside a memo value must survive the dataset file unchanged.
        m.setValue(QStringLiteral("EHistorial"), QStringLiteral("Fundada em 1920.\r\nSegunda linha."));
        m.post();
        // The setters above fire the change handlers, so the log is cleared to leave it empty for
        // each test's own steps.
        log.clear();
    }

    tv::TabControl *TC1;
    tv::TabItem *TbEnt1;
    tv::ScrollBox *ScrollBox4;
    tv::Label *Label1;
    tv::Edit *ENome, *ENIF;
    tv::Memo *EHistorial;
    tv::NumberBox *ENoSocios;
    tv::DateEdit *EDataConstituicao, *EDataVazia;
    tv::RadioButton *EOutrosS, *EOutrosN;
    tv::CheckBox *ECedidoCamara1;
    tv::ComboBox *EFreguesia;
    tv::ListBox *ListBox1;
    tv::ProgressBar *PB;
    tv::Button *BInicioSessao;
    tv::Image *Image1;
    tv::StyleTextObject *StyleTextObject1;
    tv::Timer *Timer1;
    tv::FileDialog *SDGrava;
    tv::NonVisual *BDOutros4;
    tv::Grid *GOutros4;
    tv::DataSetComponent *DSOutros4, *DSCamposMemos;
    // Filled by the change handlers in the order they run. Tests clear it just before the step
    // whose handler calls they check.
    QStringList log;
};

} // namespace sftest
