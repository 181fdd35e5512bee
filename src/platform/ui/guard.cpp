#include "guard.h"
#include "dialogs.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cassert>
#include <utility>

namespace tv {

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

QString messageOf(const std::exception &e)
{
    if (auto *err = dynamic_cast<const Error *>(&e))
        return err->message();
    return QString::fromUtf8(e.what());
}

namespace {

struct Reaction
{
    std::function<bool()> resume;
    std::function<void()> settle;
    std::function<void()> leave;
    bool reacting = false; // the reaction's own dialogs and calls are under way
    // The session did not go on: the previous account's commands are ending; settle once the last has ended. Read
    // by calls on worker threads too.
    std::atomic<bool> settlePending = false;
    int boundScopes = 0;
    int depth = 0;                 // guards running
    int base = 0;                  // guards running when the innermost modal loop began
    std::function<void()> endLoop; // ends the innermost modal loop when it is a Qt dialog's own
};

Reaction &reaction()
{
    static Reaction r;
    return r;
}

bool onUserInterfaceThread()
{
    const QCoreApplication *qapp = QCoreApplication::instance();
    return !qapp || QThread::currentThread() == qapp->thread();
}

} // namespace

QString SessionEnded::text()
{
    return QStringLiteral("A sessão terminou. Inicie sessão de novo.");
}

void setSessionEndedHandler(std::function<bool()> resume, std::function<void()> settle, std::function<void()> leave)
{
    Reaction &r = reaction();
    r.resume = std::move(resume);
    r.settle = std::move(settle);
    r.leave = std::move(leave);
    r.settlePending = false;
}

bool sessionEnding()
{
    return reaction().settlePending;
}

SessionResume resumeEndedSession()
{
    Reaction &r = reaction();
    // A session ended again within the reaction (its own sign-in), or a call the user-interface thread does not
    // make, is only said where its command was entered.
    if (!r.resume || r.reacting || !onUserInterfaceThread())
        return {};
    const std::function<bool()> resume = r.resume;
    bool resumed = false;
    r.reacting = true;
    const bool ran = guard([&] { resumed = resume(); });
    r.reacting = false;
    if (!ran)
        resumed = false;
    if (!resumed) {
        r.settlePending = true;
        return {false, true};
    }
    if (r.boundScopes > 0)
        throw SessionRenewed();
    return {true, true};
}

SessionBoundScope::SessionBoundScope()
{
    ++reaction().boundScopes;
}

SessionBoundScope::~SessionBoundScope()
{
    assert(reaction().boundScopes > 0);
    --reaction().boundScopes;
}

ModalLoopLevel::ModalLoopLevel(std::function<void()> end)
    : m_saved(reaction().base), m_savedEnd(std::exchange(reaction().endLoop, std::move(end)))
{
    reaction().base = reaction().depth;
}

ModalLoopLevel::~ModalLoopLevel()
{
    // The guards entered during the run have all ended: the depth is back where the run began.
    assert(reaction().depth == reaction().base && m_saved <= reaction().base);
    reaction().base = m_saved;
    reaction().endLoop = std::move(m_savedEnd);
}

namespace {

// Every command of the previous account has ended: its session's leftovers go and the next session comes.
void settleEndedSession()
{
    Reaction &r = reaction();
    if (!r.settlePending || r.reacting)
        return;
    r.settlePending = false;
    if (const std::function<void()> settle = r.settle)
        guard(settle);
}

// A command of the previous account has ended inside a modal run: the windows go, so that the runs return and the
// commands that opened them end in turn.
void leaveEndedSession()
{
    Reaction &r = reaction();
    if (!r.settlePending || r.reacting)
        return;
    if (const std::function<void()> leave = r.leave)
        guard(leave);
    if (const std::function<void()> end = r.endLoop)
        end();
}

} // namespace

void endModalIfSessionEnding()
{
    if (!sessionEnding() || reaction().reacting)
        return;
    leaveEndedSession();
    throw SessionEnded(true);
}

bool guard(const std::function<void()> &fn)
{
    Reaction &r = reaction();
    struct Depth
    {
        int &d;
        ~Depth() { --d; }
    } depth{++r.depth};
    // A guard runs inside the innermost modal run, which the depth count tells apart from the runs around it.
    assert(r.depth > r.base);
    bool ok = false;
    try {
        fn();
        ok = true;
    } catch (const SilentAbort &) {
    } catch (const SessionEnded &e) {
        if (!e.said())
            dialogs().message(MessageKind::Plain, e.message());
    } catch (const std::exception &e) {
        dialogs().message(MessageKind::Error, errorBoxText(messageOf(e)));
    }
    // A command entered from an event loop has ended, its work put back. Under a modal run the command that opened
    // it is still waiting: the run is ended so that it ends too; from the program's own loop, nothing of the
    // previous account is left running and the next session comes.
    if (r.depth == r.base + 1) {
        if (r.base == 0)
            settleEndedSession();
        else
            leaveEndedSession();
    }
    return ok;
}

} // namespace tv
