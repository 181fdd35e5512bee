// The printing's rules, read on the report it fills and on the pages it prepares.
#include "fixture.h"
#include "mainform/printing/printing.h"

using tv::report::CheckBox;
using tv::report::Memo;
using tv::report::Object;

namespace {

// Includes both ends, so range(6, 11) gives 6, 7, 8, 9, 10, 11. When a > b the result is empty.
std::vector<int> range(int a, int b)
{
    std::vector<int> v;
    for (int i = a; i <= b; ++i)
        v.push_back(i);
    return v;
}

// Concatenates the parts in the order given, with no sorting and no removal of duplicates. Each
// expected list must therefore be written in ascending page order, the order printedTemplatePages
// is compared in.
std::vector<int> join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> v;
    for (const auto &p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

} // namespace

TEST_F(PrintingTest, PagesFollowTheKindTheYearsAndTheModality)
{
    struct Case
    {
        const char *kind;
        const char *years; // nullptr: none checked
        const char *modality;
        // Template page numbers. Each modality adds its own pair: RB1 gives 20,21; RB8 gives
        // 22,23; RB2 gives 24,25; and so on up to RB7 with 34,35. Page 36, the documents page, is
        // always printed.
        std::vector<int> pages;
    };
    // All cases run on the same form one after another. The cases with no year, or with kind "X",
    // rely on the page visibility left by the print before them, so reordering the cases changes
    // their expected pages. The years decide the budget pages for the facility kind: one year
    // prints neither 12 nor 13, two years print 12, three years print both.
    const std::vector<Case> cases = {
        {"N", "EAnosCandidatura1", "RB1", join({range(1, 4), range(6, 11), range(14, 18), {20, 21, 36}})},
        {"E", "EAnosCandidatura2", "RB3", join({{1, 2, 4}, range(5, 12), range(14, 19), {26, 27, 36}})},
        {"E", "EAnosCandidatura3", "RB8", join({{1, 2, 4}, range(5, 19), {22, 23, 36}})},
        // No year chosen: the budget pages keep the previous print's state (12 and 13 shown).
        {"E", nullptr, "RB5", join({{1, 2, 4}, range(5, 19), {30, 31, 36}})},
        {"N", nullptr, "RB7", join({range(1, 4), range(6, 11), range(14, 18), {34, 35, 36}})},
        // Still none: the general kind's print left 12 and 13 hidden.
        {"E", nullptr, "RB2", join({{1, 2, 4}, range(5, 11), range(14, 19), {24, 25, 36}})},
        {"E", "EAnosCandidatura1", "RB6", join({{1, 2, 4}, range(5, 11), range(14, 19), {32, 33, 36}})},
        {"E", "EAnosCandidatura1", "RB4", join({{1, 2, 4}, range(5, 11), range(14, 19), {28, 29, 36}})},
        // No modality: no indicator page.
        {"N", "EAnosCandidatura1", nullptr, join({range(1, 4), range(6, 11), range(14, 18), {36}})},
        // Another kind letter runs no kind rule: the pages of the last general print.
        {"X", "EAnosCandidatura3", "RB1", join({range(1, 4), range(6, 11), range(14, 18), {20, 21, 36}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + (c.years ? c.years : "-") + " " + (c.modality ? c.modality : "-"));
        form->cTipoEntidade = QString::fromLatin1(c.kind);
        // Radio buttons keep their state from the previous case, so all three year buttons are
        // cleared before one is set.
        for (const char *r : {"EAnosCandidatura1", "EAnosCandidatura2", "EAnosCandidatura3"})
            get<tv::RadioButton>(r).setChecked(false);
        if (c.years)
            get<tv::RadioButton>(c.years).setChecked(true);
        // The same applies to the eight modality buttons, which lets a case leave every modality
        // unchecked.
        for (int i = 1; i <= 8; ++i)
            get<tv::RadioButton>(QStringLiteral("RB%1").arg(i).toLatin1().constData()).setChecked(false);
        if (c.modality)
            get<tv::RadioButton>(c.modality).setChecked(true);
        // previewPages returns the preview's page texts, one per output page.
        const QStringList pages = previewPages();
        EXPECT_EQ(printedTemplatePages(), c.pages);
        EXPECT_EQ(pages.size(), int(c.pages.size())); // short lists: one output page each
    }
}

TEST_F(PrintingTest, KindRulesMoveAndHideRowsBothWays)
{
    struct Expect
    {
        const char *name;
        double n;
        double e;
    };
    // Expected top positions in the template's units, for the general kind (n) and the facility
    // kind (e). Most rows move up for the facility kind, for example Memo207 from 76 to 65. Some
    // move down, for example EIniciativasNM from 62 to 103.
    const Expect tops[] = {
        {"Memo207", 76, 65},   {"EDescricaoOutros", 82, 71},   {"Memo197", 107, 97},  {"EMecenatoPatrocinios", 107, 97},
        {"EOutros", 117, 107}, {"ETotal", 127, 117},           {"Shape21", 137, 126}, {"EOutrosS", 137, 126},
        {"Memo180", 100, 90},  {"EDes_Total1", 160, 150},      {"Memo262", 140, 130}, {"EIniciativasNM", 62, 103},
        {"Memo102", 67, 108},  {"EJustificacaoM7", 72, 113},   {"Memo412", 21, 103},  {"ECodigoAPV7", 21, 103},
        {"Memo413", 22, 104},  {"EJustificacaoAPV7", 27, 109},
    };
    // These objects must be visible only for the facility kind "E".
    const char *const facilityOnly[] = {"EValorj0",        "SValork20",      "MValorl7",    "MTextoj",
                                        "MJustifiquek",    "EJustificacaol", "Memo114",     "ECodigoM4",
                                        "EJustificacaoM6", "Memo274",        "ECodigoAPV5", "Memo357"};
    // These objects must be visible only for the general kind "N".
    const char *const generalOnly[] = {"Memo22", "EJFreguesias", "Memo179", "EDes_Equipamento1"};
    // The kinds alternate N, E, N, E so that each rule is shown to be undone when the kind
    // switches back, not only applied once.
    for (const char *kind : {"N", "E", "N", "E"}) {
        SCOPED_TRACE(kind);
        const bool general = QByteArray(kind) == "N";
        form->cTipoEntidade = QString::fromLatin1(kind);
        print("Image4");
        for (const Expect &t : tops)
            EXPECT_DOUBLE_EQ(object<Object>(t.name).top(), general ? t.n : t.e) << t.name;
        for (const char *n : facilityOnly)
            EXPECT_EQ(object<Object>(n).visible(), !general) << n;
        for (const char *n : generalOnly)
            EXPECT_EQ(object<Object>(n).visible(), general) << n;
        // Only the general kind uses the singular wording of this heading.
        EXPECT_EQ(object<Memo>("Memo150").text(), general
                                                      ? u("Orçamento para o ano a que se refere a candidatura")
                                                      : u("Orçamento para o(s) ano(s) a que se refere a candidatura"));
        EXPECT_EQ(object<Memo>("Memo109").text(),
                  general ? u("Indique as principais ações a desenvolver no ano a que se refere a candidatura")
                          : u("Indique as principais ações a desenvolver no(s) ano(s) a que se refere a candidatura"));
        // Never rewritten.
        EXPECT_EQ(object<Memo>("Memo159").text(), u("Orçamento para o(s) ano(s) a que se refere a candidatura"));
        // The facility kind's hint-driven rewrite of MText* texts must leave this b) criterion
        // alone.
        EXPECT_EQ(object<Memo>("MTextob").text(), u("b) Consistência do projeto de comunicação"));
        // The kind's texts come from the hints of the form.
        for (const char *x : {"a", "e", "f", "g", "h", "i"})
            EXPECT_EQ(object<Memo>(QStringLiteral("MTexto") + u(x)).text(),
                      get<tv::Component>(("EValor" + std::string(x) + "0").c_str()).hint());
        // Memo247 is likewise filled from the hint of ECodigoT6.
        EXPECT_EQ(object<Memo>("Memo247").text(), get<tv::Component>("ECodigoT6").hint());
    }
}

TEST_F(PrintingTest, ValuesGoToTheObjectsOfTheirNames)
{
    signedIn("501234567", "Associação Cultural de Vilar");
    // Printing trims the outer spaces and turns square brackets into parentheses. It does this in
    // the editor itself, which is what the checks after the print read.
    get<tv::Edit>("ENomeEntidade").setText(u("  Associação [Cultural] de Vilar  "));
    // Empty lines and lines holding only blanks are dropped, leaving the single line of text.
    get<tv::Memo>("EOutrosContactos").setText(u("\r\n  \r\nTelemóvel 912345678 [noite]\r\n\r\n   \r\n"));
    // A memo that holds only blanks and line breaks ends up empty.
    get<tv::Memo>("EJustificacaoM1").setText(u("   \r\n \r\n"));
    get<tv::NumberBox>("ENoSocios").setText(QStringLiteral("120"));
    // Dates print zero-padded as day/month/year.
    get<tv::DateEdit>("EDataConstituicao").setDate(QDate(1987, 5, 4));
    get<tv::RadioButton>("EOutrosS").setChecked(true);
    get<tv::RadioButton>("ETipoOcupacao12").setChecked(true);
    get<tv::CheckBox>("ECedidoCamara1").setChecked(true);
    get<tv::ListBox>("ListBox2").setItems({u("/docs/estatutos.pdf"), u("/docs/alteração 2019.pdf")});
    // Item 6 is expected to print as "Gândara".
    get<tv::ComboBox>("EFreguesia").setItemIndex(6);
    // The edit's value is captured before the print to prove that printing leaves it unchanged.
    const QString fregCarried = get<tv::Edit>("EFreg").text();
    print("Image4");

    // Texts are normalised in the form, and printed so.
    EXPECT_EQ(get<tv::Edit>("ENomeEntidade").text(), u("Associação (Cultural) de Vilar"));
    EXPECT_EQ(object<Memo>("ENomeEntidade").text(), u("Associação (Cultural) de Vilar"));
    EXPECT_EQ(get<tv::Memo>("EOutrosContactos").text(), u("Telemóvel 912345678 (noite)"));
    EXPECT_EQ(get<tv::Memo>("EJustificacaoM1").text(), QString());
    EXPECT_EQ(object<Memo>("EOutrosContactos").text(), u("Telemóvel 912345678 (noite)"));
    EXPECT_EQ(object<Memo>("ENoSocios").text(), QStringLiteral("120"));
    EXPECT_EQ(object<Memo>("EDataConstituicao").text(), QStringLiteral("04/05/1987"));
    // ENIF is never set in this test, so the report takes the value signedIn gave.
    EXPECT_EQ(object<Memo>("ENIF").text(), QStringLiteral("501234567"));
    EXPECT_EQ(object<Memo>("ListBox2").lines(), QStringList({u("/docs/estatutos.pdf"), u("/docs/alteração 2019.pdf")}));
    // The report object of a field with the same name prints the editor's text as it is.
    EXPECT_EQ(object<Memo>("ERec_Quotizacoes1").text(), get<tv::Edit>("ERec_Quotizacoes1").text());
    // Check boxes print the state with a visible black cross, also where the template's mark was invisible.
    EXPECT_TRUE(object<CheckBox>("EOutrosS").checked);
    EXPECT_FALSE(object<CheckBox>("EOutrosN").checked);
    EXPECT_TRUE(object<CheckBox>("ETipoOcupacao12").checked);
    // Opaque black, with alpha 0xFF.
    EXPECT_EQ(object<CheckBox>("ETipoOcupacao12").checkColor, QColor::fromRgba(0xFF000000));
    // EFolclorSET is not checked here, yet its cross colour is still set to opaque black. The
    // template's own mark colour is replaced on every check box.
    EXPECT_EQ(object<CheckBox>("EFolclorSET").checkColor, QColor::fromRgba(0xFF000000));
    EXPECT_TRUE(object<CheckBox>("ECedidoCamara1").checked);
    // The parish's name goes to the report; EFreg keeps what it carries for the data file.
    EXPECT_EQ(object<Memo>("EFreg").text(), u("Gândara"));
    EXPECT_EQ(get<tv::Edit>("EFreg").text(), fregCarried);
    // The long texts go to the memo dataset's one record.
    auto &memos = get<tv::DataSetComponent>("DSCamposMemos").dataSet();
    // The memo dataset holds exactly one record, and a second print must update that record rather
    // than add another.
    EXPECT_EQ(memos.recordCount(), 1);
    get<tv::Memo>("EHistorial").setText(u("Fundada em 1987 [por um grupo de amigos]"));
    print("Image4");
    EXPECT_EQ(memos.recordCount(), 1);
    // After moving to the record, the stored text shows that brackets become parentheses in the
    // dataset too.
    memos.first();
    EXPECT_EQ(memos.text(QStringLiteral("EHistorial")), u("Fundada em 1987 (por um grupo de amigos)"));
    // The index is 0-based, so [3] is the fourth preview page, the general kind's history page.
    EXPECT_TRUE(dialogs.previews.back().pageTexts[3].contains(u("Fundada em 1987 (por um grupo de amigos)")));
    // No parish chosen: the report prints none.
    get<tv::ComboBox>("EFreguesia").setItemIndex(-1);
    print("Image4");
    EXPECT_EQ(object<Memo>("EFreg").text(), QString());
}

TEST_F(PrintingTest, FootersHeadersAndYears)
{
    struct Case
    {
        // With 0 the footer shows LInfo as it is. With 1 the footer starts with the receipt
        // sentence and keeps only what follows "utilizador:" in LInfo, or the whole LInfo when
        // that marker is missing, as in the "curto" case.
        int origem;
        const char *info;
        const char *nif;
        const char *footer;
        const char *header;
    };
    // The header is empty when LContribuinte is empty, and otherwise reads "Entidade: <NIF> -
    // <name>". The footers keep the placeholder "[Date]" in the template; the prepared page shows
    // the real date.
    const Case cases[] = {
        {0, "", "", "          Documento emitido em: [Date]", ""},
        {0, "Importado do servidor", "501234567", "Importado do servidor          Documento emitido em: [Date]",
         "Entidade: 501234567 - Grupo de Teatro"},
        {1, "Submissão com sucesso. Efetuada pelo utilizador: 501234567     10/03/2026 09:15:02", "501234567",
         "Documento comprovativo de submissão.   Submissão efetuada pelo utilizador:  501234567     10/03/2026 "
         "09:15:02          Documento emitido em: [Date]",
         "Entidade: 501234567 - Grupo de Teatro"},
        {1, "curto", "501234567",
         "Documento comprovativo de submissão.   Submissão efetuada pelo utilizador: curto          Documento "
         "emitido em: [Date]",
         "Entidade: 501234567 - Grupo de Teatro"},
    };
    // The cases that print with "Img2" each take one queued answer. Every answer is a cancel, so
    // no PDF is written, while the report objects are still filled.
    dialogs.files.assign(8, std::nullopt); // every PDF dialog cancelled
    for (const Case &c : cases) {
        SCOPED_TRACE(c.footer);
        get<tv::Label>("LInfo").setText(u(c.info));
        get<tv::Label>("LContribuinte").setText(u(c.nif));
        get<tv::Label>("LEntidade").setText(u("Grupo de Teatro"));
        get<tv::Edit>("ENIF").setText(QStringLiteral("501234567"));
        form->Origem = c.origem;
        print(c.origem ? "Img2" : "Image4");
        // Every page's footer object, 1 to 36, must carry the same text.
        for (int n = 1; n <= 36; ++n)
            EXPECT_EQ(object<Memo>(QStringLiteral("Linfo%1").arg(n)).text(), u(c.footer)) << n;
        // The header objects start at page 2 because page 1 has none.
        for (int n = 2; n <= 36; ++n)
            EXPECT_EQ(object<Memo>(QStringLiteral("CabEntidade%1").arg(n)).text(), u(c.header)) << n;
        // The date is the day the pages are built.
        const QString first = report().prepared().pageText(0);
        EXPECT_TRUE(first.contains(QStringLiteral("Documento emitido em: 10/03/2026"))) << first.toStdString();
    }
    form->Origem = 0;

    // With vAno = Y, the year labels read "(Y)", "(Y/Y+1)" and "(Y/Y+2)", and the three budget
    // columns read Y, Y+1 and Y+2.
    form->vAno = 2019;
    print("Image4");
    const std::pair<const char *, const char *> years[] = {{"Ano1", "(2019)"},      {"Ano2", "(2019/2020)"},
                                                           {"Ano3", "(2019/2021)"}, {"Ano1Orc", "2019"},
                                                           {"Ano2Orc", "2020"},     {"Ano3Orc", "2021"}};
    for (const auto &[name, text] : years)
        EXPECT_EQ(object<Memo>(name).text(), u(text)) << name;
}

TEST_F(PrintingTest, OutputByCaller)
{
    signedIn("501234567", "Rancho Folclórico");
    // "Imprimir" previews and asks nothing else.
    print("Image4");
    // The preview count stays at 1 after the PDF print below, which shows that "Gravar PDF" adds
    // no preview.
    EXPECT_EQ(dialogs.previews.size(), 1u);
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_TRUE(dialogs.shown.empty());

    // "Gravar PDF" never previews; the dialog proposes the NIF with the PDF extension and filter.
    const QString chosen = dir.filePath(QStringLiteral("candidatura.pdf"));
    // The fake save dialog answers with this path.
    dialogs.files.push_back(chosen);
    print("Img2");
    EXPECT_EQ(dialogs.previews.size(), 1u);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const tv::FileDialogRequest &r = dialogs.fileRequests[0];
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.defaultExt, QStringLiteral(".pdf"));
    EXPECT_EQ(r.filter, QStringLiteral("pdf|*.pdf"));
    // The proposed file name is the signed-in NIF, without an extension.
    EXPECT_EQ(r.fileName, QStringLiteral("501234567"));
    EXPECT_TRUE(r.overwritePrompt);
    EXPECT_TRUE(QFileInfo(chosen).isFile());
    EXPECT_EQ(dialogs.texts(), QStringList{u("Criação do documento efetuada.")});
    // The export runs with its own dialog off and the chosen name filled in, so the user is not
    // asked twice.
    EXPECT_FALSE(form->printing().frxPDFExport1().showDialog);
    EXPECT_EQ(form->printing().frxPDFExport1().fileName, chosen);

    // Cancelled, or confirmed without a name: nothing written, nothing said. No signed-in NIF: no name proposed.
    dialogs.clear();
    // Clearing LContribuinte leaves no NIF to propose, which the first request below shows.
    get<tv::Label>("LContribuinte").setText(QString());
    // nullopt stands for a cancelled dialog, and the empty string that follows for a dialog
    // confirmed without a name. Neither writes a file or shows a message.
    dialogs.files.push_back(std::nullopt);
    dialogs.files.push_back(QString());
    print("Img2");
    print("Img2");
    EXPECT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs.fileRequests[0].fileName, QString());
    EXPECT_TRUE(dialogs.shown.empty());

    // A PDF that cannot be written: the engine's error box, no notice.
    dialogs.files.push_back(dir.filePath(QStringLiteral("sem pasta/x.pdf")));
    // The path's folder does not exist, so writing fails and an error box is shown instead of the
    // completion notice.
    print("Img2");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Error);
}

