#include "server/operations/console_functions.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace kzq {

namespace {

using u8 = unsigned char;

// One character of UTF-8 as SQLite reads it: a lead byte takes every continuation byte after it, and what is no
// character (an overlong form, a surrogate, U+FFFE or U+FFFF) is U+FFFD.
uint32_t readUtf8(const u8 *&z)
{
    static const u8 kLeadBits[64] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
    };
    uint32_t c = *z++;
    if (c >= 0xc0) {
        c = kLeadBits[c - 0xc0];
        while ((*z & 0xc0) == 0x80)
            c = (c << 6) + (0x3f & *z++);
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
            c = 0xFFFD;
    }
    return c;
}

uint32_t asciiLower(uint32_t c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// A pattern as the steps it is matched by: every step but Any takes exactly one character of the text, which is
// what lets one way back (to the last Any) find every match.
struct Step
{
    enum Kind : uint8_t { Any, One, Char, Set, Never } kind;
    bool invert = false;
    uint32_t c = 0;            // Char
    uint32_t from = 0, to = 0; // Set: its ranges in Pattern::ranges
};

struct Pattern
{
    std::vector<Step> steps;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    bool noCase = false;

    bool takes(const Step &s, uint32_t c) const
    {
        switch (s.kind) {
        case Step::One:
            return true;
        case Step::Char:
            return s.c == c || (noCase && s.c < 0x80 && c < 0x80 && asciiLower(s.c) == asciiLower(c));
        case Step::Set: {
            bool seen = false;
            for (uint32_t i = s.from; i < s.to && !seen; ++i)
                seen = c >= ranges[i].first && c <= ranges[i].second;
            return seen != s.invert;
        }
        default:
            return false;
        }
    }
};

Pattern likePattern(const u8 *p, uint32_t escape)
{
    Pattern out;
    out.noCase = true;
    while (uint32_t c = readUtf8(p)) {
        // The escape character wins over "%" and "_" when it is one of them.
        if (escape && c == escape) {
            c = readUtf8(p);
            if (c == 0) {
                out.steps.push_back({Step::Never});
                break;
            }
            out.steps.push_back({Step::Char, false, c});
        } else if (c == '%') {
            out.steps.push_back({Step::Any});
        } else if (c == '_') {
            out.steps.push_back({Step::One});
        } else {
            out.steps.push_back({Step::Char, false, c});
        }
    }
    return out;
}

Pattern globPattern(const u8 *p)
{
    Pattern out;
    while (uint32_t c = readUtf8(p)) {
        if (c == '*') {
            out.steps.push_back({Step::Any});
        } else if (c == '?') {
            out.steps.push_back({Step::One});
        } else if (c == '[') {
            Step s{Step::Set};
            s.from = uint32_t(out.ranges.size());
            uint32_t c2 = readUtf8(p);
            if (c2 == '^') {
                s.invert = true;
                c2 = readUtf8(p);
            }
            if (c2 == ']') { // first, it is a member
                out.ranges.push_back({c2, c2});
                c2 = readUtf8(p);
            }
            uint32_t prior = 0;
            while (c2 && c2 != ']') {
                if (c2 == '-' && p[0] != ']' && p[0] != 0 && prior > 0) {
                    c2 = readUtf8(p);
                    out.ranges.push_back({prior, c2});
                    prior = 0;
                } else {
                    out.ranges.push_back({c2, c2});
                    prior = c2;
                }
                c2 = readUtf8(p);
            }
            if (c2 == 0) { // never closed: matches nothing
                out.steps.push_back({Step::Never});
                break;
            }
            s.to = uint32_t(out.ranges.size());
            out.steps.push_back(s);
        } else {
            out.steps.push_back({Step::Char, false, c});
        }
    }
    return out;
}

// How many steps go between two looks at the statement's end: about a tenth of a millisecond of matching.
constexpr int64_t kStepsPerLook = 1 << 16;

PatternMatch match(const Pattern &pat, const u8 *text, const ConsoleMustEnd &mustEnd)
{
    const std::vector<Step> &steps = pat.steps;
    const size_t n = steps.size();
    constexpr size_t kNone = size_t(-1);
    size_t at = 0, afterAny = kNone;
    const u8 *s = text;
    const u8 *anyEnd = text; // where the text the last Any took ends
    int64_t budget = kStepsPerLook;
    for (;;) {
        if (--budget <= 0) {
            if (mustEnd && mustEnd())
                return PatternMatch::Ended;
            budget = kStepsPerLook;
        }
        if (at < n) {
            const Step &step = steps[at];
            if (step.kind == Step::Any) {
                while (at < n && steps[at].kind == Step::Any)
                    ++at;
                if (at == n)
                    return PatternMatch::Match; // an Any at the end takes the rest
                afterAny = at;
                anyEnd = s;
                continue;
            }
            if (*s && *s < 0x80 && step.kind == Step::Char) { // the common case, without decoding
                const uint32_t c = *s;
                if (c == step.c || (pat.noCase && step.c < 0x80 && asciiLower(c) == asciiLower(step.c))) {
                    ++s;
                    ++at;
                    continue;
                }
            } else if (*s) {
                const u8 *next = s;
                const uint32_t c = readUtf8(next);
                if (pat.takes(step, c)) {
                    s = next;
                    ++at;
                    continue;
                }
            }
        } else if (*s == 0) {
            return PatternMatch::Match;
        }
        // No match from here: the last Any takes one character more, or there is none to take.
        if (afterAny == kNone || *anyEnd == 0)
            return PatternMatch::NoMatch;
        readUtf8(anyEnd);
        // What follows the Any is a plain ASCII character: the text is searched for it at once.
        if (const Step &first = steps[afterAny]; first.kind == Step::Char && first.c < 0x80 && first.c > 0) {
            const char c = char(first.c);
            const char lower = char(asciiLower(first.c));
            const char upper = char(first.c >= 'a' && first.c <= 'z' ? first.c - ('a' - 'A') : first.c);
            const char stop[3] = {pat.noCase ? lower : c, pat.noCase ? upper : c, 0};
            const size_t skip = strcspn(reinterpret_cast<const char *>(anyEnd), stop);
            anyEnd += skip;
            budget -= int64_t(skip / 16);
        }
        s = anyEnd;
        at = afterAny;
    }
}

} // namespace

