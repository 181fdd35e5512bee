// The row editors' buttons after the paths that change a list or the session: the add buttons follow the lists'
// limits, an update needs a row, and a refused event date adds nothing.
#include "fixture.h"
#include "mainform/form/clearing.h"
#include "mainform/form/kinds.h"
#include "mainform/lists/lists.h"
#include <QFileInfo>

class ListLimitsTest : public FormTest
{
protected:
    // List 4 ("other supports") at its limit of 5 rows, its add button disabled as the last add leaves it.
    void fillOthers()
    {
        radio("EOutrosS").setChecked(true);
        auto &ds = dataSet("DSOutros4");
        for (int i = 0; i < 5; ++i) {
            ds.append();
            ds.setValue(u8("EEntidade"), u8("Entidade %1").arg(i + 1));
            ds.setValue(u8("ETipoApoio"), u8("Sala"));
            ds.post();
        }
        comp("BtAOutros4").setEnabled(false);
    }
    bool addEnabled(const char *button) { return comp(button).enabled(); }
};

TEST_F(ListLimitsTest, AddButtonsFollowTheLimitsAfterEveryPath)
{
    QTemporaryDir folder;
    const QString full = folder.filePath(u8("cheio.dat"));
    const QString empty = folder.filePath(u8("vazio.dat"));
    form->cSessaoIniciada = true;
    form->cTipoEntidade = u8("N");
    form->kinds().SemGestaoEquip();
    dialogs.files.push_back(empty);
    ASSERT_TRUE(tv::guard([&] { form->Image1Click(); }));
    fillOthers();
    dialogs.files.push_back(full);
    ASSERT_TRUE(tv::guard([&] { form->Image1Click(); }));

    const struct
    {
        const char *what;
        std::function<void()> before; // the lists as the path finds them
        std::function<void()> path;
        bool othersAdd; // the add of list 4 afterwards
    } cases[] = {
        {"unlocking after a lock (a sign-in)", [&] { fillOthers(); },
         [&] {
             form->clearing().SoLeitura(true);
             form->clearing().SoLeitura(false);
         },
         false},
        {"LimpaTudo", [&] { fillOthers(); }, [&] { form->clearing().LimpaTudo(); }, true},
        {"Novo", [&] { fillOthers(); },
         [&] {
             dialogs.answers.push_back(true);
             form->Image3Click();
         },
         true},
        {"opening a file with a full list", [&] { form->clearing().LimpaTudo(); },
         [&] {
             dialogs.files.push_back(full);
             form->Image2Click();
         },
         false},
        {"opening a file with an empty list", [&] { fillOthers(); },
         [&] {
             dialogs.files.push_back(empty);
             form->Image2Click();
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        ASSERT_TRUE(tv::guard(c.path)) << dialogs.texts().join(u8(" | ")).toStdString();
        EXPECT_EQ(addEnabled("BtAOutros4"), c.othersAdd);
        EXPECT_TRUE(addEnabled("BtADesenvAnoAnt1"));
        EXPECT_TRUE(addEnabled("BtAAcoesAnoCand3"));
    }

    // Locked, no add button is offered, whatever the lists hold.
    form->clearing().LimpaTudo();
    form->clearing().SoLeitura(true);
    form->lists().updateAddButtons();
    EXPECT_FALSE(addEnabled("BtADesenvAnoAnt1"));
    EXPECT_FALSE(addEnabled("BtAOutros4"));
    form->clearing().SoLeitura(false);
    EXPECT_TRUE(addEnabled("BtAOutros4"));
}

TEST_F(ListLimitsTest, UpdateOnAnEmptyListChangesNothing)
{
    form->clearing().SoLeitura(true);
    form->clearing().SoLeitura(false); // unlocking enables "Atualizar linha" of the empty lists too
    ASSERT_TRUE(comp("BtUOutros4").enabled());
    memo("MEntidadesOutros4").setText(u8("Junta"));
    memo("MTipoOutros4").setText(u8("Sala"));
    ASSERT_TRUE(tv::guard([&] { form->BtUOutros4Click(); }));
    EXPECT_EQ(dataSet("DSOutros4").recordCount(), 0);
    EXPECT_EQ(memo("MEntidadesOutros4").text(), u8("Junta"));
    EXPECT_TRUE(dialogs.texts().isEmpty());

    memo("MEvento1").setText(u8("Concerto"));
    memo("MLocal1").setText(u8("Sé"));
    get<tv::DateEdit>("DData1").setDate(QDate(2025, 5, 1));
    ASSERT_TRUE(tv::guard([&] { form->BtUDesenvAnoAnt1Click(); }));
    EXPECT_EQ(dataSet("DSDesenvAnoAnt1").recordCount(), 0);
}

// Today is 10 March 2026: only dates of 2025 are accepted.
TEST_F(ListLimitsTest, RefusedEventDateStopsTheAdd)
{
    const QString refused = u8("Data só pode ser do ano anterior.");
    for (int list : {1, 2}) {
        SCOPED_TRACE(list);
        dialogs.clear();
        if (list == 2) {
            number("ENumeroParticipacoes").setText(u8("3"));
            form->lists().TrataNumParticip(0);
        }
        const QString n = QString::number(list);
        auto &date = get<tv::DateEdit>(QStringLiteral("DData") + n);
        auto &add = get<tv::Button>(list == 1 ? "BtADesenvAnoAnt1" : "BtAParticipaPromovCM2");
        memo(list == 1 ? "MEvento1" : "MEvento2").setText(u8("Festa"));
        memo(list == 1 ? "MLocal1" : "MLocal2").setText(u8("Praça"));

        // The user leaves the date for the button: the exit refuses the date, then the click adds nothing.
        form->focusComponent(&date);
        date.setDate(QDate(2026, 2, 1));
        EXPECT_FALSE(tv::guard([&] { form->focusComponent(&add); }));
        ASSERT_TRUE(tv::guard([&] { add.userClick(); }));
        EXPECT_EQ(dataSet(list == 1 ? "DSDesenvAnoAnt1" : "DSParticipaPromovCM2").recordCount(), 0);
        EXPECT_EQ(dialogs.texts(), QStringList{refused}); // said once

        // A date of another year that no exit checked (a chosen row's): the add says so itself.
        dialogs.clear();
        form->focusComponent(nullptr);
        date.setDate(QDate(2024, 12, 31));
        ASSERT_TRUE(tv::guard([&] { add.userClick(); }));
        EXPECT_EQ(dataSet(list == 1 ? "DSDesenvAnoAnt1" : "DSParticipaPromovCM2").recordCount(), 0);
        EXPECT_EQ(dialogs.texts(), QStringList{refused});

        // The previous year's date is added.
        dialogs.clear();
        date.setDate(QDate(2025, 11, 30));
        ASSERT_TRUE(tv::guard([&] { add.userClick(); }));
        EXPECT_EQ(dataSet(list == 1 ? "DSDesenvAnoAnt1" : "DSParticipaPromovCM2").recordCount(), 1);
        EXPECT_TRUE(dialogs.texts().isEmpty());
    }
}
