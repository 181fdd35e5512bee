// The program and KZQAppServer with nginx between them, as a municipality deploys them: the proxy appends
// X-Forwarded-For, buffers the bodies, keeps its upstream connections, and sets, renews and deletes cookies of its
// own on the answers. The association's submission, the clerk's import and a session ended by the server's idle
// limit all go through it as they go on loopback.
#include "server/endpoint/endpoint.h"
#include "server/security/security.h"
#include "session_journey.h"
#include "tests/support/reverseproxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iostream>

using namespace sessionjourney;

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

class ProxyJourney : public SessionJourney
{
protected:
    void SetUp() override
    {
        if (!tvtest::ReverseProxy::available())
            GTEST_SKIP() << "nginx is not installed";
        m_serverConfig = [this](kzq::ServerConfig &c) {
            c.trustedProxies = {u"127.0.0.1"_s};
            if (m_idleSeconds > 0)
                c.sessionIdleSeconds = m_idleSeconds;
        };
        JourneyTest::SetUp();
    }
    void TearDown() override
    {
        JourneyTest::TearDown();
        // What went through the proxy, and what nginx said, beside the failure.
        if (m_proxy && HasFailure())
            std::cerr << "requests through the proxy:\n" << proxyLog() << '\n';
        m_proxy.reset();
    }
    QString programBaseUrl() override
    {
        m_proxy = std::make_unique<tvtest::ReverseProxy>(m_base + u"/nginx"_s, server().port());
        EXPECT_TRUE(m_proxy->start()) << m_proxy->diagnostics().toStdString();
        return m_proxy->baseUrl();
    }
    tvtest::ReverseProxy &proxy() { return *m_proxy; }
    std::string proxyLog() { return (m_proxy->accessLog().join(u'\n') + u'\n' + m_proxy->diagnostics()).toStdString(); }

    // The proxy's cookies went back with the server's own, once each: the program's calls stayed on "its" node. The
    // sticky one, deleted by each file transfer's answer, is missing from the data call after it (whose answer sets it
    // anew).
    void expectStickyCookiesKept()
    {
        const QStringList log = proxy().accessLog();
        ASSERT_FALSE(log.isEmpty()) << proxyLog();
        const QString session = QString::fromLatin1(kzq::kSessionCookie);
        const QString data = u"/IKZQData"_s, transfer = u"/IKZQTransfData"_s;
        EXPECT_GT(requests(log, data, {session, u"LB"_s, u"LBROUTE"_s}), 0) << proxyLog();
        EXPECT_GT(requests(log, transfer, {session, u"LB"_s, u"LBROUTE"_s}), 0) << proxyLog();
        int afterTransfer = 0; // the program's calls go one after another, so the log's order is theirs
        for (qsizetype i = 1; i < log.size(); ++i)
            if (log[i - 1].contains(transfer + u' ')) {
                ++afterTransfer;
                EXPECT_FALSE(cookieNames(log[i]).contains(u"LB"_s)) << log[i].toStdString();
            }
        EXPECT_GT(afterTransfer, 0) << proxyLog();
        // nginx itself refused nothing and lost no upstream.
        for (const QString &l : log)
            EXPECT_FALSE(l.contains(u" 502 "_s) || l.contains(u" 504 "_s) || l.contains(u" 413 "_s)) << l.toStdString();
    }

    int m_idleSeconds = 0;
    std::unique_ptr<tvtest::ReverseProxy> m_proxy;
};

TEST_F(ProxyJourney, AssociationSubmitsWithItsDocumentsAndGetsItsReceipt)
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
    expectStickyCookiesKept();
}

TEST_F(ProxyJourney, ClerkImportsTheSubmissionAndDownloadsItsDocuments)
{
    submitFirstApplication();
    if (HasFatalFailure())
        return;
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

TEST_F(ProxyIdleJourney, SubmissionGoesOnOnceSignedInAgainAfterTheIdleLimit)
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
