// The main window's first show (recovery, running marker, version check, sign-in offer), its close (save offer,
// clean-up), the auto-save, the status clock and the top tabs.
#include "common/TSaveStateHelper.h"
#include "fixture.h"
#include "mainform/money/money.h"
#include "mainform/shell/lifecycle.h"
#include "platform/ui/guard.h"

namespace {

// The \r\n breaks are part of each expected text, so the comparisons are exact.
const QString kRecoveryQuestion =
    u8("Foi detetado que a aplicação não fechou de forma correta.\r\nPretende recuperar os dados que tinha?");
const QString kSignInOffer =
    u8("Só pode efetuar submissão dos dados se tiver sessão iniciada.\r\nDeseja iniciar sessão?");
const QString kSaveOffer = u8("Aconselhamos que efetue a gravação da informação antes de sair.\r\n\r\n"
                              "CASO NÃO O TENHA FEITO, TODOS OS DADOS INSERIDOS OU ALTERADOS SERÃO PERDIDOS.\r\n\r\n"
                              "Deseja efetuar a gravação?");
// Expected update question, with the published version put inside it.
QString updateQuestion(const QString &v)
{
    return u8("Existe uma versão mais recente: ") + v +
           u8(". Para poder continuar tem de efetuar a atualização!\r\nPretende descarregar a versão mais recente?");
}

// Files that the auto-save writes in the working folder's recover/ folder beside recover.dat.
const char *const kRecoveryDataSets[] = {"DSAcoesAnoCand3.dat", "DSCamposMemos.dat", "DSDesenvAnoAnt1.dat",
                                         "DSOutros4.dat", "DSParticipaPromovCM2.dat"};

} // namespace

// Tables of starts: each row a new start of the program over an empty documents folder.
class Starts : public ShellTest
{
protected:
    // Ends the run, empties the documents folder and starts again. The folder is created again
    // empty because SetUp points the documents folder at it. Each row thus starts with no marker,
    // recovery file or working folder left by the row before.
    void freshStart()
    {
        TearDown();
        QDir(documents.path()).removeRecursively();
        QDir().mkpath(documents.path());
        SetUp();
    }
};

// An interrupted session: the state the auto-save left, written from the form itself.
class FirstShow : public Starts
{
protected:
    // The four values are saved into recover.dat through SaveFormState, then the controls are
    // reset, so a restored value can be told apart from a current one. The amounts return to the
    // money display of 0 rather than to an empty text.
    void leaveInterruptedSession()
    {
        get<tv::Edit>("ENomeEntidade").setText(u8("Associação Interrompida"));
        get<tv::Edit>("EAdministracaoCentral").setText(QStringLiteral("100,00"));
        get<tv::Edit>("EOCamarasRS").setText(QStringLiteral("50,50"));
        get<tv::Label>("LContribuinte").setText(QStringLiteral("123456789"));
        ASSERT_TRUE(tv::SaveFormState(form(), inWorkingFolder("recover.dat")));
        get<tv::Edit>("ENomeEntidade").setText(QString());
        get<tv::Edit>("EAdministracaoCentral").setText(tv::money::displayText(0));
        get<tv::Edit>("EOCamarasRS").setText(tv::money::displayText(0));
        get<tv::Label>("LContribuinte").setText(QString());
    }
};

