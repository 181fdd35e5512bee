#pragma once
// Password hashes: Argon2id (libsodium) of the scrambled text, at the parameters set by configureHashing
// (memory-hard: few at a time). Hashes run in a bounded pool admitted by HashAdmission (admission.h) over the
// caller's addressGroup; a caller refused there gets HashingBusy at once instead of a worker held waiting.
#include <QString>
#include <functional>
#include <stdexcept>

namespace kzq {

struct HashParameters
{
    int memoryKib = 19456;
    int iterations = 2;
};
class HashingBusy : public std::runtime_error
{
public:
    HashingBusy() : std::runtime_error("password hashing busy") {}
};
// slots 0: the processor count, at most 8.
void configureHashing(const HashParameters &params, int slots);
// peer: the caller's address; account: the account of the device token the caller holds (its hashes are admitted
// as trusted, by that account), or empty.
QString hashPassword(const QString &scrambled, const QString &peer = QString(), const QString &account = QString());
bool verifyPassword(const QString &storedHash, const QString &scrambled, const QString &peer = QString(),
                    const QString &account = QString());
// Hashes running or waiting in the pool now (for tests and figures).
int hashesInPool();
// Runs fn in one of the pool's slots on behalf of that address (HashingBusy when it is refused); for tests that
// need the pool held.
void runInHashPool(const QString &peer, const std::function<void()> &fn);
// Whether a stored hash was made with other parameters than the current ones (it is redone at the next sign-in).
bool hashNeedsUpgrade(const QString &storedHash);
// Spends the time of one verification, so unknown users answer as slowly as known ones.
void burnVerification(const QString &scrambled, const QString &peer = QString(), const QString &account = QString());

} // namespace kzq
