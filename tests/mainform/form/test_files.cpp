// The local data file: a whole application saved, the form cleared and the file opened again; the header and
// toolbar after an open; failed and cancelled saves.
#include "common/TSaveStateHelper.h"
#include "fixture.h"
#include "mainform/form/clearing.h"
#include "mainform/form/datafiles.h"
#include "mainform/form/kinds.h"
#include "mainform/lists/lists.h"
#include "mainform/money/boxes.h"
#include "mainform/money/money.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace {

// Taxpayer number used both in the session header and in the ENIF edit. When the two match, an
// open shows no NIF warning. HeaderAfterAnOpenFollowsTheSessionNotTheFile types a different number
// to trigger that warning.
const QString kNif = QStringLiteral("500000000");

// One money input: the edit's object name and the amount typed into it. After a reopen, var() must
// return that amount and the edit must show displayText of it.
struct Amount
{
    const char *edit;
    double value;
};

// Amounts of the application, as the user types them (plain digits).
const Amount kAmounts[] = {
    {"EAdministracaoCentral", 1000}, {"EOutros", 250.5},           {"ESld_AnoAnterior", 321.09},
    {"ERec_Quotizacoes1", 1500},     {"ERec_Subsidios1", 2750.25}, {"EDes_Atividades1", 700},
    {"EDes_Publicidade1", 99.99},    {"ERec_Quotizacoes2", 800},   {"EDes_OutrasDespesas2", 1234567.8},
};

} // namespace

// Each test starts from a fresh temporary folder and an open entity session of kind "E". save()
// and open() queue a path as the next answer of the fixture's file dialog, then click the toolbar
// image that runs the command.
class FilesTest : public FormTest
{
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // The folder check comes before sign-in, so a missing temporary folder stops the test
        // before any file path is built in it.
        ASSERT_TRUE(folder.isValid());
        signIn(QStringLiteral("E"));
    }
    // An open entity session of the given kind, laid out as the sign-in leaves it.
    void signIn(const QString &kind)
    {
        // The session is set straight on the form's fields instead of going through sign-in.
        // TipoUser 0 is the entity user; the header test switches to 2 to get the back-office
        // read-only layout.
        form->cSessaoIniciada = true;
        form->TipoUser = 0;
        form->cTipoEntidade = kind;
        label("LContribuinte").setText(kNif);
        label("LEntidade").setText(u8("Associação Um"));
        // Only kind "E" gets ComGestaoEquip. Any other kind ("N", "G") gets SemGestaoEquip. After
        // an open under "E", LTipoCandidatura reads "Entidade com gestão de equipamentos".
        if (kind == QLatin1String("E"))
            form->kinds().ComGestaoEquip();
        else
            form->kinds().SemGestaoEquip();
    }
    QString typed(double v) { return tv::money::editText(v); }

    // Fills inputs of many sorts: identity, parish, dates, a multi-line memo, address, candidature
    // choices with their counts and justifications, the amounts, four dataset grids and five
    // document lists. SavedApplicationComesBackWhole checks them back one by one.
    void fillApplication()
    {
        edit("ENomeEntidade").setText(u8("Associação Um — Coro & Companhia"));
        edit("ENIF").setText(kNif);
        get<tv::ComboBox>("EFreguesia").setItemIndex(5);
        number("ENoSocios").setText(QStringLiteral("120"));
        get<tv::DateEdit>("EDataUltimaContagem").setDate(QDate(2025, 12, 31));
        // CRLF line breaks, double quotes and a slash check that the file's escaping round-trips.
        // After an open the memo must hold exactly these three lines.
        memo("EHistorial").setText(u8("Fundada em 1990.\r\nGrupo coral \"Vozes\".\r\nSede: Rua/Travessa 3"));
        edit("ETipo1").setText(u8("Rua da Sé, 1"));
        // ETipo1Typing runs inside guard. The ASSERT fails if that handler stopped the command.
        ASSERT_TRUE(tv::guard([&] { form->ETipo1Typing(); }));
        radio("ETipoOcupacao12").setChecked(true);
        get<tv::CheckBox>("ECedidoCamara1").setChecked(true);

        radio("EAnosCandidatura2").setChecked(true);
        radio("RB3").setChecked(true);
        // Each count is paired with its justification memo. After the open the memo must be
        // visible again, not only filled.
        typeCount("ECodigoT1", QStringLiteral("4"));
        typeMemo("EJustificacaoT1", u8("Quatro peças em cena"));
        typeCount("ECodigoT6", QStringLiteral("2"));
        typeMemo("EJustificacaoT6", u8("Duas ações"));
        radio("EValorc12").setChecked(true);
        typeMemo("EJustificacaoc", u8("Parcerias com escolas"));
        radio("EValorj3").setChecked(true);

        // The edit name is streamed into the failure message, so a failing amount names its edit.
        for (const Amount &a : kAmounts)
            ASSERT_TRUE(typeInto(a.edit, typed(a.value))) << a.edit;
        typeMemo("EDescricaoOutros", u8("Donativos de sócios"));

        // Each row is appended, filled and posted before the next append. recordCount after the
        // reopen counts only these posted rows.
        auto &events = dataSet("DSDesenvAnoAnt1");
        events.append();
        events.setValue(u8("EEvento"), u8("Concerto de Natal"));
        events.setValue(u8("EData"), QDate(2025, 12, 20));
        events.setValue(u8("ELocal"), u8("Sé"));
        events.post();
        // The participation count is set and TrataNumParticip(0) is run before the row is added.
        // The reopen expects this dataset to hold exactly one row.
        number("ENumeroParticipacoes").setText(QStringLiteral("2"));
        ASSERT_TRUE(tv::guard([&] { form->lists().TrataNumParticip(0); }));
        auto &part = dataSet("DSParticipaPromovCM2");
        part.append();
        part.setValue(u8("EEvento"), u8("Feira"));
        part.setValue(u8("EData"), QDate(2025, 6, 1));
        part.post();
        auto &actions = dataSet("DSAcoesAnoCand3");
        // Two action rows: years 2026 and 2027, budgets 1500.5 and 1501.5. The reopen reads 1501.5
        // back from the last row. Under the general kind, the second row's year becomes 2026.
        for (int i = 0; i < 2; ++i) {
            actions.append();
            actions.setValue(u8("EAno"), 2026 + i);
            actions.setValue(u8("EAcoesDesenvolver"), u8("Ação %1").arg(i + 1));
            actions.setValue(u8("EOrcamento"), 1500.5 + i);
            actions.post();
        }
        radio("EOutrosS").setChecked(true);
        auto &others = dataSet("DSOutros4");
        others.append();
        others.setValue(u8("EEntidade"), u8("Junta de Freguesia"));
        others.setValue(u8("ETipoApoio"), u8("Cedência de sala"));
        others.post();

        // Lists 1, 2, 3, 9 and 14 are filled; list 4 stays empty and must still be empty after the
        // open. List 3 gets two files on purpose: only its first survives the round trip.
        list(1).setItems({u8("/docs/nif.pdf")});
        list(2).setItems({u8("/docs/est1.pdf"), u8("/docs/est2.pdf"), u8("/docs/est 3.pdf")});
        list(3).setItems({u8("/docs/escritura.pdf"), u8("/docs/second.pdf")});
        list(9).setItems({u8("/docs/plano1.pdf"), u8("/docs/plano2.pdf")});
        list(14).setItems({u8("/docs/outro1.pdf"), u8("/docs/outro2.pdf")});
    }

    // Saves through "Gravar dados"; false when the command stopped.
    bool save(const QString &path)
    {
        dialogs.files.push_back(path);
        // guard turns a stopped command into false. A failed write and a cancelled dialog both end
        // as false here.
        return tv::guard([&] { form->Image1Click(); });
    }
    // Mirrors save() through Image2Click. A file that cannot be read is reported but does not stop
    // the command, so open() still returns true in that case.
    bool open(const QString &path)
    {
        dialogs.files.push_back(path);
        return tv::guard([&] { form->Image2Click(); });
    }

    // Every file and dataset folder the tests write lives here and is removed with the fixture.
    QTemporaryDir folder;
};