TEST_F(FirstShow, RecoveryQuestionAndRunningMarker)
{
    // marker and recovery say whether 0.rcv and recover.dat exist before the show, answer is the
    // reply to the recovery question, and asked and restored are the expected outcomes.
    struct Row
    {
        const char *name;
        bool marker, recovery, answer;
        bool asked, restored;
    };
    // Only rows with both files get the recovery question. A recovery file alone is not asked
    // about, even with a Sim ready, and so it is not restored.
    const Row rows[] = {
        {"no files", false, false, false, false, false},
        {"marker alone (ended before the first auto-save)", true, false, false, false, false},
        {"recovery file alone", false, true, true, false, false},
        {"both, answered Não", true, true, false, true, false},
        {"both, answered Sim", true, true, true, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        freshStart();
        if (row.recovery)
            leaveInterruptedSession();
        if (row.marker)
            touch(inWorkingFolder("0.rcv"));
        const QByteArray before = [&] {
            QFile f(inWorkingFolder("recover.dat"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // The second answer declines the sign-in offer that ends every first show.
        boxAnswers = {row.answer, false};

        form().show();

        QStringList expected;
        if (row.asked)
            expected << kRecoveryQuestion;
        expected << kSignInOffer;
        EXPECT_EQ(boxQuestions, expected);
        // The marker exists after the show in every row, including rows that started without it.
        EXPECT_TRUE(QFile::exists(inWorkingFolder("0.rcv")));
        EXPECT_EQ(form().lifecycle().workingFolder(), QDir::toNativeSeparators(workingFolder()));
        EXPECT_EQ(text("ENomeEntidade"), row.restored ? u8("Associação Interrompida") : QString());
        // The restored 100,00 and 50,50 are parsed again, so ETotal shows 150.5.
        if (row.restored) {
            // The amounts are parsed again, so the total adds the restored ones; the header is not the file's.
            EXPECT_EQ(text("ETotal"), tv::money::displayText(150.5));
            EXPECT_EQ(get<tv::Label>("LContribuinte").text(), QString());
        }
        // Nothing was written over the files before the answer.
        if (row.recovery) {
            QFile f(inWorkingFolder("recover.dat"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Whatever the answer, recover.dat keeps the bytes it had before the show.
            EXPECT_EQ(f.readAll(), before);
        }
        EXPECT_TRUE(form().visible());
        // versao is the application version that SetUp set.
        EXPECT_EQ(form().versao, QStringLiteral("2.0.1.9"));
    }
}

TEST_F(FirstShow, AutoSaveWaitsForTheRecoveryAnswer)
{
    leaveInterruptedSession();
    touch(inWorkingFolder("0.rcv"));
    QFile file(inWorkingFolder("recover.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray interrupted = file.readAll();
    file.close();
    auto &autoSave = get<tv::Timer>("TAutoSave_Recover");
    // One tick a minute.
    EXPECT_EQ(autoSave.interval(), 60000);

    // This tick runs before the first show; the unchanged file checked after the show shows it
    // wrote nothing.
    autoSave.tick(); // before the first show
    // A tick while the recovery question is open.
    duringQuestion = [&] {
        // Only the first question, the recovery one, ticks; the sign-in offer that follows does
        // not.
        if (boxQuestions.size() == 1)
            autoSave.tick();
    };
    // Even when the recovery is declined, recover.dat still holds the interrupted state right
    // after the show.
    boxAnswers = {false, false};
    form().show();
    duringQuestion = nullptr;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), interrupted);
    file.close();

    // From now on the ticks write the form's state, with the five dataset files beside it.
    get<tv::Edit>("ENomeEntidade").setText(u8("Depois da pergunta"));
    // With the marker present, the tick copies ListBox1's items into Memo1Es.
    get<tv::ListBox>("ListBox1").addItem(QStringLiteral("/docs/estatutos.pdf"));
    autoSave.tick();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Depois da pergunta"));
    file.close();
    for (const char *ds : kRecoveryDataSets)
        EXPECT_TRUE(QFile::exists(inWorkingFolder("recover/") + QString::fromLatin1(ds))) << ds;
    // With the running marker the list mirrors are refreshed first.
    EXPECT_EQ(get<tv::Memo>("Memo1Es").text(), QStringLiteral("/docs/estatutos.pdf"));

    // Without the marker the state is still written, but the mirrors are left as they are.
    QFile::remove(inWorkingFolder("0.rcv"));
    // A different item after the marker is removed; Memo1Es must keep the earlier path.
    get<tv::ListBox>("ListBox1").clear();
    get<tv::ListBox>("ListBox1").addItem(QStringLiteral("/docs/outro.pdf"));
    autoSave.tick();
    EXPECT_EQ(get<tv::Memo>("Memo1Es").text(), QStringLiteral("/docs/estatutos.pdf"));
}

// The control values of a recovery whose list files are damaged or gone come back; the lists lost are named.
TEST_F(FirstShow, RecoveredListsThatCannotBeReadAreNamed)
{
    leaveInterruptedSession();
    touch(inWorkingFolder("0.rcv"));
    {
        // Bytes that are not a list make this dataset file count as damaged.
        QFile damaged(inWorkingFolder("recover/DSOutros4.dat"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("uma lista cortada");
    }
    // A removed dataset file is reported as not found.
    ASSERT_TRUE(QFile::remove(inWorkingFolder("recover/DSAcoesAnoCand3.dat")));
    boxAnswers = {true, false};

    form().show();

    EXPECT_EQ(boxQuestions, QStringList({kRecoveryQuestion, kSignInOffer}));
    EXPECT_EQ(text("ENomeEntidade"), u8("Associação Interrompida"));
    // The damaged list is kept aside with the rest of the set, where the warning says.
    const QString aside = inWorkingFolder("recover-danificado-20250510-140509");
    // The control values come back, and exactly one warning names the lost lists, each with its
    // reason. The folder name kept aside carries the fixed clock, 20250510-140509.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Warning);
    EXPECT_EQ(dialogs.shown[0].text,
              u8("Atenção!\r\nOs dados foram recuperados, mas as listas seguintes não puderam ser lidas da pasta \"") +
                  QDir::toNativeSeparators(aside) +
                  u8("\" e ficam vazias:\r\n- Ações a desenvolver no(s) ano(s) da candidatura (não encontrada)\r\n"
                     "- Apoios não financeiros recebidos no ano anterior (ficheiro danificado)"));
    // After a tick, the damaged copy is still in the aside folder with its bytes and the aside
    // .dat exists beside it, while the auto-save has written its own DSOutros4.dat into recover/.
    get<tv::Timer>("TAutoSave_Recover").tick();
    QFile kept(aside + QStringLiteral("/DSOutros4.dat"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("uma lista cortada"));
    EXPECT_TRUE(QFileInfo(aside + QStringLiteral(".dat")).isFile());
    EXPECT_TRUE(QFileInfo(inWorkingFolder("recover/DSOutros4.dat")).isFile()); // the auto-save's own
}

// A recovery file that cannot be read is moved, with its dataset folder, to a name of its own in the working
// folder (never one already there) and the message says where; the auto-save then writes the fresh state beside
// it, and the close's clean-up leaves it.
TEST_F(FirstShow, UnreadableRecoveryIsKeptAsideUnderANameOfItsOwn)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"cut short", R"({"ENomeEntidade":{"data":"Associação Interr)", "o ficheiro está danificado"},
        {"not an object", "[1,2,3]", "o ficheiro está danificado"},
        {"empty", QByteArray(), "o ficheiro está vazio"},
    };
    // A file kept aside by an earlier start at the same second: the new one takes the next name.
    const QString earlier = inWorkingFolder("recover-danificado-20250510-140509.dat");
    // Each case starts over, so the earlier file is touched again after the documents folder was
    // wiped.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshStart();
        touch(inWorkingFolder("0.rcv"));
        touch(earlier);
        {
            QFile damaged(inWorkingFolder("recover.dat"));
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write(c.bytes);
            QFile list(inWorkingFolder("recover/DSOutros4.dat"));
            // touch creates the recover/ folder first, because opening a QFile does not create
            // folders.
            touch(list.fileName());
            ASSERT_TRUE(list.open(QIODevice::WriteOnly));
            list.write("lista de antes");
        }
        boxAnswers = {true, false};

        form().show();

        // The name ending in 140509 is already taken by the earlier .dat, so this recovery gets
        // -2.
        const QString aside = inWorkingFolder("recover-danificado-20250510-140509-2");
        ASSERT_EQ(dialogs.shown.size(), 1u);
        // An unreadable recovery is an Error, unlike the Warning for lists lost from a recovery
        // that was read.
        EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Error);
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(
            u8("Não foi possível recuperar os dados da sessão interrompida: ") + u8(c.reason)))
            << dialogs.shown[0].text.toStdString();
        EXPECT_TRUE(dialogs.shown[0].text.endsWith(u8(".\r\nO ficheiro foi guardado, tal como estava, em \"") +
                                                   QDir::toNativeSeparators(aside + QStringLiteral(".dat")) +
                                                   QStringLiteral("\".")))
            << dialogs.shown[0].text.toStdString();

        get<tv::Edit>("ENomeEntidade").setText(u8("Depois da falha"));
        get<tv::Timer>("TAutoSave_Recover").tick();
        QFile fresh(inWorkingFolder("recover.dat"));
        ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
        EXPECT_TRUE(fresh.readAll().contains("Depois da falha"));
        QFile kept(aside + QStringLiteral(".dat"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The aside .dat keeps the bytes exactly as they were, and the list file moved with it.
        EXPECT_EQ(kept.readAll(), c.bytes);
        QFile keptList(aside + QStringLiteral("/DSOutros4.dat"));
        ASSERT_TRUE(keptList.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptList.readAll(), QByteArray("lista de antes"));
        // The earlier file keeps its size of 0, so it was not written over.
        EXPECT_EQ(QFileInfo(earlier).size(), 0);

        form().close();
        // The close removes the fresh recover.dat but leaves the aside copy.
        EXPECT_FALSE(QFile::exists(inWorkingFolder("recover.dat")));
        EXPECT_TRUE(QFile::exists(aside + QStringLiteral(".dat")));
    }
}

// A plain file at the program folder's path stops the working folder from being made. The show
// must throw tv::Error with this message before any question is asked.
TEST_F(FirstShow, WorkingFolderThatCannotBeMadeEndsTheShow)
{
    // A file where the program's folder should be.
    touch(documents.filePath(QStringLiteral("TessariaVavevide")));
    try {
        form().show();
        // Reached only when the show did not throw.
        FAIL() << "the first show went on";
    } catch (const tv::Error &e) {
        EXPECT_EQ(e.message(), u8("Aplicação necessita de permissão de escrita na pasta documentos!"));
    }
    EXPECT_TRUE(boxQuestions.isEmpty());
}

TEST_F(FirstShow, VersionCheck)
{
    struct Row
    {
        const char *name;
        const char *published; // nullptr: no settings record
        bool answer;
        bool newer;
    };
    const Row rows[] = {
        {"same version", "2.0.1.9", false, false},  {"older, number by number", "2.0.1.10", false, true},
        {"older", "2.0.0.99", false, false},        {"empty", "", false, false},
        {"no settings", nullptr, false, false},     {"newer, answered Não", "2.0.2.0", false, true},
        {"newer, answered Sim", "2.1", true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Unlike freshStart, this keeps the documents folder as the previous row left it.
        TearDown();
        SetUp();
        // Replaces SetUp's default record; a null published version makes the service answer
        // empty.
        answers.insert(u8("leConfiguracoes"), row.published ? settingsRecord(u8(row.published)) : QString());
        dialogs.clear();
        boxAnswers = {row.answer, false};

        form().show();

        const QString published = u8(row.published ? row.published : "");
        // A newer version asks only the update question. The program then closes and ends, and the
        // download page from the ini is opened only after Sim.
        if (row.newer) {
            EXPECT_EQ(boxQuestions, QStringList{updateQuestion(published)});
            EXPECT_FALSE(form().visible());
            EXPECT_TRUE(tv::app().terminated());
            EXPECT_EQ(dialogs.urls, row.answer ? QStringList{u8("https://exemplo.pt/descarregar")} : QStringList{});
            // The close cleaned the working folder.
            EXPECT_FALSE(QFile::exists(inWorkingFolder("0.rcv")));
        } else {
            EXPECT_EQ(boxQuestions, QStringList{kSignInOffer});
            EXPECT_TRUE(form().visible());
            EXPECT_TRUE(dialogs.urls.isEmpty());
        }
    }
}

TEST_F(FirstShow, UpdateCloseWhoseSaveIsCancelledKeepsTheProgramWithoutSignIn)
{
    answers.insert(u8("leConfiguracoes"), settingsRecord(u8("2.0.1.10")));
    // activated() comes before the show so that the close following the declined update offers a
    // save (compare WindowNeverActivatedOffersNoSave). With no file queued, the save dialog
    // cancels, so the program stays open and the sign-in is never offered.
    form().activated();
    boxAnswers = {false, true}; // no download; "Sim" to the save offer, whose dialog is then cancelled
    form().show();
    EXPECT_EQ(boxQuestions, (QStringList{updateQuestion(u8("2.0.1.10")), kSaveOffer}));
    EXPECT_TRUE(form().visible());
    EXPECT_FALSE(tv::app().terminated());
    EXPECT_TRUE(shownForms.isEmpty());
    EXPECT_TRUE(QFile::exists(inWorkingFolder("0.rcv")));
}

TEST_F(FirstShow, SignInOfferAcceptedOpensTheSignInDialog)
{
    // Sim opens FLogin. No login answer is set, so the driver only closes it and no session
    // starts.
    boxAnswers = {true};
    form().show();
    EXPECT_EQ(shownForms, QStringList{u8("FLogin")});
    EXPECT_FALSE(form().cSessaoIniciada); // the driver typed nothing: the dialog was closed
}

class MainClose : public Starts
{
protected:
    // Activates the window, shows it declining the sign-in, clears what was recorded so rows see
    // only the close's questions, then ticks once so a recovery exists to be cleaned.
    void shown()
    {
        form().activated();
        boxAnswers = {false};
        form().show();
        boxQuestions.clear();
        boxHeights.clear();
        // An auto-save has run.
        get<tv::Timer>("TAutoSave_Recover").tick();
        ASSERT_TRUE(QFile::exists(inWorkingFolder("recover.dat")));
    }
    bool recoveryFilesGone()
    {
        // True only when the marker, recover.dat and the recover folder are all absent.
        bool gone = !QFile::exists(inWorkingFolder("0.rcv")) && !QFile::exists(inWorkingFolder("recover.dat")) &&
                    !QFileInfo::exists(inWorkingFolder("recover"));
        return gone;
    }
};

TEST_F(MainClose, SaveOfferAndCleanUp)
{
    struct Row
    {
        const char *name;
        bool backOffice;
        bool answer;
        bool fileChosen;
        bool asked, closed;
    };
    const Row rows[] = {
        {"entity, answered Não", false, false, false, true, true},
        {"entity, saved", false, true, true, true, true},
        {"entity, save dialog cancelled", false, true, false, true, false},
        {"back office", true, true, true, false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        freshStart();
        shown();
        // A back-office session gets no save offer on close.
        form().uBO = row.backOffice;
        const QString dataFile = documents.filePath(QStringLiteral("pedido.dat"));
        // The save dialog returns this queued path, or cancels on nullopt.
        if (row.fileChosen)
            dialogs.files.push_back(dataFile);
        else
            dialogs.files.push_back(std::nullopt);
        boxAnswers = {row.answer};
        get<tv::Edit>("ENomeEntidade").setText(u8("Associação Gravada"));

        // closed counts only when tv::guard returns true and the form is no longer visible
        // afterwards.
        const bool closed = tv::guard([&] { form().close(); }) && !form().visible();

        EXPECT_EQ(boxQuestions, row.asked ? QStringList{kSaveOffer} : QStringList{});
        if (row.asked) {
            // The long question is shown enlarged, and the box is back to its size afterwards.
            EXPECT_EQ(boxHeights, QList<int>{200});
            EXPECT_EQ(FCaixaConfirma->clientHeight(), 121);
            EXPECT_EQ(FCaixaConfirma->LTexto.height(), 65);
        }
        // Only a cancelled save dialog stops the close: the program goes on running and the
        // recovery files stay.
        EXPECT_EQ(closed, row.closed);
        EXPECT_EQ(tv::app().terminated(), row.closed);
        EXPECT_EQ(recoveryFilesGone(), row.closed);
        if (row.asked && row.answer && row.fileChosen) {
            QFile f(dataFile);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().contains("Associa\\u00E7\\u00E3o Gravada"));
        }
    }
}

// Without activated(), the close offers no save and still removes the marker.
TEST_F(MainClose, WindowNeverActivatedOffersNoSave)
{
    boxAnswers = {false};
    form().show();
    boxQuestions.clear();
    form().close();
    EXPECT_TRUE(boxQuestions.isEmpty());
    EXPECT_FALSE(form().visible());
    EXPECT_FALSE(QFile::exists(inWorkingFolder("0.rcv")));
}

TEST_F(ShellTest, StatusClock)
{
    auto &clock = get<tv::Timer>("Timer1");
    // The status clock ticks every second.
    EXPECT_EQ(clock.interval(), 1000);
    form().versao = QStringLiteral("2.0.1.4");
    tv::env().setFixedNow(QDateTime(QDate(2019, 3, 6), QTime(14, 5, 9)));
    clock.tick();
    // The text is the version in parentheses, four spaces, the date as day/month/year with the
    // time, and two trailing spaces: 6 March 2019 gives 06/03/2019.
    EXPECT_EQ(get<tv::Label>("LVersao").text(), QStringLiteral("(V2.0.1.4)    06/03/2019 14:05:09  "));
}

// Choosing a top tab must bring its inner tab control back to its first page. Another page is made
// active first so that the reset can be seen; TbDocs has no other page, so there it only checks
// the first page.
TEST_F(ShellTest, TopTabsOpenOnTheirFirstPage)
{
    struct Row
    {
        const char *top, *control, *first, *other;
    };
    const Row rows[] = {
        {"TbAtividades", "TabControl1", "TbAtiv1", "TbAtiv2"},
        {"TbApoios", "TabControl3", "TbApoios0", "TbApoios2"},
        {"TbDocs", "TabControl4", "TbDocs1", nullptr},
        {"TbIdentMest", "TabControl2", "TbEnt1", "TbEnt4"},
    };
    auto &tc1 = get<tv::TabControl>("TC1");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.top);
        auto &sub = get<tv::TabControl>(row.control);
        if (row.other)
            sub.setActiveTab(&get<tv::TabItem>(row.other));
        tc1.setActiveTab(&get<tv::TabItem>(row.top));
        // Checks that the top tab really changed before its inner control is checked.
        ASSERT_EQ(tc1.activeTab(), &get<tv::TabItem>(row.top));
        EXPECT_EQ(sub.activeTab(), &get<tv::TabItem>(row.first));
    }
}
