/*
 * Checks the form state file. SaveFormState writes a one-line ASCII JSON file of component values,
 * plus one file per dataset in a folder named after the path without its extension. ReadFormState
 * checks such a set into a FormStateFile without touching the form, and ApplyFormState applies
 * one. LoadFormState restores a form from a path and reports skipped components. The tests cover
 * the path and quoting helpers, exact output bytes, restore rules for hand-written JSON, rejection
 * of unreadable files, damaged or missing dataset files, and handler exceptions. They also cover a
 * save that fails at any step and leaves the earlier set whole, and random byte damage.
 */
#include "common/TSaveStateHelper.h"
#include "fixture_form.h"
#include "platform/ui/guard.h"
#include "tests/support/fieldlessdataset.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tv;
using namespace sftest;

namespace {

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros can only be used in functions returning
// void. A file that cannot be opened records a failure and yields empty bytes, so the caller's
// comparison fails as well.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // In a void helper, a failed ASSERT returns only from this helper and not from the calling
    // test, which goes on with the file unwritten.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Collects one field's text for every record, by record index, in dataset order, so datasets can
// be compared as plain string lists.
QStringList rows(const ClientDataSet &ds, const QString &field)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.textAt(r, ds.fieldIndex(field));
    return out;
}

TEST(StateFile, Helpers)
{
    struct FolderCase
    {
        const char *file;
        const char *folder;
    };
    // StateDataSetFolder drops only the last extension of the file name and gives an empty string
    // when there is no extension or no stem. For example, "/x/pedido.v2.dat" keeps ".v2",
    // "/x/pedido." loses only its dot, and "/x/.dat" has no stem and gives "".
    const FolderCase folders[] = {
        {"/x/pedido.dat", "/x/pedido"},
        {"recover.dat", "recover"},
        {"/x/pedido.v2.dat", "/x/pedido.v2"},
        {"/x/pedido.", "/x/pedido"},
        {"/x/a.b/pedido", ""}, // no extension: the dot of a parent folder does not count
        {"/x/.dat", ""},
        {"", ""},
    };
    for (const auto &c : folders)
        EXPECT_EQ(StateDataSetFolder(QString::fromLatin1(c.file)), QString::fromLatin1(c.folder)) << c.file;
    // Windows separators count as separators where they are the system's.
    EXPECT_EQ(StateDataSetFolder(QStringLiteral("C:\\Users\\Ana\\Pedido.DAT")),
              QDir::fromNativeSeparators(QStringLiteral("C:\\Users\\Ana\\Pedido")));

    // LastCharPos counts from 1 and returns 0 when the character is absent. In "pedido.v2.dat" the
    // last dot is at zero-based index 9, so the result is 10.
    EXPECT_EQ(LastCharPos(QStringLiteral("pedido.v2.dat"), QLatin1Char('.')), 10);
    EXPECT_EQ(LastCharPos(QStringLiteral(".dat"), QLatin1Char('.')), 1);
    EXPECT_EQ(LastCharPos(QStringLiteral("pedido"), QLatin1Char('.')), 0);
    EXPECT_EQ(LastCharPos(QString(), QLatin1Char('.')), 0);
}

TEST(StateFile, JsonEscapes)
{
    struct Case
    {
        QString text;
        const char *json;
    };
    const Case cases[] = {
        {QStringLiteral("a\"b\\c/d"), "\"a\\\"b\\\\c\\/d\""},
        {QStringLiteral("\b\t\n\f\r"), "\"\\b\\t\\n\\f\\r\""},
        {QString(QChar(1)) + QChar(0x1F) + QChar(0x7F), "\"\\u0001\\u001F\x7F\""},
        {QStringLiteral("çãé€"), "\"\\u00E7\\u00E3\\u00E9\\u20AC\""},
        {QString::fromUcs4(U"\U0001F600"), "\"\\uD83D\\uDE00\""},
        {QString(), "\"\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JsonQuote(c.text), QByteArray(c.json)) << c.json;
}

TEST(StateFile, ExactBytesOfTheFixtureForm)
{
    FixtureForm form;
    form.fill();
    // The in-memory JSON and the written file are both compared with the stored fixture. Any
    // change to member order, escaping or number format breaks this test until the fixture file is
    // updated.
    const QByteArray expected = readAll(tvtest::dataPath(QStringLiteral("statefile/fixture_form.json")));
    EXPECT_EQ(FormStateJson(form), expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pedido.dat"));
    const StateFileResult r = SaveFormState(form, path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QByteArray written = readAll(path);
    EXPECT_EQ(written, expected);
    // The byte range 0x20 to 0x7F also rules out a newline, so the file must not end with a line
    // break.
    for (char ch : written)
        EXPECT_TRUE(uchar(ch) >= 0x20 && uchar(ch) < 0x80); // one line of pure ASCII
    // The datasets sit in the folder named after the file without its extension.
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("pedido/DSOutros4.dat"))).isFile());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("pedido/DSCamposMemos.dat"))).isFile());
    // Exactly two files: one per dataset and no temporaries left behind.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("pedido"))).entryList(QDir::Files).size(), 2);
}