// Full round trip: fill, save, clear under a later clock, reopen, then check values, computed
// totals, visibility, the year captions and the session toolbar.
TEST_F(FilesTest, SavedApplicationComesBackWhole)
{
    fillApplication();
    const QString path = folder.filePath(u8("pedido.dat"));
    ASSERT_TRUE(save(path));
    // The save dialog was asked with the ".dat" filter and default extension, and in save mode.
    EXPECT_EQ(dialogs.fileRequests.back().filter, u8("Data|*.dat"));
    EXPECT_EQ(dialogs.fileRequests.back().defaultExt, u8(".dat"));
    EXPECT_TRUE(dialogs.fileRequests.back().save);
    ASSERT_TRUE(QFileInfo::exists(path));
    // Beside pedido.dat the save writes a folder "pedido" with one .dat file per dataset,
    // DSCamposMemos included.
    for (const char *ds : {"DSDesenvAnoAnt1", "DSParticipaPromovCM2", "DSAcoesAnoCand3", "DSOutros4", "DSCamposMemos"})
        EXPECT_TRUE(QFileInfo::exists(folder.filePath(u8("pedido/") + QString::fromLatin1(ds) + u8(".dat")))) << ds;

    // Another day, another year: the file's year captions must not come back.
    tv::env().setFixedNow(QDateTime(QDate(2027, 2, 1), QTime(9, 0)));
    // Clearing is checked before the open, so every value found afterwards can only have come from
    // the file.
    form->clearing().LimpaTudo();
    ASSERT_EQ(edit("ENomeEntidade").text(), QString());
    // Messages from the save are dropped, so the emptiness check after the open sees only what the
    // open showed.
    dialogs.clear();
    ASSERT_TRUE(open(path));
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(u8(" | ")).toStdString();

    // The years follow the fixed clock, not the file: 2027, then 2028 and 2029 for the following
    // captions.
    EXPECT_EQ(form->vAno, 2027);
    EXPECT_EQ(label("EAno1").text(), u8("2027"));
    EXPECT_EQ(label("EAno2").text(), u8("2028"));
    EXPECT_EQ(label("EAno3").text(), u8("2029"));
    EXPECT_EQ(label("Label328").text(), u8("Máx. 15 registos"));

    EXPECT_EQ(edit("ENomeEntidade").text(), u8("Associação Um — Coro & Companhia"));
    EXPECT_EQ(get<tv::ComboBox>("EFreguesia").itemIndex(), 5);
    EXPECT_EQ(number("ENoSocios").text(), u8("120"));
    EXPECT_EQ(get<tv::DateEdit>("EDataUltimaContagem").date(), QDate(2025, 12, 31));
    // The last-count date must be visible again after the open, not only hold its value.
    EXPECT_TRUE(comp("EDataUltimaContagem").visible());
    EXPECT_EQ(memo("EHistorial").lines().size(), 3);
    EXPECT_EQ(memo("EHistorial").text(), u8("Fundada em 1990.\r\nGrupo coral \"Vozes\".\r\nSede: Rua/Travessa 3"));
    EXPECT_EQ(edit("ETipo1").text(), u8("Rua da Sé, 1"));
    EXPECT_TRUE(radio("ETipoOcupacao12").checked());

    EXPECT_TRUE(radio("EAnosCandidatura2").checked());
    EXPECT_TRUE(radio("RB3").checked());
    // Choosing RB3 shows TbApoios6 and keeps TbApoios4 hidden after the open.
    EXPECT_TRUE(comp("TbApoios6").visible());
    EXPECT_FALSE(comp("TbApoios4").visible());
    EXPECT_EQ(number("ECodigoT1").text(), u8("4"));
    EXPECT_EQ(memo("EJustificacaoT1").text(), u8("Quatro peças em cena"));
    EXPECT_TRUE(comp("EJustificacaoT1").visible());
    EXPECT_EQ(number("ECodigoT6").text(), u8("2"));
    EXPECT_EQ(memo("EJustificacaoT6").text(), u8("Duas ações"));
    EXPECT_TRUE(comp("Label256").visible());
    EXPECT_TRUE(radio("EValorc12").checked());
    EXPECT_TRUE(radio("EValorj3").checked());
    EXPECT_EQ(memo("EJustificacaoc").text(), u8("Parcerias com escolas"));
    // "Parcerias com escolas" is 21 characters (9+1+3+1+7). 1979 remaining therefore means a
    // 2000-character limit counted on the reloaded text.
    EXPECT_EQ(label("LJustAutoAvalc").text(), u8("Restam 1979 carateres"));

    // Expected totals from kAmounts. Supports are 1000 + 250.5 = 1250.5. Year-1 revenue is 1500 +
    // 2750.25 = 4250.25. Year-1 expenses are 700 + 99.99 = 799.99. Year-2 expenses are 1234567.8.
    // ESld_AnoAnterior and ERec_Quotizacoes2 fall in no sum.
    double supports = 0, rec1 = 0, des1 = 0, des2 = 0;
    for (const Amount &a : kAmounts) {
        EXPECT_DOUBLE_EQ(var(a.edit), a.value) << a.edit;
        EXPECT_EQ(edit(a.edit).text(), tv::money::displayText(a.value)) << a.edit;
        const QString n = QString::fromLatin1(a.edit);
        if (n == QLatin1String("EAdministracaoCentral") || n == QLatin1String("EOutros"))
            supports += a.value;
        else if (n.startsWith(QLatin1String("ERec_")) && n.endsWith(QLatin1Char('1')))
            rec1 += a.value;
        else if (n.startsWith(QLatin1String("EDes_")) && n.endsWith(QLatin1Char('1')))
            des1 += a.value;
        else if (n.startsWith(QLatin1String("EDes_")) && n.endsWith(QLatin1Char('2')))
            des2 += a.value;
    }
    // The totals are recomputed from the loaded amounts. They are compared as display text, so the
    // formatting of a large sum such as 1234567.8 is checked too.
    EXPECT_EQ(edit("ETotal").text(), tv::money::displayText(supports));
    EXPECT_EQ(edit("ERec_Total1").text(), tv::money::displayText(rec1));
    EXPECT_EQ(edit("EDes_Total1").text(), tv::money::displayText(des1));
    EXPECT_EQ(edit("EDes_Total2").text(), tv::money::displayText(des2));
    EXPECT_EQ(memo("EDescricaoOutros").text(), u8("Donativos de sócios"));
    EXPECT_TRUE(comp("EDescricaoOutros").visible());

    auto &events = dataSet("DSDesenvAnoAnt1");
    ASSERT_EQ(events.recordCount(), 1);
    events.first();
    EXPECT_EQ(events.text(u8("EEvento")), u8("Concerto de Natal"));
    EXPECT_EQ(events.value(u8("EData")).toDate(), QDate(2025, 12, 20));
    EXPECT_EQ(number("ENumeroParticipacoes").text(), u8("2"));
    EXPECT_EQ(dataSet("DSParticipaPromovCM2").recordCount(), 1);
    auto &actions = dataSet("DSAcoesAnoCand3");
    ASSERT_EQ(actions.recordCount(), 2);
    actions.last();
    EXPECT_EQ(actions.text(u8("EAcoesDesenvolver")), u8("Ação 2"));
    // The last row's budget comes back as 1501.5, the second value written by fillApplication.
    EXPECT_DOUBLE_EQ(actions.value(u8("EOrcamento")).toDouble(), 1501.5);
    EXPECT_TRUE(radio("EOutrosS").checked());
    ASSERT_EQ(dataSet("DSOutros4").recordCount(), 1);
    EXPECT_TRUE(comp("GOutros4").visible());

    EXPECT_EQ(list(1).items(), QStringList{u8("/docs/nif.pdf")});
    EXPECT_EQ(list(2).items(), (QStringList{u8("/docs/est1.pdf"), u8("/docs/est2.pdf"), u8("/docs/est 3.pdf")}));
    // A one-file list keeps its first entry only.
    EXPECT_EQ(list(3).items(), QStringList{u8("/docs/escritura.pdf")});
    EXPECT_EQ(list(9).items(), (QStringList{u8("/docs/plano1.pdf"), u8("/docs/plano2.pdf")}));
    EXPECT_EQ(list(14).items(), (QStringList{u8("/docs/outro1.pdf"), u8("/docs/outro2.pdf")}));
    // A list that was empty when saved stays empty.
    EXPECT_EQ(list(4).count(), 0);

    // The header of the open session and the entity toolbar.
    EXPECT_EQ(label("LContribuinte").text(), kNif);
    EXPECT_EQ(label("LEntidade").text(), u8("Associação Um"));
    EXPECT_EQ(label("LTipoCandidatura").text(), u8("Entidade com gestão de equipamentos"));
    // The toolbar captions are the entity user's. vPermiteSubmissao stays "N" after an open.
    EXPECT_EQ(label("Label1").text(), u8("Novo"));
    EXPECT_EQ(label("Label6").text(), u8("Submeter"));
    EXPECT_EQ(form->vPermiteSubmissao, u8("N"));
    // Every dataset grid is read-only after an open.
    for (const char *g : {"GDesenvAnoAnt1", "GParticipaPromovCM2", "GAcoesAnoCand3", "GOutros4"})
        EXPECT_TRUE(comp(g).readOnly()) << g;
}

