// The program and KZQAppServer with nginx or HAProxy between them, as a municipality deploys them: each proxy runs
// the configuration of the server's README (TLS at the proxy under the municipality's own CA, which the program
// trusts through its CaFile setting; X-Forwarded-For appended; upstream connections kept), and the server runs
// the README's server.ini. The association's submission, the clerk's import, a session ended by the server's idle
// limit, calls spaced just past the server's idle close, and the proxy's own refusals all go through it.
#include "platform/soap/soaperror.h"
#include "server/endpoint/endpoint.h"
#include "server/security/clock.h"
#include "session_journey.h"
#include "tests/support/reverseproxy.h"
#include "tests/support/testca.h"

#include "accounts/session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <algorithm>
#include <iostream>

using namespace sessionjourney;
using Kind = tvtest::ReverseProxy::Kind;

namespace {

QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The contents of every document the form lists, in order of content.
QList<QByteArray> documentContents(TTabbedForm &form)
{
    QList<QByteArray> out;
    for (int l = 1; l <= 14; ++l)
        for (const QString &item : form.get<tv::ListBox>(u"ListBox%1"_s.arg(l)).items())
            out << bytes(item);
    std::sort(out.begin(), out.end());
    return out;
}

// The names of the cookies a request of the proxy's access log came with.
QStringList cookieNames(const QString &line)
{
    const qsizetype from = line.indexOf(u"cookie=["_s);
    const qsizetype to = line.indexOf(u"] xff=["_s);
    QStringList names;
    if (from < 0 || to < from)
        return names;
    for (const QString &pair : line.mid(from + 8, to - from - 8).split(u';', Qt::SkipEmptyParts))
        names << pair.trimmed().section(u'=', 0, 0);
    return names;
}

// The requests of the log to the given service that came with each of the cookies `with` once.
int requests(const QStringList &log, const QString &service, const QStringList &with)
{
    int n = 0;
    for (const QString &line : log) {
        if (!line.contains(service + u' '))
            continue;
        const QStringList names = cookieNames(line);
        bool ok = true;
        for (const QString &c : with)
            ok = ok && names.count(c) == 1;
        n += ok;
    }
    return n;
}

} // namespace

namespace tvtest {
void PrintTo(ReverseProxy::Kind kind, std::ostream *os)
{
    *os << ReverseProxy::name(kind);
}
} // namespace tvtest

namespace {

std::string proxyName(const ::testing::TestParamInfo<Kind> &info)
{
    return info.param == Kind::HaProxy ? "HAProxy" : "nginx";
}

const QString kDataPath = u"/KZQAppServer.dll/soap/IKZQData"_s;
const QString kTransferPath = u"/KZQAppServer.dll/soap/IKZQTransfData"_s;

} // namespace