TEST_F(PrintingTest, ReceiptGoesToTheEntitysFolderWithoutAsking)
{
    signedIn("501234567", "Rancho Folclórico");
    get<tv::Label>("LInfo").setText(
        u("Submissão com sucesso. Efetuada pelo utilizador: 501234567     10/03/2026 09:15:02"));
    const QString file = rcvpath() + u("501234567/501234567 - comprovativo de submissão para 2026.pdf");
    // An old receipt of the same name is replaced.
    ASSERT_TRUE(QDir().mkpath(rcvpath() + QStringLiteral("501234567")));
    {
        // A file with other content is put at the receipt's path, so reading "%PDF" afterwards
        // proves it was overwritten.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    form->Origem = 1;
    print("Img2");
    form->Origem = 0;
    // A receipt is written without a save dialog, a message or a preview.
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.previews.empty());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(4) == "%PDF");

    // The folder is named by ENIF, the file by the header's NIF; a folder that cannot be made is an error and the
    // editors are left as they are.
    get<tv::Edit>("ENIF").setText(QStringLiteral("509999990"));
    // This editor is filled to show that a failed receipt leaves it untouched, whereas a
    // successful print clears it.
    get<tv::Memo>("MEvento1").setText(QStringLiteral("Festa"));
    // A plain file with the folder's name makes creating the folder fail.
    QFile blocker(rcvpath() + QStringLiteral("509999990"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    form->Origem = 1;
    // The failure leaves print as a tv::Error, so this test catches it.
    try {
        print("Img2");
        ADD_FAILURE() << "no error";
    } catch (const tv::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Impossivel criar pasta"));
    }
    // Origem is reset after the try block so that both the throwing and the non-throwing path
    // restore it.
    form->Origem = 0;
    EXPECT_EQ(get<tv::Memo>("MEvento1").text(), QStringLiteral("Festa"));
}

TEST_F(PrintingTest, EditorsAreClearedAndFullListsClosed)
{
    auto &ds = get<tv::DataSetComponent>("DSParticipaPromovCM2").dataSet();
    addEvent("DSParticipaPromovCM2", u("Feira"), QDate(2025, 6, 1), u("Praça"));
    addEvent("DSParticipaPromovCM2", u("Festival"), QDate(2025, 7, 1), u("Largo"));
    // This number caps the list: with 3 participations, the list can hold three rows.
    get<tv::NumberBox>("ENumeroParticipacoes").setText(QStringLiteral("3"));
    auto &add = get<tv::Button>("BtAParticipaPromovCM2");
    // Printing recomputes the add button's state; it is enabled here to see whether the print
    // disables it.
    add.setEnabled(true);
    get<tv::Memo>("MEvento2").setText(u("meio escrito"));
    get<tv::Memo>("MEntidadesOutros4").setText(u("Junta"));
    dialogs.files.push_back(std::nullopt); // the PDF dialog cancelled: the editors are cleared all the same
    print("Img2");
    EXPECT_EQ(get<tv::Memo>("MEvento2").text(), QString());
    EXPECT_EQ(get<tv::Memo>("MEntidadesOutros4").text(), QString());
    // Two of three rows are used, so adding stays allowed.
    EXPECT_TRUE(add.enabled()); // 2 rows of 3

    addEvent("DSParticipaPromovCM2", u("Concerto"), QDate(2025, 8, 1), u("Adro"));
    ASSERT_EQ(ds.recordCount(), 3);
    print("Image4");
    // The third row fills the list, so the print disables the add button.
    EXPECT_FALSE(add.enabled()); // 3 rows of 3

    // Other lists at their limits; nothing is ever enabled here.
    for (int i = 0; i < 10; ++i)
        addEvent("DSDesenvAnoAnt1", QStringLiteral("E%1").arg(i), QDate(2025, 1, 1 + i), u("Sede"));
    auto &outros = get<tv::DataSetComponent>("DSOutros4").dataSet();
    for (int i = 0; i < 5; ++i) {
        outros.append();
        outros.setValue(QStringLiteral("EEntidade"), QStringLiteral("Entidade %1").arg(i));
        outros.setValue(QStringLiteral("ETipoApoio"), u("Cedência de espaço"));
        outros.post();
    }
    get<tv::Button>("BtADesenvAnoAnt1").setEnabled(true);
    get<tv::Button>("BtAOutros4").setEnabled(true);
    // The actions list has no rows, and its button must stay disabled, since printing never
    // enables a button.
    get<tv::Button>("BtAAcoesAnoCand3").setEnabled(false);
    setLinhas(0);
    print("Image4");
    EXPECT_FALSE(get<tv::Button>("BtADesenvAnoAnt1").enabled());
    EXPECT_FALSE(get<tv::Button>("BtAOutros4").enabled());
    EXPECT_FALSE(get<tv::Button>("BtAAcoesAnoCand3").enabled());
}

TEST_F(PrintingTest, FacilityKindPrintsItsOwnRowsAndLongTextsInTheirBoxes)
{
    signedIn("501234567", "Sociedade Filarmónica Amigos da Música");
    form->cTipoEntidade = QStringLiteral("E");
    // Three years and RB1 bring in the budget pages 12 and 13 and the modality pages 20 and 21.
    get<tv::RadioButton>("EAnosCandidatura3").setChecked(true);
    get<tv::RadioButton>("RB1").setChecked(true);
    get<tv::RadioButton>("EIniciativasNM").setChecked(true);
    get<tv::RadioButton>("EOutrosN").setChecked(true);
    // 2000 characters in a fixed box.
    const QString longText = QString(u("texto comprido da justificação ")).repeated(65).left(2000);
    get<tv::Memo>("EJustificacaoM7").setText(longText);
    get<tv::ListBox>("ListBox14").setItems({u("/a/um.pdf"), u("/a/dois.pdf"), u("/a/três.pdf")});
    print("Image4");
    const tv::report::PreparedReport &out = report().prepared();

    const auto page21 = out.pagesOf(21);
    // The long justification must stay on a single output page of template 21 rather than spill
    // onto another.
    ASSERT_EQ(page21.size(), 1u);
    const QString t21 = out.pageText(page21[0]);
    EXPECT_TRUE(t21.contains(u("Média mensal de frequentadores do equipamento")));
    const auto *box = out.pages()[size_t(page21[0])].item(QStringLiteral("EJustificacaoM7"));
    ASSERT_NE(box, nullptr);
    // The box keeps its template height of 33, and the font shrinks below 8 so the whole text fits
    // inside it.
    EXPECT_DOUBLE_EQ(box->rect.height(), 33); // fixed size, the text made smaller to fit whole
    EXPECT_LT(box->font.size, 8);
    // Spaces are removed from both sides because wrapping may drop or move spaces at line breaks;
    // every other character must survive.
    EXPECT_EQ(box->lines.join(QString()).remove(QLatin1Char(' ')), QString(longText).remove(QLatin1Char(' ')));
    const auto *no = out.pages()[size_t(page21[0])].item(QStringLiteral("EIniciativasNM"));
    ASSERT_NE(no, nullptr);
    EXPECT_TRUE(no->checked);
    // An alpha of 255 means the cross is drawn fully opaque.
    EXPECT_EQ(no->checkColor.alpha(), 255);

    const auto page36 = out.pagesOf(36);
    ASSERT_EQ(page36.size(), 1u);
    const auto *docs = out.pages()[size_t(page36[0])].item(QStringLiteral("ListBox14"));
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->lines, QStringList({u("/a/um.pdf"), u("/a/dois.pdf"), u("/a/três.pdf")}));

    // These pages are saved as images only for inspection; whether saving succeeds is not checked.
    for (int t : {5, 9, 13, 21, 36})
        out.pageImage(out.pagesOf(t).front(), 70)
            .save(QStringLiteral(TV_BINARY_DIR "/printing_facility_p%1.png").arg(t));
}