// Each pass writes the file with one decimal separator and reads it with the other. Amounts must
// come back the same either way.
TEST_F(FilesTest, AmountsCrossTheDecimalSeparator)
{
    for (const QChar writer : {QLatin1Char(','), QLatin1Char('.')}) {
        const QChar reader = writer == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
        tv::env().setDecimalSeparator(writer);
        // Each pass starts from a cleared form signed in as a general ("N") entity, so the first
        // pass leaves nothing behind.
        form->clearing().LimpaTudo();
        signIn(QStringLiteral("N"));
        edit("ENIF").setText(kNif);
        ASSERT_TRUE(typeInto("ERec_Subsidios1", tv::money::editText(2750.25)));
        ASSERT_TRUE(typeInto("EMecenatoPatrocinios", tv::money::editText(12.5)));
        // Separate files, sep1.dat and sep2.dat, keep the second pass from opening the first
        // pass's file.
        const QString path = folder.filePath(u8("sep%1.dat").arg(writer == QLatin1Char(',') ? 1 : 2));
        ASSERT_TRUE(save(path));
        tv::env().setDecimalSeparator(reader);
        ASSERT_TRUE(open(path)) << "written with " << writer.toLatin1();
        EXPECT_DOUBLE_EQ(var("ERec_Subsidios1"), 2750.25);
        EXPECT_EQ(edit("ERec_Subsidios1").text(), tv::money::displayText(2750.25));
        // ETotal is 12.5 because EMecenatoPatrocinios is the only support typed. ERec_Total1
        // equals the one year-1 revenue, 2750.25.
        EXPECT_DOUBLE_EQ(var("ETotal"), 12.5);
        EXPECT_EQ(edit("ERec_Total1").text(), tv::money::displayText(2750.25));
    }
}

