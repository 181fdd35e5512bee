// The document lists and their files in the entity's documents folder.
#include "fixture.h"
#include "mainform/form/clearing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace imptest;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST_F(ImportTest, DocumentListsAreRebuiltFromTheRecordsAndTheFilesDownloaded)
{
    scriptApplication();
    // T009 with a gap after position 0; T005 recorded at position 1 only, which a list of one never reads.
    answer("LeDocumentos|123456789|T009|2026|0", rec({{"nomeficheiro", u8("Plano_0.pdf")}}));
    answer("LeDocumentos|123456789|T009|2026|2", rec({{"nomeficheiro", u8("Plano_2.pdf")}}));
    answer("LeDocumentos|123456789|T005|2026|1", rec({{"nomeficheiro", u8("Ata.pdf")}}));
    file(u8("T009"), u8("Plano_0.pdf"), QByteArray("plano"));
    signInEntity();
    list(5).addItem(u8("/antigo/Ata.pdf"));
    list(13).addItem(u8("/antigo/Declaração.pdf"));
    // A file of a name no record mentions stays in the folder.
    ASSERT_TRUE(writeFile(entityFolder() + u8("/Meu.txt"), "meu"));

    ASSERT_TRUE(runImport());
    const QString dir = entityFolder() + u8("/");
    EXPECT_EQ(list(2).items(), (QStringList{dir + u8("Estatutos_0.pdf"), dir + u8("Estatutos_1.pdf")}));
    EXPECT_EQ(list(9).items(), QStringList{dir + u8("Plano_0.pdf")});
    EXPECT_TRUE(list(5).items().isEmpty());
    EXPECT_TRUE(list(13).items().isEmpty());
    EXPECT_EQ(readAll(dir + u8("Cartão NIF.pdf")), QByteArray("%PDF cartao\0\r\n", 15));
    EXPECT_EQ(readAll(dir + u8("Estatutos_1.pdf")), QByteArray("estatutos 1"));
    EXPECT_EQ(readAll(dir + u8("Plano_0.pdf")), QByteArray("plano"));
    EXPECT_EQ(readAll(dir + u8("Meu.txt")), QByteArray("meu"));

    // Reads: position 0 of every list of one; 0, 1 and the empty 2 of T002; 0 and the empty 1 of T009 (the gap
    // ends it); the empty 0 of T014.
    QStringList reads;
    const int from = int(calls.lastIndexOf(QRegularExpression(u8("^LeApoio_Financeiro\\|.*"))));
    for (const QString &c : calls.mid(from))
        if (c.startsWith(u8("LeDocumentos|")))
            reads << c.section(u'|', 2, 2) + u'/' + c.section(u'|', 4, 4);
    QStringList expected;
    for (int t = 1; t <= 14; ++t) {
        const QString type = u8("T%1").arg(t, 3, 10, QLatin1Char('0'));
        const int last = t == 2 ? 2 : t == 9 ? 1 : 0;
        for (int p = 0; p <= last; ++p)
            expected << type + u'/' + QString::number(p);
    }
    EXPECT_EQ(reads, expected);
}

