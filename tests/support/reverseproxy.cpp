/*
 * Runs nginx or HAProxy as a child process in front of a test's server. make() picks the subclass,
 * and start() checks that the program exists, makes the logs and temp folders and the
 * certificates, then tries free loopback ports one by one through startOn(). For each port,
 * startOn() has the subclass's prepare() write a configuration built by layered() from the
 * deployment file, starts the process and polls listening() until a deadline. Every failure
 * appends to m_notes, which diagnostics() reports together with the proxy's own log; stop() runs
 * on a timeout and at destruction.
 */
#include "reverseproxy.h"

#include "loopback.h"
#include "testca.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

#ifndef TV_SOURCE_DIR
#error "TV_SOURCE_DIR names the repository's folder"
#endif

namespace tvtest {

namespace {

// How long a proxy may take to listen, and to stop, on a loaded machine: far above the fraction of a second it
// needs.
constexpr int kStartMs = 20000;
constexpr int kStopMs = 10000;
// A port freePort() returns can be bound by someone else before the proxy binds it, so start()
// tries another port, up to this many times, but only when the proxy's log says the address was in
// use.
constexpr int kPortAttempts = 8;

// A loopback port nobody listens on now: the one the system gives to a socket bound to port 0.
int freePort()
{
    // Returns 0 when the socket cannot be made or bound, which start() reads as no free port; the
    // socket is closed before returning, which leaves the port open to a race.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// True when a TCP connect to the loopback port succeeds; it says nothing of which process
// accepted, hence nginx's extra pid check.
bool answers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const sockaddr_in a = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// An unreadable or missing file gives an empty string, just as an empty file does; layered() takes
// empty as unreadable.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// PATH is searched first, then the listed folders, so a proxy installed in an sbin folder outside
// the test's PATH is still found; empty when neither has it.
QString findProgram(const QString &name)
{
    const QStringList places = {u"/usr/sbin"_s, u"/usr/local/sbin"_s, u"/usr/bin"_s, u"/usr/local/bin"_s};
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, places);
    return found;
}

// ---------------------------------------------------------------- nginx

// The deployment's file is read inside the http block, as Debian's nginx.conf reads conf.d/*.conf; the main
// configuration around it is the fixture's.
class Nginx : public ReverseProxy
{
public:
    Nginx(const QString &folder, int upstreamPort) : ReverseProxy(Kind::Nginx, folder, upstreamPort) {}

protected:
    QStringList prepare(int port) override
    {
        const QString site = layered({{u"server 127.0.0.1:8080;"_s, u"server 127.0.0.1:%1;"_s.arg(m_upstreamPort)},
                                      {u"listen 443 ssl;"_s, u"listen 127.0.0.1:%1 ssl;"_s.arg(port)},
                                      {u"/etc/ssl/certs/kzq.exemplo.pt.pem"_s, quoted(m_folder + u"/cert.pem"_s)},
                                      {u"/etc/ssl/private/kzq.exemplo.pt.key"_s, quoted(m_folder + u"/key.pem"_s)}});
        // An empty site already carries layered()'s note; a failed write gets only startOn()'s
        // generic note.
        if (site.isEmpty() || !write(m_folder + u"/kzqappserver.conf"_s, site))
            return {};
        QString user;
        // As root, nginx hands its workers to "nobody", which cannot enter the test's private folder: they stay root.
        if (::geteuid() == 0) {
            // Root's name is looked up so the user directive names it; "root" stands in when the
            // lookup fails.
            const passwd *pw = ::getpwuid(0);
            user = u"user %1;\n"_s.arg(pw ? QString::fromLocal8Bit(pw->pw_name) : u"root"_s);
        }
        QString d = m_folder; // inside double quotes
        // Backslashes are doubled before quotes are escaped, so the backslash added before a quote
        // is not doubled again; the folder goes inside double quotes in every path below.
        d.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
        // %USER% is empty unless running as root; %D% is replaced everywhere, so the pid file,
        // both logs and every temporary path land under the test's folder.
        const QString main = uR"(# Written by the test fixture; everything nginx writes stays under this folder.
daemon off;
master_process on;
worker_processes 1;
%USER%pid "%D%/nginx.pid";
error_log "%D%/logs/error.log" info;
events {
    worker_connections 256;
}
http {
    log_format kzq '$request_method $request_uri $status cookie=[$http_cookie] xff=[$proxy_add_x_forwarded_for]';
    access_log "%D%/logs/access.log" kzq;
    client_body_temp_path "%D%/temp/body";
    proxy_temp_path "%D%/temp/proxy";
    fastcgi_temp_path "%D%/temp/fastcgi";
    uwsgi_temp_path "%D%/temp/uwsgi";
    scgi_temp_path "%D%/temp/scgi";
    # The load balancer's cookies, inherited by the deployment's location (which adds no header of its own); an
    # empty value adds none.
    map $uri $kzq_sticky {
        ~/IKZQTransfData$ "%DELETED%";
        default "%STICKY%";
    }
    map $uri $kzq_route {
        ~/IKZQTransfData$ "";
        default "%ROUTE%";
    }
    add_header Set-Cookie $kzq_sticky always;
    add_header Set-Cookie $kzq_route always;
    include "%D%/kzqappserver.conf";
}
)"_s.replace(u"%USER%"_s, user)
                                 .replace(u"%D%"_s, d)
                                 .replace(u"%STICKY%"_s, QString::fromLatin1(kStickyCookie))
                                 .replace(u"%ROUTE%"_s, QString::fromLatin1(kRouteCookie))
                                 .replace(u"%DELETED%"_s, QString::fromLatin1(kStickyDeleted));
        const QString conf = m_folder + u"/nginx.conf"_s;
        if (!write(conf, main))
            return {};
        // A pid file left by an earlier run must not be taken for this process's.
        QFile::remove(m_folder + u"/nginx.pid"_s);
        // -e: errors met before the configuration's error_log is read go there too, not to the system's log.
        return {u"-p"_s, m_folder + u'/', u"-c"_s, conf, u"-e"_s, errorLog()};
    }
    QString errorLog() const override { return m_folder + u"/logs/error.log"_s; }
    QString accessLogText() const override { return readAll(m_folder + u"/logs/access.log"_s); }
    // nginx writes its pid once it holds its sockets; before that, something else may answer on the port.
    bool listening(int port) const override
    {
        // Both checks are needed: the pid must equal the started process's, and only then does a
        // successful connect count as nginx's own.
        return readAll(m_folder + u"/nginx.pid"_s).trimmed() == QString::number(m_process.processId()) &&
               ReverseProxy::listening(port);
    }
};

// ---------------------------------------------------------------- HAProxy

// The fixture's global section stands where Debian's haproxy.cfg has its own; the deployment's sections follow it,
// and the test's additions go at the end, into the deployment's last section (its frontend).
class HaProxy : public ReverseProxy
{
public:
    HaProxy(const QString &folder, int upstreamPort) : ReverseProxy(Kind::HaProxy, folder, upstreamPort) {}

protected:
    QStringList prepare(int port) override
    {
        // The trailing spaces belong to the texts that must each occur once, as layered() checks.
        const QString deployment =
            layered({{u"127.0.0.1:8080 "_s, u"127.0.0.1:%1 "_s.arg(m_upstreamPort)},
                     {u"bind :443 "_s, u"bind 127.0.0.1:%1 "_s.arg(port)},
                     {u"/etc/haproxy/certs/kzq.exemplo.pt.pem"_s, quoted(m_folder + u"/haproxy.pem"_s)}});
        if (deployment.isEmpty())
            return {};
        const QString global = uR"(# Written by the test fixture in place of the system's global section.
global
    log stderr format raw local0 info
)"_s;
        // Appended after the deployment's text, so these lines fall into its last section; the
        // cookie header is captured for the log, and the txn.transfer variable picks between the
        // two sticky cookies and the deleting one.
        QString additions = uR"(
    # Added by the test fixture: a log line per request, and a load balancer's cookies.
    http-request capture req.fhdr(cookie) len 4096
    http-request set-var(txn.transfer) bool(true) if { path_end /IKZQTransfData }
    log-format "%HM %HU %ST cookie=[%[capture.req.hdr(0)]] xff=[%ci]"
    http-response add-header Set-Cookie "%STICKY%" if !{ var(txn.transfer) -m bool }
    http-response add-header Set-Cookie "%ROUTE%" if !{ var(txn.transfer) -m bool }
    http-response add-header Set-Cookie "%DELETED%" if { var(txn.transfer) -m bool }
)"_s;
        // Only the three exact placeholder names are replaced; HAProxy's own % directives, such as
        // %HM and %ST, are left alone.
        additions.replace(u"%STICKY%"_s, QString::fromLatin1(kStickyCookie))
            .replace(u"%ROUTE%"_s, QString::fromLatin1(kRouteCookie))
            .replace(u"%DELETED%"_s, QString::fromLatin1(kStickyDeleted));
        const QString globalFile = m_folder + u"/global.cfg"_s, kzqFile = m_folder + u"/kzqappserver.cfg"_s;
        if (!write(globalFile, global) || !write(kzqFile, deployment + additions))
            return {};
        // The log is removed so that startOn()'s "Address already in use" check sees only this
        // run's output; both streams append to the same file.
        QFile::remove(errorLog());
        m_process.setStandardOutputFile(errorLog(), QIODevice::Append);
        m_process.setStandardErrorFile(errorLog(), QIODevice::Append);
        // -db: in the foreground, ended by the fixture; -f twice: one configuration read in that order.
        return {u"-db"_s, u"-f"_s, globalFile, u"-f"_s, kzqFile};
    }
    // Its notices, warnings and the request log all go to its standard error.
    QString errorLog() const override { return m_folder + u"/logs/haproxy.log"_s; }
    QString accessLogText() const override { return readAll(errorLog()); }
};

} // namespace