TEST_F(FilesTest, HeaderAfterAnOpenFollowsTheSessionNotTheFile)
{
    // A number different from kNif, so the open finds the file's NIF unlike the session's.
    edit("ENIF").setText(u8("123456789"));
    const QString path = folder.filePath(u8("outra.dat"));
    ASSERT_TRUE(save(path));

    // Another entity's file: loaded, the header kept, the warning once.
    ASSERT_TRUE(open(path));
    EXPECT_EQ(edit("ENIF").text(), u8("123456789"));
    EXPECT_EQ(label("LContribuinte").text(), kNif);
    // Exactly one message. The loaded ENIF keeps the file's number while the header keeps the
    // session's.
    EXPECT_EQ(dialogs.texts(),
              QStringList{u8("Atenção!\r\nO NIF inserido não é igual ao da identidade que iniciou sessão.")});

    // Signed out: the header emptied, the button to sign in.
    dialogs.clear();
    form->cSessaoIniciada = false;
    // The button is given the signed-in caption first, so the check after the open proves the open
    // rewrote it.
    get<tv::Button>("BInicioSessao").setText(u8("Terminar sessão"));
    ASSERT_TRUE(open(path));
    EXPECT_TRUE(dialogs.texts().isEmpty());
    EXPECT_EQ(label("LContribuinte").text(), QString());
    EXPECT_EQ(label("LEntidade").text(), QString());
    EXPECT_EQ(get<tv::Button>("BInicioSessao").text(), u8("Iniciar sessão"));
    // The caption's colour is checked against a fixed ARGB value.
    EXPECT_EQ(get<tv::Button>("BInicioSessao").fontColor(), QColor::fromRgba(0xFF2E8B57));

    // The back office gets it read-only, with its captions.
    form->cSessaoIniciada = true;
    // With TipoUser 2 the open applies the back-office layout: ENIF read-only, Button9 disabled,
    // and its own toolbar captions.
    form->TipoUser = 2;
    ASSERT_TRUE(open(path));
    EXPECT_TRUE(comp("ENIF").readOnly());
    EXPECT_FALSE(comp("Button9").enabled());
    EXPECT_EQ(label("Label1").text(), u8("Avaliações"));
    EXPECT_EQ(label("Label5").text(), u8("Abrir pasta"));
    EXPECT_EQ(label("Label6").text(), u8("Entidades"));

    // A cancelled open dialog changes nothing.
    edit("ESite").setText(u8("www.um.pt"));
    form->TipoUser = 0;
    form->clearing().SoLeitura(false);
    // A queued nullopt is the dialog being cancelled. For an open, guard still reports success: a
    // cancel is not a stop.
    dialogs.files.push_back(std::nullopt);
    ASSERT_TRUE(tv::guard([&] { form->Image2Click(); }));
    EXPECT_EQ(edit("ESite").text(), u8("www.um.pt"));
}

// Calls Gravacao directly so the SilentAbort it throws can be checked instead of being swallowed
// by guard.
TEST_F(FilesTest, CancelledOrFailedSavesStopTheCaller)
{
    // Cancelled: a silent stop, with the submission's message when it asked.
    dialogs.files.push_back(std::nullopt);
    EXPECT_THROW(form->dataFiles().Gravacao(), tv::SilentAbort);
    EXPECT_TRUE(dialogs.texts().isEmpty());
    // With a submission save pending, the same cancel also shows the message that submission needs
    // a save first.
    setSubmissionSave(true);
    dialogs.files.push_back(std::nullopt);
    EXPECT_THROW(form->dataFiles().Gravacao(), tv::SilentAbort);
    EXPECT_EQ(dialogs.texts(), QStringList{u8("Submissão NÃO efetuada!\r\nNão pode submeter enquando não efetuar uma "
                                              "gravação da informação.")});

    // A file that cannot be written: reported, the caller stopped, nothing left behind.
    dialogs.clear();
    setSubmissionSave(false);
    // An ordinary file named "blocker" stands where the save needs a folder. Writing
    // blocker/pedido.dat therefore has to fail.
    QFile blocker(folder.filePath(u8("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialogs.files.push_back(folder.filePath(u8("blocker/pedido.dat")));
    EXPECT_THROW(form->dataFiles().Gravacao(), tv::SilentAbort);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(u8("Não foi possível gravar os dados: ")))
        << dialogs.shown[0].text.toStdString();
    // The message carries a reason after the fixed prefix, so it is longer than the prefix alone.
    EXPECT_GT(dialogs.shown[0].text.size(), u8("Não foi possível gravar os dados: ").size());

    // A name without an extension gets ".dat", so that its datasets' folder is not the file itself.
    dialogs.clear();
    // Without the ".dat" appended, the main file and its dataset folder would share the name
    // "semextensao". The two checks below require one file and one folder.
    dialogs.files.push_back(folder.filePath(u8("semextensao")));
    EXPECT_NO_THROW(form->dataFiles().Gravacao());
    EXPECT_TRUE(QFileInfo(folder.filePath(u8("semextensao.dat"))).isFile());
    EXPECT_TRUE(QFileInfo(folder.filePath(u8("semextensao"))).isDir());
}

// GravaDados is called without a dialog to check what it writes into the form's mirror fields.
TEST_F(FilesTest, SaveFillsTheMirrorsAndTheParishIndex)
{
    get<tv::ComboBox>("EFreguesia").setItemIndex(-1);
    list(5).setItems({u8("/a.pdf"), u8("/b.pdf")});
    list(14).setItems({u8("/c.pdf"), u8("/d.pdf")});
    memo("Memo7Es").setText(u8("stale"));
    form->dataFiles().GravaDados();
    // The parish combo's item index is stored as text, so no selection is written as "-1".
    EXPECT_EQ(edit("EFreg").text(), u8("-1"));
    // List 5 keeps only its first path in its mirror memo. List 14 keeps both paths.
    EXPECT_EQ(memo("Memo5Es").lines(), QStringList{u8("/a.pdf")});
    EXPECT_EQ(memo("Memo14Es").lines(), (QStringList{u8("/c.pdf"), u8("/d.pdf")}));
    // List 7 is empty, so its mirror memo is emptied rather than keeping old text.
    EXPECT_EQ(memo("Memo7Es").text(), QString());
}

// The file is saved under the general kind and opened under the facility kind. Kind-dependent
// captions must be the signed-in kind's.
TEST_F(FilesTest, CaptionsOfTheFilesKindDoNotComeBack)
{
    signIn(QStringLiteral("N"));
    const QString general = label("Eida").text();
    const QString path = folder.filePath(u8("geral.dat"));
    ASSERT_TRUE(save(path));
    signIn(QStringLiteral("E"));
    const QString facility = label("Eida").text();
    // The check is only meaningful if the two kinds really caption Eida differently.
    ASSERT_NE(general, facility);
    ASSERT_TRUE(open(path));
    EXPECT_EQ(label("Eida").text(), facility);
    // LT6 reads the ECodigoT6 hint followed by " *".
    EXPECT_EQ(label("LT6").text(), comp("ECodigoT6").hint() + u8(" *"));
    EXPECT_EQ(label("Label328").text(), u8("Máx. 15 registos"));
}

namespace {

// Returns an empty array when the file cannot be opened. A missing file and an empty one read
// alike, so callers assert non-empty where it matters.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate lets shorter content replace a longer file. The result is true only when every byte was
// written.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// A file that cannot be read is said so, and the form keeps everything it held; no folder is made beside it.
TEST_F(FilesTest, FileThatCannotBeReadLeavesTheFormAsItWas)
{
    // A real save provides two inputs for bad-file cases: a valid main file to cut, and one of its
    // dataset files.
    fillApplication();
    const QString good = folder.filePath(u8("pedido.dat"));
    ASSERT_TRUE(save(good));
    const QByteArray full = bytesOf(good);
    const QByteArray packet = bytesOf(folder.filePath(u8("pedido/DSOutros4.dat")));
    ASSERT_FALSE(full.isEmpty());
    ASSERT_FALSE(packet.isEmpty());

    // Each case names the bytes put in the file to open and the reason the error message must give
    // after its prefix.
    const struct
    {
        const char *what;
        std::optional<QByteArray> bytes; // no value: the file does not exist
        const char *reason;
    } cases[] = {
        {"empty", QByteArray(), "o ficheiro está vazio"},
        {"truncated", full.left(full.size() / 2), "o ficheiro está danificado"},
        {"cut before its last brace", full.chopped(1), "o ficheiro está danificado"},
        {"a text file", QByteArray("Dados da associação\r\n"), "o ficheiro está danificado"},
        {"another program's JSON", QByteArray(R"({"versao":{"data":"3"},"itens":[]})"), "o ficheiro está danificado"},
        {"one of its own dataset files", packet, "o ficheiro está danificado"},
        {"gone", std::nullopt, "o ficheiro não existe"},
    };
    // n numbers the files caso1.dat, caso2.dat and so on. The same number names the folder that
    // must not appear beside each file.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.filePath(u8("caso%1.dat").arg(++n));
        // The "gone" case writes nothing, so the open meets a path with no file.
        if (c.bytes) {
            ASSERT_TRUE(writeBytes(path, *c.bytes));
        }
        dialogs.clear();
        // The failed read is shown as a single error message, and open() still returns true.
        ASSERT_TRUE(open(path));
        ASSERT_EQ(dialogs.shown.size(), 1u) << dialogs.texts().join(u8(" | ")).toStdString();
        EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Error);
        // The path is quoted with native separators, as the message shows it.
        const QString prefix = u8("Não foi possível abrir o ficheiro \"%1\": ").arg(QDir::toNativeSeparators(path));
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(prefix + u8(c.reason))) << dialogs.shown[0].text.toStdString();

        // A sample across every sort of input must still hold fillApplication's values: text,
        // combo, radio, count, amount and its display, dataset rows, list items and header.
        EXPECT_EQ(edit("ENomeEntidade").text(), u8("Associação Um — Coro & Companhia"));
        EXPECT_EQ(get<tv::ComboBox>("EFreguesia").itemIndex(), 5);
        EXPECT_TRUE(radio("RB3").checked());
        EXPECT_EQ(number("ECodigoT1").text(), u8("4"));
        EXPECT_DOUBLE_EQ(var("ERec_Subsidios1"), 2750.25);
        EXPECT_EQ(edit("ERec_Subsidios1").text(), tv::money::displayText(2750.25));
        EXPECT_EQ(dataSet("DSDesenvAnoAnt1").recordCount(), 1);
        EXPECT_EQ(dataSet("DSAcoesAnoCand3").recordCount(), 2);
        EXPECT_EQ(list(2).count(), 3);
        EXPECT_EQ(label("LContribuinte").text(), kNif);
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(u8("caso%1").arg(n))));
        // The file is only read: it stays as it was.
        if (c.bytes) {
            EXPECT_EQ(bytesOf(path), *c.bytes);
        }
    }
}

