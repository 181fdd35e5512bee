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

bool guard(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const SilentAbort &) {
        return false;
    } catch (const std::exception &e) {
        dialogs().message(MessageKind::Error, errorBoxText(messageOf(e)));
        return false;
    }
}

} // namespace tv
