// The back office signs in, in the real window, over a form that held an entity: the form is emptied as its sign-in
// empties it, and no "!" mark stands beside a field that is only empty. With TV_SCREENSHOT_DIR set, the window is
// saved there as a PNG.
#include "fixture.h"
#include "platform/qt/qtviews.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QWidget>

using namespace journey;

namespace {

const char *const kMarks[] = {"ErroENIF", "ErroENISS", "ErroEIBAN", "ErroEEmail", "ErroECodigoPostal"};

} // namespace

class ClearedFormTest : public JourneyTest
{
protected:
    // The entity's form as the association left it, then its sign-out and the back office's sign-in.
    void signOutAndInAsBackOffice(QWidget *window, const QString &shot)
    {
        // The association's own form shows its valid tax number without a mark.
        EXPECT_EQ(text(u"ENIF"_s), kNif);
        EXPECT_FALSE(label(u"ErroENIF"_s).visible());
        dialogs.answers.push_back(true); // "Confirma que pretende terminar sessão?"
        ASSERT_TRUE(press(u"BInicioSessao"_s));
        ASSERT_FALSE(f().cSessaoIniciada);
        loginUser = kBackOffice;
        loginPwd = kBackOfficePwd;
        boxAnswers = {};
        ASSERT_TRUE(press(u"BInicioSessao"_s)) << dialogs.texts().join(u"|"_s).toStdString();
        ASSERT_TRUE(f().uBO);
        get<tv::TabItem>(u"TbIdentMest"_s).select();
        get<tv::TabItem>(u"TbEnt1"_s).select();
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("TV_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            window->grab().save(QDir(dir).filePath(shot + u".png"_s));
        EXPECT_EQ(text(u"ENIF"_s), QString());
        auto *nif = qobject_cast<QWidget *>(tv::widgetOf(edit(u"ENIF"_s)));
        ASSERT_TRUE(nif && nif->isVisible());
        for (const char *mark : kMarks) {
            EXPECT_FALSE(label(QString::fromLatin1(mark)).visible()) << mark;
            auto *shown = qobject_cast<QLabel *>(tv::widgetOf(label(QString::fromLatin1(mark))));
            ASSERT_TRUE(shown) << mark;
            EXPECT_FALSE(shown->isVisible()) << mark;
        }
        // The mark still follows the field's text afterwards: a tax number that fails its check is marked.
        edit(u"ENIF"_s).setReadOnly(false);
        edit(u"ENIF"_s).setText(u"123456780"_s);
        QApplication::processEvents();
        EXPECT_TRUE(qobject_cast<QLabel *>(tv::widgetOf(label(u"ErroENIF"_s)))->isVisible());
    }
};

TEST_F(ClearedFormTest, BackOfficeSignInOverALoadedEntityShowsNoMarkBesideTheEmptyNif)
{
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    signOutAndInAsBackOffice(window, u"backoffice-over-loaded-entity"_s);
    window->close();
    delete window;
}

TEST_F(ClearedFormTest, BackOfficeSignInAfterTheAssociationsImportShowsNoMarkBesideTheEmptyNif)
{
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    fill();
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s); // the submission's forced save
    ASSERT_TRUE(press(u"Image6"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    ASSERT_TRUE(press(u"Image7"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    EXPECT_EQ(text(u"ENomeEntidade"_s), kEntity); // imported
    signOutAndInAsBackOffice(window, u"backoffice-after-import"_s);
    window->close();
    delete window;
}
