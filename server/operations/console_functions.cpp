#include "server/operations/console_functions.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace kzq {

namespace {

const QString kAnswerSizeText = QStringLiteral("1 MiB");
const QString kMemoryText = QStringLiteral("32 MiB");

QString consoleFault(const QString &why)
{
    return QStringLiteral("Erro na consulta: ") + why;
}

QString memoryFault()
{
    return consoleFault(QStringLiteral("a instrução excede o limite de %1 de memória da consola.").arg(kMemoryText));
}

// ---------------------------------------------------------------- the statement, in its own process

// A value as the answer shows it, one line per row and a tab between values; false when SQLite could not make its
// text (out of the statement's memory).
bool cellText(sqlite3_stmt *s, int col, QString *out)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_NULL:
        return true;
    case SQLITE_BLOB:
        *out += QStringLiteral("<blob %1 bytes>").arg(sqlite3_column_bytes(s, col));
        return true;
    default:
        break;
    }
    // The text first, then its length in bytes (the order SQLite asks for).
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    if (!text)
        return false;
    QString t = QString::fromUtf8(text, sqlite3_column_bytes(s, col));
    for (QChar &c : t)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
        else if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF || c.isSurrogate())
            c = QChar(0xFFFD);
    *out += t;
    return true;
}

// What the console's authorizer refused first, for the refusal's text.
enum class ConsoleRefusal { None, Control, Schema, Audit, Function, Address };
struct Refused
{
    ConsoleRefusal why = ConsoleRefusal::None;
    QByteArray function; // the refused function, as the statement names it
};

// The functions that hand a pointer into the process's memory to SQL or take one from it: fts3_tokenizer answers
// a tokenizer's address and, with two arguments, registers one read from a blob; fts5 answers its interface by a
// pointer; load_extension runs a library's code.
bool handsAddresses(const char *function)
{
    for (const char *name : {"fts3_tokenizer", "fts5", "load_extension"})
        if (sqlite3_stricmp(function, name) == 0)
            return true;
    return false;
}

