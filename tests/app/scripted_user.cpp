// A scripted user inside the real program, for tests of the installed binary. It is a Qt input plugin (a "generic"
// plugin, the kind that brings keyboards and touch screens), so the program carries no test code: its Qt loads the
// plugin only when the environment asks for it,
//     QT_PLUGIN_PATH=<folder holding generic/>  QT_QPA_GENERIC_PLUGINS=tvscripteduser:<script file>
// The steps of the script are played one after the other with QTest's mouse and keys on the program's real widgets,
// found by object name (each widget is named as its component); what was done and read goes into
// "<script file>.out", one line per step, flushed at once.
//
// Steps, one a line: a word, then a name, then the rest of the line.
//     window <title>           waits until the window of that title is the one the user works in: the modal window
//                              when one runs, otherwise a shown window while the program waits for input
//     read <name>              writes "read <name>: <text>" of that widget of the window
//     click <name or caption>  clicks that widget of the window (a button also by its caption)
//     type <name> <text>       clicks the widget, then types the text into the widget that took the keyboard
//     replace <name> <text>    as type, with the box's text selected first (End, then Shift+Home), as a user
//                              replaces a value
//     tab <name>               clicks the tab of that page in its tab bar
//     wait <file>              waits until the test has made that file (the test acts in between, e.g. stops the
//                              server while a question is open)
//     key <key>                one key ("Tab", "Return", "Escape") into the widget that has the keyboard, queued
//                              as a keyboard's: done once handled, or once a modal window it opened runs (the
//                              next steps answer that window)
//     idle                     waits until the program's main loop waits for input and no modal window runs
//     shot <file>              a picture of the window, as PNG
// The program is idle once its main loop is about to block: a long run (loading an entity) waits in nested loops
// or processes pending messages without blocking the main loop, and modal windows run loops of their own, so
// nothing is typed while the program would drop it. A step not done within its deadline writes "fail <n>: <why>"
// and ends the script; after the last step the plugin writes "done". A click is played within the step, so one
// whose handler opens a modal window holds the script until that window closes (a timer does not fire again while
// it runs): a window opened by a key is answered after a key step.
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGenericPlugin>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kStepDeadlineMs = 30000;

struct Step
{
    int line = 0;
    QString verb, name, text;
};

QString textOf(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *m = qobject_cast<const QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *d = qobject_cast<const QAbstractSpinBox *>(w))
        return d->text();
    return {};
}

// One line of the report: line breaks and backslashes escaped.
QString oneLine(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return s;
}

class ScriptedUser : public QObject
{
public:
    explicit ScriptedUser(const QString &script) : m_report(script + QLatin1String(".out"))
    {
        QFile f(script);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&f);
            in.setEncoding(QStringConverter::Utf8);
            int n = 0;
            while (!in.atEnd()) {
                const QString line = in.readLine();
                ++n;
                if (line.trimmed().isEmpty())
                    continue;
                Step s;
                s.line = n;
                s.verb = line.section(QLatin1Char(' '), 0, 0);
                s.name = line.section(QLatin1Char(' '), 1, 1);
                s.text = line.section(QLatin1Char(' '), 2);
                m_steps.push_back(s);
            }
        }
        m_report.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (!f.exists())
            write(QLatin1String("fail 0: no script ") + script);
        // The event dispatcher exists by now; the steps start once the event loop runs.
        if (auto *d = QAbstractEventDispatcher::instance())
            connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (QThread::currentThread()->loopLevel() == 1)
                    m_idle = true;
            });
        m_tick.setInterval(20);
        connect(&m_tick, &QTimer::timeout, this, [this] { play(); });
        m_tick.start();
        m_clock.start();
    }

