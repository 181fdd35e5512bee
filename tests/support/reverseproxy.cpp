#include "reverseproxy.h"

#include "loopback.h"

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

namespace tvtest {

namespace {

// How long nginx may take to listen, and to stop, on a loaded machine: far above the fraction of a second it needs.
constexpr int kStartMs = 20000;
constexpr int kStopMs = 10000;
constexpr int kPortAttempts = 8;

// A loopback port nobody listens on now: the one the system gives to a socket bound to port 0.
int freePort()
{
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

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

ReverseProxy::ReverseProxy(const QString &folder, int upstreamPort)
    : m_folder(QDir(folder).absolutePath()), m_upstreamPort(upstreamPort)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test process that dies (a crash, a sanitizer's abort) takes its nginx with it instead of leaving it on its
    // port: the master gets the fast stop when its parent ends.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

ReverseProxy::~ReverseProxy()
{
    stop();
}

QString ReverseProxy::binary()
{
    const QStringList places = {u"/usr/sbin"_s, u"/usr/local/sbin"_s, u"/usr/bin"_s, u"/usr/local/bin"_s};
    QString found = QStandardPaths::findExecutable(u"nginx"_s);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(u"nginx"_s, places);
    return found;
}

QString ReverseProxy::baseUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(m_port);
}

QString ReverseProxy::configuration(int port) const
{
    QString user;
    // As root, nginx hands its workers to "nobody", which cannot enter the test's private folder: they stay root.
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwuid(0);
        user = u"user %1;\n"_s.arg(pw ? QString::fromLocal8Bit(pw->pw_name) : u"root"_s);
    }
    // add_header in a location replaces what it would inherit, so each location names all of its headers.
    const QString forward = uR"(            proxy_pass http://kzq;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header Host $host;
            proxy_set_header X-Real-IP $remote_addr;
            proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;
            proxy_set_header X-Forwarded-Proto $scheme;
)"_s;
    QString folder = m_folder;
    folder.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    return uR"(# Written by the test fixture; everything nginx writes stays under this folder.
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
    client_max_body_size 64m;
    client_body_buffer_size 16k;
    proxy_buffering on;
    proxy_request_buffering on;
    proxy_read_timeout 120s;
    upstream kzq {
        server 127.0.0.1:%UP%;
        keepalive 8;
        # Below the server's own wait for a next request, so nginx never reuses a connection the server is closing.
        keepalive_timeout 2s;
    }
    server {
        listen 127.0.0.1:%PORT%;
        server_name localhost;
        location / {
%FORWARD%            add_header Set-Cookie "%STICKY%" always;
            add_header Set-Cookie "%ROUTE%" always;
        }
        location ~ /IKZQTransfData$ {
%FORWARD%            add_header Set-Cookie "%DELETED%" always;
        }
    }
}
)"_s.replace(u"%USER%"_s, user)
        .replace(u"%FORWARD%"_s, forward)
        .replace(u"%D%"_s, folder)
        .replace(u"%UP%"_s, QString::number(m_upstreamPort))
        .replace(u"%PORT%"_s, QString::number(port))
        .replace(u"%STICKY%"_s, QString::fromLatin1(kStickyCookie))
        .replace(u"%ROUTE%"_s, QString::fromLatin1(kRouteCookie))
        .replace(u"%DELETED%"_s, QString::fromLatin1(kStickyDeleted));
}

bool ReverseProxy::start()
{
    m_notes.clear();
    const QString nginx = binary();
    if (nginx.isEmpty()) {
        m_notes = u"nginx is not installed"_s;
        return false;
    }
    for (const QString &sub : {u"/logs"_s, u"/temp"_s})
        if (!QDir().mkpath(m_folder + sub)) {
            m_notes = u"cannot make "_s + m_folder + sub;
            return false;
        }
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        const int port = freePort();
        if (port == 0) {
            m_notes += u"no free loopback port\n"_s;
            return false;
        }
        bool taken = false;
        if (startOn(port, &taken))
            return true;
        if (!taken)
            return false;
        m_notes += u"port %1 was taken; another one\n"_s.arg(port);
    }
    return false;
}

bool ReverseProxy::startOn(int port, bool *portTaken)
{
    QFile conf(m_folder + u"/nginx.conf"_s);
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate) || conf.write(configuration(port).toUtf8()) < 0) {
        m_notes += u"cannot write "_s + conf.fileName() + u'\n';
        return false;
    }
    conf.close();
    QFile::remove(m_folder + u"/logs/error.log"_s);
    const QString pidFile = m_folder + u"/nginx.pid"_s;
    QFile::remove(pidFile);
    // -e: errors met before the configuration's error_log is read go there too, not to the system's log.
    m_process.start(binary(),
                    {u"-p"_s, m_folder + u'/', u"-c"_s, conf.fileName(), u"-e"_s, m_folder + u"/logs/error.log"_s});
    if (!m_process.waitForStarted(kStartMs)) {
        m_notes += u"nginx did not start: "_s + m_process.errorString() + u'\n';
        return false;
    }
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(0)) {
            const QString log = readAll(m_folder + u"/logs/error.log"_s);
            m_notes += QString::fromLocal8Bit(m_process.readAll());
            *portTaken = log.contains(u"Address already in use"_s);
            if (!*portTaken)
                m_notes += u"nginx ended with status %1 before it listened\n"_s.arg(m_process.exitCode());
            return false;
        }
        // nginx writes its pid once it holds its sockets; before that, something else may answer on the port.
        if (readAll(pidFile).trimmed() == QString::number(m_process.processId()) && answers(port)) {
            m_port = port;
            return true;
        }
        QThread::msleep(20);
    }
    m_notes += u"nginx did not listen on port %1 in %2 ms\n"_s.arg(port).arg(kStartMs);
    stop();
    return false;
}

void ReverseProxy::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM: nginx's fast stop, the master ends its workers and waits for them.
    m_process.terminate();
    if (!m_process.waitForFinished(kStopMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopMs);
    }
    m_notes += QString::fromLocal8Bit(m_process.readAll());
}

QStringList ReverseProxy::accessLog() const
{
    return readAll(m_folder + u"/logs/access.log"_s).split(u'\n', Qt::SkipEmptyParts);
}

QString ReverseProxy::diagnostics() const
{
    return u"nginx in "_s + m_folder + u":\n"_s + m_notes + u"--- error log:\n"_s +
           readAll(m_folder + u"/logs/error.log"_s);
}

} // namespace tvtest