int consoleAuthorizer(void *user, int action, const char *arg1, const char *arg2, const char *, const char *)
{
    auto *refused = static_cast<Refused *>(user);
    auto deny = [&](ConsoleRefusal why, const char *function = nullptr) {
        if (refused->why == ConsoleRefusal::None) {
            refused->why = why;
            refused->function = function;
        }
        return SQLITE_DENY;
    };
    switch (action) {
    // This database only (no attaching other files), one statement at a time (no transaction left open behind
    // it) and the server's settings (no PRAGMA).
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_PRAGMA:
        return deny(ConsoleRefusal::Control);
    // The schema is the server's: a trigger or a dropped table would outlive the call and silence the audit.
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
        return deny(ConsoleRefusal::Schema);
    // printf and format are not offered (a precision repeats a character as many times as it asks), nor the
    // functions that read or register addresses of the process's memory.
    case SQLITE_FUNCTION:
        if (!arg2)
            return SQLITE_OK;
        if (sqlite3_stricmp(arg2, "printf") == 0 || sqlite3_stricmp(arg2, "format") == 0)
            return deny(ConsoleRefusal::Function);
        return handsAddresses(arg2) ? deny(ConsoleRefusal::Address, arg2) : SQLITE_OK;
    // The audit is read, never written, from here.
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return arg1 && sqlite3_stricmp(arg1, "auditoria") == 0 ? deny(ConsoleRefusal::Audit) : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

QString refusalText(const Refused &r)
{
    switch (r.why) {
    case ConsoleRefusal::Schema:
        return QStringLiteral("instrução não permitida na consola: a estrutura da base de dados (tabelas, índices, "
                              "vistas e gatilhos) não pode ser criada, alterada nem eliminada");
    case ConsoleRefusal::Audit:
        return QStringLiteral("instrução não permitida na consola: a tabela de auditoria só pode ser lida");
    case ConsoleRefusal::Function:
        return QStringLiteral("instrução não permitida na consola: as funções printf e format não estão disponíveis");
    case ConsoleRefusal::Address:
        return QStringLiteral("instrução não permitida na consola: a função %1 não está disponível (lê ou regista "
                              "endereços da memória do servidor)")
            .arg(QString::fromUtf8(r.function).toLower());
    default:
        return QStringLiteral("instrução não permitida na consola (transações, ATTACH e PRAGMA)");
    }
}

// What the console's process tells the server: an answer, a fault for the administrator, or a failure of its own
// for the server's log.
enum class Told : char { Answer = 'A', Fault = 'F', Failure = 'I' };
struct Outcome
{
    Told kind = Told::Failure;
    QString text;
};

Outcome answer(const QString &text)
{
    return {Told::Answer, text};
}
Outcome fault(const QString &why)
{
    return {Told::Fault, consoleFault(why)};
}

// The statement on a connection of its own: what the connection could change ends with the process.
Outcome runStatement(const QByteArray &path, const QByteArray &sql)
{
    struct Connection
    {
        sqlite3 *db = nullptr;
        sqlite3_stmt *stmt = nullptr;
        ~Connection()
        {
            // Finished (so that what it wrote is committed) before the answer is told.
            sqlite3_finalize(stmt);
            sqlite3_close_v2(db);
        }
    } conn;
    if (sqlite3_open_v2(path.constData(), &conn.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return {Told::Failure,
                QStringLiteral("cannot open the console's connection: ") + QString::fromUtf8(sqlite3_errmsg(conn.db))};
    sqlite3 *db = conn.db;
    sqlite3_busy_timeout(db, 2000);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    // No value is made larger than the whole answer may be, and no LIKE or GLOB pattern longer than the console
    // takes.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, int(kConsoleAnswerSize));
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kConsolePatternLength);
    Refused refused;
    sqlite3_set_authorizer(db, consoleAuthorizer, &refused);
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &conn.stmt, &tail);
    if (rc == SQLITE_NOMEM)
        return {Told::Fault, memoryFault()};
    if (rc != SQLITE_OK)
        return fault(rc == SQLITE_AUTH || refused.why != ConsoleRefusal::None ? refusalText(refused)
                                                                              : QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_stmt *stmt = conn.stmt;
    if (!stmt)
        return answer(QString());
    if (tail && !QString::fromUtf8(tail).trimmed().isEmpty())
        return fault(QStringLiteral("só é aceite uma instrução de cada vez."));

    const int cols = sqlite3_column_count(stmt);
    QString out;
    if (cols > 0) {
        QStringList header;
        for (int c = 0; c < cols; ++c)
            header << QString::fromUtf8(sqlite3_column_name(stmt, c));
        out = header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    // From here, what SQLite holds for the statement (its rows as they are built, sorts, caches) is bounded: past
    // the bound an allocation fails and the statement ends with SQLITE_NOMEM.
    sqlite3_hard_heap_limit64(sqlite3_memory_used() + kConsoleMemory);
    int rows = 0;
    bool capped = false, cut = false;
    for (;;) {
        const int s = sqlite3_step(stmt);
        if (s == SQLITE_DONE)
            break;
        if (s == SQLITE_NOMEM)
            return {Told::Fault, memoryFault()};
        if (s == SQLITE_TOOBIG)
            return fault(QStringLiteral("um valor excede o limite de %1 da resposta.").arg(kAnswerSizeText));
        if (s != SQLITE_ROW)
            return fault(refused.why != ConsoleRefusal::None ? refusalText(refused)
                                                             : QString::fromUtf8(sqlite3_errmsg(db)));
        if (rows >= kConsoleRows) {
            capped = true;
            break;
        }
        // The row goes in whole or not at all, and only while the answer stays within its size: each value is
        // looked at before it is taken (a text of N bytes is at least N / 3 characters).
        QString line;
        for (int c = 0; c < cols && !cut; ++c) {
            const qsizetype room = kConsoleAnswerSize - out.size() - line.size() - 1;
            const bool text = sqlite3_column_type(stmt, c) == SQLITE_TEXT;
            if (text && sqlite3_column_bytes(stmt, c) / 3 > room) {
                cut = true;
                break;
            }
            if (c > 0)
                line += QLatin1Char('\t');
            if (!cellText(stmt, c, &line))
                return {Told::Fault, memoryFault()};
            cut = out.size() + line.size() + 1 > kConsoleAnswerSize;
        }
        if (cut)
            break;
        out += line + QLatin1Char('\n');
        ++rows;
    }
    if (cols == 0) {
        const int changed = sqlite3_changes(db);
        return answer(changed > 0 ? QStringLiteral("%1 linha(s) alterada(s)").arg(changed) : QString());
    }
    if (capped)
        out += QStringLiteral("(resultado limitado a %1 linhas)\n").arg(rows);
    else if (cut)
        out += QStringLiteral("(resultado limitado a %1: %2 linhas)\n").arg(kAnswerSizeText).arg(rows);
    return answer(out);
}

// ---------------------------------------------------------------- between the server and the process

// The process is the running program started again with this variable naming the server's process id; it reads
// the statement from its descriptor 0 and writes what it tells there.
constexpr char kProcessVariable[] = "KZQ_CONSOLE_PROCESS";
constexpr qsizetype kRequestBytes = 256 * 1024;
// What the server reads of a told answer at most: the answer's characters as UTF-8, and its last line.
constexpr qsizetype kToldBytes = 4 * kConsoleAnswerSize + 4096;
constexpr int kHeaderBytes = 5; // the kind, then the text's length

void putU32(QByteArray &out, quint32 v)
{
    out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

bool takeU32(const QByteArray &in, qsizetype &at, quint32 *v)
{
    if (in.size() - at < qsizetype(sizeof *v))
        return false;
    std::memcpy(v, in.constData() + at, sizeof *v);
    at += sizeof *v;
    return true;
}

bool takeBytes(const QByteArray &in, qsizetype &at, QByteArray *v)
{
    quint32 n = 0;
    if (!takeU32(in, at, &n) || in.size() - at < qsizetype(n))
        return false;
    *v = in.mid(at, n);
    at += n;
    return true;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void closeFrom(int first)
{
#ifdef SYS_close_range
    if (syscall(SYS_close_range, unsigned(first), ~0U, 0U) == 0)
        return;
#endif
    const long most = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (most > 0 ? most : 65536); ++fd)
        ::close(int(fd));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true; // its shadow memory takes the address space a limit would count
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The process's own bounds: its processor time a second past the statement's limit, its address space what it has
// at its start and room for the statement (SQLite's own bound is far within it), and no core file.
void limitProcess(int seconds)
{
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    const rlim_t cpu = rlim_t(std::max(1, seconds) + 1);
    const rlimit time{cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &time);
    if (kSanitized)
        return;
    long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    if (pages > 0) {
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(256) * 1024 * 1024;
        const rlimit space{room, room};
        setrlimit(RLIMIT_AS, &space);
    }
}

[[noreturn]] void consoleProcess(pid_t server)
{
#ifdef __linux__
    // Ended with the server, whatever ends it; named as what it is in the process list.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_NAME, "kzq-console");
#endif
    if (getppid() != server)
        _exit(2);
    closeFrom(3);
    QByteArray request;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || request.size() + n > kRequestBytes)
            _exit(3);
        if (n == 0)
            break;
        request.append(buf, n);
    }
    qsizetype at = 0;
    quint32 seconds = 0;
    QByteArray path, sql;
    if (!takeU32(request, at, &seconds) || !takeBytes(request, at, &path) || !takeBytes(request, at, &sql))
        _exit(3);
    limitProcess(int(std::min<quint32>(seconds, 86400)));
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1); // what the heap limit counts by
    Outcome told;
    try {
        told = runStatement(path, sql);
    } catch (const std::bad_alloc &) {
        told = {Told::Fault, memoryFault()};
    }
    const QByteArray text = told.text.toUtf8();
    QByteArray out;
    out.append(char(told.kind));
    putU32(out, quint32(text.size()));
    out.append(text);
    _exit(writeAll(0, out.constData(), size_t(out.size())) ? 0 : 4);
}

// Before anything else of the program runs: the console's process runs its statement and ends there.
[[maybe_unused]] const bool kConsoleProcess = [] {
    const char *v = std::getenv(kProcessVariable);
    if (!v || !*v)
        return false;
    char *end = nullptr;
    const long long server = std::strtoll(v, &end, 10);
    if (*end || server <= 0 || server != getppid())
        return false; // set by someone else: the program runs as it is
    consoleProcess(pid_t(server));
}();

struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The process of one statement: ended (if it still runs) and waited for when it goes.
struct Process
{
    pid_t pid = -1;
    int status = 0;
    void end()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL); // not waited for yet, so the id is still its own
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
    }
    ~Process() { end(); }
};

pid_t startProcess(int socket)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, socket, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The server's stop signals are the server's: the process ends when the server ends it (or the server ends),
    // never by a signal meant for the server, so the server tells why. Its own group: a terminal's Ctrl-C goes to
    // the server alone.
    sigset_t blocked, defaults;
    sigemptyset(&blocked);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&blocked, s);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGXCPU, SIGSEGV, SIGABRT, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &blocked);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const std::string mark = std::string(kProcessVariable) + '=' + std::to_string(::getpid());
    std::vector<char *> env;
    for (char **e = environ; e && *e; ++e)
        if (std::strncmp(*e, kProcessVariable, sizeof kProcessVariable - 1) != 0 ||
            (*e)[sizeof kProcessVariable - 1] != '=')
            env.push_back(*e);
    env.push_back(const_cast<char *>(mark.c_str()));
    env.push_back(nullptr);
    char name[] = "kzq-console";
    char *argv[] = {name, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/proc/self/exe", &files, &attr, argv, env.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw std::runtime_error(std::string("cannot start the console's process: ") + std::strerror(rc));
    return pid;
}