PatternMatch likeMatch(const char *pattern, const char *text, unsigned escape, const ConsoleMustEnd &mustEnd)
{
    return match(likePattern(reinterpret_cast<const u8 *>(pattern), escape), reinterpret_cast<const u8 *>(text),
                 mustEnd);
}

PatternMatch globMatch(const char *pattern, const char *text, const ConsoleMustEnd &mustEnd)
{
    return match(globPattern(reinterpret_cast<const u8 *>(pattern)), reinterpret_cast<const u8 *>(text), mustEnd);
}

ConsoleFunctions::~ConsoleFunctions()
{
    for (Call &c : m_calls)
        sqlite3_finalize(c.stmt);
    sqlite3_close_v2(m_own);
}

bool ConsoleFunctions::install(sqlite3 *db)
{
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kConsolePatternLength);
    if (sqlite3_open_v2(":memory:", &m_own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return false;
    sqlite3_limit(m_own, SQLITE_LIMIT_LENGTH, sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1));
    for (size_t i = 0; i < std::size(kConsoleCostly); ++i) {
        m_calls[i] = Call{this, &kConsoleCostly[i], nullptr};
        if (sqlite3_create_function_v2(db, kConsoleCostly[i].name, kConsoleCostly[i].args,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC, &m_calls[i], &ConsoleFunctions::costly,
                                       nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(db, "like", 2, flags, this, &ConsoleFunctions::like, nullptr, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function_v2(db, "like", 3, flags, this, &ConsoleFunctions::like, nullptr, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function_v2(db, "glob", 2, flags, this, &ConsoleFunctions::glob, nullptr, nullptr, nullptr) ==
               SQLITE_OK;
}

// Whether the statement must end; if so the call fails (the console tells why from its own record of it).
bool ConsoleFunctions::ended(sqlite3_context *ctx) const
{
    if (!m_mustEnd || !m_mustEnd())
        return false;
    sqlite3_result_error(ctx, "interrupted", -1);
    return true;
}

// SQLite's own instr, replace and trims allocate nothing while they run (a trim of a 1 MB text by a set of 500 KB
// characters runs for hours), so past the bound a call is refused; below it, it goes as it is to SQLite's own
// function on a connection of their own.
void ConsoleFunctions::costly(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *c = static_cast<Call *>(sqlite3_user_data(ctx));
    if (c->owner->ended(ctx))
        return;
    if (qint64(sqlite3_value_bytes(argv[0])) * sqlite3_value_bytes(argv[1]) > kConsoleCallCost) {
        const QByteArray why = QStringLiteral("a função %1 não é aceite na consola com argumentos deste tamanho "
                                              "(o produto dos seus tamanhos passa de %2)")
                                   .arg(QLatin1String(c->function->name))
                                   .arg(kConsoleCallCost)
                                   .toUtf8();
        sqlite3_result_error(ctx, why.constData(), int(why.size()));
        return;
    }
    sqlite3 *own = c->owner->m_own;
    if (!c->stmt) {
        QByteArray sql = QByteArray("SELECT ") + c->function->name + "(?1";
        for (int i = 2; i <= c->function->args; ++i)
            sql += ",?" + QByteArray::number(i);
        sql += ')';
        if (sqlite3_prepare_v2(own, sql.constData(), int(sql.size()), &c->stmt, nullptr) != SQLITE_OK) {
            sqlite3_result_error(ctx, sqlite3_errmsg(own), -1);
            return;
        }
    }
    for (int i = 0; i < argc; ++i)
        sqlite3_bind_value(c->stmt, i + 1, argv[i]);
    const int rc = sqlite3_step(c->stmt);
    if (rc == SQLITE_ROW)
        sqlite3_result_value(ctx, sqlite3_column_value(c->stmt, 0));
    else if (rc == SQLITE_NOMEM)
        sqlite3_result_error_nomem(ctx);
    else if (rc == SQLITE_TOOBIG)
        sqlite3_result_error_toobig(ctx);
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(own), -1);
    sqlite3_reset(c->stmt);
    sqlite3_clear_bindings(c->stmt);
}

namespace {

// SQLite's own bound on a LIKE or GLOB pattern, told with its own message.
bool patternTooLong(sqlite3_context *ctx, sqlite3_value *pattern)
{
    if (sqlite3_value_bytes(pattern) <=
        sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))
        return false;
    sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
    return true;
}

void matchResult(sqlite3_context *ctx, PatternMatch m)
{
    if (m == PatternMatch::Ended)
        sqlite3_result_error(ctx, "interrupted", -1);
    else
        sqlite3_result_int(ctx, m == PatternMatch::Match);
}

} // namespace

// As SQLite's own: like(pattern, text[, escape]) and glob(pattern, text); NULL when an argument is NULL.
void ConsoleFunctions::like(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto *self = static_cast<ConsoleFunctions *>(sqlite3_user_data(ctx));
    if (self->ended(ctx))
        return;
    const auto *pattern = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    if (patternTooLong(ctx, argv[0]))
        return;
    uint32_t escape = 0;
    if (argc == 3) {
        const u8 *e = sqlite3_value_text(argv[2]);
        if (!e)
            return;
        const u8 *one = e;
        readUtf8(one);
        if (*e == 0 || *one != 0) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = readUtf8(e);
    }
    if (!pattern || !text)
        return;
    matchResult(ctx, likeMatch(pattern, text, escape, self->m_mustEnd));
}

void ConsoleFunctions::glob(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *self = static_cast<ConsoleFunctions *>(sqlite3_user_data(ctx));
    if (self->ended(ctx))
        return;
    const auto *pattern = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    if (patternTooLong(ctx, argv[0]))
        return;
    if (!pattern || !text)
        return;
    matchResult(ctx, globMatch(pattern, text, self->m_mustEnd));
}

} // namespace kzq