class ProxyJourney : public SessionJourney, public ::testing::WithParamInterface<Kind>
{
protected:
    void SetUp() override
    {
        if (!tvtest::ReverseProxy::make(GetParam(), {}, 0)->available())
            GTEST_SKIP() << tvtest::ReverseProxy::name(GetParam()) << " is not installed";
        m_serverConfig = [this](kzq::ServerConfig &c) {
            deploymentSettings(c);
            if (m_idleSeconds > 0)
                c.sessionIdleSeconds = m_idleSeconds;
            if (m_keepAliveSeconds > 0)
                c.keepAliveSeconds = m_keepAliveSeconds;
        };
        JourneyTest::SetUp();
    }
    void TearDown() override
    {
        JourneyTest::TearDown();
        // What went through the proxy, and what it said, beside the failure.
        if (m_proxy && HasFailure())
            std::cerr << "requests through the proxy:\n" << proxyLog() << '\n';
        m_proxy.reset();
    }
    // The README's server.ini, with the test's own address among the allowed hosts (the program calls the proxy at
    // 127.0.0.1, and HAProxy passes the Host it was given). The test server listens where it chooses.
    void deploymentSettings(kzq::ServerConfig &c)
    {
        const QString folder = m_base + u"/deployment"_s;
        QDir().mkpath(folder);
        QFile::remove(folder + u"/server.ini"_s);
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(TV_SOURCE_DIR) + u"/server/deploy/server.ini"_s, folder + u"/server.ini"_s));
        kzq::ServerConfig deployed = kzq::ServerConfig::load(folder);
        deployed.dataDir = c.dataDir;
        deployed.argon2MemoryKib = c.argon2MemoryKib;
        deployed.argon2Iterations = c.argon2Iterations;
        ASSERT_EQ(deployed.trustedProxies, QStringList{u"127.0.0.1"_s});
        deployed.allowedHosts << u"127.0.0.1"_s;
        c = deployed;
    }
    QString programBaseUrl() override
    {
        m_proxy = tvtest::ReverseProxy::make(GetParam(), m_base + u"/proxy"_s, server().port());
        for (const auto &[from, to] : m_proxyChanges)
            m_proxy->replace(from, to);
        EXPECT_TRUE(m_proxy->start()) << m_proxy->diagnostics().toStdString() << '\n'
                                      << m_proxy->configuration().toStdString();
        return m_proxy->baseUrl();
    }
    QString programCaFile() override { return m_proxy->caFile(); }
    tvtest::ReverseProxy &proxy() { return *m_proxy; }
    std::string proxyLog() { return (m_proxy->accessLog().join(u'\n') + u'\n' + m_proxy->diagnostics()).toStdString(); }

    // The association on its first access: signed in, its password changed, the form filled.
    void signInAndFill()
    {
        loginUser = kNif;
        loginPwd = kTemporary;
        newPwd = kPassword;
        boxAnswers = {true, true};
        firstShow();
        ASSERT_TRUE(f().cSessaoIniciada) << dialogs.texts().join(u" | "_s).toStdString() << '\n' << proxyLog();
        fill();
    }
    // "Submeter" pressed (its forced save asks for the data file): what the person was told.
    QStringList submit()
    {
        dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
        dialogs.shown.clear();
        press(u"Image6"_s);
        return dialogs.texts();
    }

    // The proxy's cookies went back with the server's own, once each: the program's calls stayed on "its" node. The
    // sticky one, deleted by each file transfer's answer, is missing from the data call after it (whose answer sets it
    // anew).
    void expectStickyCookiesKept()
    {
        const QStringList log = proxy().accessLog();
        ASSERT_FALSE(log.isEmpty()) << proxyLog();
        const QString session = QString::fromLatin1(kzq::kSessionCookie);
        EXPECT_GT(requests(log, kDataPath, {session, u"LB"_s, u"LBROUTE"_s}), 0) << proxyLog();
        EXPECT_GT(requests(log, kTransferPath, {session, u"LB"_s, u"LBROUTE"_s}), 0) << proxyLog();
        int afterTransfer = 0; // the program's calls go one after another, so the log's order is theirs
        for (qsizetype i = 1; i < log.size(); ++i)
            if (log[i - 1].contains(kTransferPath + u' ')) {
                ++afterTransfer;
                EXPECT_FALSE(cookieNames(log[i]).contains(u"LB"_s)) << log[i].toStdString();
            }
        EXPECT_GT(afterTransfer, 0) << proxyLog();
        expectNoRefusalOfTheProxy();
    }
    // The proxy itself refused nothing and lost no upstream.
    void expectNoRefusalOfTheProxy()
    {
        for (const QString &l : proxy().accessLog())
            for (const char *status : {" 413 ", " 502 ", " 503 ", " 504 "})
                EXPECT_FALSE(l.contains(QLatin1String(status))) << l.toStdString();
    }

    int m_idleSeconds = 0;
    double m_keepAliveSeconds = 0;
    QList<std::pair<QString, QString>> m_proxyChanges;
    std::unique_ptr<tvtest::ReverseProxy> m_proxy;
};

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyJourney, ::testing::Values(Kind::Nginx, Kind::HaProxy), proxyName);

