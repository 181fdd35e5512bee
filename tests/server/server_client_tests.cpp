// The client's own proxies (libcurl, the shared envelope and MIME code) against the server over loopback.
#include "fixture.h"

#include "platform/soap/attachment.h"
#include "service/kzqdata.h"
#include "service/serviceerror.h"

#include <QDate>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

using namespace srvtest;

namespace {

// Each accessor builds a new proxy from the server's URL on every call; the one-connection test
// below still expects every call from the same address to share one connection and one session.
class ServerClient : public ServerTest
{
protected:
    tv::IKZQData data() { return tv::IKZQData(server().dataUrl()); }
    tv::IKZQTransfData transfer() { return tv::IKZQTransfData(server().transferUrl()); }
};

TEST_F(ServerClient, SignInSubmitAndImportThroughTheProxies)
{
    // Every write and read below keys on this year, so the reads at the end find exactly what this
    // test wrote.
    const qint32 ano = QDate::currentDate().year();
    // The password goes through scramble() before it is sent, and the returned record echoes that
    // scrambled form, not the plain one.
    const QString login = data().login(kNif, scramble(kEntityPwd));
    const auto rec = record(login);
    // Flag 1 is what the entity sign-in yields here; other tests get 2 for the back office and 3
    // for admin.
    ASSERT_EQ(rec.value("flag"), QStringLiteral("1"));
    EXPECT_EQ(rec.value("password"), scramble(kEntityPwd));
    EXPECT_EQ(data().ValidaPrazos(QStringLiteral("N"), ano), QStringLiteral("0"));
    EXPECT_EQ(record(data().LeEntidade(kNif)).value("nomeentidade"), QStringLiteral("Associação Um"));

    // The write calls report success as an empty string, so any text back is an error message.
    EXPECT_EQ(data().InicioSubmissao(kNif, ano, QStringLiteral("2.0.1.9")), QString());
    EXPECT_EQ(data().InserirModalidade_Candidatura(kNif, ano, 2, QStringLiteral("T"), 3), QString());
    // The ampersand, angle brackets and CRLF must survive envelope escaping; the reads near the
    // end expect them back unchanged.
    EXPECT_EQ(data().InserirAtividades_Ano_Anterior(kNif, QStringLiteral("Festa & <feira>"), QStringLiteral("Praça"),
                                                    QDate(2024, 6, 13), QStringLiteral("linha 1\r\nlinha 2"), ano, 1),
              QString());
    // The budget 1.005 is read back as "1,01": comma as decimal separator, two places.
    EXPECT_EQ(data().InserirAtividades_A_Desenvolver(kNif, QStringLiteral("a"), {}, {}, {}, {}, {}, {}, {}, ano, 1, ano,
                                                     1.005),
              QString());
    // Nine self-assessment items, one call for each letter from 'a' to 'i'.
    for (char c = 'a'; c <= 'i'; ++c)
        EXPECT_EQ(data().InserirAuto_Avaliacao(kNif, QString(QLatin1Char(c)), ano, 20, QStringLiteral("j")), QString());
    tv::BudgetBlock b;
    b.Sld_AnoAnterior = -12.5;
    // A negative balance and a 14-digit income are read back as "-12,50" and "99999999999999,00",
    // so neither sign nor digits may be lost.
    b.Rec_Quotizacoes = 99999999999999.0;
    EXPECT_EQ(data().InserirOrcam_Apoio_Financeiro(kNif, ano, ano, b), QString());
    // Every byte value 0 to 255, followed by a line that looks like a closing MIME boundary; the
    // download must return all of it, so the multipart framing cannot be cut short by content.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    bytes.append("\r\n--boundary--\r\n");
    // Non-ASCII letters and spaces in the name; the listed name must equal it exactly before it is
    // used to download.
    const QString name = QStringLiteral("Número de Identificação Fiscal.pdf");
    EXPECT_TRUE(transfer().UploadFile(name, kNif, QStringLiteral("T001"), tv::soap::Attachment::fromData(bytes), ano));
    EXPECT_EQ(data().InserirDocumentos(kNif, QStringLiteral("T001"), name, QStringLiteral("C:\\x\\"), ano, 0),
              QString());
    // The closing text is 33 characters: the first 9 are the NIF, and from position 14 on it must
    // equal the date that leSubmissoes reports.
    const QString closing = data().Submeter(kNif, kNif, ano);
    ASSERT_EQ(closing.size(), 33);
    EXPECT_EQ(closing.left(9), kNif);

    const auto ev = record(data().LeAtividades_Ano_Anterior(kNif, ano, 1));
    EXPECT_EQ(ev.value("evento"), QStringLiteral("Festa & <feira>"));
    EXPECT_EQ(ev.value("data"), QStringLiteral("13-06-2024"));
    EXPECT_EQ(ev.value("outrasinformacoes"), QStringLiteral("linha 1\r\nlinha 2"));
    // Asking for an activity number that was never inserted returns an empty string, not a fault.
    EXPECT_EQ(data().LeAtividades_Ano_Anterior(kNif, ano, 2), QString());
    EXPECT_EQ(record(data().LeAtividades_A_Desenvolver(kNif, ano, 1)).value("orcamento"), QStringLiteral("1,01"));
    const auto orc = record(data().LeOrcam_Apoio_Financeiro(kNif, ano, ano));
    EXPECT_EQ(orc.value("sld_anoanterior"), QStringLiteral("-12,50"));
    EXPECT_EQ(orc.value("rec_quotizacoes"), QStringLiteral("99999999999999,00"));
    EXPECT_EQ(record(data().LeModalidade_Candidatura(kNif, ano)).value("tipocandidatura"), QStringLiteral("T"));
    const QString listed = record(data().LeDocumentos(kNif, QStringLiteral("T001"), ano, 0)).value("nomeficheiro");
    EXPECT_EQ(listed, name);
    EXPECT_EQ(transfer().DownloadFile(listed, kNif, QStringLiteral("T001"), ano).data(), bytes);
    EXPECT_EQ(record(data().leSubmissoes(kNif, ano)).value("data"), closing.mid(14));
}

TEST_F(ServerClient, RefusalsReachTheClientAsFaults)
{
    // Nobody signed in from this address for the back office: the level is refused with the fault's text.
    try {
        // Called through a fresh proxy before any back-office sign-in; the refusal arrives as a
        // ServiceError of kind Fault carrying the server's text.
        data().LeEntidadeSeq(QString(), 2024);
        FAIL() << "no fault";
    } catch (const tv::ServiceError &e) {
        EXPECT_EQ(e.kind(), tv::ServiceError::Kind::Fault);
        EXPECT_EQ(e.message(), QStringLiteral("Operação não autorizada: inicie sessão com um utilizador autorizado."));
    }
    EXPECT_THROW(transfer().DownloadFile(QStringLiteral("x.pdf"), kNif, QStringLiteral("T001"), 2024),
                 tv::ServiceError);
    // Once the back office signs in from this address, the same refused call succeeds through
    // another new proxy, so the session follows the connection, not the proxy object.
    EXPECT_FALSE(data().login(QStringLiteral("servicos"), scramble("servicos1")).isEmpty());
    EXPECT_EQ(data().LeEntidadeSeq(QString(), 2024).isEmpty(), false);
    EXPECT_TRUE(data().EnviamailPwd(QStringLiteral("1"), QStringLiteral("2")));
}

// The program's calls go over one connection, with its session cookie, faults included.
TEST_F(ServerClient, AProgramsCallsShareOneConnection)
{
    // The counters are read before and after; only the differences matter, because the fixture's
    // setup may already have made requests.
    const auto &counters = server().server().endpoint().counters();
    const qint64 accepted = counters.accepted, requests = counters.requests;
    ASSERT_EQ(record(data().login(kNif, scramble(kEntityPwd))).value("flag"), QStringLiteral("1"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(record(data().LeEntidade(kNif)).value("nomeentidade"), QStringLiteral("Associação Um"));
    EXPECT_THROW(transfer().DownloadFile(QStringLiteral("x.pdf"), kNif, QStringLiteral("T001"), 2024),
                 tv::ServiceError);
    EXPECT_EQ(data().ValidaPrazos(QStringLiteral("N"), QDate::currentDate().year()), QStringLiteral("0"));
    // Eight requests: one sign-in, five reads, one refused download and one ValidaPrazos. All of
    // them share one accepted connection, so a fault does not cause a reconnect.
    EXPECT_EQ(counters.requests - requests, 8);
    EXPECT_EQ(counters.accepted - accepted, 1);
}

class ServerClientIdle : public ServerClient
{
protected:
    // A one-second keep-alive makes the server close an idle connection soon enough for the test
    // to wait for it.
    void configure(kzq::ServerConfig &c) override { c.keepAliveSeconds = 1; }
};

// A connection the server closed while it waited (its idle limit, or a restart) is replaced without the caller
// seeing anything.
TEST_F(ServerClientIdle, AClosedConnectionIsReopenedUnnoticed)
{
    // This reference points at the first server's counters; after the restart the last check
    // fetches the new server's counters instead.
    const auto &counters = server().server().endpoint().counters();
    const qint64 accepted = counters.accepted, closed = counters.closed;
    EXPECT_FALSE(data().leConfiguracoes().isEmpty());
    EXPECT_FALSE(data().leConfiguracoes().isEmpty());
    // Two calls made back to back share one connection.
    EXPECT_EQ(counters.accepted - accepted, 1);
    // Past keep_alive_seconds the server closes it; the next call finds it closed, however late the close came.
    QElapsedTimer waited;
    waited.start();
    // The close is polled for up to 30 seconds rather than waited a fixed time, so a slow close
    // does not make the test flaky.
    while (counters.closed == closed && waited.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(counters.closed - closed, 1);
    EXPECT_FALSE(data().leConfiguracoes().isEmpty());
    EXPECT_EQ(counters.accepted - accepted, 2);
    // The restart drops the connection the client still holds; the call after it must succeed on a
    // new one, and the new server counts exactly one accept.
    server().restart();
    EXPECT_FALSE(data().leConfiguracoes().isEmpty());
    EXPECT_EQ(server().server().endpoint().counters().accepted, 1);
}

} // namespace
