// The server's log, as a service manager's journal or a ban tool reads it from standard error: one line per entry,
// each with its timestamp, whole under concurrent calls, and one line whatever a request put into it.
#include "fixture.h"

#include "server/appserver.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <signal.h>
#include <thread>

using namespace srvtest;

namespace {

TEST(ServerLog, AnEntryIsOneLineWithWhatCouldBreakItEscaped)
{
    const QDateTime when(QDate(2025, 3, 7), QTime(9, 5, 1));
    const struct
    {
        QString text;
        QByteArray line;
    } cases[] = {
        {QStringLiteral("127.0.0.1 login ok"), "2025-03-07T09:05:01 127.0.0.1 login ok\n"},
        {QStringLiteral("a\nb\r\nc\td"), "2025-03-07T09:05:01 a\\nb\\r\\nc\\td\n"},
        {QStringLiteral("a\\nb"), "2025-03-07T09:05:01 a\\\\nb\n"},
        {QString::fromUtf16(u"nul\0esc\x1b del\x7f", 13), "2025-03-07T09:05:01 nul\\x00esc\\x1b del\\x7f\n"},
        {QString::fromUtf16(u"nel\x85 csi\x9b ls\u2028ps\u2029"),
         "2025-03-07T09:05:01 nel\\u0085 csi\\u009b ls\\u2028ps\\u2029\n"},
        {QStringLiteral("Espaço de nomes inválido: «ação» €"),
         "2025-03-07T09:05:01 Espa\xc3\xa7o de nomes inv\xc3\xa1lido: \xc2\xab"
         "a\xc3\xa7\xc3\xa3o\xc2\xbb \xe2\x82\xac\n"},
        {QString(), "2025-03-07T09:05:01 \n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kzq::logLine(when, c.text), c.line) << c.text.toStdString();
}

// A namespace that holds line ends and other characters a line must not break at (each written as a character
// reference), and the marker that names the call: the server's fault names the namespace, and so does its log entry.
QByteArray forgedNamespace(const QByteArray &marker)
{
    return "urn:x&#13;&#10;FORGED " + marker + "&#9;\\&#x85;&#x2028;end";
}

QByteArray callIn(const QByteArray &ns)
{
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><ns:leConfiguracoes xmlns:ns=\"" +
           ns + "\"/></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// 32 programs on kept connections, each making calls that are answered and calls whose fault puts the request's
// text into the log, beside a flood of failing sign-ins from 8 addresses; the server is the program itself, its
// standard error a file. Read back line by line, every line is one whole entry with its timestamp: none empty,
// none without its time, no two run together, and every call's entry there once.
TEST(ServerLog, TheLogOfALoadedRunIsWholeLinesOneEntryEach)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    {
        kzq::TestServer setup(data, [](kzq::ServerConfig &c) {
            c.argon2MemoryKib = 8192; // the cheapest a real server takes
            c.argon2Iterations = 1;
        });
        setup.createAccount(QStringLiteral("admin"), QStringLiteral("admin"), 3, QStringLiteral("admin123"));
    }
    const QString logFile = dir.path() + QStringLiteral("/server.log");
    QProcess server;
    server.setStandardErrorFile(logFile);
    server.start(tvtest::binaryPath(QStringLiteral("server/KZQAppServer")),
                 {QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(server.waitForReadyRead(20000));
    const auto m = QRegularExpression(QStringLiteral("^listening on [0-9.]+:(\\d+)$"))
                       .match(QString::fromUtf8(server.readLine()).trimmed());
    ASSERT_TRUE(m.hasMatch());
    const int port = m.captured(1).toInt();

    constexpr int kPrograms = 32, kRounds = 60, kFlooders = 8;
    std::atomic<int> answered{0}, faults{0}, unexpected{0}, logins{0};
    std::atomic<bool> loaded{false};
    std::vector<std::thread> threads;
    for (int p = 0; p < kPrograms; ++p)
        threads.emplace_back([&, p] {
            Wire w(port, QStringLiteral("127.0.2.%1").arg(p + 1));
            w.setKeepAlive(true);
            for (int i = 0; i < kRounds; ++i) {
                const Reply ok = w.call("leConfiguracoes", {});
                ok.ok() ? ++answered : ++unexpected;
                const QByteArray marker = '#' + QByteArray::number(p) + '-' + QByteArray::number(i) + '#';
                const Reply f = w.raw(w.dataPath(), "text/xml; charset=utf-8", callIn(forgedNamespace(marker)));
                f.status == 500 && f.faultText.contains(QLatin1String(marker)) ? ++faults : ++unexpected;
            }
        });
    for (int f = 0; f < kFlooders; ++f)
        threads.emplace_back([&, f] {
            const Wire w(port, QStringLiteral("127.0.3.%1").arg(f + 1));
            while (!loaded) {
                w.login(QStringLiteral("admin"), QStringLiteral("errada%1").arg(f));
                ++logins;
            }
        });
    for (int p = 0; p < kPrograms; ++p)
        threads[size_t(p)].join();
    loaded = true;
    for (size_t t = kPrograms; t < threads.size(); ++t)
        threads[t].join();
    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(20000));
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_EQ(unexpected, 0);

    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    ASSERT_TRUE(text.endsWith('\n'));
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    const QRegularExpression entry(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d \\S"));
    const QRegularExpression time(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d "));
    const QRegularExpression marked(QStringLiteral("#(\\d+)-(\\d+)#"));
    int broken = 0, wrong = 0, okLines = 0, floodLines = 0;
    QSet<QString> markers;
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw);
        const bool whole = entry.match(line).hasMatch() && line.count(time) == 1;
        if (!whole && ++broken <= 5)
            ADD_FAILURE() << "not one whole entry: \"" << raw.toStdString() << '"';
        if (line.endsWith(QLatin1String(" leConfiguracoes ok")))
            ++okLines;
        if (line.contains(QLatin1String(" login ")) || line.endsWith(QLatin1String(" sign-in held back")))
            ++floodLines;
        const auto mm = marked.match(line);
        if (!mm.hasMatch())
            continue;
        const QString marker = mm.captured(0);
        const bool again = markers.contains(marker);
        markers.insert(marker);
        // The entry whole, as the request wrote it, its line ends and separators escaped.
        const QString rest = QStringLiteral(" leConfiguracoes fault: Espaço de nomes inválido para este serviço: "
                                            "urn:x\\r\\nFORGED %1\\t\\\\\\u0085\\u2028end")
                                 .arg(marker);
        if ((again || line.mid(line.indexOf(u' ', 20)) != rest) && ++wrong <= 5) // past the time and the address
            ADD_FAILURE() << "not the entry of call " << marker.toStdString() << ": \"" << raw.toStdString() << '"';
    }
    EXPECT_EQ(broken, 0) << "of " << lines.size() << " lines";
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(markers.size(), kPrograms * kRounds);
    EXPECT_EQ(okLines, answered.load());
    EXPECT_GE(floodLines, logins.load()); // a refused, held back or busy sign-in has at least one entry
    EXPECT_TRUE(lines.constLast().endsWith(" stopped")) << lines.constLast().toStdString();
    std::printf("[log] %lld lines: %d answered calls, %d faults naming the request, %d sign-ins of the flood\n",
                qlonglong(lines.size()), answered.load(), faults.load(), logins.load());
}

} // namespace
