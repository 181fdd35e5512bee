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

std::function<bool()> &sessionEndedHandler()
{
    static std::function<bool()> h;
    return h;
}

} // namespace

SessionEnded::SessionEnded() : Error(QStringLiteral("A sessão terminou. Inicie sessão de novo.")) {}

void setSessionEndedHandler(std::function<bool()> handler)
{
    sessionEndedHandler() = std::move(handler);
}

bool guard(const std::function<void()> &fn)
{
    static bool reacting = false;
    for (;;) {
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
        const std::function<bool()> handler = sessionEndedHandler();
        if (!handler || reacting) {
            dialogs().message(MessageKind::Plain, SessionEnded().message());
            return false;
        }
        bool resumed = false;
        reacting = true;
        guard([&] { resumed = handler(); });
        reacting = false;
        // The same session again: the command the user gave runs once more, from where the failure put it back.
        if (!resumed)
            return false;
    }
}

} // namespace tv