TEST_F(ImportTest, ADocumentThatDidNotArriveIsNotListedKeepsItsOlderFileAndIsNamed)
{
    struct Case
    {
        const char *what;
        bool transport;  // the download call fails as a lost connection does
        bool fault;      // the server answers a fault (no such file)
        bool unwritable; // the content came but cannot be written where it goes
    };
    const Case cases[] = {
        {"connection lost", true, false, false},
        {"fault of the server", false, true, false},
        {"file cannot be written", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearAnswers();
        dialogs.clear();
        scriptApplication();
        signInEntity();
        const QString dir = entityFolder() + u8("/");
        QDir(dir).removeRecursively();
        ASSERT_TRUE(writeFile(dir + u8("Cartão NIF.pdf"), "antigo"));
        if (c.unwritable)
            ASSERT_TRUE(QDir().mkpath(dir + u8("Estatutos_1.pdf"))); // a folder stands where the file would go
        else
            ASSERT_TRUE(writeFile(dir + u8("Estatutos_1.pdf"), "antigo"));
        if (c.transport)
            fail(u8("DownloadFile|Estatutos_1.pdf"));
        if (c.fault)
            noFile(u8("T002"), u8("Estatutos_1.pdf"));

        ASSERT_TRUE(runImport());
        // One that came but could not be written says why.
        EXPECT_EQ(shown(), QStringList{u8("Importação concluída!\r\n\r\nNão foi possível descarregar estes documentos, "
                                          "que não constam das listas:\r\nEstatutos_1.pdf") +
                                       (c.unwritable ? u8(" (já existe uma pasta com este nome)") : QString())});
        // The documents that came replace their older copies; the one that did not is not listed and its older
        // copy stays.
        EXPECT_EQ(readAll(dir + u8("Cartão NIF.pdf")), QByteArray("%PDF cartao\0\r\n", 15));
        EXPECT_EQ(list(2).items(), QStringList{dir + u8("Estatutos_0.pdf")});
        EXPECT_EQ(readAll(dir + u8("Estatutos_0.pdf")), QByteArray("estatutos 0"));
        if (!c.unwritable)
            EXPECT_EQ(readAll(dir + u8("Estatutos_1.pdf")), QByteArray("antigo"));
        EXPECT_TRUE(concluded());
        fail(QString());
        form->clearing().LimpaTudo();
    }
}

TEST_F(ImportTest, NamesThatAreNotBareFileNamesAreSkipped)
{
    const char *const hostile[] = {"../fora.pdf", "sub/dentro.pdf", "a\\b.pdf", "C:fora.pdf", "..", "CON.pdf", "nul",
                                   "fim.",        "tab\tnome.pdf",  ""};
    scriptApplication();
    int p = 0;
    for (const char *name : hostile) {
        answer(u8("LeDocumentos|123456789|T014|2026|%1").arg(p++), rec({{"nomeficheiro", u8(name)}}));
        file(u8("T014"), u8(name), QByteArray("hostil"));
    }
    answer(u8("LeDocumentos|123456789|T014|2026|%1").arg(p), rec({{"nomeficheiro", u8("Outros_10.pdf")}}));
    file(u8("T014"), u8("Outros_10.pdf"), QByteArray("bom"));
    signInEntity();

    ASSERT_TRUE(runImport());
    const QString dir = entityFolder() + u8("/");
    // The list reads on past them; only the good name is listed and written.
    EXPECT_EQ(list(14).items(), QStringList{dir + u8("Outros_10.pdf")});
    EXPECT_EQ(readAll(dir + u8("Outros_10.pdf")), QByteArray("bom"));
    EXPECT_FALSE(called(u8("DownloadFile|../fora.pdf")));
    EXPECT_FALSE(called(u8("DownloadFile|CON.pdf")));
    const QStringList written = QDir(dir).entryList(QDir::Files);
    EXPECT_EQ(written.size(), 4) << written.join(u',').toStdString(); // T001, two of T002, the good one
    EXPECT_FALSE(QFile::exists(root.filePath(u8("docs/TessariaVavevide/2026/fora.pdf"))));
    // They are recorded documents the user does not get: the closing message names them.
    EXPECT_EQ(shown(), QStringList{u8("Importação concluída!\r\n\r\nNão foi possível descarregar estes documentos, que "
                                      "não constam das listas:\r\n../fora.pdf\r\nsub/dentro.pdf\r\na\\b.pdf\r\n"
                                      "C:fora.pdf\r\n..\r\nCON.pdf\r\nnul\r\nfim.\r\ntab\tnome.pdf\r\n"
                                      "(documento T014 sem nome)")});
}

TEST_F(ImportTest, AFolderThatCannotBeMadeEndsTheRun)
{
    scriptApplication();
    // Nothing for the entity load's own documents: the first document is the import's, in list 5.
    for (const char *key : {"LeDocumentos|123456789|T001|2026|0", "LeDocumentos|123456789|T002|2026|0",
                            "LeDocumentos|123456789|T002|2026|1"})
        answer(key, QString());
    answer("LeDocumentos|123456789|T005|2026|0", rec({{"nomeficheiro", u8("Ata.pdf")}}));
    file(u8("T005"), u8("Ata.pdf"), QByteArray("ata"));
    signInEntity();
    // The year's folder is a file: the entity folder cannot be made under it.
    ASSERT_TRUE(writeFile(root.filePath(u8("docs/TessariaVavevide/2026")), "não é pasta"));

    ASSERT_TRUE(runImport());
    EXPECT_EQ(shown(), QStringList{u8("Ocorreu um erro ao importar: Impossivel gravar ficheiro\r\nA importação não foi "
                                      "efetuada: o formulário ficou como estava antes de importar.")});
    EXPECT_TRUE(list(5).items().isEmpty());
    EXPECT_TRUE(get<tv::Component>("Image7").enabled());
}

TEST_F(ImportTest, DocumentsGoUnderTheYearOfTheRun)
{
    scriptApplication();
    signInEntity();
    // The back office may have chosen another year than the one the program started with.
    form->vAno = 2024;
    answer("leSubmissoes|123456789|2024", rec({{"data", u8("01-03-2024 10:00:00")}, {"utilizador", kNif}}));
    answer("LeDocumentos|123456789|T001|2024|0", rec({{"nomeficheiro", u8("Cartão NIF.pdf")}}));
    file(u8("T001"), u8("Cartão NIF.pdf"), QByteArray("2024"), 2024);

    ASSERT_TRUE(runImport());
    EXPECT_EQ(list(1).items(), QStringList{root.filePath(u8("docs/TessariaVavevide/2024/123456789/Cartão NIF.pdf"))});
    EXPECT_TRUE(called(u8("DownloadFile|Cartão NIF.pdf|123456789|T001|2024")));
}
