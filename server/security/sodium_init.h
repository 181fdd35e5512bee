#pragma once
// libsodium made ready once per process, before the first call that needs it (std::runtime_error when it cannot be).

namespace kzq {

void ensureSodium();

} // namespace kzq
