// Hostile bodies: XML built to cost the parser, bodies past their caps, files past the per-file limit.
#include "hostile.h"

#include "platform/soap/attachment.h"
#include "platform/soap/mime.h"
#include "service/kzqdata.h"
#include "service/serviceerror.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <atomic>
#include <thread>
#include <vector>

using namespace srvtest;

namespace {

TEST_F(Hostile, AttributeBombIsRefusedBeforeAnyWork)
{
    // The baseline is taken before the attack starts, with nothing else running.
    const double quiet = quietMedian();
    underAttack("attribute bomb", quiet, [&] {
        // 60,000 attributes in one element (about 0.8 MB), 32 at once; and 120,000 (past the 1 MiB cap).
        QByteArray attrs;
        for (int i = 0; i < 60000; ++i)
            attrs += " a" + QByteArray::number(i) + "=\"1\"";
        const QByteArray bomb = envelopeWith("<p" + attrs + "/>");
        std::atomic<int> faults{0};
        std::atomic<qint64> worst{0};
        std::vector<std::thread> ts;
        for (int i = 0; i < 32; ++i)
            ts.emplace_back([&, i] {
                const Wire w(server().port(), QStringLiteral("127.0.3.%1").arg(i + 1));
                QElapsedTimer c;
                c.start();
                const Reply r = w.raw(w.dataPath(), "text/xml; charset=utf-8", bomb);
                worst = std::max<qint64>(worst, c.elapsed());
                // Only faults naming the attribute limit count; a success or any other refusal
                // leaves the total short of 32.
                if (r.isFault && r.faultText.contains(QStringLiteral("demasiados atributos")))
                    ++faults;
            });
        for (auto &t : ts)
            t.join();
        EXPECT_EQ(faults, 32);
        QByteArray more;
        // 120,000 attributes push the envelope past the 1 MiB cap, so the answer is HTTP 413 from
        // the size rather than a SOAP fault.
        for (int i = 0; i < 120000; ++i)
            more += " a" + QByteArray::number(i) + "=\"1\"";
        const Reply big = anonymous().raw(anonymous().dataPath(), "text/xml", envelopeWith("<p" + more + "/>"));
        EXPECT_EQ(big.status, 413);
        return QStringLiteral("32 x %1 KB refused as faults, slowest %2 ms; %3 KB -> HTTP %4")
            .arg(bomb.size() / 1024)
            .arg(worst.load())
            .arg(envelopeWith("<p" + more + "/>").size() / 1024)
            .arg(big.status);
    });
}

TEST_F(Hostile, NestedAndWideXmlAreRefused)
{
    const double quiet = quietMedian();
    underAttack("nested and wide xml", quiet, [&] {
        // Deep inside the Header, which the reader skips, so only the depth limit stops it.
        const QByteArray deep = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                "<SOAP-ENV:Header>" +
                                QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) +
                                "</SOAP-ENV:Header><SOAP-ENV:Body/></SOAP-ENV:Envelope>";
        // 200,000 empty sibling elements trip the element-count limit; the 900 KB text below stays
        // under the cap and has to be answered normally.
        const QByteArray wide = envelopeWith(QByteArray("<p/>").repeated(200000));
        const QByteArray text = envelopeWith("<p>" + QByteArray(900 * 1024, 'x') + "</p>");
        QElapsedTimer c;
        c.start();
        int refused = 0;
        // Two refusals per address (deep and wide) over 16 addresses give the expected 32.
        for (int i = 0; i < 16; ++i) {
            const Wire w(server().port(), QStringLiteral("127.0.4.%1").arg(i + 1));
            const Reply d = w.raw(w.dataPath(), "text/xml", deep);
            const Reply v = w.raw(w.dataPath(), "text/xml", wide);
            refused += (d.isFault && d.faultText.contains(QStringLiteral("níveis"))) +
                       (v.isFault && v.faultText.contains(QStringLiteral("elementos")));
            // A long text is no attack: it is read once and answered.
            EXPECT_TRUE(w.raw(w.dataPath(), "text/xml", text).ok());
        }
        EXPECT_EQ(refused, 32);
        return QStringLiteral("16 x (%1 KB deep + %2 KB wide) refused, 16 x %3 KB text read; %4 ms")
            .arg(deep.size() / 1024)
            .arg(wide.size() / 1024)
            .arg(text.size() / 1024)
            .arg(c.elapsed());
    });
}