// The state file holds the user-interface components and nothing of the binding framework (the grids' links, their
// list and the bind sources); a file written when the binding list was still stored opens as any other.
TEST_F(FilesTest, TheFileHoldsNoBindingComponent)
{
    // Checks what the saved JSON holds against the form's own component list.
    fillApplication();
    const QString path = folder.filePath(u8("pedido.dat"));
    ASSERT_TRUE(save(path));
    const QByteArray saved = bytesOf(path);
    // Unparsable bytes give an empty object, which the ASSERT catches before the member checks.
    const QJsonObject members = QJsonDocument::fromJson(saved).object();
    ASSERT_FALSE(members.isEmpty());
    for (const char *binding : {"BindingsList1", "LinkGridToDataSourceBindSourceDB1",
                                "LinkGridToDataSourceBindSourceDB4", "BDDesenvAnoAnt1", "BDOutros4"}) {
        EXPECT_FALSE(members.contains(QString::fromLatin1(binding))) << binding;
        EXPECT_FALSE(saved.contains(binding)) << binding;
    }
    // A component is a member of the file exactly when isUiObject() is true for it.
    for (const tv::Component *c : form->components())
        EXPECT_EQ(members.contains(c->name()), c->isUiObject()) << c->name().toStdString();

    // The same file as an earlier version wrote it, the binding list among the members.
    const qsizetype timer = saved.indexOf(R"("TAutoSave_Recover":)");
    ASSERT_GT(timer, 0);
    QByteArray earlier = saved;
    // The inserted member ends with a comma and precedes an existing member, so the JSON stays
    // valid.
    earlier.insert(timer, R"("BindingsList1":{"data":"BindingsList1"},)");
    const QString older = folder.filePath(u8("anterior.dat"));
    ASSERT_TRUE(writeBytes(older, earlier));
    // Dataset files are looked for in a folder named after the main file, so "pedido" becomes
    // "anterior" to match anterior.dat.
    ASSERT_TRUE(QDir().rename(folder.filePath(u8("pedido")), folder.filePath(u8("anterior"))));
    form->clearing().LimpaTudo();
    dialogs.clear();
    ASSERT_TRUE(open(older));
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_EQ(edit("ENomeEntidade").text(), u8("Associação Um — Coro & Companhia"));
    EXPECT_EQ(dataSet("DSAcoesAnoCand3").recordCount(), 2);
}