// ---------------------------------------------------------------- common

std::unique_ptr<ReverseProxy> ReverseProxy::make(Kind kind, const QString &folder, int upstreamPort)
{
    // Any kind other than HaProxy gives nginx.
    if (kind == Kind::HaProxy)
        return std::make_unique<HaProxy>(folder, upstreamPort);
    return std::make_unique<Nginx>(folder, upstreamPort);
}

const char *ReverseProxy::name(Kind kind)
{
    return kind == Kind::HaProxy ? "HAProxy" : "nginx";
}

QString ReverseProxy::deploymentFile(Kind kind)
{
    // TV_SOURCE_DIR comes from the build; without it the file does not compile.
    return QStringLiteral(TV_SOURCE_DIR) +
           (kind == Kind::HaProxy ? u"/server/deploy/haproxy.cfg"_s : u"/server/deploy/nginx.conf"_s);
}

// The folder is made absolute, since its path is written into configuration files and passed as
// nginx's prefix.
ReverseProxy::ReverseProxy(Kind kind, const QString &folder, int upstreamPort)
    : m_kind(kind), m_folder(QDir(folder).absolutePath()), m_upstreamPort(upstreamPort)
{
    // Merged channels let readAll() in startOn() and stop() collect both streams at once;
    // HAProxy's prepare() sends both to its log file instead.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test process that dies (a crash, a sanitizer's abort) takes its proxy with it instead of leaving it on its
    // port: the proxy gets the fast stop when its parent ends.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

ReverseProxy::~ReverseProxy()
{
    stop();
}

QString ReverseProxy::binary() const
{
    return findProgram(m_kind == Kind::HaProxy ? u"haproxy"_s : u"nginx"_s);
}

QString ReverseProxy::baseUrl() const
{
    return u"https://127.0.0.1:%1"_s.arg(m_port);
}

// Backslashes are escaped first for the same reason as in Nginx::prepare().
QString ReverseProxy::quoted(QString path)
{
    return u'"' + path.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s) + u'"';
}

