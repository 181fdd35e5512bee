// KZQAppServer command line:
//   KZQAppServer --data DIR [--port N] [--bind ADDR]                 serve until SIGINT/SIGTERM
//   KZQAppServer --data DIR create-user --user NAME --nif NIF --flag F   password and confirmation on standard input
//   KZQAppServer --data DIR seed-demo                                 demo data; prints the accounts
//   KZQAppServer --data DIR demo-accounts FILE                        the accounts file: changed passwords told
#include "server/appserver.h"
#include "server/demo_application.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <pthread.h>
#include <signal.h>
#endif

namespace {

// Prints the accepted forms to standard error; its return value of 2 becomes the exit status for
// every malformed command line.
int usage()
{
    std::cerr << "usage:\n"
                 "  KZQAppServer --data DIR [--port N] [--bind ADDR]\n"
                 "  KZQAppServer --data DIR create-user --user NAME --nif NIF --flag F   (password twice on stdin)\n"
                 "  KZQAppServer --data DIR seed-demo\n"
                 "  KZQAppServer --data DIR demo-accounts FILE\n";
    return 2;
}

#ifndef Q_OS_UNIX
// Set by serve() just before the handlers are installed, so onSignal() never reaches an AppServer
// that is not yet built.
kzq::AppServer *g_app = nullptr;
void onSignal(int)
{
    if (g_app)
        g_app->endpoint().stop();
}
#endif

// An empty bindAddress falls back to the configured bind. portGiven, not port, decides whether the
// configured port is overridden, so "--port 0" still takes effect.
int serve(const QString &dataDir, const QString &bindAddress, int port, bool portGiven)
{
#ifdef Q_OS_UNIX
    // Every thread inherits the blocked signals; the main thread alone waits for them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // This must come before AppServer is constructed: any thread started afterwards inherits the
    // block, and sigwait() below is then the only place SIGINT or SIGTERM is taken.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
    kzq::AppServer app(dataDir, true);
    const QString address = bindAddress.isEmpty() ? app.config().bind : bindAddress;
    const int p = portGiven ? port : app.config().port;
    app.bind(address, p);
    // Reports app.port() as read after bind() rather than the requested p.
    std::cout << "listening on " << address.toStdString() << ':' << app.port() << std::endl;
    std::cout.flush();
#ifdef Q_OS_UNIX
    app.start();
    int sig = 0;
    // Blocks until SIGINT or SIGTERM arrives, then falls through to the same app.stop() that the
    // non-Unix path reaches.
    sigwait(&set, &sig);
#else
    g_app = &app;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // run() blocks until onSignal() stops the endpoint.
    app.run();
#endif
    app.stop();
    kzq::writeLog(QStringLiteral("stopped"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments().mid(1);
    QString dataDir, bindAddress, command, user, nif, file;
    int port = 0, flag = -1;
    bool portGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Takes the next argument by advancing the loop's i, so the option's value is never
        // examined as an option itself; it returns false when the option is the last argument.
        auto value = [&](QString &out) {
            if (i + 1 >= args.size())
                return false;
            out = args.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("--data")) {
            if (!value(dataDir))
                return usage();
        } else if (a == QLatin1String("--bind")) {
            if (!value(bindAddress))
                return usage();
        } else if (a == QLatin1String("--port")) {
            bool ok = false;
            // The comma expression stores the number, then tests ok. For example, "--port 70000"
            // parses but fails the range check, and "--port x" fails ok; both lead to usage().
            if (!value(v) || (port = v.toInt(&ok), !ok) || port < 0 || port > 65535)
                return usage();
            portGiven = true;
        } else if (a == QLatin1String("--user")) {
            if (!value(user))
                return usage();
        } else if (a == QLatin1String("--nif")) {
            if (!value(nif))
                return usage();
        } else if (a == QLatin1String("--flag")) {
            bool ok = false;
            // Only parsed here; create-user checks the range 1 to 3 later.
            if (!value(v) || (flag = v.toInt(&ok), !ok))
                return usage();
        } else if ((a == QLatin1String("create-user") || a == QLatin1String("seed-demo")) && command.isEmpty()) {
            command = a;
        } else if (a == QLatin1String("demo-accounts") && command.isEmpty()) {
            command = a;
            if (!value(file))
                return usage();
        } else {
            return usage();
        }
    }
    // Every form needs --data, including plain serving.
    if (dataDir.isEmpty())
        return usage();
    try {
        if (command.isEmpty())
            return serve(dataDir, bindAddress, port, portGiven);
        if (command == QLatin1String("create-user")) {
            // A missing --flag leaves flag at -1, which also fails this check.
            if (user.isEmpty() || flag < 1 || flag > 3)
                return usage();
            // Held before the password is asked for: a folder another process holds is told at once.
            kzq::DataFolderLock lock(dataDir);
            // The password and its confirmation, one line each; a mismatch creates nothing.
            auto readLine = [] {
                std::string line;
                std::getline(std::cin, line);
                // Drops a trailing CR so that input with CRLF line ends still compares equal to
                // the confirmation.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            };
            std::cerr << "senha: " << std::flush;
            const std::string password = readLine();
            std::cerr << "confirme a senha: " << std::flush;
            const std::string confirmation = readLine();
            if (password != confirmation) {
                std::cerr << "erro: as senhas não coincidem; a conta não foi criada" << std::endl;
                return 1;
            }
            // The lock is handed over rather than released, so the folder stays held until the
            // account is written.
            kzq::createAccount(std::move(lock), user, nif, flag, QString::fromStdString(password));
            std::cout << "conta criada: " << user.toStdString() << " (flag " << flag << ")" << std::endl;
            return 0;
        }
        if (command == QLatin1String("demo-accounts")) {
            kzq::AppServer app(dataDir);
            kzq::noteChangedDemoPasswords(app.database(), file);
            return 0;
        }
        // seed-demo is the only command left at this point.
        const auto accounts = kzq::seedDemo(dataDir);
        std::cout << "dados de demonstração criados; contas (senhas mostradas só agora):" << std::endl;
        for (const auto &a : accounts)
            std::cout << "  " << a.role.toStdString() << ": utilizador " << a.user.toStdString() << "  senha "
                      << (a.password.isEmpty() ? std::string("(já existia; não alterada)") : a.password.toStdString())
                      << std::endl;
        return 0;
    } catch (const kzq::Refusal &r) {
        std::cerr << r.text().toStdString() << std::endl;
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "erro: " << e.what() << std::endl;
        return 1;
    }
}
