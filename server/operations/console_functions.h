#pragma once
// The query console's statements, each run in a process of its own: a copy of the running program, started in its
// console mode before anything else of it runs, with a connection of its own on the database. The server ends that
// process at the statement's time limit and at once when it stops, whatever the statement is doing (SQLite's own
// functions, long or short, need no look at the clock of their own); what the statement had not committed is rolled
// back by SQLite's journal, as after any process that ends in the middle of a write. Within the process the
// statement is held to the console's limits: its memory (SQLite's hard heap limit), the size of a value and of the
// answer, the rows of an answer, and SQLite's authorizer.
#include <QString>
#include <atomic>

namespace kzq {

// An answer of the console holds at most this many rows and characters, and no value of more bytes than that.
inline constexpr int kConsoleRows = 1000;
inline constexpr qsizetype kConsoleAnswerSize = 1024 * 1024;
// What SQLite may take for one statement of the console while it runs: its rows as they are built, sorts, caches.
inline constexpr qint64 kConsoleMemory = 32 * 1024 * 1024;
// The longest LIKE or GLOB pattern the console takes, in bytes.
inline constexpr int kConsolePatternLength = 10'000;

struct ConsoleResult
{
    bool fault = false;
    QString text; // the answer, or the fault's text
};

// Runs one statement of the console (its text, already audited) on the database at that path in a process of its
// own, ended past `seconds` or as soon as `stopping` is set. Waits for it: the answer (a header line and rows,
// "n linha(s) alterada(s)" or "") or the fault that tells why it has none.
ConsoleResult runConsoleStatement(const QString &databasePath, const QString &sql, int seconds,
                                  const std::atomic<bool> &stopping);

} // namespace kzq