// A data file copied without its dataset folder (or with part of it) opens with the rest, and the user is told
// which lists could not be read.
TEST_F(FilesTest, ListsThatCouldNotBeReadAreNamed)
{
    // Half one copies the main file alone. Half two damages part of the original's dataset folder.
    fillApplication();
    const QString path = folder.filePath(u8("pedido.dat"));
    ASSERT_TRUE(save(path));
    const QString lone = folder.filePath(u8("copia.dat"));
    ASSERT_TRUE(QFile::copy(path, lone));

    dialogs.clear();
    ASSERT_TRUE(open(lone));
    EXPECT_EQ(edit("ENomeEntidade").text(), u8("Associação Um — Coro & Companhia"));
    EXPECT_EQ(dataSet("DSDesenvAnoAnt1").recordCount(), 0);
    // Opening the copy does not create a "copia" folder.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(u8("copia"))));
    ASSERT_EQ(dialogs.shown.size(), 1u) << dialogs.texts().join(u8(" | ")).toStdString();
    EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Warning);
    // The exact text lists the four grid datasets in order, each "não encontrada". DSCamposMemos,
    // absent too, is not named.
    EXPECT_EQ(dialogs.shown[0].text,
              u8("Atenção!\r\nO ficheiro foi aberto, mas as listas seguintes não puderam ser lidas da pasta \"%1\" e "
                 "ficam vazias:\r\n"
                 "- Ações desenvolvidas no ano anterior (não encontrada)\r\n"
                 "- Participações em eventos promovidos pela Câmara Municipal (não encontrada)\r\n"
                 "- Ações a desenvolver no(s) ano(s) da candidatura (não encontrada)\r\n"
                 "- Apoios não financeiros recebidos no ano anterior (não encontrada)")
                  .arg(QDir::toNativeSeparators(folder.filePath(u8("copia")))));

    // One list missing, one damaged: those two are named, the others come back.
    ASSERT_TRUE(QFile::remove(folder.filePath(u8("pedido/DSAcoesAnoCand3.dat"))));
    const QString outros = folder.filePath(u8("pedido/DSOutros4.dat"));
    // The first 20 bytes are kept, which makes that list "ficheiro danificado". The removed list
    // is "não encontrada".
    ASSERT_TRUE(writeBytes(outros, bytesOf(outros).left(20)));
    dialogs.clear();
    ASSERT_TRUE(open(path));
    // Only the two untouched lists come back with rows.
    EXPECT_EQ(dataSet("DSDesenvAnoAnt1").recordCount(), 1);
    EXPECT_EQ(dataSet("DSParticipaPromovCM2").recordCount(), 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.endsWith(u8(":\r\n- Ações a desenvolver no(s) ano(s) da candidatura (não "
                                                  "encontrada)\r\n- Apoios não financeiros recebidos no ano anterior "
                                                  "(ficheiro danificado)")))
        << dialogs.shown[0].text.toStdString();
}

// A file saved under the other kind is shown under the signed-in kind's rules: what that kind hides is neither
// chosen, shown nor counted.
TEST_F(FilesTest, FileOfTheOtherKindKeepsTheSignedInKindsRules)
{
    {
        SCOPED_TRACE("a general file opened by a facility entity");
        signIn(QStringLiteral("N"));
        radio("RB2").setChecked(true); // folklore: the general kind only
        // The kind "N" inputs being saved: a count, an equipment expense and one year-1 activity
        // expense.
        typeCount("ECodigoET1", QStringLiteral("3"));
        ASSERT_TRUE(typeInto("EDes_Equipamento1", typed(500)));
        ASSERT_TRUE(typeInto("EDes_Atividades1", typed(100)));
        const QString path = folder.filePath(u8("geral.dat"));
        ASSERT_TRUE(save(path));
        signIn(QStringLiteral("E"));
        ASSERT_TRUE(open(path));
        EXPECT_FALSE(radio("RB2").checked());
        // The general-only RB2 is not kept, and RB1 is checked in its place.
        EXPECT_TRUE(radio("RB1").checked());
        EXPECT_FALSE(comp("TbApoios5").visible());
        EXPECT_FALSE(comp("EDes_Equipamento1").visible());
        EXPECT_DOUBLE_EQ(var("EDes_Equipamento1"), 0);
        const QString equipment = edit("EDes_Equipamento1").text();
        // The hidden equipment amount counts 0. Its text may be either "0" or the display of 0.
        EXPECT_TRUE(equipment == u8("0") || equipment == tv::money::displayText(0)) << equipment.toStdString();
        // The year-1 expense total counts only the activity's 100.
        EXPECT_EQ(edit("EDes_Total1").text(), tv::money::displayText(100));
    }
}

