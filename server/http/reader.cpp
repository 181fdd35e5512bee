#include "server/http/reader.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>

namespace kzq {

namespace {

constexpr QByteArrayView kTokenMarks = "!#$%&'*+-.^_`|~";

bool tokenChar(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || kTokenMarks.contains(ch);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), tokenChar);
}

bool controlChar(char ch)
{
    return uchar(ch) < 0x20 || ch == 0x7f;
}

bool hasToken(QByteArrayView list, QByteArrayView token)
{
    for (const QByteArray &t : list.toByteArray().split(','))
        if (t.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Content-Length is digits alone (RFC 9110): no sign, no blank inside, nothing past an int64.
std::optional<qint64> contentLength(QByteArrayView text)
{
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return std::nullopt;
    qint64 v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return v;
}

} // namespace

std::optional<qint64> chunkSize(QByteArrayView line)
{
    qsizetype digits = 0;
    while (digits < line.size() && std::isxdigit(uchar(line[digits])))
        ++digits;
    if (digits == 0 || digits > 15) // 15 digits stay within 60 bits: no overflow below
        return std::nullopt;
    qint64 v = 0;
    std::from_chars(line.data(), line.data() + digits, v, 16);
    QByteArrayView ext = line.sliced(digits);
    while (!ext.isEmpty() && (ext.front() == ' ' || ext.front() == '\t'))
        ext = ext.sliced(1);
    if (!ext.isEmpty() && ext.front() != ';')
        return std::nullopt;
    for (char ch : ext)
        if (controlChar(ch) && ch != '\t')
            return std::nullopt;
    return v;
}

// Anything but a field line as RFC 9112 has it makes the request malformed (400), for a proxy in front may read
// it otherwise: a line folded onto the one before (obs-fold, starting with a blank), a blank before the colon
// ("Content-Length : 5"), a control character in the value (HTAB aside).
std::optional<std::pair<QByteArrayView, QByteArrayView>> fieldLine(QByteArrayView line)
{
    qsizetype colon = 0;
    while (colon < line.size() && tokenChar(line[colon]))
        ++colon;
    if (colon == 0 || colon == line.size() || line[colon] != ':')
        return std::nullopt;
    QByteArrayView value = line.sliced(colon + 1);
    for (char ch : value)
        if (controlChar(ch) && ch != '\t')
            return std::nullopt;
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t'))
        value = value.sliced(1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t'))
        value.chop(1);
    return std::pair{line.first(colon), value};
}

void RequestReader::beginRequest(const QString &peer)
{
    dropTaken();
    m_phase = Phase::Head;
    m_request = HttpRequest{};
    m_request.peer = peer;
    m_keepAlive = m_http10 = false;
    m_maxBody = m_bodyRead = m_chunkLeft = m_trailerBytes = 0;
    m_emptyLines = 0;
    m_keep = false;
    m_status = 0;
    m_text = "";
}

void RequestReader::clear()
{
    m_in.clear();
    m_request.body.clear();
    m_drop = 0;
    m_data = {};
}

void RequestReader::dropTaken()
{
    // The bytes of the last Data event are still the first ones kept: only append() changed m_in since.
    assert(m_drop >= 0 && m_drop <= m_in.size());
    if (m_drop > 0)
        m_in.remove(0, m_drop);
    m_drop = 0;
    m_data = {};
}

RequestReader::Event RequestReader::refuse(int status, const char *text)
{
    m_status = status;
    m_text = text;
    m_phase = Phase::Done;
    return Event::Refused;
}

void RequestReader::admit(qint64 maxBody, bool keep)
{
    assert(m_phase == Phase::Admission); // once, after the Head event
    m_maxBody = maxBody;
    m_keep = keep;
    m_phase = m_request.chunked ? Phase::ChunkSize : Phase::Body;
}

// The next bytes of the body, up to `most`; More when none has arrived.
RequestReader::Event RequestReader::take(qint64 most)
{
    // One Data view per call of next(), which dropped the one before.
    assert(m_drop == 0 && most > 0);
    const qsizetype n = qsizetype(qMin<qint64>(m_in.size(), most));
    if (n == 0)
        return Event::More;
    m_data = QByteArrayView(m_in).first(n);
    m_drop = n;
    m_bodyRead += n;
    if (m_keep)
        m_request.body.append(m_data);
    return Event::Data;
}

RequestReader::Event RequestReader::next()
{
    dropTaken();
    for (;;) {
        switch (m_phase) {
        case Phase::Admission:
        case Phase::Done:
            return Event::More;
        case Phase::Head: {
            // Empty lines before the request line are dropped, a few of them.
            while (m_in.startsWith("\r\n")) {
                if (++m_emptyLines > kMaxEmptyLines)
                    return refuse(400, "Bad request");
                m_in.remove(0, 2);
            }
            // Without its end yet, a head is past the limit only once the end could no longer fall within it: the
            // same head is taken or refused however its bytes arrive.
            const qsizetype end = m_in.indexOf("\r\n\r\n");
            if ((end < 0 && m_in.size() > m_maxHeaderBytes + 3) || end > m_maxHeaderBytes)
                return refuse(431, "Request header too large");
            if (end < 0)
                return Event::More;
            assert(end >= 0 && end + 4 <= m_in.size());
            const Event e = parseHead(end);
            m_in.remove(0, end + 4);
            if (e == Event::Head)
                m_phase = Phase::Admission;
            return e;
        }
        case Phase::Body:
            // A body framed by its length is never read past it (take() is given what is left of it).
            assert(m_request.contentLength >= 0 && m_bodyRead <= m_request.contentLength);
            if (m_bodyRead == m_request.contentLength) {
                m_phase = Phase::Done;
                return Event::Done;
            }
            return take(m_request.contentLength - m_bodyRead);
        case Phase::ChunkSize: {
            const qsizetype eol = m_in.indexOf("\r\n");
            if (eol < 0 && m_in.size() <= kMaxChunkLine + 1)
                return Event::More;
            const std::optional<qint64> size =
                eol >= 0 && eol <= kMaxChunkLine ? chunkSize(QByteArrayView(m_in).first(eol)) : std::nullopt;
            if (!size)
                return refuse(400, "Bad chunk");
            if (*size > m_maxBody - m_bodyRead) {
                m_phase = Phase::Done;
                return Event::TooLarge;
            }
            m_in.remove(0, eol + 2);
            m_chunkLeft = *size;
            assert(m_bodyRead + m_chunkLeft <= m_maxBody);
            m_phase = *size ? Phase::ChunkData : Phase::Trailer;
            break;
        }
        case Phase::ChunkData: {
            if (m_chunkLeft == 0) {
                m_phase = Phase::ChunkEnd;
                break;
            }
            const Event e = take(m_chunkLeft);
            if (e == Event::Data)
                m_chunkLeft -= m_data.size();
            assert(m_chunkLeft >= 0);
            return e;
        }
        case Phase::ChunkEnd:
            if (m_in.size() < 2)
                return Event::More;
            if (!m_in.startsWith("\r\n"))
                return refuse(400, "Bad chunk");
            m_in.remove(0, 2);
            m_phase = Phase::ChunkSize;
            break;
        case Phase::Trailer: {
            // Trailer fields are read and dropped: nothing here depends on them.
            const qsizetype eol = m_in.indexOf("\r\n");
            if (m_trailerBytes + (eol < 0 ? m_in.size() - 1 : eol) > m_maxHeaderBytes)
                return refuse(431, "Request header too large");
            if (eol < 0)
                return Event::More;
            if (eol > 0 && !fieldLine(QByteArrayView(m_in).first(eol)))
                return refuse(400, "Bad chunk");
            m_in.remove(0, eol + 2);
            m_trailerBytes += eol + 2;
            if (eol > 0)
                break;
            m_request.contentLength = m_bodyRead;
            m_phase = Phase::Done;
            return Event::Done;
        }
        }
    }
}

RequestReader::Event RequestReader::parseHead(qsizetype end)
{
    const QByteArrayView head = QByteArrayView(m_in).first(end);
    qsizetype pos = head.indexOf("\r\n");
    // The request line: a method of token characters, a target without blanks or control characters, and the
    // version, one blank between each.
    const QByteArrayView line = pos < 0 ? head : head.first(pos);
    const qsizetype sp1 = line.indexOf(' ');
    const qsizetype sp2 = line.lastIndexOf(' ');
    if (sp1 <= 0 || sp2 <= sp1 + 1)
        return refuse(400, "Bad request");
    const QByteArrayView method = line.first(sp1);
    const QByteArrayView rawTarget = line.sliced(sp1 + 1, sp2 - sp1 - 1);
    const QByteArrayView version = line.sliced(sp2 + 1);
    const bool badTarget =
        std::any_of(rawTarget.begin(), rawTarget.end(), [](char ch) { return ch == ' ' || controlChar(ch); });
    // HTTP/1.0, and HTTP/1.1 or a later minor version of HTTP/1, which is read as HTTP/1.1 (RFC 9110 section 2.5).
    const bool http1 = version.size() == 8 && version.startsWith("HTTP/1.") && version[7] >= '0' && version[7] <= '9';
    if (!isToken(method) || badTarget || !http1)
        return refuse(400, "Bad request");
    m_http10 = version == "HTTP/1.0";
    m_request.method = method.toByteArray();
    QByteArray target = rawTarget.toByteArray();
    if (const qsizetype q = target.indexOf('?'); q >= 0)
        target.truncate(q);
    // The absolute form ("http://host:port/path") names the host itself, in place of the Host header.
    QByteArray targetHost;
    bool absoluteForm = false;
    for (const QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")})
        if (target.size() > scheme.size() &&
            QByteArrayView(target).first(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0) {
            const qsizetype slash = target.indexOf('/', scheme.size());
            targetHost = target.mid(scheme.size(), (slash < 0 ? target.size() : slash) - scheme.size());
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
            absoluteForm = true;
            break;
        }
    m_request.path = target;
    while (pos >= 0) {
        const qsizetype start = pos + 2;
        pos = head.indexOf("\r\n", start);
        const QByteArrayView h = pos < 0 ? head.sliced(start) : head.sliced(start, pos - start);
        const std::optional<std::pair<QByteArrayView, QByteArrayView>> field = fieldLine(h);
        if (!field)
            return refuse(400, "Bad header line");
        m_request.headers.append({field->first.toByteArray().toLower(), field->second.toByteArray()});
        if (m_request.headers.size() > kMaxHeaders)
            return refuse(431, "Too many headers");
    }
    // One Host, and in HTTP/1.1 always one (RFC 9112): two would let two readers of the request see two hosts.
    const auto hosts = std::count_if(m_request.headers.begin(), m_request.headers.end(),
                                     [](const auto &h) { return h.first == "host"; });
    if (hosts > 1 || (hosts == 0 && !m_http10))
        return refuse(400, "Bad Host");
    if (absoluteForm) {
        m_request.headers.removeIf([](const auto &h) { return h.first == "host"; });
        m_request.headers.prepend({QByteArray("host"), targetHost});
    }
    // Lists spread over several lines are one list.
    const QByteArray connection = m_request.headerList("connection");
    m_keepAlive = m_http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");
    qint64 length = 0;
    int lengths = 0;
    for (const auto &h : m_request.headers)
        if (h.first == "content-length") {
            ++lengths;
            const std::optional<qint64> v = contentLength(h.second);
            if (!v)
                return refuse(400, "Bad Content-Length");
            length = *v;
        }
    if (lengths > 1)
        return refuse(400, "Bad Content-Length");
    const bool hasEncoding =
        m_request.headers.end() != std::find_if(m_request.headers.begin(), m_request.headers.end(),
                                                [](const auto &h) { return h.first == "transfer-encoding"; });
    if (hasEncoding) {
        // Two framings of one body (or one an HTTP/1.0 peer cannot mean) are how requests are smuggled past a
        // proxy: never guess which one holds.
        if (lengths > 0 || m_http10)
            return refuse(400, lengths > 0 ? "Transfer-Encoding with Content-Length" : "Transfer-Encoding in HTTP/1.0");
        if (m_request.headerList("transfer-encoding").trimmed().compare("chunked", Qt::CaseInsensitive) != 0)
            return refuse(501, "Transfer-Encoding not supported");
        m_request.chunked = true;
        length = -1;
    } else if (m_request.method == "POST" && lengths == 0) {
        return refuse(411, "Length required");
    }
    m_request.contentLength = length;
    return Event::Head;
}

} // namespace kzq
