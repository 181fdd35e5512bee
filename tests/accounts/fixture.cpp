/*
 * Builds the world of each accounts test. A temporary folder holds a test server's data and a
 * program folder whose settings point the client at that server. The server is seeded with
 * entities and accounts, and the main form and the three account dialogs are created and bound to
 * their globals. A modal driver plays every modal form: the password change and recovery dialogs
 * through onNovoAcesso and onPedido, or cancels them, and any other form by name through
 * m_drivers. signIn installs a temporary FLogin player, opens the sign-in and gathers what the
 * dialog, the main form and the message boxes left. The remaining helpers read or write the
 * server's database and outbox directly.
 */
#include "fixture.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace acctest {

MainState MainState::of(const TTabbedForm &f)
{
    MainState s;
    s.session = f.cSessaoIniciada;
    s.tipoUser = f.TipoUser;
    s.user = f.User;
    s.contribuinte = f.get<tv::Label>(u"LContribuinte"_s).text();
    s.entidade = f.get<tv::Label>(u"LEntidade"_s).text();
    s.tipoEntidade = f.cTipoEntidade;
    const auto &b = f.get<tv::Button>(u"BInicioSessao"_s);
    s.button = b.text();
    s.buttonColour = b.fontColor().rgba();
    return s;
}

void AccountsTest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    QDir(m_root.path()).mkpath(u"prog"_s);
    // configureServer is virtual, so a derived fixture can change the server's settings before it
    // starts.
    m_server = std::make_unique<kzq::TestServer>(m_root.filePath(u"data"_s),
                                                 [this](kzq::ServerConfig &c) { configureServer(c); });

    // The client reaches the test server as its development endpoint (Local.cfg beside the program).
    const QString prog = m_root.filePath(u"prog"_s);
    tv::env().setProgramFolder(prog);
    // This must follow the server's creation, because the endpoint line takes the server's base
    // URL.
    writeClientSettings();
    QFile marker(prog + u"/Local.cfg"_s);
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    m_server->createEntity(kNifA, kNomeA, u"alfa@exemplo.pt"_s, u"N"_s, kPwdA);
    m_server->server().service().putEntity(kNifB, kNomeB, u"beta@exemplo.pt"_s, u"E"_s);
    m_server->createAccount(kUserB, kNifB, 1, kPwdB);
    m_server->server().service().putEntity(kNifT, kNomeT, kEmailT, u"N"_s);
    m_server->createAccount(kNifT, kNifT, 1, kPwdT, true);
    m_server->createAccount(kUserBO, kUserBO, 2, kPwdBO);
    m_server->createAccount(kUserAdm, kUserAdm, 3, kPwdAdm);
    m_server->openPeriods();

    m_main = std::make_unique<TTabbedForm>();
    // The dialogs' globals point at the fixture's own forms; TearDown clears them before the forms
    // are destroyed.
    TabbedForm = m_main.get();
    m_login = std::make_unique<TFLogin>();
    FLogin = m_login.get();
    m_novo = std::make_unique<TFNovoAcesso>();
    FNovoAcesso = m_novo.get();
    m_pedido = std::make_unique<TFPedidoNovaPassword>();
    FPedidoNovaPassword = m_pedido.get();

    tv::app().setModalDriver([this](tv::Form &f) {
        if (&f == m_novo.get()) {
            // The count rises whether or not a player is set, so a test can compare it before and
            // after a step.
            ++m_novoShown;
            if (onNovoAcesso)
                onNovoAcesso(*m_novo);
            else
                click(m_novo->BNovoAcessoCancela);
        } else if (&f == m_pedido.get()) {
            ++m_pedidoShown;
            if (onPedido)
                onPedido(*m_pedido);
            else
                click(m_pedido->BLoginCancela);
        } else if (auto it = m_drivers.find(f.name()); it != m_drivers.end()) {
            it->second(f);
        } else {
            // A modal form with no player fails the test instead of blocking it.
            ADD_FAILURE() << "no player for the modal form " << f.name().toStdString();
        }
        // A form the player left open is closed here; this is the close button that signIn relies
        // on.
        if (f.visible())
            f.close();
    });
}