TEST(StateFile, RoundTripThroughTheSetters)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recover.dat"));
    FixtureForm saved;
    saved.fill();
    ASSERT_TRUE(SaveFormState(saved, path).ok);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("recover"))).isDir());

    FixtureForm form;
    // The form is set up to test specific cases. ENoSocios already holds the saved 12, EOutrosN is
    // checked opposite to the saved pair, and the list box holds a different single item.
    form.ENoSocios->setValue(12); // already equal: no handler may run for it
    form.EOutrosN->setChecked(true);
    form.ListBox1->setItems({QStringLiteral("x.pdf")});
    form.ListBox1->setItemIndex(0);
    form.log.clear();
    const StateFileResult r = LoadFormState(form, path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.skipped.isEmpty()) << r.skipped.join(QLatin1Char(';')).toStdString();

    EXPECT_EQ(form.TbEnt1->text(), QStringLiteral("Identificação"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Nome *"));
    EXPECT_EQ(form.ENome->text(), QStringLiteral("Associação \"Coral\" / Nº1"));
    EXPECT_EQ(form.ENIF->text(), QStringLiteral("501234567"));
    EXPECT_EQ(form.EHistorial->lines().size(), 3);
    EXPECT_EQ(form.EHistorial->lines().at(2), QStringLiteral("linha 3"));
    EXPECT_EQ(form.ENoSocios->value(), 12);
    EXPECT_EQ(form.EDataConstituicao->date(), QDate(2019, 3, 6));
    EXPECT_EQ(form.EDataConstituicao->text(), QStringLiteral("06/03/2019"));
    EXPECT_TRUE(form.EDataVazia->text().isEmpty());
    EXPECT_TRUE(form.EOutrosS->checked());
    EXPECT_FALSE(form.EOutrosN->checked());
    EXPECT_EQ(form.PB->value(), 37.5);
    EXPECT_EQ(form.StyleTextObject1->text(), saved.StyleTextObject1->text());
    // Combo boxes keep nothing, so EFreguesia stays unselected. The list box keeps its own single
    // item, with its text replaced by the saved selected text "b.pdf".
    EXPECT_EQ(form.EFreguesia->itemIndex(), -1);                             // combo boxes keep nothing
    EXPECT_EQ(form.ListBox1->items(), QStringList{QStringLiteral("b.pdf")}); // the selected item's text replaced
    EXPECT_EQ(rows(form.DSOutros4->dataSet(), QStringLiteral("EEntidade")),
              (QStringList{QStringLiteral("Fundação A"), QStringLiteral("Instituto B")}));
    EXPECT_EQ(form.DSCamposMemos->dataSet().text(QStringLiteral("EHistorial")),
              QStringLiteral("Fundada em 1920.\r\nSegunda linha."));

    // Handlers ran in component order for the changed values only, and all before the datasets were loaded.
    // Checking EOutrosS unchecks EOutrosN (whose handler runs first); EOutrosN's own member then changes nothing.
    EXPECT_EQ(form.log, (QStringList{QStringLiteral("ENome:0"), QStringLiteral("ENIF:0"),
                                     QStringLiteral("EHistorial:0"), QStringLiteral("EDataConstituicao:0"),
                                     QStringLiteral("EOutrosN:0"), QStringLiteral("EOutrosS:0")}));
}

// Contrast with the round trip: a fresh form's list box has no item for the saved selected text to
// replace, so it stays empty instead of gaining one.
TEST(StateFile, ListBoxesWithoutItemsStayEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.dat"));
    FixtureForm saved;
    saved.fill();
    ASSERT_TRUE(SaveFormState(saved, path).ok);
    FixtureForm form;
    ASSERT_TRUE(LoadFormState(form, path).ok);
    EXPECT_EQ(form.ListBox1->count(), 0);
}

// Writes a hand-made state file and restores it into a fixture form whose dataset folder holds saved datasets.
struct Restore
{
    // dir must be declared before path, because members are initialised in declaration order and
    // path is built from dir.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("p.dat"));
    FixtureForm form;
    StateFileResult result;

    // Saves a full fixture first, so the folder "p" holds real dataset files. Then it overwrites
    // only p.dat with the given JSON. "antes" and 7 are sentinel values that show whether anything
    // was restored.
    explicit Restore(const QByteArray &json)
    {
        FixtureForm saved;
        saved.fill();
        EXPECT_TRUE(SaveFormState(saved, path).ok);
        writeAll(path, json);
        form.ENome->setText(QStringLiteral("antes"));
        form.ENoSocios->setValue(7);
        form.log.clear();
        result = LoadFormState(form, path);
    }
    // The saved DSOutros4 holds two rows and a fresh form holds none, so a count of two means the
    // dataset files were loaded.
    bool datasetsLoaded() const { return form.DSOutros4->dataSet().recordCount() == 2; }
};

TEST(StateFile, RestoreRules)
{
    {
        SCOPED_TRACE("missing members and a missing data leave their components");
        Restore r(R"({"ENIF":{"data":"123"},"ENome":{}})");
        EXPECT_TRUE(r.result.ok);
        EXPECT_EQ(r.form.ENIF->text(), QStringLiteral("123"));
        EXPECT_EQ(r.form.ENome->text(), QStringLiteral("antes"));
        EXPECT_EQ(r.form.ENoSocios->value(), 7);
        EXPECT_TRUE(r.datasetsLoaded());
    }
    {
        SCOPED_TRACE("a data of another type skips only that component");
        // Three members carry the wrong JSON type: a number for an edit, a string for a number
        // box, and a number for a radio button. Each of the three is skipped, while ENIF, whose
        // type fits, is still applied.
        Restore r(R"({"ENome":{"data":5},"ENoSocios":{"data":"12"},"EOutrosS":{"data":1},"ENIF":{"data":"9"}})");
        EXPECT_TRUE(r.result.ok);
        EXPECT_EQ(r.form.ENome->text(), QStringLiteral("antes"));
        EXPECT_EQ(r.form.ENoSocios->value(), 7);
        EXPECT_FALSE(r.form.EOutrosS->checked());
        EXPECT_EQ(r.form.ENIF->text(), QStringLiteral("9"));
        EXPECT_EQ(r.result.skipped.size(), 3);
        EXPECT_TRUE(r.datasetsLoaded());
    }
    {
        SCOPED_TRACE("a member that is not an object: the file is damaged and nothing is restored");
        // ENome comes before the bad member and is still left as "antes". This shows the whole
        // file is checked before anything is applied.
        Restore r(R"({"ENome":{"data":"novo"},"ENIF":"501","ENoSocios":{"data":3}})");
        EXPECT_FALSE(r.result.ok);
        EXPECT_EQ(r.form.ENome->text(), QStringLiteral("antes"));
        EXPECT_EQ(r.form.ENoSocios->value(), 7);
        EXPECT_FALSE(r.datasetsLoaded());
    }
    {
        SCOPED_TRACE("restored texts pass the edit's filter and length limit");
        Restore r(R"({"ENIF":{"data":"..\/12a3456789012"}})");
        EXPECT_EQ(r.form.ENIF->text(), QStringLiteral("123456789"));
    }
    {
        SCOPED_TRACE("a number box takes the rounded number");
        // 41.6 rounds to 42, not down to 41.
        Restore r(R"({"ENoSocios":{"data":41.6}})");
        EXPECT_EQ(r.form.ENoSocios->value(), 42);
    }
    {
        SCOPED_TRACE("a date edit takes the date its text denotes");
        // The date text is read day first, and single-digit parts are accepted: "6/3/2019" is 6
        // March and comes back formatted as "06/03/2019". "31/02/2019" is no date, so the edit
        // keeps its empty text.
        Restore r(R"({"EDataConstituicao":{"data":"6\/3\/2019"},"EDataVazia":{"data":"31\/02\/2019"}})");
        EXPECT_EQ(r.form.EDataConstituicao->date(), QDate(2019, 3, 6));
        EXPECT_EQ(r.form.EDataConstituicao->text(), QStringLiteral("06/03/2019"));
        EXPECT_TRUE(r.form.EDataVazia->text().isEmpty()); // not a date: unchanged
    }
    {
        SCOPED_TRACE("members of components the form does not have are ignored");
        Restore r(R"({"Gone":{"data":"x"},"ENome":{"data":"novo"}})");
        EXPECT_TRUE(r.result.ok);
        EXPECT_EQ(r.form.ENome->text(), QStringLiteral("novo"));
    }
}

TEST(StateFile, UnreadableStateFilesRestoreNothing)
{
    QTemporaryDir saveDir;
    FixtureForm saved;
    saved.fill();
    const QString good = saveDir.filePath(QStringLiteral("good.dat"));
    ASSERT_TRUE(SaveFormState(saved, good).ok);
    const QByteArray full = readAll(good);

    // Each case replaces p.dat with bytes that are either not a JSON object or that hold no member
    // for any fixture component. Each must be rejected with a reason, leaving components, datasets
    // and the log untouched.
    const QList<QPair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"truncated", full.left(full.size() / 2)},
        {"last brace missing", full.left(full.size() - 1)},
        {"not JSON", QByteArray("Data file\r\n")},
        {"an array", QByteArray("[{\"ENome\":{\"data\":\"x\"}}]")},
        {"binary", QByteArray("\x00\xFF\xFE\x01", 4)},
        {"an empty object", QByteArray("{}")},
        {"another program's JSON", QByteArray(R"({"version":{"data":"2"},"items":{}})")},
        {"a dataset file", readAll(saveDir.filePath(QStringLiteral("good/DSOutros4.dat")))},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        Restore r(bytes);
        EXPECT_FALSE(r.result.ok);
        EXPECT_FALSE(r.result.error.isEmpty());
        EXPECT_EQ(r.form.ENome->text(), QStringLiteral("antes"));
        EXPECT_FALSE(r.datasetsLoaded()); // even the dataset files beside it are left alone
        EXPECT_TRUE(r.form.log.isEmpty());
    }
    FixtureForm form;
    EXPECT_FALSE(LoadFormState(form, saveDir.filePath(QStringLiteral("absent.dat"))).ok);
    // An absent file and an empty path both fail instead of restoring nothing successfully.
    EXPECT_FALSE(LoadFormState(form, QString()).ok);
}