private:
    void write(const QString &line)
    {
        m_report.write(oneLine(line).toUtf8() + '\n');
        m_report.flush();
    }
    bool idle() const { return m_idle && !QApplication::activeModalWidget(); }

    QWidget *find(const QString &name) const
    {
        if (!m_window)
            return nullptr;
        if (m_window->objectName() == name)
            return m_window;
        const auto all = m_window->findChildren<QWidget *>(name);
        for (QWidget *w : all)
            if (w->isVisible())
                return w;
        for (QAbstractButton *b : m_window->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text().remove(QLatin1Char('&')) == name)
                return b;
        return all.value(0);
    }

    // Tries the current step; true when it is done.
    bool attempt(const Step &s, QString &why)
    {
        if (s.verb == QLatin1String("idle")) {
            why = QStringLiteral("the program did not become idle");
            return idle();
        }
        if (s.verb == QLatin1String("window")) {
            const QString title = (s.name + QLatin1Char(' ') + s.text).trimmed();
            why = QStringLiteral("no window \"%1\"").arg(title);
            if (QWidget *modal = QApplication::activeModalWidget()) {
                if (modal->isVisible() && modal->windowTitle() == title) {
                    m_window = modal;
                    return true;
                }
                return false;
            }
            if (!idle())
                return false;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w->windowTitle() != title)
                    continue;
                // The user brings it to the front, as a click on it would on a desktop.
                if (QApplication::activeWindow() != w) {
                    w->activateWindow();
                    return false;
                }
                m_window = w;
                return true;
            }
            return false;
        }
        if (s.verb == QLatin1String("key")) {
            if (m_keyPosted) {
                // Done once the key was handled, or while a window it opened waits for the next steps.
                why = QStringLiteral("the key %1 was not handled").arg(s.name);
                if (!m_keyHandled && QApplication::activeModalWidget() == m_modalAtKey)
                    return false;
                m_keyPosted = false;
                write(QStringLiteral("key %1").arg(s.name));
                return true;
            }
            QWidget *focus = QApplication::focusWidget();
            why = QStringLiteral("no widget has the keyboard");
            if (!focus)
                return false;
            const QKeySequence key = QKeySequence::fromString(s.name);
            if (key.isEmpty()) {
                why = QStringLiteral("unknown key ") + s.name;
                return false;
            }
            // Queued as a keyboard's key is, so that a modal window the key opens runs its loop while the steps go
            // on (the step that answers it included), instead of holding this step until it closes.
            m_keyPosted = true;
            m_keyHandled = false;
            m_modalAtKey = QApplication::activeModalWidget();
            QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(focus), k = key[0]] {
                if (target)
                    QTest::keyPress(target, k.key(), k.keyboardModifiers());
                m_keyHandled = true;
                if (target)
                    QTest::keyRelease(target, k.key(), k.keyboardModifiers());
            });
            return false;
        }
        if (s.verb == QLatin1String("wait")) {
            why = QStringLiteral("no file ") + s.name;
            return QFile::exists(s.name);
        }
        if (s.verb == QLatin1String("shot")) {
            why = QStringLiteral("no window");
            if (!m_window)
                return false;
            m_window->grab().save(s.name + (s.text.isEmpty() ? QString() : QLatin1Char(' ') + s.text));
            return true;
        }
        QWidget *w = find(s.name);
        why = QStringLiteral("no widget %1 in the window").arg(s.name);
        if (!w || !m_window || !m_window->isVisible())
            return false;
        if (s.verb == QLatin1String("read")) {
            write(QStringLiteral("read %1: %2").arg(s.name, textOf(w)));
            return true;
        }
        if (s.verb == QLatin1String("tab")) {
            // A page lies in the stack of its tab widget.
            QTabWidget *tabs = nullptr;
            for (QWidget *p = w->parentWidget(); p && !tabs; p = p->parentWidget())
                tabs = qobject_cast<QTabWidget *>(p);
            const int index = tabs ? tabs->indexOf(w) : -1;
            why = QStringLiteral("%1 is not a page of a visible tab bar").arg(s.name);
            if (index < 0 || !tabs->tabBar()->isVisible())
                return false;
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
            write(QStringLiteral("tab %1").arg(s.name));
            return tabs->currentIndex() == index;
        }
        why = QStringLiteral("%1 is not enabled").arg(s.name);
        if (!w->isVisible() || !w->isEnabled())
            return false;
        if (s.verb == QLatin1String("click")) {
            QTest::mouseClick(w, Qt::LeftButton);
            write(QStringLiteral("click %1").arg(s.name));
            return true;
        }
        if (s.verb == QLatin1String("type") || s.verb == QLatin1String("replace")) {
            QTest::mouseClick(w, Qt::LeftButton);
            QWidget *focus = QApplication::focusWidget();
            why = QStringLiteral("%1 did not take the keyboard (it went to %2 in %3)")
                      .arg(s.name, focus ? focus->objectName() : QStringLiteral("none"),
                           QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle()
                                                        : QStringLiteral("no window"));
            if (!focus || (focus != w && !w->isAncestorOf(focus)))
                return false;
            if (s.verb == QLatin1String("replace")) {
                QTest::keyClick(focus, Qt::Key_End);
                QTest::keyClick(focus, Qt::Key_Home, Qt::ShiftModifier);
            }
            // Key by key as a keyboard sends them: the key of the letter (its capital's code, as Qt numbers the
            // Latin-1 keys) with the character it types.
            for (const QChar ch : s.text)
                QTest::sendKeyEvent(QTest::Click, focus, Qt::Key(ch.toUpper().unicode()), QString(ch),
                                    ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
            write(QStringLiteral("%1 %2: %3").arg(s.verb, s.name, s.text));
            return true;
        }
        why = QStringLiteral("unknown step ") + s.verb;
        return false;
    }

    void play()
    {
        if (m_playing || m_next >= m_steps.size())
            return;
        // One step at a time, whatever nested loop a step runs.
        m_playing = true;
        const Step &s = m_steps[m_next];
        QString why;
        const bool done = attempt(s, why);
        m_playing = false;
        if (done) {
            ++m_next;
            m_idle = false;
            m_clock.restart();
            if (m_next == m_steps.size()) {
                write(QStringLiteral("done"));
                m_tick.stop();
            }
            return;
        }
        if (m_clock.elapsed() > kStepDeadlineMs) {
            write(QStringLiteral("fail %1: %2").arg(s.line).arg(why));
            m_next = m_steps.size();
            m_tick.stop();
        }
    }

    QFile m_report;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QTimer m_tick;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_window;
    bool m_idle = false;
    bool m_playing = false;
    // A key step's key, queued and not yet handled, and the modal window that ran when it was queued.
    bool m_keyPosted = false;
    bool m_keyHandled = false;
    QPointer<QWidget> m_modalAtKey;
};

} // namespace

class ScriptedUserPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "scripted_user.json")
public:
    QObject *create(const QString &key, const QString &arguments) override
    {
        if (key.compare(QLatin1String("tvscripteduser"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new ScriptedUser(arguments);
    }
};

#include "scripted_user.moc"