TEST_P(ProxyJourney, AssociationSubmitsWithItsDocumentsAndTheClerkImportsThem)
{
    submitFirstApplication();
    if (HasFatalFailure())
        return;
    const QStringList texts = dialogs.texts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().contains(u"Foi criado documento com o nome:\r\n\""_s + receiptName()))
        << texts.join(u" | "_s).toStdString() << '\n'
        << proxyLog();
    EXPECT_FALSE(texts.contains(kEnded)) << proxyLog();
    EXPECT_TRUE(f().cSessaoIniciada);
    // The receipt in the entity's folder, the same bytes on the server.
    const QByteArray receipt = bytes(workingFolder() + kNif + QDir::separator() + receiptName());
    ASSERT_TRUE(receipt.startsWith("%PDF"));
    EXPECT_EQ(tv::GetIKZQTransfData()->DownloadFile(receiptName(), kNif, u"T099"_s, m_year).data(), receipt);
    EXPECT_TRUE(read([&](const tv::IKZQData &d) { return d.leSubmissoes(kNif, m_year); }));
    // The proxy appended the program's address to X-Forwarded-For, for the server that trusts it.
    const QStringList log = proxy().accessLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(u"xff=[127.0.0.1]"_s)) << log.last().toStdString();

    const QStringList submitted = snapshotApplication(f(), false);
    const QList<QByteArray> attached = documentContents(f());
    ASSERT_GE(attached.size(), 15);
    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"BInicioSessao"_s));

    // The back office in a fresh program, through the same proxy.
    startProgram();
    loginUser = kBackOffice;
    loginPwd = kBackOfficePwd;
    boxAnswers = {true};
    dialogs.shown.clear();
    firstShow();
    ASSERT_TRUE(f().cSessaoIniciada) << dialogs.texts().join(u" | "_s).toStdString() << '\n' << proxyLog();
    ASSERT_TRUE(f().uBO);
    onForm = picksTheEntity;
    ASSERT_TRUE(press(u"Image6a"_s)) << dialogs.texts().join(u"|"_s).toStdString() << '\n' << proxyLog();
    EXPECT_FALSE(dialogs.texts().contains(kEnded)) << proxyLog();
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
    EXPECT_EQ(differences(snapshotApplication(f(), false), submitted), QStringList());
    // Every document came down whole into the entity's folder of the year.
    const QString folder = workingFolder() + kNif;
    for (int l = 1; l <= 14; ++l)
        for (const QString &item : get<tv::ListBox>(u"ListBox%1"_s.arg(l)).items())
            EXPECT_EQ(QDir::toNativeSeparators(QFileInfo(item).absolutePath()), folder) << item.toStdString();
    EXPECT_EQ(documentContents(f()), attached);
    expectStickyCookiesKept();
}

// The server's idle limit is a few seconds here, so the session really ends while the association waits.
class ProxyIdleJourney : public ProxyJourney
{
protected:
    ProxyIdleJourney() { m_idleSeconds = kIdleSeconds; }
    static constexpr int kIdleSeconds = 5;

    // Waits, with the window running, until the server's idle limit has ended every session.
    bool waitForIdleEnd()
    {
        const QDeadlineTimer deadline(10 * 1000 * (kIdleSeconds + 1));
        while (!deadline.hasExpired()) {
            {
                kzq::Database &db = server().server().database();
                auto g = db.lock();
                auto q = db.query("SELECT COUNT(*) FROM sessao WHERE expira_em >= ?", kzq::nowSeconds());
                if (q.next() && q.integer(0) == 0)
                    return true;
            }
            QTest::qWait(100);
        }
        return false;
    }
};

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyIdleJourney, ::testing::Values(Kind::Nginx), proxyName);

TEST_P(ProxyIdleJourney, SubmissionGoesOnOnceSignedInAgainAfterTheIdleLimit)
{
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window) << dialogs.texts().join(u" | "_s).toStdString() << '\n' << proxyLog();
    window->setWindowState(Qt::WindowNoState);
    window->resize(1366, 768);
    QApplication::processEvents();
    fill();
    const QStringList typed = snapshotApplication(f());

    // The association leaves the program alone past the idle limit, then presses "Submeter": the end of the session
    // is said, the sign-in comes at once, and signed in again the submission goes on with the form as typed.
    ASSERT_TRUE(waitForIdleEnd());
    loginUser = kNif;
    loginPwd = kPassword;
    shownForms.clear();
    dialogs.shown.clear();
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
    clickMain(u"Image6"_s);
    const QStringList texts = dialogs.texts();
    EXPECT_EQ(count(texts, kEnded), 1) << texts.join(u" | "_s).toStdString() << '\n' << proxyLog();
    EXPECT_EQ(shownForms.value(0), u"FLogin"_s);
    EXPECT_FALSE(anyStartsWith(texts, u"Ocorreu um erro ao submeter"_s)) << texts.join(u" | "_s).toStdString();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith(u"Submissão com sucesso."_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(read([&](const tv::IKZQData &d) { return d.leSubmissoes(kNif, m_year); }));
    EXPECT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
    EXPECT_EQ(differences(snapshotApplication(f()), typed), QStringList());
    expectStickyCookiesKept();
    closeMainWindow(window);
}