TEST(StateFile, ReadingChecksTheWholeSetAndChangesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.dat"));
    FixtureForm saved;
    saved.fill();
    ASSERT_TRUE(SaveFormState(saved, path).ok);
    const QString outros = dir.filePath(QStringLiteral("p/DSOutros4.dat"));
    const QByteArray packet = readAll(outros);
    // DSOutros4's file is cut in half and DSCamposMemos's file is deleted. The read must still
    // succeed, listing one file as damaged and the other as missing.
    writeAll(outros, packet.left(packet.size() / 2));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("p/DSCamposMemos.dat"))));

    FixtureForm form;
    FormStateFile state;
    ASSERT_TRUE(ReadFormState(form, path, state).ok);
    EXPECT_EQ(state.missingDataSets, QStringList{QStringLiteral("DSCamposMemos")});
    ASSERT_EQ(state.damagedDataSets.size(), 1);
    EXPECT_TRUE(state.damagedDataSets[0].startsWith(QStringLiteral("DSOutros4: ")));
    // ReadFormState only checks the set: the form's edit and handler log stay as a fresh form has
    // them.
    EXPECT_TRUE(form.ENome->text().isEmpty());
    EXPECT_TRUE(form.log.isEmpty());

    // A file whose dataset folder is gone: read, its datasets listed as missing, and no folder made for them.
    const QString lone = dir.filePath(QStringLiteral("sozinho.dat"));
    ASSERT_TRUE(QFile::copy(path, lone));
    const StateFileResult r = LoadFormState(form, lone);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(form.ENIF->text(), QStringLiteral("501234567"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("sozinho"))));
    ASSERT_TRUE(ReadFormState(form, lone, state).ok);
    // The missing datasets are listed in component order.
    EXPECT_EQ(state.missingDataSets, (QStringList{QStringLiteral("DSOutros4"), QStringLiteral("DSCamposMemos")}));
    EXPECT_FALSE(LoadFormState(form, dir.filePath(QStringLiteral("ausente.dat"))).ok);
    // Loading an absent file also must not create its dataset folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ausente"))));
}

