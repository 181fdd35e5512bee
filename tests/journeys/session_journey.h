#pragma once
// What the session journeys share: the texts they look for, clicks where the user clicks, points typed into the
// grid, and a fixture that ends the server's sessions, counts the program's calls and shows the back office.
#include "backoffice/UEntidades.h"
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "fixture.h"
#include "platform/qt/qtviews.h"
#include "service/clientsettings.h"
#include "service/operations.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QMutex>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace sessionjourney {
using namespace journey;

inline const QString kEnded = u"A sessão terminou. Inicie sessão de novo."_s;
inline const QString kLoadOffer = u"Deseja preencher os dados da entidade?"_s;
inline const QString kSignOutQuestion = u"Confirma que pretende terminar sessão?"_s;
inline const QString kReplaceQuestion = u"Já foi efetuada uma submissão por "_s;
inline const QString kLetScoresGo =
    u"A avaliação aberta tem pontuações por guardar, que só uma sessão dos serviços pode "
    u"guardar.\r\nPretende fechar a avaliação sem as guardar?"_s;
// The same question to another back-office account, which cannot save them either.
inline const QString kLetScoresGoToAnotherClerk =
    u"A avaliação aberta tem pontuações por guardar, que só a conta dos serviços que as atribuiu pode "
    u"guardar.\r\nPretende fechar a avaliação sem as guardar?"_s;
inline const QString kLetFormGo =
    u"A sessão dos serviços limpa o formulário: os dados da entidade que não foram gravados "
    u"perdem-se.\r\nPretende continuar?"_s;

// A call of the program that carries a text argument.
inline bool carries(const tv::service::ServiceCall &c, const QString &text)
{
    for (const tv::soap::Param &p : c.params)
        if (p.text == text)
            return true;
    return false;
}

// A click where the user clicks: at the middle of the control, through its window (a modal run blocks the others).
inline void clickThroughWindow(tv::Component &c)
{
    QWidget *w = tv::widgetOf(c);
    ASSERT_TRUE(w && w->isVisible()) << c.name().toStdString();
    QWidget *top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
    QApplication::processEvents();
}

// The user's part in a modal form, played from the program's loop once the form is on screen and the program waits
// for nothing (the calls that open a form are waited for in loops of their own, where its window is not up yet).
inline void whenUp(tv::Form &form, const std::function<void()> &play, int turns = 10000)
{
    QTimer::singleShot(turns == 10000 ? 0 : 1, [&form, play, turns] {
        QWidget *w = tv::windowOf(form);
        if ((w && w->isVisible() && form.isModal() && !tv::app().waiting()) || turns <= 0)
            play();
        else
            whenUp(form, play, turns - 1);
    });
}

// Points typed into a box of the grid, then another box clicked, as the user leaves a box.
inline void typePoints(TFAvaliacaoCandidaturas &ev, const QString &box, const QString &points, const QString &next)
{
    auto *edit = qobject_cast<QLineEdit *>(tv::widgetOf(ev.get<TPointsBox>(box)));
    ASSERT_TRUE(edit);
    clickThroughWindow(ev.get<TPointsBox>(box));
    edit->selectAll();
    QTest::keyClicks(edit, points);
    clickThroughWindow(ev.get<TPointsBox>(next));
}

inline int count(const QStringList &texts, const QString &text)
{
    return int(texts.count(text));
}

inline bool anyStartsWith(const QStringList &texts, const QString &prefix)
{
    for (const QString &t : texts)
        if (t.startsWith(prefix))
            return true;
    return false;
}

class SessionJourney : public JourneyTest
{
protected:
    // The main window closed with "Não" to the save offer.
    void closeMainWindow(QWidget *window)
    {
        boxAnswers = {false};
        window->close();
        QApplication::processEvents();
        delete window;
    }
    // The entity list, when it comes, has the association's row picked and "Importar" pressed.
    static void picksTheEntity(tv::Form &form)
    {
        if (&form != FEntidades)
            return;
        auto &ds = FEntidades->CLSEntidades.dataSet();
        for (ds.first(); !ds.eof() && ds.text(u"NIF"_s) != kNif;)
            ds.next();
        ASSERT_FALSE(ds.eof());
        FEntidades->Button1.click();
    }
    // Every session on the server is past its idle limit, as after a long pause.
    void endSessions() { server().expireSessions(); }
    void clickMain(const QString &name) { clickThroughWindow(get<tv::Component>(name)); }
    // The program's calls go over HTTP as always, counted by operation; the server ends every session just before
    // the first call that `endBefore` picks goes out (the calls of the sign-in run on worker threads).
    // `end` ends them another way (a password changed elsewhere); it runs outside the count's lock, so it may call.
    void watchCalls(std::function<bool(const tv::service::ServiceCall &)> endBefore, std::function<void()> end = {})
    {
        {
            QMutexLocker lock(&m_mutex);
            m_sent.clear();
            m_endBefore = std::move(endBefore);
            m_end = std::move(end);
        }
        tv::service::setCallHandler([this](const tv::service::ServiceCall &c) {
            bool end = false;
            {
                QMutexLocker lock(&m_mutex);
                ++m_sent[c.operation];
                end = m_endBefore && m_endBefore(c);
                if (end)
                    m_endBefore = nullptr;
            }
            if (end) {
                if (m_end)
                    m_end();
                else
                    endSessions();
            }
            return tv::soap::call(
                {c.url, tv::service::interfaceNamespace(c.iface), c.operation, c.params, c.attachments},
                tv::service::httpSettingsOf(tv::service::clientSettings()));
        });
    }
    int sent(const QString &operation)
    {
        QMutexLocker lock(&m_mutex);
        return m_sent.value(operation);
    }
    // The nth call of an operation (from 1).
    std::function<bool(const tv::service::ServiceCall &)> nth(const QString &operation, int n)
    {
        return [this, operation, n](const tv::service::ServiceCall &c) {
            return c.operation == operation && m_sent.value(operation) == n;
        };
    }
    QMutex m_mutex;
    QHash<QString, int> m_sent;
    std::function<bool(const tv::service::ServiceCall &)> m_endBefore;
    std::function<void()> m_end;
    // The association's application submitted, then the back office signed in, in a fresh program whose main window
    // is on screen at the size the program is made for, the grid's window with it.
    void showBackOffice(tv::QtViewFactory &views, const QString &user = kBackOffice,
                        const QString &password = kBackOfficePwd)
    {
        submitFirstApplication();
        if (HasFatalFailure())
            return;
        startProgram();
        views.attach(*TabbedForm);
        QWidget *window = tv::windowOf(*TabbedForm);
        ASSERT_TRUE(window);
        window->setWindowState(Qt::WindowNoState);
        window->resize(1366, 768);
        loginUser = user;
        loginPwd = password;
        boxAnswers = {true};
        TabbedForm->show();
        QApplication::processEvents();
        ASSERT_TRUE(f().cSessaoIniciada);
        ASSERT_TRUE(f().uBO);
        views.attach(*FAvaliacaoCandidaturas);
    }
};

} // namespace sessionjourney