// With the server stopped the proxy answers with its own error page (nginx 502, HAProxy 503): the person is told
// that the server is not available, not that the answer had the wrong type.
TEST_P(ProxyJourney, AStoppedServerIsToldAsNotAvailable)
{
    signInAndFill();
    if (HasFatalFailure())
        return;
    server().stop();
    const QStringList texts = submit();
    const QString status = GetParam() == Kind::HaProxy ? u"503"_s : u"502"_s;
    const QString told = u"O servidor não está disponível neste momento (erro HTTP %1). - URL:"_s.arg(status) +
                         proxy().baseUrl() + kDataPath + u" - SOAPAction:urn:UKZQData-IKZQData#"_s;
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(told); }), 1)
        << texts.join(u" | "_s).toStdString() << '\n'
        << proxyLog();
    EXPECT_FALSE(texts.join(u' ').contains(u"Tipo de conteúdo"_s));
    const QStringList log = proxy().accessLogWith([&](const QString &l) { return l.contains(u' ' + status + u' '); });
    ASSERT_FALSE(log.isEmpty()) << proxyLog();
    EXPECT_TRUE(log.last().contains(u' ' + status + u' ')) << proxyLog();
}

// The municipality's nginx takes smaller bodies than the server would: its 413 page is told as a document too large
// for the server, by the submission's own message.
class ProxyLimitJourney : public ProxyJourney
{
protected:
    ProxyLimitJourney() { m_proxyChanges = {{u"client_max_body_size 13m;"_s, u"client_max_body_size 1m;"_s}}; }
};

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyLimitJourney, ::testing::Values(Kind::Nginx), proxyName);

TEST_P(ProxyLimitJourney, ADocumentAboveTheProxysLimitIsToldAsTooLarge)
{
    signInAndFill();
    if (HasFatalFailure())
        return;
    // One document of 1.5 MiB: within the server's limits and the settings', above the proxy's.
    const QString big = get<tv::ListBox>(u"ListBox14"_s).items().value(0);
    ASSERT_FALSE(big.isEmpty());
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("%PDF-1.4\n" + QByteArray(1536 * 1024, 'x'));
    file.close();
    const QStringList texts = submit();
    const QString told = u"Ocorreu um erro ao submeter: O documento ou o pedido enviado é demasiado grande para o "
                         u"servidor (erro HTTP 413). - URL:"_s +
                         proxy().baseUrl() + kTransferPath +
                         u" - SOAPAction:urn:KZQTransfDataIntf-IKZQTransfData#UploadFile"_s;
    EXPECT_TRUE(texts.contains(told)) << texts.join(u" | "_s).toStdString() << '\n' << proxyLog();
    EXPECT_FALSE(anyStartsWith(texts, u"Submissão com sucesso."_s));
    const auto refusal = [&](const QString &l) { return l.contains(kTransferPath + u' ') && l.contains(u" 413 "_s); };
    const QStringList log = proxy().accessLogWith(refusal);
    const bool refused = std::any_of(log.begin(), log.end(), refusal);
    EXPECT_TRUE(refused) << proxyLog();
}

// The server closes an idle connection 80 ms after its answer, while the proxy would keep it for a minute: each
// call, spaced just past that close, finds the proxy's pooled connection closed by the server. None may fail: the
// server closes on time and cleanly, and the proxy opens another. (Spaced at the close itself, calls are lost with
// 502: the race that the server's default keep_alive_seconds, above the proxies' own, keeps from happening.)
class ProxyKeepAliveJourney : public ProxyJourney
{
protected:
    ProxyKeepAliveJourney() { m_keepAliveSeconds = kKeepAliveMs / 1000.0; }
    static constexpr int kKeepAliveMs = 80;
    static constexpr int kPastCloseMs = 40;
};

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyKeepAliveJourney, ::testing::Values(Kind::Nginx, Kind::HaProxy), proxyName);

