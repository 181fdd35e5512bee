/*
 * Runs sodium_init once per process and throws on every call after it failed.
 */
#include "server/security/sodium_init.h"

#include <sodium.h>
#include <stdexcept>

namespace kzq {

void ensureSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace kzq
