/*
 * Keeps one table of fuzz targets keyed by name, filled by the registration macros during static
 * set-up. A target's entry and its seeds may register in either order and meet in the same record.
 * targets() hands out the records in name order.
 */
#include "fuzz.h"

#include <cstring>
#include <map>
#include <string>

namespace tv::fuzz {
namespace {

std::map<std::string, Target> &registry()
{
    static std::map<std::string, Target> r; // made at the first registration, whatever the order of static set-up
    return r;
}

} // namespace

bool registerTarget(const char *name, Entry entry)
{
    Target &t = registry()[name];
    t.name = name;
    t.entry = entry;
    return true;
}

bool registerSeeds(const char *name, Seeds seeds)
{
    Target &t = registry()[name];
    t.name = name;
    t.seeds = seeds;
    return true;
}

std::vector<Target> targets()
{
    std::vector<Target> out;
    // A name that registered seeds but no entry is left out.
    for (const auto &[name, t] : registry())
        if (t.entry)
            out.push_back(t);
    return out;
}

std::vector<QByteArray> split(const std::uint8_t *data, std::size_t size, char mark)
{
    std::vector<QByteArray> pieces;
    const char *p = reinterpret_cast<const char *>(data);
    const char *end = p + size;
    while (true) {
        const void *hit = std::memchr(p, mark, std::size_t(end - p));
        const char *stop = hit ? static_cast<const char *>(hit) : end;
        pieces.emplace_back(p, qsizetype(stop - p));
        if (!hit)
            break;
        // A mark at the very end still yields an empty last piece: "a\x01" gives "a" and "", and
        // an empty input gives one empty piece.
        p = stop + 1;
    }
    return pieces;
}

} // namespace tv::fuzz