TEST_P(ProxyKeepAliveJourney, CallsSpacedJustPastTheServersIdleCloseAllGoThrough)
{
    const auto &counters = server().server().endpoint().counters();
    const qint64 acceptedBefore = counters.accepted;
    QStringList failures;
    QElapsedTimer sinceAnswer;
    constexpr int kCalls = 100;
    for (int i = 0; i < kCalls; ++i) {
        if (i > 0)
            QThread::msleep(qMax<qint64>(0, kKeepAliveMs + kPastCloseMs - sinceAnswer.elapsed()));
        try {
            if (tv::GetIKZQData()->leConfiguracoes().isEmpty())
                failures << u"call %1: empty answer"_s.arg(i);
        } catch (const std::exception &e) {
            failures << u"call %1: %2"_s.arg(i).arg(QString::fromUtf8(e.what()));
        }
        sinceAnswer.start();
    }
    EXPECT_EQ(failures, QStringList()) << proxyLog();
    // The race was run: the server had closed the proxy's connection before the calls (most of them: a loaded
    // machine may close one late, and the call then goes over it), so the proxy connected anew.
    EXPECT_GE(counters.accepted - acceptedBefore, kCalls * 3 / 4) << proxyLog();
    expectNoRefusalOfTheProxy();
}

// The proxy's certificate is signed by the municipality's own CA, which the system's store does not know: with
// another CA's certificate in CaFile, or none, the program refuses the proxy's certificate as before (the sign-in
// says that the service cannot be reached, the call says why); with the municipality's CA it signs in.
class ProxyTrustJourney : public ProxyJourney
{
protected:
    // The program's CaFile from the next call on (the connection kept from the calls before goes unused).
    void trust(const QString &caFile)
    {
        {
            QSettings ini(tv::service::settingsFilePath(), QSettings::IniFormat);
            if (caFile.isEmpty())
                ini.remove(u"Services/CaFile"_s);
            else
                ini.setValue(u"Services/CaFile"_s, caFile);
        }
        ASSERT_EQ(tv::service::clientSettings().caFile, caFile);
    }
    // The association's sign-in in a fresh program: whether its session opened.
    bool signsIn()
    {
        startProgram();
        loginUser = kNif;
        loginPwd = kTemporary;
        newPwd = kPassword;
        boxAnswers = {true, false};
        dialogs.shown.clear();
        firstShow();
        return f().cSessaoIniciada;
    }
};

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyTrustJourney, ::testing::Values(Kind::Nginx), proxyName);

TEST_P(ProxyTrustJourney, TheProxysCertificateIsRefusedUnlessCaFileHoldsItsCa)
{
    const tvtest::TestCa other(u"Outra autoridade"_s);
    const QString otherCa = m_base + u"/outra-ca.pem"_s;
    ASSERT_TRUE(tvtest::TestCa::write(otherCa, other.certificatePem()));
    const QString secure =
        u"Não foi possível estabelecer uma ligação segura a 127.0.0.1, porta %1. - URL:"_s.arg(proxy().port()) +
        proxy().baseUrl() + kDataPath + u" - SOAPAction:urn:UKZQData-IKZQData#leConfiguracoes"_s;
    const struct
    {
        const char *name;
        QString caFile;
    } refused[] = {{"another CA", otherCa}, {"none", {}}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        trust(c.caFile);
        EXPECT_FALSE(signsIn());
        EXPECT_TRUE(dialogs.texts().contains(accounts::NoConnectionText()))
            << dialogs.texts().join(u" | "_s).toStdString();
        try {
            tv::GetIKZQData()->leConfiguracoes();
            ADD_FAILURE() << "the proxy's certificate was taken";
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), secure);
        }
    }
    trust(proxy().caFile());
    EXPECT_TRUE(signsIn()) << dialogs.texts().join(u" | "_s).toStdString() << '\n' << proxyLog();
}
