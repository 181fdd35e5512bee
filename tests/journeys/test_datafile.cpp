// "Abrir dados" through the main window's own toolbar: a damaged data file is refused with its reason and the
// window keeps what the user had typed.
#include "fixture.h"
#include "platform/qt/qtviews.h"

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
