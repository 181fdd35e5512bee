// "Abrir dados" through the main window's own toolbar: a damaged data file is refused with its reason and the
// window keeps what the user had typed.
#include "common/TSaveStateHelper.h"
#include "fixture.h"
#include "platform/qt/qtviews.h"
#include "tests/support/fieldlessdataset.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

using namespace journey;

TEST_F(JourneyTest, DamagedDataFileIsRefusedAndTheWindowKeepsItsWork)
{
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    auto *name = qobject_cast<QLineEdit *>(tv::widgetOf(edit(u"ENomeEntidade"_s)));
    ASSERT_TRUE(name);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, u"Coro do Castelo"_s);
    QApplication::processEvents();
    ASSERT_EQ(text(u"ENomeEntidade"_s), u"Coro do Castelo"_s);

    const QString damaged = m_root.filePath(u"danificado.dat"_s);
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"ENomeEntidade\":{\"data\":\"Outro");
    }
    dialogs.clear();
    dialogs.files.push_back(damaged);
    QWidget *open = tv::widgetOf(get<tv::Image>(u"Image2"_s));
    ASSERT_TRUE(open && open->isVisible());
    QTest::mouseClick(open, Qt::LeftButton);
    QApplication::processEvents();

    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_FALSE(dialogs.fileRequests.front().save);
    EXPECT_EQ(dialogs.texts(),
              QStringList{u"Não foi possível abrir o ficheiro \"%1\": o ficheiro está danificado ou não é um ficheiro "
                          "de dados deste programa."_s.arg(QDir::toNativeSeparators(damaged))});
    EXPECT_EQ(name->text(), u"Coro do Castelo"_s);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
    EXPECT_FALSE(QFileInfo::exists(m_root.filePath(u"danificado"_s)));

    boxAnswers = {false};
    window->close();
    QApplication::processEvents();
    delete window;
}

// A data file whose list file is whole on the outside but announces records without a field to hold them (every
// record count): "Abrir dados" opens what can be read, names the list it could not read, and the window goes on. The
// list file itself, picked in the dialog, is not a data file: it is refused and the window keeps its work.
TEST_F(JourneyTest, DataFileWithAListFileWithoutFieldsOpensTheRestAndNamesTheList)
{
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    auto *name = qobject_cast<QLineEdit *>(tv::widgetOf(edit(u"ENomeEntidade"_s)));
    ASSERT_TRUE(name);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, u"Banda da Ribeira"_s);
    QApplication::processEvents();
    const QString saved = m_root.filePath(u"enviado.dat"_s);
    ASSERT_TRUE(tv::SaveFormState(f(), saved).ok);
    const QString listFile = m_root.filePath(u"enviado/DSOutros4.dat"_s);
    ASSERT_TRUE(tvtest::writeFile(listFile, tvtest::fieldlessDataSetFile(u"DSOutros4"_s, 0xFFFFFFFF)));

    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, u"Coro do Castelo"_s);
    QApplication::processEvents();
    QWidget *open = tv::widgetOf(get<tv::Image>(u"Image2"_s));
    ASSERT_TRUE(open && open->isVisible());

    // The list file picked on its own.
    dialogs.clear();
    dialogs.files.push_back(listFile);
    QTest::mouseClick(open, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.texts(),
              QStringList{u"Não foi possível abrir o ficheiro \"%1\": o ficheiro está danificado ou não é um ficheiro "
                          "de dados deste programa."_s.arg(QDir::toNativeSeparators(listFile))});
    EXPECT_EQ(name->text(), u"Coro do Castelo"_s);

    // The data file: the rest comes back, the list is named and stays empty.
    dialogs.clear();
    dialogs.files.push_back(saved);
    QTest::mouseClick(open, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(dialogs.texts(),
              QStringList{u"Atenção!\r\nO ficheiro foi aberto, mas as listas seguintes não puderam ser lidas da pasta "
                          "\"%1\" e ficam vazias:\r\n- Apoios não financeiros recebidos no ano anterior (ficheiro "
                          "danificado)"_s.arg(QDir::toNativeSeparators(m_root.filePath(u"enviado"_s)))});
    EXPECT_EQ(name->text(), u"Banda da Ribeira"_s);
    EXPECT_EQ(dataSet(u"DSOutros4"_s).recordCount(), 0);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);

    boxAnswers = {false};
    window->close();
    QApplication::processEvents();
    delete window;
}