// The told outcome once it is whole in what was read, else nothing.
bool toldWhole(const QByteArray &got, Outcome *told)
{
    if (got.size() < kHeaderBytes)
        return false;
    qsizetype at = 1;
    quint32 n = 0;
    takeU32(got, at, &n);
    if (got.size() - kHeaderBytes < qsizetype(n))
        return false;
    const char kind = got.at(0);
    if (kind != char(Told::Answer) && kind != char(Told::Fault) && kind != char(Told::Failure))
        return false;
    told->kind = Told(kind);
    told->text = QString::fromUtf8(got.constData() + kHeaderBytes, qsizetype(n));
    return true;
}

} // namespace

ConsoleResult runConsoleStatement(const QString &databasePath, const QString &sql, int seconds,
                                  const std::atomic<bool> &stopping)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(seconds) * 1000;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw std::runtime_error(std::string("cannot make the console's socket: ") + std::strerror(errno));
    Fd own{pair[0]};
    Process process;
    {
        Fd theirs{pair[1]};
        process.pid = startProcess(theirs.fd);
    }
    QByteArray request;
    putU32(request, quint32(qMax(0, seconds)));
    const QByteArray path = QFile::encodeName(databasePath);
    putU32(request, quint32(path.size()));
    request.append(path);
    const QByteArray text = sql.toUtf8();
    putU32(request, quint32(text.size()));
    request.append(text);
    // Within the socket's buffer; a process that ended before it read it tells nothing, which is told below.
    for (qsizetype at = 0; at < request.size();) {
        const ssize_t n = ::send(own.fd, request.constData() + at, size_t(request.size() - at), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += n;
    }
    ::shutdown(own.fd, SHUT_WR);

    enum class Cut { None, Time, Stop, Ended } cut = Cut::None;
    QByteArray got;
    Outcome told;
    bool whole = false;
    // What one read brought: something, nothing yet, the end (the process closed its side), or more than any
    // answer holds (it is no answer).
    enum class Read { Some, Nothing, End, TooMuch };
    auto readSome = [&] {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(own.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK ? Read::Nothing : Read::End;
            if (n == 0)
                return Read::End;
            if (got.size() + n > kToldBytes)
                return Read::TooMuch;
            got.append(buf, n);
            return Read::Some;
        }
    };
    while (!(whole = toldWhole(got, &told))) {
        if (stopping.load()) {
            cut = Cut::Stop;
            break;
        }
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0) {
            cut = Cut::Time;
            break;
        }
        // The stop is looked at every few milliseconds while the statement runs.
        pollfd p{own.fd, POLLIN, 0};
        if (::poll(&p, 1, int(std::min<qint64>(left, 10))) <= 0)
            continue;
        if (const Read r = readSome(); r == Read::End || r == Read::TooMuch) {
            cut = Cut::Ended;
            break;
        }
    }
    process.end();
    // What it told before it was ended (an answer finished as its time ran out) counts.
    if (!whole && cut != Cut::Ended) {
        while (readSome() == Read::Some && !toldWhole(got, &told)) {
        }
        whole = toldWhole(got, &told);
    }
    if (whole) {
        if (told.kind == Told::Failure)
            throw std::runtime_error(told.text.toStdString());
        return {told.kind == Told::Fault, told.text};
    }
    if (cut == Cut::Stop || stopping.load())
        return {true, consoleFault(QStringLiteral("a instrução foi interrompida porque o servidor está a parar."))};
    if (cut == Cut::Time || clock.elapsed() >= limitMs ||
        (WIFSIGNALED(process.status) && WTERMSIG(process.status) == SIGXCPU))
        return {true, consoleFault(QStringLiteral("excedeu o tempo limite de %1 s.").arg(seconds))};
    throw std::runtime_error("the console's process ended without an answer (status " + std::to_string(process.status) +
                             ")");
}

} // namespace kzq