TEST_F(Hostile, OversizedBodiesOnBothPathsAreRefusedFromTheirHeaders)
{
    const double quiet = quietMedian();
    underAttack("oversized bodies", quiet, [&] {
        const int port = server().port();
        const Wire w = anonymous();
        QStringList seen;
        QElapsedTimer c;
        c.start();
        // Only the headers go: the answer comes without waiting for a byte of the body.
        const struct
        {
            QString path;
            QByteArray type;
            qint64 length;
            int status;
        } cases[] = {
            {w.dataPath(), "text/xml", 2 * 1024 * 1024, 413},
            {w.transferPath(), "text/xml", 2 * 1024 * 1024, 413},
            {w.dataPath(), "multipart/related; boundary=x", 13 * 1024 * 1024, 415},
            {w.transferPath(), "multipart/related; boundary=x", 14 * 1024 * 1024, 413},
            {w.dataPath(), "application/octet-stream", 10, 415},
        };
        for (const auto &k : cases) {
            for (int i = 0; i < 8; ++i) {
                // Eight addresses per case over five cases make the 40 requests of the figure.
                Socket s(port, QStringLiteral("127.0.5.%1").arg(i + 1));
                s.send(requestHead(k.path, k.type, k.length, port));
                const QByteArray answer = s.read(10000);
                EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(k.status)))
                    << answer.left(60).constData();
            }
            seen << QString::number(k.status);
        }
        // A multipart upload whose XML part alone is past the text/xml cap.
        const QByteArray bigXml = envelopeWith("<p>" + QByteArray(1100 * 1024, 'x') + "</p>");
        const auto m =
            tv::soap::writeMultipartRelated(tv::soap::MimePart::envelope(bigXml), QList<tv::soap::MimePart>{});
        const Reply r = w.raw(w.transferPath(), m.contentType, m.body);
        EXPECT_EQ(r.status, 413);
        seen << QString::number(r.status);
        // The first five entries of seen are the statuses of the header-only cases, e.g.
        // 413/413/415/413/415.
        return QStringLiteral("40 requests answered %1 from their headers, XML part of %2 KB -> %3; %4 ms")
            .arg(seen.mid(0, 5).join(QLatin1Char('/')))
            .arg(bigXml.size() / 1024)
            .arg(r.status)
            .arg(c.elapsed());
    });
}

// Files of three times the per-file limit, sent through the client's own proxies from 8 threads at once, are
// refused from their headers with the limit as the reason the client reads; nothing of them is kept. A file a
// little over the limit is refused with its name too, and one at the limit is taken.
TEST_F(FileLimit, FilesOfThreeTimesTheLimitAreRefusedWithTheirReason)
{
    const qint32 ano = QDate::currentDate().year();
    const tv::IKZQData data(server().dataUrl());
    ASSERT_EQ(record(data.login(kNif, scramble(kEntityPwd))).value("flag"), QStringLiteral("1"));
    // The outcome becomes "true", "false" or the service error's message, so refusals compare as
    // plain strings.
    auto upload = [&](qint64 size) -> QString {
        try {
            return tv::IKZQTransfData(server().transferUrl())
                           .UploadFile(QStringLiteral("Ata.pdf"), kNif, QStringLiteral("T002"),
                                       tv::soap::Attachment::fromData(QByteArray(qsizetype(size), 'a')), ano)
                       ? QStringLiteral("true")
                       : QStringLiteral("false");
        } catch (const tv::ServiceError &e) {
            return e.message();
        }
    };
    const double quiet = quietMedian();
    underAttack("files of 3x the limit", quiet, [&] {
        std::atomic<int> refused{0};
        QString other;
        QElapsedTimer c;
        c.start();
        std::vector<std::thread> ts;
        for (int t = 0; t < 8; ++t)
            ts.emplace_back([&] {
                for (int i = 0; i < 4; ++i) {
                    const QString answer = upload(3 * 1024 * 1024);
                    if (answer == QStringLiteral("O ficheiro excede o limite de 1 MB."))
                        ++refused;
                    else
                        other = answer;
                }
            });
        for (auto &t : ts)
            t.join();
        EXPECT_EQ(refused, 32) << other.toStdString();
        return QStringLiteral("32 uploads of 3 MiB refused from their headers in %1 ms").arg(c.elapsed());
    });
    // underAttack stops the server, so it has to be restarted before the remaining checks.
    server().restart();
    ASSERT_EQ(data.InicioSubmissao(kNif, ano, QStringLiteral("2.0.1.9")), QString());
    // One byte past the limit is refused with the file's name in the message; the 3 MiB uploads
    // above were refused with the text that has no name.
    EXPECT_EQ(upload(1024 * 1024 + 1), QStringLiteral("O ficheiro \"Ata.pdf\" excede o limite de 1 MB."));
    // A file of exactly 1 MiB is taken, so the limit includes its own size.
    EXPECT_EQ(upload(1024 * 1024), QStringLiteral("true"));
    // Besides the legitimate program's small documents, the store holds the one file taken: nothing of the refused
    // bodies is left behind, not even a temporary file.
    int atTheLimit = 0;
    // Hidden files are listed too, so a dot-named leftover of a refused body fails the check
    // below.
    for (const QFileInfo &f : QDir(dataDir() + QStringLiteral("/files")).entryInfoList(QDir::Files | QDir::Hidden)) {
        EXPECT_FALSE(f.fileName().startsWith(QLatin1Char('.'))) << f.fileName().toStdString();
        EXPECT_LE(f.size(), 1024 * 1024) << f.fileName().toStdString();
        // The legitimate program's documents are small, so exactly one file of 1 MiB should be
        // found: the one accepted above.
        atTheLimit += f.size() == 1024 * 1024;
    }
    EXPECT_EQ(atTheLimit, 1);
}

