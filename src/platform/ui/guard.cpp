#include "guard.h"
#include "dialogs.h"

#include <QCoreApplication>
#include <QThread>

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
    bool reacting = false;      // the reaction's own dialogs and calls are under way
    bool settlePending = false; // the session did not go on: settle once the command has ended
    int boundScopes = 0;
    int depth = 0; // guards running
    int base = 0;  // guards running when the innermost modal loop began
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

SessionEnded::SessionEnded(bool said) : Error(QStringLiteral("A sessão terminou. Inicie sessão de novo.")), m_said(said)
{
}

void setSessionEndedHandler(std::function<bool()> resume, std::function<void()> settle)
{
    Reaction &r = reaction();
    r.resume = std::move(resume);
    r.settle = std::move(settle);
    r.settlePending = false;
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
    --reaction().boundScopes;
}

ModalLoopLevel::ModalLoopLevel() : m_saved(reaction().base)
{
    reaction().base = reaction().depth;
}

ModalLoopLevel::~ModalLoopLevel()
{
    reaction().base = m_saved;
}

void settleEndedSession()
{
    Reaction &r = reaction();
    if (!r.settlePending || r.reacting)
        return;
    r.settlePending = false;
    if (const std::function<void()> settle = r.settle)
        guard(settle);
}

bool guard(const std::function<void()> &fn)
{
    Reaction &r = reaction();
    struct Depth
    {
        int &d;
        ~Depth() { --d; }
    } depth{++r.depth};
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
    // The refused command has ended, its work put back: what the session that did not go on leaves is settled
    // where the command was entered from its event loop, outside the command's stack.
    if (r.depth == r.base + 1)
        settleEndedSession();
    return ok;
}

} // namespace tv
