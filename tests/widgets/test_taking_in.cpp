// What the boxes of the main form show is what the program keeps: dates typed into the row editors after a click,
// and counts, amounts and dates still being typed when a command reads the form (a toolbar picture clicked while
// the focus stays in the box, the auto-save's tick). Each case types as a person does, through the real window.
#include "common/TSaveStateHelper.h"
#include "common/UCaixaConfirma.h"
#include "mainform/TTabbedForm.h"
#include "mainform/shell/lifecycle.h"
#include "mainwindow.h"
#include "platform/qt/qtviews.h"
#include "platform/text/dates.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "program.h"
#include "sheet.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace widgets;

namespace {

class TakingIn : public MainWindowTest
{
};

// The event lists' dates: entering an empty one shows 1 January of the year before, and whatever the user types
// over it, wherever they clicked, is the date of the row that "Adicionar linha" adds.
struct RowDate
{
    const char *meant;
    int list;         // 1 activities, 2 participations
    bool doubleClick; // into the date
    QString keys;
    QString rowDate; // the date of the row added ("" when no row is added)
    QString message; // what the user is told ("" for nothing)
};

TEST_F(TakingIn, RowEditorDatesTakeWhatIsTyped)
{
    const RowDate cases[] = {
        {"an activity on 12 December", 1, false, QStringLiteral("12/12/2025"), QStringLiteral("12/12/2025"), {}},
        {"an activity on 15 June, typed as digits",
         1,
         false,
         QStringLiteral("15062025"),
         QStringLiteral("15/06/2025"),
         {}},
        {"an activity on 29 November, after a double click",
         1,
         true,
         QStringLiteral("29/11/2025"),
         QStringLiteral("29/11/2025"),
         {}},
        {"a participation on 20 November", 2, false, QStringLiteral("20/11/2025"), QStringLiteral("20/11/2025"), {}},
        {"a participation on 3 May, after a double click",
         2,
         true,
         QStringLiteral("3/5/2025"),
         QStringLiteral("03/05/2025"),
         {}},
        {"an activity of this year",
         1,
         false,
         QStringLiteral("12/12/2026"),
         {},
         QStringLiteral("Data só pode ser do ano anterior.")},
        {"an activity on 31 April",
         1,
         false,
         QStringLiteral("31/04/2025"),
         {},
         QStringLiteral("'31/04/2025' não é uma data válida")},
    };
    for (const RowDate &c : cases) {
        SCOPED_TRACE(c.meant);
        dialogs.clear();
        const QByteArray n = QByteArray::number(c.list);
        const QByteArray date = "DData" + n;
        const char *dataset = c.list == 1 ? "DSDesenvAnoAnt1" : "DSParticipaPromovCM2";
        const char *add = c.list == 1 ? "BtADesenvAnoAnt1" : "BtAParticipaPromovCM2";
        auto &ds = rows(dataset);
        const int before = ds.recordCount();
        form->get<tv::DateEdit>(QString::fromLatin1(date)).setText(QString()); // as the editor is cleared
        reveal(date.constData());
        if (c.list == 2 && widget("ENumeroParticipacoes")->isVisible() &&
            form->get<tv::NumberBox>(QStringLiteral("ENumeroParticipacoes")).value() < 5) {
            retype("ENumeroParticipacoes", QStringLiteral("5"));
            QApplication::processEvents();
        }
        click("MLocal" + n);
        type("MLocal" + n, QStringLiteral("Selvora"));
        click("MEvento" + n);
        type("MEvento" + n, QString::fromUtf8(c.meant));
        auto *box = widget<QLineEdit>(date.constData());
        ASSERT_TRUE(box && box->isVisible());
        if (c.doubleClick)
            QTest::mouseDClick(box, Qt::LeftButton, {}, box->rect().center());
        else
            click(date.constData());
        ASSERT_TRUE(box->hasFocus());
        EXPECT_EQ(box->text(), QStringLiteral("01/01/2025")) << "an empty event date starts at the year before";
        type(date.constData(), c.keys);
        click(add);
        if (c.rowDate.isEmpty()) {
            EXPECT_EQ(ds.recordCount(), before);
            EXPECT_TRUE(said().startsWith(c.message)) << said().toStdString();
            continue;
        }
        EXPECT_EQ(said(), QString());
        ASSERT_EQ(ds.recordCount(), before + 1);
        EXPECT_EQ(tv::formatShortDate(ds.value(QStringLiteral("EData")).toDate()), c.rowDate);
        EXPECT_EQ(ds.value(QStringLiteral("EEvento")).toString(), QString::fromUtf8(c.meant));
    }
}

// A toolbar picture takes no focus: "Gravar dados" clicked while the user is still in a box saves what the box
// shows, taken in by the rules of leaving it.
struct StillTyping
{
    const char *meant;
    const char *box;
    QString keys;
    QJsonValue saved;       // what the data file holds for the box
    const char *shownAfter; // what the box shows once the save is done
};

TEST_F(TakingIn, SavingWhileTheFocusIsStillInABox)
{
    const StillTyping cases[] = {
        {"8 members", "ENoSocios", QStringLiteral("8"), QJsonValue(8), "8"},
        {"12 full-time workers", "ENoTrabAssalTempoInteiro", QStringLiteral("12"), QJsonValue(12), "12"},
        {"no member count at all", "ENoSocios", QString(), QJsonValue(0), "0"},
        {"1234,50 € of other financing", "EOutros", QStringLiteral("1234,5"), QJsonValue(QStringLiteral(" 1 234,50 €")),
         " 1 234,50 €"},
        {"founded on 15 June 2025, typed after a click", "EDataConstituicao", QStringLiteral("15/06/2025"),
         QJsonValue(QStringLiteral("15/06/2025")), "15/06/2025"},
        {"founded on 29 February 1988, typed as digits", "EDataConstituicao", QStringLiteral("29021988"),
         QJsonValue(QStringLiteral("29/02/1988")), "29/02/1988"},
    };
    int n = 0;
    for (const StillTyping &c : cases) {
        SCOPED_TRACE(c.meant);
        dialogs.clear();
        reveal(c.box);
        auto *line = widget<QLineEdit>(c.box);
        ASSERT_TRUE(line);
        if (comp(c.box).className() == QLatin1String("TDateEdit")) {
            click(c.box);
            type(c.box, c.keys);
        } else {
            retype(c.box, c.keys);
            if (c.keys.isEmpty())
                QTest::keyClick(line, Qt::Key_Delete);
        }
        ASSERT_TRUE(line->hasFocus());
        const QString file = dir.filePath(QStringLiteral("candidatura%1.dat").arg(++n));
        dialogs.files.push_back(file);
        click("Image1");
        ASSERT_EQ(dialogs.fileRequests.size(), 1u) << said().toStdString();
        EXPECT_EQ(written(file, c.box), c.saved);
        EXPECT_EQ(line->text(), QString::fromUtf8(c.shownAfter));
        EXPECT_EQ(said(), QString());
        if (QLatin1String(c.box) == QLatin1String("EOutros")) {
            EXPECT_EQ(*form->varField(QStringLiteral("VarEOutros")), 1234.5);
            EXPECT_EQ(form->get<tv::Edit>(QStringLiteral("ETotal")).text(), QStringLiteral(" 1 234,50 €"));
            EXPECT_EQ(written(file, "ETotal"), QJsonValue(QStringLiteral(" 1 234,50 €")));
            // Back in the box the amount is edited as plain digits again: the user goes on typing where they were.
            type(c.box, QStringLiteral("6"));
            EXPECT_TRUE(line->text().startsWith(QStringLiteral("1234,56"))) << line->text().toStdString();
            click("EFundosEuropeus");
            EXPECT_EQ(*form->varField(QStringLiteral("VarEOutros")), 1234.56);
            EXPECT_EQ(line->text(), QStringLiteral(" 1 234,56 €"));
        }
    }
}

// A date typed into the box is checked when a command takes it in: an impossible one stops the command, says why
// and leaves the box as it was.
TEST_F(TakingIn, AnImpossibleDateStopsTheCommandThatWouldReadIt)
{
    reveal("EDataConstituicao");
    form->get<tv::DateEdit>(QStringLiteral("EDataConstituicao")).setText(QStringLiteral("07/03/2019"));
    click("EDataConstituicao");
    type("EDataConstituicao", QStringLiteral("31/04/2019"));
    dialogs.files.push_back(dir.filePath(QStringLiteral("nunca.dat")));
    click("Image1");
    EXPECT_TRUE(dialogs.fileRequests.empty()) << "no save was offered";
    EXPECT_EQ(said(), QStringLiteral("'31/04/2019' não é uma data válida. Escreva o dia, o mês e o ano, por exemplo "
                                     "15/06/2025."));
    EXPECT_EQ(form->get<tv::DateEdit>(QStringLiteral("EDataConstituicao")).text(), QStringLiteral("07/03/2019"));
    EXPECT_EQ(widget<QLineEdit>("EDataConstituicao")->text(), QStringLiteral("07/03/2019"));
}

// The participation count: more digits than 9999 has never reach the box, so no conversion text in English can.
TEST_F(TakingIn, AParticipationCountTakesFourDigits)
{
    reveal("ENumeroParticipacoes");
    retype("ENumeroParticipacoes", QStringLiteral("12345678901"));
    EXPECT_EQ(widget<QLineEdit>("ENumeroParticipacoes")->text(), QStringLiteral("1234"));
    click("Image5"); // "Validar" while the count still has the focus
    EXPECT_EQ(form->get<tv::NumberBox>(QStringLiteral("ENumeroParticipacoes")).text(), QStringLiteral("10"));
    for (const QString &t : dialogs.texts())
        EXPECT_FALSE(t.contains(QStringLiteral("valid"))) << t.toStdString();
}

// The auto-save of the running program, every second here: its tick writes what the boxes show while the user is
// still typing in one, and leaves the typing as it was.
class AutoSaveWhileTyping : public ProgramFixture
{
protected:
    QByteArray moreSettings() const override { return "[Program]\nAutoSaveInterval=1\n"; }
    QString recovered(const char *name) const
    {
        QFile in(TabbedForm->lifecycle().workingFolder() + QStringLiteral("recover.dat"));
        if (!in.open(QIODevice::ReadOnly))
            return {};
        const QJsonValue v = QJsonDocument::fromJson(in.readAll())
                                 .object()
                                 .value(QString::fromUtf8(name))
                                 .toObject()
                                 .value(QStringLiteral("data"));
        return v.isDouble() ? QString::number(v.toInt()) : v.toString();
    }
};

TEST_F(AutoSaveWhileTyping, TheTickSavesWhatTheBoxShows)
{
    struct Step
    {
        const char *box;
        QString keys;
        QString saved;
    };
    const Step steps[] = {
        {"ENoSocios", QStringLiteral("8"), QStringLiteral("8")},
        {"EDataConstituicao", QStringLiteral("15062025"), QStringLiteral("15/06/2025")},
        {"ENoTrabAssalTempoParcial", QStringLiteral("37"), QStringLiteral("37")},
    };
    size_t step = 0;
    bool typed = false;
    bool closing = false;
    QDeadlineTimer deadline(15000);
    QStringList seen;
    QTimer player;
    player.setInterval(20);
    QObject::connect(&player, &QTimer::timeout, [&] {
        // While the program waits for the service its windows refuse input: the person types once it has ended.
        if (tv::app().waiting())
            return;
        if (FCaixaConfirma && FCaixaConfirma->visible()) {
            QTest::mouseClick(tv::widgetOf(FCaixaConfirma->BNao), Qt::LeftButton);
            return;
        }
        if (!TabbedForm || !TabbedForm->visible() || TabbedForm->lifecycle().workingFolder().isEmpty())
            return;
        QWidget *w = tv::windowOf(*TabbedForm);
        if (step < std::size(steps) && !deadline.hasExpired()) {
            const Step &s = steps[step];
            auto &c = TabbedForm->get<tv::Component>(QString::fromUtf8(s.box));
            auto *line = qobject_cast<QLineEdit *>(tv::widgetOf(c));
            if (!typed) {
                QApplication::setActiveWindow(w);
                for (tv::Component *p = c.parent(); p; p = p->parent())
                    if (auto *tab = dynamic_cast<tv::TabItem *>(p))
                        tab->select();
                QApplication::processEvents();
                QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
                if (!line->hasFocus())
                    return; // the window is not up yet
                line->selectAll();
                QTest::keyClicks(line, s.keys);
                typed = true;
                return;
            }
            if (recovered(s.box) == s.saved) {
                // The tick changed nothing of what is being typed.
                seen << QString::fromUtf8(s.box) + QLatin1Char('=') + line->text() +
                            (line->hasFocus() ? QString() : QStringLiteral(" (focus lost)"));
                ++step;
                typed = false;
            }
            return;
        }
        if (!closing) {
            closing = true;
            QTimer::singleShot(0, w, [w] { w->close(); }); // "Deseja efetuar a gravação?" is answered "Não"
        }
    });
    player.start();
    const int code = tv::app().run();
    player.stop();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ENoSocios=8"), QStringLiteral("EDataConstituicao=15/06/2025"),
                                 QStringLiteral("ENoTrabAssalTempoParcial=37")}))
        << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
