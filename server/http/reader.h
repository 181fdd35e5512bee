#pragma once
// The reading of HTTP/1.1 requests from the bytes of a connection, apart from the sockets: the request line and
// the header fields as RFC 9112 has them, then the body by its framing (a known length, or chunks with their
// trailer fields). It keeps what it was given and not yet taken, so pipelined requests follow one another; it
// allocates by what has arrived, never by what a header announces (the body it keeps grows as its bytes come).
#include "server/http/http.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <utility>

namespace kzq {

// A header line: a name of token characters, the colon right after it, then the value between optional blanks;
// nullopt for anything else (a folded line, a blank before the colon, a control character but HTAB in the value).
std::optional<std::pair<QByteArrayView, QByteArrayView>> fieldLine(QByteArrayView line);
// A chunk's size line: hexadecimal digits, then optional blanks and extensions (";name=value", ignored).
std::optional<qint64> chunkSize(QByteArrayView line);

class RequestReader
{
public:
    enum class Event {
        More,     // waits for more bytes
        Head,     // the head is read: request() has everything but the body; admit() tells how to read it
        Data,     // data() holds the next decoded bytes of the body (already in request().body when kept)
        Done,     // the body is whole (request().contentLength is its decoded size)
        Refused,  // malformed: refusalStatus() and refusalText() say how to answer
        TooLarge, // a chunk would take the body past the size admitted
    };
    static constexpr qsizetype kMaxChunkLine = 4096; // a size and its extensions
    static constexpr int kMaxHeaders = 100;
    // Empty lines taken before a request line (RFC 9112 section 2.2: a client may send one after a body); one more
    // is a malformed request.
    static constexpr int kMaxEmptyLines = 8;

    explicit RequestReader(qsizetype maxHeaderBytes) : m_maxHeaderBytes(maxHeaderBytes) {}

    // A new request begins (the bytes received after the last one stay).
    void beginRequest(const QString &peer);
    void append(const char *data, qsizetype size) { m_in.append(data, size); }
    // Drops everything received and the body kept (after a refusal).
    void clear();
    bool buffered() const { return m_in.size() > m_drop; }
    bool inHead() const { return m_phase == Phase::Head; }
    // Nothing of the request has come yet but empty lines (which it dropped): the connection still waits for one.
    bool waiting() const { return m_phase == Phase::Head && m_in.isEmpty(); }

    // Reads as far as the bytes received allow; the view of a Data event lasts until the next call.
    Event next();
    // After the Head event: the body is read up to maxBody decoded bytes, and kept in request().body when keep
    // (else only handed over by the Data events).
    void admit(qint64 maxBody, bool keep);

    HttpRequest &request() { return m_request; }
    bool keepAlive() const { return m_keepAlive; }
    bool http10() const { return m_http10; }
    QByteArrayView data() const { return m_data; }
    qint64 bodyRead() const { return m_bodyRead; }
    int refusalStatus() const { return m_status; }
    const char *refusalText() const { return m_text; }

private:
    enum class Phase { Head, Admission, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };
    Event refuse(int status, const char *text);
    Event parseHead(qsizetype end);
    Event take(qint64 most);
    void dropTaken();

    qsizetype m_maxHeaderBytes;
    Phase m_phase = Phase::Head;
    QByteArray m_in;      // received and not taken yet
    qsizetype m_drop = 0; // the bytes of the last Data event, dropped at the next call
    QByteArrayView m_data;
    HttpRequest m_request;
    bool m_keepAlive = false;
    bool m_http10 = false;
    qint64 m_maxBody = 0;
    bool m_keep = false;
    qint64 m_bodyRead = 0;
    qint64 m_chunkLeft = 0;
    qint64 m_trailerBytes = 0;
    int m_emptyLines = 0;
    int m_status = 0;
    const char *m_text = "";
};

} // namespace kzq