// Every step of a save made to fail in turn: the previous set of files stays whole, and nothing is left beside it.
TEST(StateFile, SaveIsAllOrNothingAtEveryStep)
{
    struct Case
    {
        const char *what;
        SaveStep step;
        const char *file; // the end of the file's path the step must concern
    };
    const Case cases[] = {
        {"the folder", SaveStep::CreateFolder, "/p"},
        {"writing the first dataset", SaveStep::WriteTemporary, "/p/DSOutros4.dat"},
        {"writing the second dataset", SaveStep::WriteTemporary, "/p/DSCamposMemos.dat"},
        {"writing the JSON file", SaveStep::WriteTemporary, "/p.dat"},
        {"moving the first dataset aside", SaveStep::MoveAside, "/p/DSOutros4.dat"},
        {"moving the second dataset aside", SaveStep::MoveAside, "/p/DSCamposMemos.dat"},
        {"moving the JSON file aside", SaveStep::MoveAside, "/p.dat"},
        {"moving the first dataset in", SaveStep::MoveIn, "/p/DSOutros4.dat"},
        {"moving the second dataset in", SaveStep::MoveIn, "/p/DSCamposMemos.dat"},
        {"moving the JSON file in", SaveStep::MoveIn, "/p.dat"},
    };
    // The guard's destructor clears the fault hook when the test function returns, including an
    // early return from a failed ASSERT, so no later test sees an installed fault.
    struct Reset
    {
        ~Reset() { setSaveFaultForTest(nullptr); }
    } reset;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.dat"));
        FixtureForm form;
        form.fill();
        ASSERT_TRUE(SaveFormState(form, path).ok);
        const QStringList names = {QStringLiteral("p.dat"), QStringLiteral("p/DSOutros4.dat"),
                                   QStringLiteral("p/DSCamposMemos.dat")};
        QList<QByteArray> before;
        for (const QString &n : names)
            before << readAll(dir.filePath(n));

        // These changes make the new set differ from the saved one in the JSON and in both dataset
        // files, so any partial replacement would show in the byte comparison below.
        form.ENome->setText(QStringLiteral("mudou"));
        form.DSOutros4->dataSet().emptyDataSet();
        form.DSCamposMemos->dataSet().emptyDataSet();
        int hits = 0;
        // The hook is asked before each save step with the step and the file it concerns, and
        // returning true makes that step fail. Counting hits proves the save reached the chosen
        // step for the chosen file exactly once.
        setSaveFaultForTest([&](SaveStep step, const QString &file) {
            const bool fail = step == c.step && file.endsWith(QLatin1String(c.file));
            hits += fail;
            return fail;
        });
        const StateFileResult r = SaveFormState(form, path);
        setSaveFaultForTest(nullptr);
        EXPECT_EQ(hits, 1);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(readAll(dir.filePath(names[i])), before[i]) << names[i].toStdString();
        // The listings include hidden files, so a temporary or moved-aside copy with a dot name
        // would also be caught. QDir sorts the listing by name, which puts DSCamposMemos.dat
        // first.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("p.dat")});
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("p"))).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("DSCamposMemos.dat"), QStringLiteral("DSOutros4.dat")}));

        // Without the fault the same save goes through and the new set reads back.
        ASSERT_TRUE(SaveFormState(form, path).ok);
        FixtureForm back;
        ASSERT_TRUE(LoadFormState(back, path).ok);
        EXPECT_EQ(back.ENome->text(), QStringLiteral("mudou"));
        // DSOutros4 was emptied before the save, so the set that reads back has no rows.
        EXPECT_EQ(back.DSOutros4->dataSet().recordCount(), 0);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("p.dat")});
    }
}

