#pragma once
// A fuzz target: one function that takes any bytes and must neither crash, leak nor hang, whatever they hold.
//
//   TV_FUZZ_TARGET(http_request) { ... read data/size ... }
//   TV_FUZZ_SEEDS(http_request) { return {writtenByOurWriter(), ...}; }   // optional
//
// The ordinary build replays every target over its seeds (made by the program's own writers at run time) and over
// every file kept in tests/fuzz/corpus/<name>/ (inputs that once found a fault), as a test case per target. Built
// with TV_FUZZ=ON (scripts/fuzz), each target is a libFuzzer program of its own.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tv::fuzz {

using Entry = void (*)(const std::uint8_t *data, std::size_t size);
using Seeds = std::vector<QByteArray> (*)();

struct Target
{
    const char *name = nullptr;
    Entry entry = nullptr;
    Seeds seeds = nullptr;
};

bool registerTarget(const char *name, Entry entry);
bool registerSeeds(const char *name, Seeds seeds);
// Every registered target, in name order.
std::vector<Target> targets();

// The input as a byte array that does not own it (for readers that take Qt types).
inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// An invariant of a target broken: the place is told and the program ends, so the fuzzer keeps the input.
inline void check(bool ok, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (ok)
        return;
    std::fprintf(stderr, "invariant broken at %s:%d\n", file, line);
    std::abort();
}

// Splits an input into pieces at the bytes that take the value `mark`: a cheap way for one input to carry several
// arguments (a header and a body, a request in chunks) that the fuzzer can still change one by one.
std::vector<QByteArray> split(const std::uint8_t *data, std::size_t size, char mark);

} // namespace tv::fuzz

#define TV_FUZZ_TARGET(name)                                                                                           \
    static void tvFuzzTarget_##name(const std::uint8_t *data, std::size_t size);                                       \
    [[maybe_unused]] static const bool tvFuzzTargetRegistered_##name =                                                 \
        ::tv::fuzz::registerTarget(#name, &tvFuzzTarget_##name);                                                       \
    static void tvFuzzTarget_##name(const std::uint8_t *data, std::size_t size)

#define TV_FUZZ_SEEDS(name)                                                                                            \
    static std::vector<QByteArray> tvFuzzSeeds_##name();                                                               \
    [[maybe_unused]] static const bool tvFuzzSeedsRegistered_##name =                                                  \
        ::tv::fuzz::registerSeeds(#name, &tvFuzzSeeds_##name);                                                         \
    static std::vector<QByteArray> tvFuzzSeeds_##name()
