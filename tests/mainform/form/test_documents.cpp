// The document lists: picking files under each list's limit, removing entries, the documents folder.
#include "fixture.h"
#include "mainform/form/documents.h"
#include <QDir>
#include <QFile>

class DocumentsTest : public FormTest
{
protected:
    // A file of the given size in the test's documents folder.
    QString file(const QString &name, qint64 size = 10)
    {
        const QString path = documents.path() + u8("/") + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size));
        return path;
    }
    // The user presses a select button and picks a file (or cancels with an empty optional).
    bool pick(int button, const std::optional<QString> &path)
    {
        dialogs.files.push_back(path);
        const size_t before = dialogs.fileRequests.size();
        const bool ok = tv::guard([&] { get<tv::Button>(QStringLiteral("Button%1").arg(button)).click(); });
        const bool asked = dialogs.fileRequests.size() > before;
        if (!asked)
            dialogs.files.pop_back();
        return ok && asked;
    }
};

TEST_F(DocumentsTest, EachListTakesFilesUnderItsLimit)
{
    const QString a = file(u8("a.pdf")), b = file(u8("b.pdf"));
    // A one-file list: full after one pick, the select button then asks nothing.
    EXPECT_TRUE(pick(9, a));
    EXPECT_FALSE(pick(9, b));
    EXPECT_EQ(list(1).items(), QStringList{a});
    EXPECT_EQ(list(1).itemIndex(), 0);
    EXPECT_TRUE(dialogs.texts().isEmpty());

    // The statutes take any number, but each file once (exact comparison, letter case counts).
    EXPECT_TRUE(pick(11, a));
    EXPECT_TRUE(pick(11, b));
    EXPECT_FALSE(pick(11, a)); // refused: the command ends there
    EXPECT_EQ(dialogs.texts(), QStringList{u8("Este ficheiro já se encontra na lista!")});
    const QString upper = documents.path() + u8("/A.PDF");
    EXPECT_TRUE(pick(11, upper));
    EXPECT_EQ(list(2).items(), (QStringList{a, b, upper}));
    EXPECT_EQ(list(2).itemIndex(), 2);

    // A cancelled dialog changes nothing.
    EXPECT_TRUE(pick(13, std::nullopt));
    EXPECT_EQ(list(3).count(), 0);
    // Every list picks through the documents dialog with the settings' filter.
    EXPECT_EQ(dialogs.fileRequests.back().filter, u8("PDF|*.pdf"));
    EXPECT_FALSE(dialogs.fileRequests.back().save);
}

TEST_F(DocumentsTest, ActivityPlanAndOtherDocumentsFollowYearsAndSettings)
{
    const QString a = file(u8("a.pdf")), b = file(u8("b.pdf"));
    struct Case
    {
        const char *name;
        int button, list;
        std::function<void()> setup;
        int accepted;
    };
    const Case cases[] = {
        {"plan, one year", 25, 9, [&] { radio("EAnosCandidatura1").setChecked(true); }, 1},
        {"plan, two years", 25, 9, [&] { radio("EAnosCandidatura2").setChecked(true); }, 2},
        {"others, limit 1", 35, 14, [&] { form->NumMaxAnexos = 1; }, 1},
        // Any other limit means none: a sixth file is taken with a limit of 5.
        {"others, limit 5", 35, 14, [&] { form->NumMaxAnexos = 5; }, 2},
        {"others, limit 0", 35, 14, [&] { form->NumMaxAnexos = 0; }, 2},
    };
    for (const Case &c : cases) {
        list(c.list).clear();
        c.setup();
        pick(c.button, a);
        pick(c.button, b);
        EXPECT_EQ(list(c.list).count(), c.accepted) << c.name;
    }
    for (int i = 0; i < 6; ++i)
        pick(35, file(u8("outro%1.pdf").arg(i)));
    form->NumMaxAnexos = 5;
    EXPECT_EQ(list(14).count(), 2 + 6);
}

TEST_F(DocumentsTest, FilesOverTwelveMebibytesAreRefused)
{
    const qint64 limit = 12582912;
    const QString exact = file(u8("exact.pdf"), limit);
    const QString over = file(u8("over.pdf"), limit + 1);
    EXPECT_TRUE(pick(11, exact));
    EXPECT_TRUE(dialogs.texts().isEmpty());
    EXPECT_FALSE(pick(11, over));
    EXPECT_EQ(dialogs.texts(), QStringList{u8("Ficheiro demasiado grande!")});
    EXPECT_FALSE(pick(15, over));
    EXPECT_EQ(list(2).items(), QStringList{exact});
    EXPECT_EQ(list(4).count(), 0);
    // A name with no file behind it passes (the validation reports it later).
    EXPECT_TRUE(pick(15, documents.path() + u8("/gone.pdf")));
    EXPECT_EQ(list(4).count(), 1);
    EXPECT_EQ(mainform::DocumentLists::FileSize(exact), limit);
    EXPECT_EQ(mainform::DocumentLists::FileSize(documents.path() + u8("/gone.pdf")), -1);
    EXPECT_EQ(mainform::DocumentLists::FileSize(documents.path()), -1);
}

TEST_F(DocumentsTest, RemovingTakesTheSelectedEntryAndSelectsTheLast)
{
    auto &lb = list(2);
    lb.setItems({u8("/a.pdf"), u8("/b.pdf"), u8("/c.pdf")});
    lb.setItemIndex(0);
    get<tv::Button>("Button12").click();
    EXPECT_EQ(lb.items(), (QStringList{u8("/b.pdf"), u8("/c.pdf")}));
    EXPECT_EQ(lb.itemIndex(), 1);
    EXPECT_EQ(form->focused(), &lb);

    lb.setItemIndex(-1);
    get<tv::Button>("Button12").click();
    EXPECT_EQ(lb.count(), 2);
    EXPECT_EQ(lb.itemIndex(), 1);

    auto &one = list(1);
    one.setItems({u8("/a.pdf")});
    one.setItemIndex(0);
    get<tv::Button>("Button10").click();
    EXPECT_EQ(one.count(), 0);
    EXPECT_EQ(one.itemIndex(), -1);
}

TEST_F(DocumentsTest, FolderOfTheEntityIsOpenedAsOnePath)
{
    form->vAno = 2025;
    edit("ENIF").setText(u8("500000000"));
    form->documents().AbrePastaFicheiros();
    edit("ENIF").setText(QString());
    form->documents().AbrePastaFicheiros();
    EXPECT_EQ(dialogs.folders,
              (QStringList{QDir::toNativeSeparators(documents.path() + u8("/TessariaVavevide/2025/500000000")),
                           QDir::toNativeSeparators(documents.path() + u8("/TessariaVavevide/2025/"))}));
}