TEST(StateFile, SingleByteLettersAreReadAsLatin1)
{
    // The bytes E7 and E3 do not form valid UTF-8 here, and the reader is expected to take them as
    // Latin-1 instead of rejecting the file.
    Restore r(QByteArray("{\"ENome\":{\"data\":\"Associa\xE7\xE3o\"}}"));
    EXPECT_TRUE(r.result.ok);
    EXPECT_EQ(r.form.ENome->text(), QStringLiteral("Associação"));
}

TEST(StateFile, DamagedDataSetFilesLeaveTheirDataSets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.dat"));
    FixtureForm saved;
    saved.fill();
    ASSERT_TRUE(SaveFormState(saved, path).ok);
    const QString outros = dir.filePath(QStringLiteral("p/DSOutros4.dat"));
    const QByteArray bytes = readAll(outros);
    // Dropping seven bytes damages DSOutros4's file. The other file is only renamed in a different
    // case, and the load must still find it, giving DSCamposMemos one row.
    writeAll(outros, bytes.left(bytes.size() - 7));
    // A copy from a case-blind file system.
    QFile::rename(dir.filePath(QStringLiteral("p/DSCamposMemos.dat")),
                  dir.filePath(QStringLiteral("p/dscamposmemos.DAT")));

    FixtureForm form;
    auto &o = form.DSOutros4->dataSet();
    // A row added before the load shows that a damaged dataset file leaves its dataset as it was,
    // instead of emptying it.
    o.append();
    o.setValue(QStringLiteral("EEntidade"), QStringLiteral("mantida"));
    o.post();
    const StateFileResult r = LoadFormState(form, path);
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.skipped.size(), 1);
    EXPECT_TRUE(r.skipped.at(0).startsWith(QStringLiteral("DSOutros4")));
    EXPECT_EQ(rows(o, QStringLiteral("EEntidade")), QStringList{QStringLiteral("mantida")});
    EXPECT_EQ(form.DSCamposMemos->dataSet().recordCount(), 1);
    EXPECT_EQ(form.ENIF->text(), QStringLiteral("501234567"));

    // A missing dataset file leaves its dataset as it is.
    QFile::remove(outros);
    EXPECT_TRUE(LoadFormState(form, path).ok);
    EXPECT_EQ(rows(o, QStringLiteral("EEntidade")), QStringList{QStringLiteral("mantida")});
}