// An entity sends receipt after receipt of its closed submission, each under a new name: the submission keeps one
// (the latest, recorded and downloadable), the earlier ones leave the store, and none passes the per-file limit.
TEST_F(FileLimit, ReceiptsOfASubmissionLeaveOne)
{
    const double quiet = quietMedian();
    // The second entity submits here, so its receipts do not mix with the legitimate program's own
    // submissions.
    const Wire w = entity2();
    underAttack("six receipts", quiet, [&] {
        Application a;
        a.rows = 1;
        a.years = 1;
        a.multiFiles = 1;
        // The application is submitted first, so the receipts below go to a closed submission.
        EXPECT_EQ(sendApplication(w, kNif2, a).left(9), kNif2);
        const QString ano = QString::number(QDate::currentDate().year());
        auto upload = [&](const QString &name, const QByteArray &bytes) {
            return w.call("UploadFile", {{"afilename", name}, {"NIF", kNif2}, {"Tipo", "T099"}, {"ANO", ano}}, &bytes);
        };
        QStringList keys;
        QByteArray last;
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("%1 - comprovativo %2.pdf").arg(kNif2).arg(i);
            // Each receipt is 900 KB, under the limit, filled with its own byte ('a' to 'f'), so
            // the stored size and the download identify the last one.
            last = QByteArray(900 * 1024, char('a' + i));
            EXPECT_EQ(upload(name, last).text, QStringLiteral("true")) << i;
            EXPECT_EQ(w.call("InserirDocumentos", {{"NIF", kNif2},
                                                   {"id", "T099"},
                                                   {"NomeFicheiro", name},
                                                   {"Localizacao", "C:\\"},
                                                   {"ANO", ano},
                                                   {"Contador", "0"}})
                          .text,
                      QString());
            auto &db = server().server().database();
            auto g = db.lock();
            auto q = db.query("SELECT chave FROM ficheiro WHERE tipo='T099' AND afilename=?", name);
            // Records the storage key of each receipt, or an empty string when no row exists, so
            // the store can be checked file by file afterwards.
            keys << (q.next() ? q.text(0) : QString());
        }
        // Past the per-file limit: refused with its reason, and the receipt in place stays.
        const Reply over = upload(QStringLiteral("grande.pdf"), QByteArray(1024 * 1024 + 1, 'z'));
        EXPECT_TRUE(over.isFault);
        EXPECT_EQ(over.faultText, QStringLiteral("O ficheiro \"grande.pdf\" excede o limite de 1 MB."));

        const QString lastName = QStringLiteral("%1 - comprovativo 5.pdf").arg(kNif2);
        // A single T099 row is left, and its size is that of the last receipt.
        EXPECT_EQ(count("SELECT COUNT(*) FROM ficheiro WHERE tipo='T099'"), 1);
        EXPECT_EQ(count("SELECT COALESCE(SUM(tamanho),0) FROM ficheiro WHERE tipo='T099'"), last.size());
        EXPECT_EQ(record(w.call("LeDocumentos", {{"NIF", kNif2}, {"id", "T099"}, {"ANO", ano}, {"Contador", "0"}}).text)
                      .value("nomeficheiro"),
                  lastName);
        const Wire office = this->office();
        EXPECT_EQ(
            office.call("DownloadFile", {{"afilename", lastName}, {"NIF", kNif2}, {"Tipo", "T099"}, {"ANO", ano}}).file,
            last);
        const Reply earlier =
            office.call("DownloadFile", {{"afilename", QStringLiteral("%1 - comprovativo 0.pdf").arg(kNif2)},
                                         {"NIF", kNif2},
                                         {"Tipo", "T099"},
                                         {"ANO", ano}});
        // The first receipt is no longer downloadable once later ones replace it.
        EXPECT_EQ(earlier.faultText, QStringLiteral("Ficheiro não encontrado."));
        int stored = 0;
        // Only the key of the last receipt should still name a file in the store.
        for (const QString &k : keys)
            stored += QFileInfo::exists(dataDir() + QStringLiteral("/files/") + k) ? 1 : 0;
        EXPECT_EQ(stored, 1);
        EXPECT_TRUE(QFileInfo::exists(dataDir() + QStringLiteral("/files/") + keys.last()));
        return QStringLiteral("6 receipts of 900 KB and one of 1 MB + 1 byte: %1 kept, %2 stored").arg(1).arg(stored);
    });
}

} // namespace
