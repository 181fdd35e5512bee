#pragma once
// The query console's versions of SQLite's functions whose one call can run for long between two of SQLite's
// looks at the time: LIKE and GLOB, which look at the statement's end as they go, and those whose cost is the
// product of their arguments' sizes (instr, replace, the trims), which are refused past a bound. Every one of them
// looks at the statement's end before it starts.
#include <functional>
#include <iterator>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace kzq {

// Whether the running statement must end now (its time is up, or the server stops). Asked on the statement's
// thread, before each call and every few thousand steps of a long one.
using ConsoleMustEnd = std::function<bool()>;

enum class PatternMatch { Match, NoMatch, Ended };

// SQLite's LIKE (ASCII letters folded, "%" and "_", an optional escape character; 0 for none) and GLOB ("*", "?",
// sets in brackets with ranges and "^", case-sensitive) over UTF-8 texts up to their first NUL, read as SQLite
// reads them. At most the product of their lengths in steps; Ended when mustEnd said so.
PatternMatch likeMatch(const char *pattern, const char *text, unsigned escape, const ConsoleMustEnd &mustEnd);
PatternMatch globMatch(const char *pattern, const char *text, const ConsoleMustEnd &mustEnd);

// The functions whose one call costs the product of its first two arguments' sizes.
struct ConsoleCostly
{
    const char *name;
    int args;
};
inline constexpr ConsoleCostly kConsoleCostly[] = {
    {"instr", 2}, {"replace", 3}, {"trim", 2}, {"ltrim", 2}, {"rtrim", 2}};

// A call whose arguments' sizes multiply past this is refused.
inline constexpr long long kConsoleCallCost = 100'000'000;
// The longest LIKE or GLOB pattern the console takes, in bytes.
inline constexpr int kConsolePatternLength = 10'000;

class ConsoleFunctions
{
public:
    explicit ConsoleFunctions(ConsoleMustEnd mustEnd) : m_mustEnd(std::move(mustEnd)) {}
    ~ConsoleFunctions();
    ConsoleFunctions(const ConsoleFunctions &) = delete;
    ConsoleFunctions &operator=(const ConsoleFunctions &) = delete;

    // Put in place on the console's connection, before its statement is prepared.
    bool install(sqlite3 *db);

private:
    struct Call
    {
        ConsoleFunctions *owner = nullptr;
        const ConsoleCostly *function = nullptr;
        sqlite3_stmt *stmt = nullptr; // SQLite's own function on the connection of their own, prepared at first use
    };
    static void costly(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    static void like(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    static void glob(sqlite3_context *ctx, int argc, sqlite3_value **argv);
    bool ended(sqlite3_context *ctx) const;

    ConsoleMustEnd m_mustEnd;
    sqlite3 *m_own = nullptr;
    Call m_calls[std::size(kConsoleCostly)] = {};
};

} // namespace kzq
