/*
 * Builds each back-office test's world and tears it down again. SetUp creates folders in a
 * temporary root, starts a test server on its data folder, points the program's environment and
 * settings file at that server, makes three accounts and creates the program's forms. A modal
 * driver then stands in for the user: it records every modal window's name, runs the player stored
 * for that name, and closes the window if it is still open. script swaps the service transport for
 * a scripted answer and records each call; TearDown undoes all of this in reverse.
 */
#include "fixture.h"

#include "accounts/encrippwd.h"
#include "app/forms.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"
#include "service/clientsettings.h"

#include <QDir>
#include <QFile>

namespace botest {

QString makeNif(int serial)
{
    // Keeps the serial to seven digits, zero-padded, after a leading 5; serial 42 gives
    // "50000042".
    QString n = u"5%1"_s.arg(serial % 10000000, 7, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += (n.at(i).unicode() - '0') * (9 - i);
    // 61 % 11 is 6, so the check digit is 5 and makeNif(42) returns "500000425"; remainders 0 and
    // 1 give 11 and 10, which become 0.
    const int check = 11 - sum % 11;
    return n + QString::number(check >= 10 ? 0 : check);
}

namespace {

// Gives the wire type name that script stores in Call::types; a value outside the switch gives an
// empty string.
QString typeName(tv::soap::ValueType t)
{
    switch (t) {
    case tv::soap::ValueType::String:
        return u"string"_s;
    case tv::soap::ValueType::WideString:
        return u"widestring"_s;
    case tv::soap::ValueType::Integer:
        return u"int"_s;
    case tv::soap::ValueType::Double:
        return u"double"_s;
    case tv::soap::ValueType::Date:
        return u"date"_s;
    case tv::soap::ValueType::DateTime:
        return u"dateTime"_s;
    case tv::soap::ValueType::Boolean:
        return u"boolean"_s;
    case tv::soap::ValueType::Attachment:
        return u"attachment"_s;
    }
    return QString();
}

} // namespace

void BackOfficeTest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    QDir(m_root.path()).mkpath(u"prog"_s);
    QDir(m_root.path()).mkpath(u"docs/TessariaVavevide"_s);
    // The server is configured with the reserved tax number first, then the virtual hook lets a
    // derived fixture change the rest of the settings.
    m_server = std::make_unique<kzq::TestServer>(m_root.filePath(u"data"_s), [this](kzq::ServerConfig &c) {
        c.superAdminNif = kSuper;
        configureServer(c);
    });
    tv::env().setProgramFolder(m_root.filePath(u"prog"_s));
    tv::env().setDocumentsFolder(documents());
    // Must follow the server's creation, because the settings file holds the server's base URL.
    writeClientSettings(kSuper);
    setLocalMarker(true);

    // Flags 2 and 3 are the same values that the tests pass to signIn for the back-office and
    // administrator accounts.
    m_server->createAccount(kBO, kBO, 2, kBOPwd);
    m_server->createAccount(kAdm, kAdm, 3, kAdmPwd);
    m_server->createAccount(kSuper, kSuper, 3, kSuperPwd);

    // The program's fourteen forms, created in their order with their creation handlers.
    RegisterForms(tv::app());
    tv::app().createForms();
    m_main = TabbedForm;
    ASSERT_TRUE(m_main && FFerramentas && FEntidades && FConfiguracoes && FCaixaConfirma);

    // Without this driver a modal show would wait for a user; the driver records the window, plays
    // it and closes it.
    tv::app().setModalDriver([this](tv::Form &f) {
        opened << f.name();
        if (auto it = players.find(f.name()); it != players.end()) {
            // Copied first, because a player may reassign its own map entry, and that would
            // destroy the function while it is still running.
            auto play = it->second; // a player may replace itself
            play(f);
        }
        if (f.visible())
            f.close();
    });
}

void BackOfficeTest::TearDown()
{
    // An empty handler takes the scripted answers away, so the next test talks to the real
    // transport again.
    tv::service::setCallHandler({});
    tv::app().setModalDriver(nullptr);
    tv::app().reset();
    // The global form pointers are cleared after the reset, so none still points at a form from
    // this test.
    TabbedForm = nullptr;
    FCaixaConfirma = nullptr;
    FNovoAcesso = nullptr;
    FPedidoNovaPassword = nullptr;
    FFerramentas = nullptr;
    FEntidades = nullptr;
    FCriaEntidades = nullptr;
    FAlteraEntidades = nullptr;
    FAlteraEMail = nullptr;
    FCriaUtilizadores = nullptr;
    FConfiguracoes = nullptr;
    m_main = nullptr;
    m_server.reset();
}

void BackOfficeTest::writeClientSettings(const QString &superAdminNif)
{
    QFile ini(m_root.filePath(u"prog/TessariaVavevide.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QString base = m_server->baseUrl();
    // All three service endpoints point at the one test server, and the reserved tax number goes
    // into the Program section.
    ini.write(
        u"[Services]\nDevelopment=%1\nTest=%1\nProduction=%1\n[Program]\nSuperAdminNif=%2\n"_s.arg(base, superAdminNif)
            .toUtf8());
}

void BackOfficeTest::setLocalMarker(bool present)
{
    const QString path = m_root.filePath(u"prog/Local.cfg"_s);
    if (present) {
        QFile marker(path);
        // Opening write-only creates an empty file, which is closed when the QFile goes out of
        // scope; only its presence matters.
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    } else {
        QFile::remove(path);
    }
}

void BackOfficeTest::signIn(const QString &user, const QString &pwd, int flag)
{
    // The password is scrambled the same way the program does it; an empty answer means the server
    // refused the login.
    ASSERT_FALSE(tv::GetIKZQData()->login(user, accounts::encrippwd(pwd)).isEmpty()) << user.toStdString();
    // The session fields and the user label are written by hand, as a real sign-in would leave
    // them.
    m_main->cSessaoIniciada = true;
    m_main->TipoUser = qint16(flag);
    m_main->User = user;
    m_main->get<tv::Label>(u"LContribuinte"_s).setText(user);
}

void BackOfficeTest::script(std::function<tv::soap::CallResult(const Call &)> answer)
{
    tv::service::setCallHandler([this, answer](const tv::service::ServiceCall &sc) {
        Call c;
        c.operation = sc.operation;
        // Each parameter is kept three ways: its text by name, plus its name and its type in wire
        // order.
        for (const auto &p : sc.params) {
            c.params[p.name] = p.text;
            c.order << p.name;
            c.types << typeName(p.type);
        }
        // Recorded before the answer is made, so a test can inspect calls even when the answer
        // fails.
        calls.push_back(c);
        return answer(c);
    });
}

int BackOfficeTest::callsOf(const QString &operation) const
{
    int n = 0;
    for (const Call &c : calls)
        n += c.operation == operation;
    return n;
}

void BackOfficeTest::click(tv::Button &b)
{
    tv::guard([&]() { b.userClick(); });
}

void BackOfficeTest::type(tv::Edit &e, const QString &text)
{
    // Focus, typing and confirmation come in that order so the edit's handlers fire as they would
    // for a real user.
    e.setFocus();
    e.userTyped(text);
    e.userConfirm();
}

void BackOfficeTest::showModal(tv::Form &form, const std::function<void(tv::Form &)> &fn)
{
    // Any player already stored for this window is saved and put back afterwards, or the entry is
    // erased, so a nested or repeated show does not lose it.
    const auto before = players.find(form.name());
    std::function<void(tv::Form &)> saved = before == players.end() ? nullptr : before->second;
    players[form.name()] = fn;
    tv::guard([&]() { form.showModal(); });
    if (saved)
        players[form.name()] = saved;
    else
        players.erase(form.name());
}

} // namespace botest
