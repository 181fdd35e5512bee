// The program behind a load balancer that sets its affinity cookie on every answer, the failed ones too: whatever an
// answer sets is kept, however the call ended, and so is what a timer's call sets while another call is waited for.
// The calls are made from the window thread, as the program makes them: each is waited for on a worker.
#include "fixture.h"
#include "tests/support/balancerrelay.h"

#include "service/serviceerror.h"

#include <QTest>
#include <QTimer>

using namespace journey;

namespace {

// Room for the relay, the server and the program on a loaded machine: ten times what a held call needs here.
constexpr int kHeldMs = 10000;

class CookiesKept : public JourneyTest
{
protected:
    // The program's settings name the balancer, which passes everything on to the server.
    QString programBaseUrl() override
    {
        m_relay = std::make_unique<BalancerRelay>(server().port(), QByteArray());
        return QString::fromLatin1(m_relay->baseUrl());
    }
    void TearDown() override
    {
        tv::soap::setCurrentSession({});
        JourneyTest::TearDown();
        m_relay.reset();
    }
    BalancerRelay &relay() { return *m_relay; }
    // The Cookie line of the last request the balancer passed.
    QByteArray lastCookieLine() const
    {
        const QList<QByteArray> lines = m_relay->cookieLines();
        return lines.isEmpty() ? QByteArray() : lines.last();
    }

    std::unique_ptr<BalancerRelay> m_relay;
};

} // namespace

// A call that fails (the server's SOAP fault, an error page of the balancer's own, its 502 with the server out of
// reach) leaves the cookie its answer set in the jar: the next call carries it.
TEST_F(CookiesKept, TheCookieOfAFailedAnswerGoesWithTheNextCall)
{
    const struct
    {
        const char *what;
        int balancerStatus; // 0: the server answers
        QByteArray cookie;
    } cases[] = {
        {"the server's SOAP fault", 0, "LB=fault"},
        {"the balancer's error page", 500, "LB=e500"},
        {"the balancer's 502", 502, "LB=e502"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tv::soap::setCurrentSession({}); // a program signed out: the reads of an entity are refused by a fault
        relay().setCookie(c.cookie + "; Path=/");
        if (c.balancerStatus)
            relay().failNextWith(c.balancerStatus);
        EXPECT_THROW(tv::GetIKZQData()->LeEntidade(kNif), tv::ServiceError);
        EXPECT_EQ(tv::soap::keptCookies().toStdString(), c.cookie.toStdString());
        relay().setCookie({});
        EXPECT_FALSE(tv::GetIKZQData()->leConfiguracoes().isEmpty());
        EXPECT_EQ(lastCookieLine().toStdString(), c.cookie.toStdString());
    }
}

// A timer fires while a call is waited for (its answer held in the balancer) and signs in: the session its answer
// set is the program's once the held call has ended too, and goes with the next call.
TEST_F(CookiesKept, ATimersCallDuringAnotherCallsWaitKeepsItsSession)
{
    tv::soap::setCurrentSession({}); // a program signed out
    bool held = false;
    bool signedIn = false;
    QByteArray timersSession;
    relay().holdNextAnswer();
    QTimer::singleShot(0, [&] {
        // Runs in the loop the held call waits in.
        for (int i = 0; i < kHeldMs && !relay().holding(); ++i)
            QTest::qWait(1);
        held = relay().holding();
        if (held) {
            signedIn = signInAs(kAdmin, kAdminPwd);
            timersSession = tv::soap::sessionCookie();
        }
        relay().release();
    });
    EXPECT_FALSE(tv::GetIKZQData()->leConfiguracoes().isEmpty());
    ASSERT_TRUE(held);
    ASSERT_TRUE(signedIn);
    ASSERT_TRUE(timersSession.startsWith("KZQSESSION=")) << timersSession.constData();
    EXPECT_EQ(tv::soap::sessionCookie().toStdString(), timersSession.toStdString());
    EXPECT_FALSE(tv::GetIKZQData()->LeEntidade(kNif).isEmpty()) << "the administrator reads the entity";
    EXPECT_TRUE(lastCookieLine().contains(timersSession)) << lastCookieLine().constData();
}