// A facility application of three years opened by a general entity: what the general kind offers comes back value
// by value (year 1's budget, the supports, their totals, every other input, the lists); only what it does not
// offer is taken out (years 2 and 3, the counts asked of the facility kind alone), and one-year rules follow.
TEST_F(FilesTest, FacilityFileUnderTheGeneralKindKeepsWhatTheKindShows)
{
    fillApplication();
    // Three candidature years, so year 2 and 3 budget edits take part in the save.
    radio("EAnosCandidatura3").setChecked(true);
    // A distinct amount in every money edit the facility kind shows (the parish councils and the equipment are
    // not among them).
    QHash<QString, double> amount;
    int n = 0;
    // n counts every budget edit, skipped ones included, so each amount is fixed by position. The
    // third edit gets 300.25 even if an earlier one was skipped.
    for (const QString &name : mainform::budgetMoneyEdits()) {
        ++n;
        if (name == u8("EDes_Equipamento1") || name == u8("EJFreguesias"))
            continue;
        amount[name] = n * 100 + 0.25;
        ASSERT_TRUE(typeInto(name.toUtf8().constData(), typed(amount[name]))) << name.toStdString();
    }
    typeMemo("EDescricaoOutros", u8("Donativos de sócios"));
    for (const char *count : {"ECodigoT4", "ECodigoT7"}) { // asked of the facility kind only
        typeCount(count, QStringLiteral("3"));
        // count + 7 skips "ECodigo". "ECodigoT4" becomes "EJustificacaoT4", that count's
        // justification memo.
        typeMemo(QByteArray("EJustificacao").append(count + 7).constData(), u8("Três ações"));
    }
    const QString path = folder.filePath(u8("equipamento.dat"));
    ASSERT_TRUE(save(path));

    // Every value the form holds: inputs by name, the parsed amounts, the document lists and the list rows.
    auto values = [&] {
        QMap<QString, QString> out;
        for (tv::Component *c : form->components()) {
            const QString &name = c->name();
            if (auto *e = dynamic_cast<tv::Edit *>(c))
                out[name] = e->text();
            else if (auto *m = dynamic_cast<tv::Memo *>(c))
                out[name] = m->text();
            else if (auto *b = dynamic_cast<tv::NumberBox *>(c))
                out[name] = b->text();
            else if (auto *r = dynamic_cast<tv::RadioButton *>(c))
                out[name] = r->checked() ? u8("true") : u8("false");
            else if (auto *k = dynamic_cast<tv::CheckBox *>(c))
                out[name] = k->checked() ? u8("true") : u8("false");
            else if (auto *d = dynamic_cast<tv::DateEdit *>(c))
                out[name] = d->text();
            else if (auto *l = dynamic_cast<tv::ListBox *>(c))
                out[name] = l->items().join(u8("|"));
            else if (auto *ds = dynamic_cast<tv::DataSetComponent *>(c))
                for (int row = 0; row < ds->dataSet().recordCount(); ++row)
                    for (int f = 0; f < ds->dataSet().fieldCount(); ++f)
                        out[u8("%1[%2].%3").arg(name).arg(row).arg(ds->dataSet().fieldDefs()[f].name)] =
                            ds->dataSet().textAt(row, f);
        }
        // The parish is recorded by item index, which the dynamic_cast chain does not cover.
        out[u8("EFreguesia")] = QString::number(get<tv::ComboBox>("EFreguesia").itemIndex());
        for (const QString &name : mainform::budgetMoneyEdits() + mainform::moneyTotalEdits())
            out[u8("Var") + name] = QString::number(*form->varField(u8("Var") + name), 'f', 2);
        return out;
    };
    // A sanity check that the snapshot holds the parsed value of a typed amount.
    const QMap<QString, QString> before = values();
    ASSERT_EQ(before.value(u8("VarERec_Quotizacoes1")), QString::number(amount[u8("ERec_Quotizacoes1")], 'f', 2));

    signIn(QStringLiteral("N"));
    dialogs.clear();
    ASSERT_TRUE(open(path));
    EXPECT_EQ(dialogs.texts(), QStringList());

    // What the general kind does not offer, and the rules of a one-year application.
    QMap<QString, QString> expected = before;
    expected[u8("EAnosCandidatura1")] = u8("true");
    expected[u8("EAnosCandidatura3")] = u8("false");
    for (const char *name : {"ECodigoT4", "ECodigoT7"})
        expected[QString::fromLatin1(name)] = u8("0");
    for (const char *name : {"EJustificacaoT4", "EJustificacaoT7"})
        expected[QString::fromLatin1(name)] = QString();
    QStringList laterYears;
    // Every year-2 and year-3 budget edit and its two totals must show 0 and hold 0.00.
    for (int year = 2; year <= 3; ++year)
        laterYears << mainform::budgetYearEdits(year) << u8("ERec_Total%1").arg(year) << u8("EDes_Total%1").arg(year);
    for (const QString &name : laterYears) {
        expected[name] = tv::money::displayText(0);
        expected[u8("Var") + name] = u8("0.00");
    }
    // The second action row, saved with 2026 + 1, is moved into the single year.
    expected[u8("DSAcoesAnoCand3[1].EAno")] = u8("2026"); // every action in the one year
    expected[u8("ListBox3")] = u8("/docs/escritura.pdf"); // a list of one document keeps its first
    const QMap<QString, QString> after = values();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    // The size check catches keys that appear only after the open. The loop above returns empty
    // text for keys that vanished.
    EXPECT_EQ(after.size(), expected.size());

    // Spot checks of what the table holds: year 1 and the supports with their totals, the kind's rules.
    EXPECT_EQ(edit("ERec_Quotizacoes1").text(), tv::money::displayText(amount[u8("ERec_Quotizacoes1")]));
    EXPECT_DOUBLE_EQ(var("EAdministracaoCentral"), amount[u8("EAdministracaoCentral")]);
    // Year-1 revenue is summed from the amounts typed. A year-1 revenue edit absent from amount
    // adds 0, since QHash::operator[] inserts a default.
    double revenue1 = 0;
    for (const QString &name : mainform::budgetYearEdits(1))
        if (name.startsWith(u8("ERec_")))
            revenue1 += amount[name];
    EXPECT_EQ(edit("ERec_Total1").text(), tv::money::displayText(revenue1));
    EXPECT_EQ(memo("EDescricaoOutros").text(), u8("Donativos de sócios"));
    EXPECT_TRUE(comp("EDescricaoOutros").visible());
    EXPECT_TRUE(radio("RB3").checked());
    EXPECT_EQ(number("ECodigoT1").text(), u8("4"));
    EXPECT_EQ(memo("EJustificacaoT1").text(), u8("Quatro peças em cena"));
    for (const char *hidden : {"ECodigoT4", "EJustificacaoT4", "Panel3", "Panel4", "ERec_Quotizacoes2"})
        EXPECT_FALSE(comp(hidden).visible()) << hidden;
    EXPECT_TRUE(comp("EDes_Equipamento1").visible());
}

// The save through the form is all or nothing: a failure when the files are switched in keeps the previous set.
TEST_F(FilesTest, FailedSaveKeepsThePreviousDataFile)
{
    // A first good save sets the baseline bytes for the main file and one dataset file.
    fillApplication();
    const QString path = folder.filePath(u8("pedido.dat"));
    ASSERT_TRUE(save(path));
    const QByteArray json = bytesOf(path);
    const QByteArray events = bytesOf(folder.filePath(u8("pedido/DSDesenvAnoAnt1.dat")));

    // Both a field and a dataset are changed, so any partial write would show in either file.
    edit("ENomeEntidade").setText(u8("Outro nome"));
    dataSet("DSDesenvAnoAnt1").emptyDataSet();
    // The hook makes the MoveIn step fail for this path only.
    tv::setSaveFaultForTest(
        [&](tv::SaveStep step, const QString &file) { return step == tv::SaveStep::MoveIn && file == path; });
    dialogs.clear();
    dialogs.files.push_back(path);
    const bool saved = tv::guard([&] { form->Image1Click(); });
    // The hook is reset right after the call, before any ASSERT can end the test and leave it set
    // for later tests.
    tv::setSaveFaultForTest(nullptr);
    EXPECT_FALSE(saved);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(u8("Não foi possível gravar os dados: ")));
    // Neither the main file nor the dataset file took the new name or the emptied rows.
    EXPECT_EQ(bytesOf(path), json);
    EXPECT_EQ(bytesOf(folder.filePath(u8("pedido/DSDesenvAnoAnt1.dat"))), events);
}

