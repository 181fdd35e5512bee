#pragma once
// The server's wall clock, in seconds since the epoch: the times sessions, throttles, tokens and records keep.
#include <QtGlobal>

namespace kzq {

qint64 nowSeconds();

} // namespace kzq