void AccountsTest::writeClientSettings(const QString &extra)
{
    QFile ini(m_root.filePath(u"prog/TessariaVavevide.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is truncated on each write. extra follows the [Services] section, so it can add
    // other sections.
    ini.write((u"[Services]\nDevelopment=%1\n"_s.arg(m_server->baseUrl()) + extra).toUtf8());
}

void AccountsTest::TearDown()
{
    // The driver is removed first and the server is destroyed last, after the forms that talk to
    // it.
    tv::app().setModalDriver(nullptr);
    tv::app().reset();
    FPedidoNovaPassword = nullptr;
    FNovoAcesso = nullptr;
    FLogin = nullptr;
    TabbedForm = nullptr;
    m_pedido.reset();
    m_novo.reset();
    m_login.reset();
    m_main.reset();
    m_server.reset();
}

void AccountsTest::setExemptions(const QString &list)
{
    auto &db = m_server->server().database();
    auto g = db.lock();
    // Row id 1 is the settings row, and INSERT OR REPLACE lets repeated calls overwrite it.
    db.exec("INSERT OR REPLACE INTO configuracoes (id, entid_excep) VALUES (1, ?)", list);
}

void AccountsTest::dropSettings()
{
    auto &db = m_server->server().database();
    auto g = db.lock();
    db.exec("DELETE FROM configuracoes");
}

int AccountsTest::uses(const QString &user)
{
    auto &db = m_server->server().database();
    auto g = db.lock();
    auto q = db.query("SELECT COUNT(*) FROM utilizacao WHERE utilizador=?", user);
    // Returns -1 when the query yields no row.
    return q.next() ? int(q.integer(0)) : -1;
}

QStringList AccountsTest::mails() const
{
    QDir dir(m_server->server().config().outboxDir());
    QStringList out;
    // Files are read in name order; a file that cannot be opened is skipped.
    for (const QString &name : dir.entryList({u"*.eml"_s}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << QString::fromUtf8(f.readAll());
    }
    return out;
}

QString AccountsTest::temporaryPasswordIn(const QString &mail)
{
    static const QRegularExpression re(u"Senha temporária: (\\S+)"_s);
    const auto m = re.match(mail);
    // Takes the first match and returns an empty string when the mail has no such line.
    return m.hasMatch() ? m.captured(1) : QString();
}

void AccountsTest::click(tv::Button &b)
{
    tv::guard([&]() { b.userClick(); });
}

void AccountsTest::type(tv::Edit &e, const QString &text)
{
    // Focus is set first, as it would be before a user types.
    e.setFocus();
    e.userTyped(text);
}

LoginOutcome AccountsTest::signIn(const QString &user, const QString &pwd, const QString &enif)
{
    m_main->get<tv::Edit>(u"ENIF"_s).setText(enif);
    const int novoBefore = m_novoShown;
    // These counts are taken first, so the outcome reports only what this sign-in showed.
    const size_t shownBefore = m_dlg.shown.size();
    LoginOutcome out;
    // The player captures by reference. This is sound only because the entry is erased as soon as
    // ShowSignIn returns, while out and the arguments are still alive.
    m_drivers[u"FLogin"_s] = [&](tv::Form &) {
        type(m_login->EUser, user);
        type(m_login->EPwd, pwd);
        click(m_login->BLoginOK);
        out.red1 = m_login->LDadosInvalidos.text();
        out.red2 = m_login->LDadosInvalidos2.text();
        out.red1Visible = m_login->LDadosInvalidos.visible();
        out.red2Visible = m_login->LDadosInvalidos2.visible();
        out.stayedOpen = m_login->visible();
        // This snapshot is taken while the dialog is still on screen, before the driver closes it.
        out.main = MainState::of(*m_main);
    };
    accounts::ShowSignIn(*m_main);
    m_drivers.erase(u"FLogin"_s);
    out.afterClose = MainState::of(*m_main);
    for (size_t i = shownBefore; i < m_dlg.shown.size(); ++i)
        out.messages << m_dlg.shown[i].text;
    out.novoAcessoShown = m_novoShown - novoBefore;
    return out;
}

} // namespace acctest
