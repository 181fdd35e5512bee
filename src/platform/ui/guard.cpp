#include "guard.h"
#include "dialogs.h"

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

std::function<void()> &sessionEndedHandler()
{
    static std::function<void()> h;
    return h;
}

} // namespace

SessionEnded::SessionEnded() : Error(QStringLiteral("A sessão terminou. Inicie sessão de novo.")) {}

void setSessionEndedHandler(std::function<void()> handler)
{
    sessionEndedHandler() = std::move(handler);
}

bool guard(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const SilentAbort &) {
        return false;
    } catch (const SessionEnded &) {
        // reacted to below
    } catch (const std::exception &e) {
        dialogs().message(MessageKind::Error, errorBoxText(messageOf(e)));
        return false;
    }
    // Outside the exception's handler: the reaction runs dialogs and calls of its own. A session ended again
    // while it runs (its own sign-in) is only said.
    static bool reacting = false;
    const std::function<void()> handler = sessionEndedHandler();
    if (!handler || reacting) {
        dialogs().message(MessageKind::Plain, SessionEnded().message());
        return false;
    }
    reacting = true;
    struct Done
    {
        ~Done() { reacting = false; }
    } done;
    guard(handler);
    return false;
}

} // namespace tv
