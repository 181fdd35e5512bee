// The Qt view: user input reaches the components with the user-side event rules.
#include "platform/qt/qtviews.h"
#include "platform/ui/application.h"
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace tv;

namespace {
struct Fixture : Form
{
    Fixture() : Form(QStringLiteral("TFixture"), QStringLiteral("Fixture"))
    {
        setCaption(QStringLiteral("Teste"));
        setClientSize(300, 200);
    }
};
} // namespace

TEST(Views, TypingFiresPerKeyThenChangeAndExitWhenLeaving)
{
    Fixture f;
    auto &a = f.create<Edit>(QStringLiteral("A"), nullptr);
    auto &b = f.create<Edit>(QStringLiteral("B"), nullptr);
    a.setGeometry(10, 10, 100, 22);
    b.setGeometry(10, 40, 100, 22);
    a.setFilterChar(QStringLiteral("0123456789"));
    QStringList log;
    a.OnTyping = [&](Component &c) { log << QStringLiteral("typing ") + static_cast<Edit &>(c).text(); };
    a.OnChange = [&](Component &) { log << QStringLiteral("change"); };
    a.OnExit = [&](Component &) { log << QStringLiteral("exit"); };
    QtViewFactory views;
    views.attach(f);
    f.show();
    QWidget *wa = widgetOf(a);
    QWidget *wb = widgetOf(b);
    ASSERT_TRUE(wa && wb);
    QApplication::setActiveWindow(windowOf(f));
    wa->setFocus();
    QTest::keyClicks(wa, QStringLiteral("1x2"));
    EXPECT_EQ(static_cast<QLineEdit *>(wa)->text(), QStringLiteral("12")) << "the filter drops the letter";
    wb->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(a.text(), QStringLiteral("12"));
    EXPECT_EQ(log, (QStringList{QStringLiteral("typing 1"), QStringLiteral("typing 12"), QStringLiteral("change"),
                                QStringLiteral("exit")}));
    // Code changes reach the widget.
    a.setText(QStringLiteral("777"));
    EXPECT_EQ(static_cast<QLineEdit *>(wa)->text(), QStringLiteral("777"));
    delete windowOf(f);
}

TEST(Views, RadioClickAndCodeUncheck)
{
    Fixture f;
    auto &r1 = f.create<RadioButton>(QStringLiteral("R1"), nullptr);
    auto &r2 = f.create<RadioButton>(QStringLiteral("R2"), nullptr);
    r1.setGeometry(10, 10, 100, 22);
    r2.setGeometry(10, 40, 100, 22);
    QtViewFactory views;
    views.attach(f);
    f.show();
    auto *q1 = static_cast<QRadioButton *>(widgetOf(r1));
    auto *q2 = static_cast<QRadioButton *>(widgetOf(r2));
    q1->click();
    EXPECT_TRUE(r1.checked());
    q2->click();
    EXPECT_FALSE(r1.checked());
    EXPECT_TRUE(r2.checked());
    EXPECT_FALSE(q1->isChecked());
    r2.setChecked(false);
    EXPECT_FALSE(q2->isChecked());
    delete windowOf(f);
}

TEST(Views, QtOwnTextsInPortuguese)
{
    installPortuguese();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "Select All"), QStringLiteral("Selecionar tudo"));
}

// What the user gives a window while the program waits (a call on a worker thread, a long run's progress step) is
// dropped: neither acted on during the wait nor kept for after it. Input after the wait is taken as always.
TEST(Views, InputGivenDuringAWaitIsDropped)
{
    Fixture f;
    auto &button = f.create<Button>(QStringLiteral("B"), nullptr);
    button.setGeometry(10, 10, 100, 30);
    auto &edit = f.create<Edit>(QStringLiteral("E"), nullptr);
    edit.setGeometry(10, 50, 100, 24);
    int clicks = 0;
    button.OnClick = [&](Component &) { ++clicks; };
    QtViewFactory views;
    views.attach(f);
    f.show();
    QWidget *wb = widgetOf(button);
    auto *we = qobject_cast<QLineEdit *>(widgetOf(edit));
    ASSERT_TRUE(wb && we);
    QApplication::setActiveWindow(windowOf(f));
    we->setFocus();
    QApplication::processEvents();
    const auto give = [&] {
        QTest::mouseClick(wb, Qt::LeftButton);
        QTest::keyClicks(we, QStringLiteral("12"));
    };
    // A worker's call, held until the input has been given from the waiting thread's loop.
    std::atomic<bool> given = false;
    QTimer::singleShot(0, [&] {
        give();
        given = true;
    });
    app().waitFor([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!given && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_TRUE(given);
    // A progress step of a long run.
    bool givenInStep = false;
    QTimer::singleShot(0, [&] {
        give();
        givenInStep = true;
    });
    for (int steps = 0; !givenInStep && steps < 1000; ++steps) {
        QThread::msleep(1);
        app().processMessages();
    }
    EXPECT_TRUE(givenInStep);
    QApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(we->text(), QString());
    EXPECT_EQ(edit.text(), QString());
    // After the wait the same input is taken.
    give();
    QApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(we->text(), QStringLiteral("12"));
    delete windowOf(f);
}
