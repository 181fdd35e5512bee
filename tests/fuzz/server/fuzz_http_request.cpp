// The server's reader of HTTP requests, fed the same bytes whole and in pieces (the cut points taken from the
// input): both readings must give the same requests, bodies and refusals, a body kept in memory grows only by
// what has arrived, and what is read agrees with its framing. Several requests may follow one another.
#include "fuzz.h"
#include "support.h"

#include "server/http/reader.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Reading
{
    QByteArray log; // what the reader told, in order
};

// The first bytes choose the admission and the cuts: [limits][cut seed, 2 bytes][the connection's bytes].
struct Setup
{
    qsizetype maxHeaderBytes;
    qint64 maxBody;
    bool keep;
};

// An invariant broken: the line is told, then the fuzzer keeps the input.
void check(bool ok, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (ok)
        return;
    std::fprintf(stderr, "invariant broken at %s:%d\n", file, line);
    std::abort();
}

QByteArray read(const Setup &s, QByteArrayView input, const std::vector<qsizetype> &cuts)
{
    using Event = kzq::RequestReader::Event;
    kzq::RequestReader r(s.maxHeaderBytes);
    r.beginRequest(QStringLiteral("192.0.2.1"));
    QByteArray log;
    QByteArray handed; // the body as handed over by the Data events
    qsizetype at = 0;
    for (const qsizetype cut : cuts) {
        r.append(input.data() + at, cut - at);
        at = cut;
        for (bool more = true; more;) {
            switch (r.next()) {
            case Event::More:
                more = false;
                break;
            case Event::Head: {
                const kzq::HttpRequest &q = r.request();
                check(!q.method.isEmpty() && q.contentLength >= (q.chunked ? -1 : 0));
                log += "head " + q.method + ' ' + q.path + ' ' + QByteArray::number(q.contentLength) + ' ' +
                       QByteArray::number(q.headers.size()) + (r.keepAlive() ? " keep" : "") +
                       (r.http10() ? " 1.0" : "") + '\n';
                if (q.contentLength > s.maxBody) {
                    log += "too large\n"; // refused from its head, as the server does
                    return log;
                }
                handed.clear();
                r.admit(s.maxBody, s.keep);
                break;
            }
            case Event::Data: {
                check(!r.data().isEmpty() && r.bodyRead() <= s.maxBody);
                handed += r.data();
                const QByteArray &kept = r.request().body;
                if (s.keep)
                    check(kept.size() == r.bodyRead() && kept.capacity() <= 2 * kept.size() + 64);
                else
                    check(kept.isEmpty());
                break;
            }
            case Event::Done: {
                const kzq::HttpRequest &q = r.request();
                check(q.contentLength == r.bodyRead() && handed.size() == r.bodyRead());
                if (s.keep)
                    check(q.body == handed);
                log += "body " + handed.toHex() + '\n';
                r.beginRequest(QStringLiteral("192.0.2.1")); // the next request on the same connection
                break;
            }
            case Event::Refused:
                check(r.refusalStatus() >= 400 && r.refusalStatus() < 600);
                log += "refused " + QByteArray::number(r.refusalStatus()) + '\n';
                return log;
            case Event::TooLarge:
                log += "chunk too large\n";
                return log;
            }
        }
    }
    return log;
}

} // namespace

TV_FUZZ_TARGET(http_request)
{
    if (size < 3)
        return;
    const Setup s{data[0] & 0x80 ? qsizetype(256) : kzq::HttpLimits{}.maxHeaderBytes, qint64(data[0] & 0x3f) * 256,
                  !(data[0] & 0x40)};
    quint32 seed = quint32(data[1]) | quint32(data[2]) << 8;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    std::vector<qsizetype> cuts;
    for (qsizetype at = 0; at < input.size();) {
        seed = seed * 1103515245u + 12345u;
        at = qMin(input.size(), at + 1 + qsizetype((seed >> 16) % 97));
        cuts.push_back(at);
    }
    const QByteArray whole = read(s, input, {input.size()});
    const QByteArray pieces = read(s, input, cuts);
    check(whole == pieces);
}

TV_FUZZ_SEEDS(http_request)
{
    const QList<QByteArray> requests = fuzzsrv::clientRequests();
    std::vector<QByteArray> seeds;
    // Admitted up to 16 KiB, kept in memory; then handed over only; then under the small header limit.
    const char setups[] = {'\x3f', '\x7f', '\xbf'};
    for (qsizetype i = 0; i < requests.size(); ++i)
        seeds.push_back(QByteArray(1, setups[i % 3]) + "\x01\x02" + requests.at(i));
    // Pipelined: one request after another, the last one cut short.
    seeds.push_back("\x3f\x05\x00" + requests.value(0) + requests.value(1) + requests.value(2).left(40));
    const QByteArray body = "<x/>";
    seeds.push_back("\x3f\x07\x00" +
                    fuzzsrv::httpPostChunked("/KZQ/KZQAppServer.dll/soap/IKZQData", "text/xml", body, 1)
                        .replace("0\r\n\r\n", "000;ext=\"v\"\r\nX-Checksum: 1\r\n\r\n"));
    seeds.push_back("\x3f\x09\x00GET http://127.0.0.1:8080/a?b HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    // Empty lines before a request line, also between two requests, and a later minor version of HTTP/1.
    seeds.push_back("\x3f\x0b\x00\r\n\r\n" + requests.value(0) + "\r\n" +
                    requests.value(1).replace(" HTTP/1.1\r\n", " HTTP/1.2\r\n"));
    return seeds;
}