bool ReverseProxy::write(const QString &path, const QString &text)
{
    return TestCa::write(path, text.toUtf8());
}

// The deployment's own port, listen and certificate pairs come first, then the test's replace()
// pairs; each count is taken on the text as already changed, so a `from` found 0 or 2 times gives
// a note with that count and an empty result.
QString ReverseProxy::layered(const QList<std::pair<QString, QString>> &ports)
{
    QString text = readAll(deploymentFile(m_kind));
    if (text.isEmpty()) {
        m_notes += u"cannot read "_s + deploymentFile(m_kind) + u'\n';
        return {};
    }
    for (const auto &[from, to] : ports + m_replacements) {
        if (text.count(from) != 1) {
            m_notes += u"the deployment's configuration holds \""_s + from +
                       u"\" %1 times, not once\n"_s.arg(text.count(from));
            return {};
        }
        text.replace(from, to);
    }
    return text;
}

bool ReverseProxy::makeCertificates()
{
    try {
        const TestCa ca(u"Autoridade de certificação de teste (%1)"_s.arg(QString::fromLatin1(name(m_kind))));
        const TestCa::Leaf leaf = ca.issue(u"127.0.0.1"_s);
        if (TestCa::write(caFile(), ca.certificatePem()) &&
            TestCa::write(m_folder + u"/cert.pem"_s, leaf.certificatePem) &&
            TestCa::write(m_folder + u"/key.pem"_s, leaf.keyPem, true) &&
            TestCa::write(m_folder + u"/haproxy.pem"_s, leaf.certificatePem + leaf.keyPem, true))
            return true;
        m_notes += u"cannot write the certificates\n"_s;
    } catch (const std::exception &e) {
        m_notes += u"cannot make the certificates: "_s + QString::fromUtf8(e.what()) + u'\n';
    }
    return false;
}

