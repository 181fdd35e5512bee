/*
 * Reads the system wall clock as whole seconds since the epoch.
 */
#include "server/security/clock.h"

#include <QDateTime>

namespace kzq {

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace kzq