// An amount whose text cannot be read (typed "1.234,5" and left: the box shows "1,234,5"), an amount a file from
// elsewhere holds as "12,3,4", a date that does not exist: the file opens with everything else, those keep their
// text with the value 0 (the date stays empty), and one message names them.
TEST_F(FilesTest, ValuesThatCannotBeReadOpenWithTheRestAndAreNamed)
{
    fillApplication();
    // typeInto fails, but no message is shown. The box is left holding the reformatted text.
    ASSERT_FALSE(typeInto("ERec_Quotizacoes1", u8("1.234,5"))) << "a year-1 fee's bad number ends silently";
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(u8(" | ")).toStdString();
    ASSERT_EQ(edit("ERec_Quotizacoes1").text(), u8("1,234,5"));
    const QString path = folder.filePath(u8("pedido.dat"));
    ASSERT_TRUE(save(path));
    QByteArray json = bytesOf(path);
    // Builds a member exactly as it appears in the saved JSON, name plus {"data": quoted text}, so
    // replace() can target it.
    const auto member = [](const char *name, const QString &text) {
        return '"' + QByteArray(name) + R"(":{"data":)" + tv::JsonQuote(text) + '}';
    };
    // Replaces one amount with "12,3,4" and the last-count date with 31 April, which does not
    // exist.
    for (const auto &[from, to] : {std::pair{member("EAdministracaoCentral", edit("EAdministracaoCentral").text()),
                                             member("EAdministracaoCentral", u8("12,3,4"))},
                                   std::pair{member("EDataUltimaContagem", u8("31/12/2025")),
                                             member("EDataUltimaContagem", u8("31/04/2025"))}}) {
        // Asserting the original text is present stops a silent no-op replace from passing the
        // test.
        ASSERT_TRUE(json.contains(from)) << from.constData() << " in " << json.left(400).constData();
        json.replace(from, to);
    }
    ASSERT_TRUE(writeBytes(path, json));

    // A cleared form signed in again, so values after the open come only from the edited file.
    form->clearing().LimpaTudo();
    signIn(QStringLiteral("E"));
    dialogs.clear();
    ASSERT_TRUE(open(path)) << dialogs.texts().join(u8(" | ")).toStdString();

    // The rest came back whole: texts, lists, rows, the other amounts and the totals over them.
    EXPECT_EQ(edit("ENomeEntidade").text(), u8("Associação Um — Coro & Companhia"));
    EXPECT_EQ(number("ENoSocios").text(), u8("120"));
    EXPECT_EQ(dataSet("DSAcoesAnoCand3").recordCount(), 2);
    EXPECT_EQ(list(2).count(), 3);
    EXPECT_TRUE(radio("EValorj3").checked());
    // Every amount except the two unreadable ones returns with its value and display.
    for (const Amount &a : kAmounts) {
        const QString n = QString::fromLatin1(a.edit);
        if (n == QLatin1String("EAdministracaoCentral") || n == QLatin1String("ERec_Quotizacoes1"))
            continue;
        EXPECT_DOUBLE_EQ(var(a.edit), a.value) << a.edit;
        EXPECT_EQ(edit(a.edit).text(), tv::money::displayText(a.value)) << a.edit;
    }
    // The unreadable supports amount counts 0, leaving ETotal at 0 + 250.5. ERec_Total1 likewise
    // is 0 + 2750.25.
    EXPECT_DOUBLE_EQ(var("ETotal"), 250.5);
    EXPECT_DOUBLE_EQ(var("ERec_Total1"), 2750.25);

    // The unreadable ones: their text, the value 0.
    EXPECT_EQ(edit("ERec_Quotizacoes1").text(), u8("1,234,5"));
    EXPECT_DOUBLE_EQ(var("ERec_Quotizacoes1"), 0);
    EXPECT_EQ(edit("EAdministracaoCentral").text(), u8("12,3,4"));
    EXPECT_DOUBLE_EQ(var("EAdministracaoCentral"), 0);
    // An unreadable date is left empty instead of keeping its text.
    EXPECT_EQ(get<tv::DateEdit>("EDataUltimaContagem").text(), QString());

    ASSERT_EQ(dialogs.shown.size(), 1u) << dialogs.texts().join(u8(" | ")).toStdString();
    EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Warning);
    // One warning lists the amounts first, each with the text it came with, then the date.
    EXPECT_EQ(dialogs.shown[0].text,
              u8("Atenção!\r\nO ficheiro foi aberto, mas os montantes seguintes não puderam ser lidos e contam como 0 "
                 "até serem corrigidos:\r\n"
                 "- Financiamentos recebidos no ano anterior ao da candidatura de Administração Central: \"12,3,4\"\r\n"
                 "- Orçamento para o(s) ano(s) a que se refere a candidatura de quotizações (2026): \"1,234,5\"\r\n"
                 "e os campos seguintes não puderam ser lidos e ficam por preencher:\r\n"
                 "- Data da última contagem: \"31/04/2025\""));

    // Corrected, it counts.
    edit("ERec_Quotizacoes1").setText(QString());
    ASSERT_TRUE(typeInto("ERec_Quotizacoes1", u8("1234,5")));
    EXPECT_DOUBLE_EQ(var("ERec_Quotizacoes1"), 1234.5);
    // Once corrected, the amount joins the total: 2750.25 + 1234.5 = 3984.75.
    EXPECT_DOUBLE_EQ(var("ERec_Total1"), 2750.25 + 1234.5);
}

// Whatever kind the signed-in entity has (its layout is applied again once the file is in), an amount that cannot
// be read keeps the text it came with, and the warning quotes that text.
TEST_F(FilesTest, AnUnreadableAmountKeepsItsTextUnderEveryKind)
{
    // "E" applies ComGestaoEquip and "G" applies SemGestaoEquip, so each layout is applied again
    // after the open.
    for (const char *kind : {"E", "G"}) {
        SCOPED_TRACE(kind);
        form->clearing().LimpaTudo();
        signIn(u8(kind));
        fillApplication();
        // EDes_Publicidade1 is filled under both layouts by fillApplication before being
        // overwritten with unreadable text.
        ASSERT_FALSE(typeInto("EDes_Publicidade1", u8("1.234,5")));
        ASSERT_EQ(edit("EDes_Publicidade1").text(), u8("1,234,5"));
        // A file per kind, pedido-E.dat and pedido-G.dat, so the second pass does not read the
        // first's file.
        const QString path = folder.filePath(u8("pedido-%1.dat").arg(u8(kind)));
        ASSERT_TRUE(save(path));
        form->clearing().LimpaTudo();
        signIn(u8(kind));
        dialogs.clear();
        ASSERT_TRUE(open(path));
        EXPECT_EQ(edit("EDes_Publicidade1").text(), u8("1,234,5"));
        EXPECT_DOUBLE_EQ(var("EDes_Publicidade1"), 0);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        // Only the end of the warning is fixed, the year-1 advertising line and its quoted text,
        // since the rest depends on the kind.
        EXPECT_TRUE(dialogs.shown[0].text.endsWith(u8("publicidade (2026): \"1,234,5\"")))
            << dialogs.shown[0].text.toStdString();
    }
}