bool ReverseProxy::start()
{
    // Notes from an earlier start() are dropped; the early failures below assign rather than
    // append.
    m_notes.clear();
    if (!available()) {
        m_notes = QString::fromLatin1(name(m_kind)) + u" is not installed"_s;
        return false;
    }
    for (const QString &sub : {u"/logs"_s, u"/temp"_s})
        if (!QDir().mkpath(m_folder + sub)) {
            m_notes = u"cannot make "_s + m_folder + sub;
            return false;
        }
    if (!makeCertificates())
        return false;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        const int port = freePort();
        if (port == 0) {
            m_notes += u"no free loopback port\n"_s;
            return false;
        }
        bool taken = false;
        // taken is set only when the proxy ended on its own and its log says the address was in
        // use; any other failure ends start() at once.
        if (startOn(port, &taken))
            return true;
        if (!taken)
            return false;
        m_notes += u"port %1 was taken; another one\n"_s.arg(port);
    }
    // Every attempt found its port taken.
    return false;
}

bool ReverseProxy::listening(int port) const
{
    return answers(port);
}

bool ReverseProxy::startOn(int port, bool *portTaken)
{
    *portTaken = false;
    // prepare() runs again for every port, rewriting the configuration with the new one.
    const QStringList arguments = prepare(port);
    if (arguments.isEmpty()) {
        m_notes += u"cannot write the configuration\n"_s;
        return false;
    }
    m_process.start(binary(), arguments);
    // Fails when the program cannot be executed at all.
    if (!m_process.waitForStarted(kStartMs)) {
        m_notes += QString::fromLatin1(name(m_kind)) + u" did not start: "_s + m_process.errorString() + u'\n';
        return false;
    }
    // Polls every 20 ms until the proxy holds its port, ends, or kStartMs pass.
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        // waitForFinished(0) also handles a pending finish that state() has not seen yet.
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(0)) {
            const QString log = readAll(errorLog());
            m_notes += QString::fromLocal8Bit(m_process.readAll());
            *portTaken = log.contains(u"Address already in use"_s);
            if (!*portTaken)
                m_notes += u"%1 ended with status %2 before it listened\n"_s.arg(QString::fromLatin1(name(m_kind)))
                               .arg(m_process.exitCode());
            return false;
        }
        if (listening(port)) {
            m_port = port;
            return true;
        }
        QThread::msleep(20);
    }
    m_notes +=
        u"%1 did not listen on port %2 in %3 ms\n"_s.arg(QString::fromLatin1(name(m_kind))).arg(port).arg(kStartMs);
    // The process is stopped on a timeout, and portTaken stays false, so start() gives up.
    stop();
    return false;
}

void ReverseProxy::stop()
{
    // Nothing to do when it is not running, so a second stop(), or the destructor's after an
    // explicit one, is harmless.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM: the fast stop of both, which ends their workers and threads.
    m_process.terminate();
    // SIGKILL follows when SIGTERM has not ended it within kStopMs.
    if (!m_process.waitForFinished(kStopMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopMs);
    }
    // Whatever the merged channels still hold goes into the notes.
    m_notes += QString::fromLocal8Bit(m_process.readAll());
}

QString ReverseProxy::configuration() const
{
    // The two files written for the running kind, concatenated.
    return m_kind == Kind::HaProxy ? readAll(m_folder + u"/global.cfg"_s) + readAll(m_folder + u"/kzqappserver.cfg"_s)
                                   : readAll(m_folder + u"/nginx.conf"_s) + readAll(m_folder + u"/kzqappserver.conf"_s);
}

QStringList ReverseProxy::accessLog() const
{
    QStringList lines;
    // Only lines in the fixture's format are kept; for HAProxy this drops the notices and warnings
    // that share the file.
    for (const QString &l : accessLogText().split(u'\n', Qt::SkipEmptyParts))
        if (l.contains(u" cookie=["_s))
            lines << l;
    return lines;
}

QString ReverseProxy::diagnostics() const
{
    // The notes come first, then the whole error log, read at the time of the call.
    return QString::fromLatin1(name(m_kind)) + u" in "_s + m_folder + u":\n"_s + m_notes + u"--- its log:\n"_s +
           readAll(errorLog());
}

} // namespace tvtest