// A dataset file that is whole on the outside but declares no fields and any number of records (84 bytes for the
// memos' dataset) is damaged like a cut one: listed, its dataset kept, everything else read, and nothing made for
// the records it announces.
TEST(StateFile, DataSetFilesAnnouncingRecordsWithoutFieldsAreDamaged)
{
    // The announced counts are the largest 32-bit value, two million and one. In every case the
    // read must report damage and create no records.
    for (const quint32 announced : {0xFFFFFFFFu, 2000000u, 1u}) {
        SCOPED_TRACE(announced);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.dat"));
        FixtureForm saved;
        saved.fill();
        ASSERT_TRUE(SaveFormState(saved, path).ok);
        for (const char *name : {"DSOutros4", "DSCamposMemos"})
            ASSERT_TRUE(tvtest::writeFile(dir.filePath(QStringLiteral("p/%1.dat").arg(QLatin1String(name))),
                                          tvtest::fieldlessDataSetFile(QLatin1String(name), announced)));

        FixtureForm form;
        auto &o = form.DSOutros4->dataSet();
        o.append();
        o.setValue(QStringLiteral("EEntidade"), QStringLiteral("mantida"));
        o.post();
        FormStateFile state;
        ASSERT_TRUE(ReadFormState(form, path, state).ok);
        const QString damaged = QStringLiteral(": o ficheiro de dados está danificado ou incompleto");
        EXPECT_EQ(state.damagedDataSets,
                  (QStringList{QStringLiteral("DSOutros4") + damaged, QStringLiteral("DSCamposMemos") + damaged}));
        // Damaged datasets get no entry in state.dataSets, so ApplyFormState leaves DSOutros4 with
        // its "mantida" row and DSCamposMemos empty.
        EXPECT_TRUE(state.dataSets.isEmpty());
        const StateFileResult r = ApplyFormState(form, state);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(form.ENIF->text(), QStringLiteral("501234567"));
        EXPECT_EQ(rows(o, QStringLiteral("EEntidade")), QStringList{QStringLiteral("mantida")});
        EXPECT_EQ(form.DSCamposMemos->dataSet().recordCount(), 0);
    }
}

