#include "encrippwd.h"
#include "service/clientsettings.h"

namespace accounts {

QString encrippwd(const QString &aencritar, qint64 multiplier, qint64 addend)
{
    QString out;
    out.reserve(aencritar.size() * 6);
    // 64-bit arithmetic: the settings keep both constants non-negative, so no piece can wrap into a sign.
    for (QChar c : aencritar)
        out += QString::number(qint64(c.unicode()) * multiplier + addend);
    return out;
}

QString encrippwd(const QString &aencritar)
{
    const tv::service::ClientSettings s = tv::service::clientSettings();
    return encrippwd(aencritar, s.multiplier, s.addend);
}

} // namespace accounts