TEST(StateFile, FailedSaveKeepsThePreviousFilesAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.dat"));
    FixtureForm form;
    form.fill();
    ASSERT_TRUE(SaveFormState(form, path).ok);
    const QByteArray oldJson = readAll(path);
    const QByteArray oldOutros = readAll(dir.filePath(QStringLiteral("p/DSOutros4.dat")));

    // The JSON file cannot be written (a folder holds its name): no dataset file may be replaced either.
    form.DSOutros4->dataSet().emptyDataSet();
    form.ENome->setText(QStringLiteral("mudou"));
    const QString blocked = dir.filePath(QStringLiteral("q.dat"));
    // A folder named q.dat makes the JSON file impossible to write. The folder q holds a copy of
    // the old DSOutros4 file, which the failed save must neither replace nor leave a temporary
    // beside.
    ASSERT_TRUE(QDir().mkpath(blocked));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("q"))));
    ASSERT_TRUE(
        QFile::copy(dir.filePath(QStringLiteral("p/DSOutros4.dat")), dir.filePath(QStringLiteral("q/DSOutros4.dat"))));
    StateFileResult r = SaveFormState(form, blocked);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("q/DSOutros4.dat"))), oldOutros);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("q"))).entryList(QDir::Files).size(), 1); // no temporary left

    // The dataset folder cannot be made (a file holds its name).
    writeAll(dir.filePath(QStringLiteral("r")), "x");
    r = SaveFormState(form, dir.filePath(QStringLiteral("r.dat")));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("r.dat"))));

    // No extension: the folder would be the file itself.
    r = SaveFormState(form, dir.filePath(QStringLiteral("semextensao")));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("semextensao"))));

    // None of the failed saves, made under other names, touched the earlier set at p.dat.
    EXPECT_EQ(readAll(path), oldJson);
}

TEST(StateFile, HandlerErrorsSkipTheirComponentOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.dat"));
    FixtureForm saved;
    saved.fill();
    ASSERT_TRUE(SaveFormState(saved, path).ok);
    FixtureForm form;
    // One handler throws a std::runtime_error and the other a SilentAbort. Each must cost only its
    // own component: both appear among the skipped, and later components and the datasets are
    // still restored.
    form.ENome->OnChange = [](Component &) { throw std::runtime_error("falhou"); };
    form.ENIF->OnChange = [](Component &) { throw SilentAbort(); };
    const StateFileResult r = LoadFormState(form, path);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.skipped.size(), 2);
    EXPECT_EQ(form.ENoSocios->value(), 12);
    EXPECT_EQ(form.DSOutros4->dataSet().recordCount(), 2);
}

} // namespace

namespace {

// Random damage to a state file: the restore may apply what it can read, but never crashes.
TEST(StateFile, RandomDamageNeverCrashes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.dat"));
    FixtureForm saved;
    saved.fill();
    ASSERT_TRUE(SaveFormState(saved, path).ok);
    const QByteArray good = readAll(path);
    // A fixed seed makes every run damage the same bytes. The shift drops the low bits, which in a
    // power-of-two linear congruential generator repeat with short periods.
    quint32 seed = 777;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 400; ++round) {
        QByteArray b = good;
        for (int e = 0; e < 1 + int(rnd() % 3); ++e)
            b[int(rnd() % b.size())] = char(rnd() % 2 ? rnd() : "{}[]\":,\\0"[rnd() % 10]);
        writeAll(path, b);
        FixtureForm form;
        // The result is ignored on purpose: damaged input may be partly applied or rejected, and
        // the test only requires that the load returns and the form still works.
        LoadFormState(form, path);
        // The form stays usable.
        form.ENome->setText(QStringLiteral("depois"));
        EXPECT_EQ(form.ENome->text(), QStringLiteral("depois"));
    }
}

} // namespace
