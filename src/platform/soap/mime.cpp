/*
 * Builds and reads MIME multipart/related bodies for SOAP messages with attachments. The writers
 * pick a random boundary and draw again until no part body contains it. They then write each part
 * as a boundary line, a Content-Type, an optional Content-ID, a Content-Length and an empty line,
 * followed by the body and CRLF. writeMultipartFrame writes only the bytes around one part whose
 * content the caller streams itself. The readers work in two steps: parseMultipartLayout records
 * where each part's content lies in the caller's body without copying it, then partContent decodes
 * one part by its transfer encoding, and parseMultipartRelated collects the decoded parts.
 */
#include "platform/soap/mime.h"

#include "platform/soap/soaperror.h"

#include <QUrl>
#include <QUuid>
#include <charconv>

namespace tv::soap {

namespace {

// Every parse error in this file becomes a SoapError of kind Malformed, whose text is a fixed
// prefix followed by the reason.
[[noreturn]] void fail(const char *why)
{
    throw SoapError(SoapError::Kind::Malformed, QStringLiteral("Mensagem MIME inválida: ") + QString::fromUtf8(why));
}

// Trims, then removes one enclosing pair of angle brackets, so " <a@b> " gives "a@b"; a lone or
// unmatched bracket stays as it is.
QByteArray stripAngles(QByteArrayView v)
{
    v = v.trimmed();
    if (v.size() >= 2 && v.front() == '<' && v.back() == '>')
        v = v.sliced(1, v.size() - 2);
    return v.toByteArray();
}

// Brings both ways of naming a Content-ID to the bare form that parts store. "cid:a%40b" gives
// "a@b": the prefix is matched case-insensitively, the rest is stripped of brackets and then
// percent-decoded. "<a@b>" only loses its brackets.
QByteArray normalCid(QByteArrayView v)
{
    v = v.trimmed();
    if (v.size() >= 4 && QByteArrayView(v.data(), 4).compare("cid:", Qt::CaseInsensitive) == 0)
        return QByteArray::fromPercentEncoding(stripAngles(v.sliced(4)));
    return stripAngles(v);
}

QByteArray newBoundary()
{
    return "MIME_boundary_" + QUuid::createUuid().toByteArray(QUuid::Id128);
}

const QByteArray kBinaryType = QByteArrayLiteral("application/binary");

// The declared length must equal the bytes the caller writes next, because the reader trusts
// Content-Length and then requires CRLF and the delimiter right after them.
void appendPartHead(QByteArray &out, const QByteArray &boundary, const QByteArray &contentType,
                    const QByteArray &contentId, qint64 length)
{
    out.append("--").append(boundary).append("\r\n");
    out.append("Content-Type: ").append(contentType).append("\r\n");
    if (!contentId.isEmpty())
        out.append("Content-ID: <").append(contentId).append(">\r\n");
    out.append("Content-Length: ").append(QByteArray::number(length)).append("\r\n\r\n");
}

// The CRLF after the body is the start of the next delimiter line, not part of the body; the
// parser leaves it out of the content.
void appendPart(QByteArray &out, const QByteArray &boundary, const MimePart &p)
{
    appendPartHead(out, boundary, p.contentType, p.contentId, p.body.size());
    out.append(p.body).append("\r\n");
}

// A new boundary that occurs in no body of the message.
QByteArray freshBoundary(const std::function<bool(QByteArrayView)> &occurs)
{
    // Each round draws a new UUID-based boundary, so a clash only costs one more draw.
    for (;;) {
        QByteArray boundary = newBoundary();
        if (!occurs(boundary))
            return boundary;
    }
}

QByteArray relatedType(const MimePart &root, const QByteArray &boundary)
{
    // start carries the root's Content-ID in angle brackets, which parseMultipartLayout strips
    // again when it looks up the root.
    return "multipart/related; type=\"text/xml\"; start=\"<" + root.contentId + ">\"; boundary=\"" + boundary + '"';
}

} // namespace

MimePart MimePart::envelope(const QByteArray &xml, const QByteArray &contentId)
{
    // An empty contentId is replaced by a fresh one, so that the start parameter can name this
    // part.
    return {QByteArrayLiteral("text/xml; charset=utf-8"), contentId.isEmpty() ? newContentId() : contentId, xml};
}

MimePart MimePart::binary(const QByteArray &contentId, const QByteArray &data)
{
    return {kBinaryType, contentId, data};
}

QByteArray newContentId()
{
    return QUuid::createUuid().toByteArray(QUuid::Id128);
}

MultipartMessage writeMultipartRelated(const MimePart &root, std::span<const MimePart> attachments)
{
    // The boundary is checked against every body, the root's and each attachment's, before
    // anything is written.
    const QByteArray boundary = freshBoundary([&](QByteArrayView b) {
        bool clash = root.body.contains(b);
        for (const MimePart &p : attachments)
            clash = clash || p.body.contains(b);
        return clash;
    });
    MultipartMessage m;
    m.contentType = relatedType(root, boundary);
    // This only sizes the buffer: each body plus a flat allowance for headers and delimiter lines,
    // 400 for the root and 200 per attachment. A low guess just costs a reallocation.
    qsizetype size = root.body.size() + 400;
    for (const MimePart &p : attachments)
        size += p.body.size() + 200;
    m.body.reserve(size);
    appendPart(m.body, boundary, root);
    for (const MimePart &p : attachments)
        appendPart(m.body, boundary, p);
    m.body.append("--").append(boundary).append("--\r\n");
    return m;
}

MultipartFrame writeMultipartFrame(const MimePart &root, const QByteArray &contentId, qint64 contentLength,
                                   const std::function<bool(QByteArrayView)> &occursInContent)
{
    const QByteArray boundary =
        freshBoundary([&](QByteArrayView b) { return root.body.contains(b) || occursInContent(b); });
    MultipartFrame f;
    f.contentType = relatedType(root, boundary);
    appendPart(f.head, boundary, root);
    // Only the file part's headers go into head. The caller sends head, then exactly contentLength
    // bytes of content, then tail, which opens with the CRLF of the closing delimiter line.
    appendPartHead(f.head, boundary, kBinaryType, contentId, contentLength);
    f.tail = "\r\n--" + boundary + "--\r\n";
    return f;
}

QByteArray mediaType(QByteArrayView contentType)
{
    const qsizetype semi = contentType.indexOf(';');
    // For example, " Multipart/Related ; boundary=x" gives "multipart/related"; a value without
    // ';' is taken whole.
    return (semi < 0 ? contentType : contentType.first(semi)).trimmed().toByteArray().toLower();
}

bool isMultipartRelated(QByteArrayView contentType)
{
    return mediaType(contentType) == "multipart/related";
}

QByteArray contentTypeParameter(QByteArrayView contentType, QByteArrayView name)
{
    // Walks the parameters one at a time after the first ';'. For example, with
    // 'multipart/related; boundary=abc; start="<x>"' and name "start", the loop skips boundary and
    // returns <x> with its quotes removed.
    qsizetype pos = contentType.indexOf(';');
    while (pos >= 0 && pos < contentType.size()) {
        ++pos;
        while (pos < contentType.size() && (contentType[pos] == ' ' || contentType[pos] == '\t'))
            ++pos;
        const qsizetype eq = contentType.indexOf('=', pos);
        // A parameter without '=' ends the scan, so no later parameter is found either.
        if (eq < 0)
            return {};
        const QByteArrayView key = contentType.sliced(pos, eq - pos).trimmed();
        qsizetype v = eq + 1;
        QByteArray value;
        // Quoted value: a backslash takes the next byte literally. After the closing quote the
        // scan moves on to the next ';'; an unclosed quote runs to the end and stops the loop.
        if (v < contentType.size() && contentType[v] == '"') {
            ++v;
            while (v < contentType.size() && contentType[v] != '"') {
                if (contentType[v] == '\\' && v + 1 < contentType.size())
                    ++v;
                value.append(contentType[v]);
                ++v;
            }
            pos = contentType.indexOf(';', v);
        } else {
            // An unquoted value runs to the next ';' or to the end, trimmed. At the last parameter
            // end is -1, which ends the loop.
            const qsizetype end = contentType.indexOf(';', v);
            value = contentType.sliced(v, (end < 0 ? contentType.size() : end) - v).trimmed().toByteArray();
            pos = end;
        }
        // Names match case-insensitively, and the first match wins, so a repeated parameter is
        // ignored.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

const MimePart *MultipartParts::find(QByteArrayView contentId) const
{
    // The query is brought to the stored form, so "cid:x", "<x>" and "x" all find the part stored
    // as "x". An empty ID matches nothing, not even a part without a Content-ID.
    const QByteArray wanted = normalCid(contentId);
    if (wanted.isEmpty())
        return nullptr;
    for (const MimePart &p : parts)
        if (p.contentId == wanted)
            return &p;
    return nullptr;
}

namespace {

QUrl resolvedUrl(const QUrl &base, QByteArrayView reference)
{
    // Paths are normalised after resolving, so differently written forms of the same location
    // compare equal.
    return base.resolved(QUrl(QString::fromUtf8(reference.trimmed()))).adjusted(QUrl::NormalizePathSegments);
}

template <class Part>
qsizetype findReferenced(const QList<Part> &parts, qsizetype rootIndex, QStringView href,
                         QByteArrayView messageLocation)
{
    const QByteArray ref = href.trimmed().toUtf8();
    if (ref.isEmpty())
        return -1;
    // A cid: reference is looked up by Content-ID only; a match on the root part is skipped.
    if (ref.size() >= 4 && QByteArrayView(ref).first(4).compare("cid:", Qt::CaseInsensitive) == 0) {
        const QByteArray wanted = normalCid(ref);
        // The root part is the message itself, never one of its attachments.
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (i != rootIndex && !wanted.isEmpty() && parts.at(i).contentId == wanted)
                return i;
        return -1;
    }
    // Any other href resolves in three steps: the message location against "thismessage:/", the
    // root's Content-Location against that, then the href against the root's base. With no message
    // location and the root at "dir/env.xml", "file.bin" becomes thismessage:/dir/file.bin.
    QUrl messageBase(QStringLiteral("thismessage:/"));
    if (!messageLocation.trimmed().isEmpty())
        messageBase = resolvedUrl(messageBase, messageLocation);
    const QByteArray &rootLocation = parts.at(rootIndex).contentLocation;
    const QUrl rootBase = rootLocation.isEmpty() ? messageBase : resolvedUrl(messageBase, rootLocation);
    const QUrl target = resolvedUrl(rootBase, ref);
    // An href that forms no valid URL matches nothing instead of throwing.
    if (!target.isValid())
        return -1;
    // Each candidate's Content-Location is resolved against the message base, not the root's.
    // Parts without one never match, and the first match in order wins.
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (i != rootIndex && !parts.at(i).contentLocation.isEmpty() &&
            resolvedUrl(messageBase, parts.at(i).contentLocation) == target)
            return i;
    return -1;
}

} // namespace

const MimePart *MultipartParts::referenced(QStringView href, QByteArrayView messageLocation) const
{
    // Shares findReferenced with MultipartLayout, so decoded parts and raw layouts resolve an href
    // the same way.
    const qsizetype i = findReferenced(parts, rootIndex, href, messageLocation);
    return i < 0 ? nullptr : &parts.at(i);
}

const MimePartLayout *MultipartLayout::referenced(QStringView href, QByteArrayView messageLocation) const
{
    const qsizetype i = findReferenced(parts, rootIndex, href, messageLocation);
    return i < 0 ? nullptr : &parts.at(i);
}

MultipartLayout parseMultipartLayout(QByteArrayView contentType, QByteArrayView body, qsizetype maxParts)
{
    if (!isMultipartRelated(contentType))
        fail("não é multipart/related");
    const QByteArray boundary = contentTypeParameter(contentType, "boundary");
    // An empty boundary, or one longer than 200 bytes, is refused before any search of the body.
    if (boundary.isEmpty() || boundary.size() > 200)
        fail("fronteira em falta");
    const QByteArray dash = "--" + boundary;
    // Every delimiter after the first starts with CRLF, so boundary text inside a line is never
    // taken for a delimiter.
    const QByteArray delimiter = "\r\n" + dash;

    // The first delimiter: at the very start or after a preamble line.
    qsizetype pos;
    // The body may start directly with the delimiter; otherwise everything before the first
    // CRLF-delimiter is a preamble and is skipped unread.
    if (body.startsWith(dash))
        pos = dash.size();
    else {
        pos = body.indexOf(delimiter);
        if (pos < 0)
            fail("fronteira não encontrada");
        pos += delimiter.size();
    }

    MultipartLayout result;
    QByteArray start = contentTypeParameter(contentType, "start");
    for (;;) {
        // After "--boundary", either "--" closes the message or padding and a line break open a
        // new part. Any epilogue after the close is ignored.
        if (body.sliced(pos).startsWith("--"))
            break; // the closing delimiter
        // Checked before each new part, so at most maxParts parts are accepted (64 by default).
        if (result.parts.size() >= maxParts)
            fail("demasiadas partes");
        // Transport padding, then the line break of the delimiter line.
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        if (body.sliced(pos).startsWith("\r\n"))
            pos += 2;
        else if (body.sliced(pos).startsWith("\n"))
            pos += 1;
        else
            fail("linha de fronteira inválida");

        MimePartLayout part;
        qsizetype length = -1;
        // Headers up to an empty line, at most 8 KiB of them. A line that begins with a blank continues the header
        // before it (folding): the line break is dropped, the blanks stay.
        const qsizetype headersStart = pos;
        QList<QByteArray> fields;
        for (;;) {
            // The 8192-byte limit counts from the first header line, so one long header and many
            // short ones reach it alike.
            qsizetype eol = body.indexOf('\n', pos);
            if (eol < 0 || eol - headersStart > 8192)
                fail("cabeçalhos incompletos");
            QByteArrayView line = body.sliced(pos, eol - pos);
            if (line.endsWith('\r'))
                line.chop(1);
            pos = eol + 1;
            if (line.isEmpty())
                break;
            if (line.front() == ' ' || line.front() == '\t') {
                // A continuation line with no field before it has nothing to join.
                if (fields.isEmpty())
                    fail("cabeçalho inválido");
                fields.back().append(line);
            } else {
                fields.append(line.toByteArray());
            }
        }
        for (const QByteArray &field : fields) {
            const qsizetype colon = field.indexOf(':');
            // A colon at position 0 means an empty name, which is refused as well.
            if (colon <= 0)
                fail("cabeçalho inválido");
            const QByteArray name = field.first(colon).trimmed().toLower();
            const QByteArrayView value = QByteArrayView(field).sliced(colon + 1).trimmed();
            // Names are compared lower-cased. Unknown fields are ignored, and a repeated field
            // overwrites the earlier value.
            if (name == "content-type") {
                part.contentType = value.toByteArray();
            } else if (name == "content-id") {
                part.contentId = stripAngles(value);
            } else if (name == "content-length") {
                qsizetype n = -1;
                auto r = std::from_chars(value.data(), value.data() + value.size(), n);
                // The whole trimmed value must be consumed and non-negative, so "12abc", "+12" and
                // "-5" are all refused.
                if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n < 0)
                    fail("Content-Length inválido");
                length = n;
            } else if (name == "content-location") {
                part.contentLocation = value.toByteArray();
            } else if (name == "content-transfer-encoding") {
                part.encoding = value.toByteArray().toLower();
            }
        }
        // The content: Content-Length bytes when given, else up to the next delimiter.
        qsizetype end;
        // With a declared length, the content is taken as given and boundary-like bytes inside it
        // are never searched for. For example, pos 120 and length 10 give content 120..129, and
        // the delimiter must start at 130.
        if (length >= 0) {
            if (length > body.size() - pos)
                fail("parte incompleta");
            end = pos + length;
            if (!body.sliced(end).startsWith(delimiter))
                fail("parte não termina na fronteira");
        } else {
            // Without a length, the first delimiter after pos ends the content, and the CRLF
            // before it is left out.
            end = body.indexOf(delimiter, pos);
            if (end < 0)
                fail("parte sem fronteira final");
        }
        part.offset = pos;
        part.length = end - pos;
        result.parts.append(std::move(part));
        // pos now stands right after "--boundary", where the next round looks for "--" or the line
        // break.
        pos = end + delimiter.size();
        if (pos > body.size())
            fail("mensagem incompleta");
    }
    if (result.parts.isEmpty())
        fail("mensagem sem partes");
    // With a start parameter, the root is the first part whose Content-ID equals start without
    // angle brackets, and a start that names no part is an error. Without start, rootIndex stays
    // 0.
    if (!start.isEmpty()) {
        const QByteArray s = stripAngles(start);
        for (qsizetype i = 0; i < result.parts.size(); ++i)
            if (result.parts.at(i).contentId == s) {
                result.rootIndex = i;
                return result;
            }
        fail("parte inicial não encontrada");
    }
    return result;
}

bool isIdentityEncoding(QByteArrayView encoding)
{
    // Empty counts as identity, so a part without Content-Transfer-Encoding is taken byte for
    // byte. Expects the lower-cased value the parser stores.
    return encoding.isEmpty() || encoding == "binary" || encoding == "8bit" || encoding == "7bit";
}

namespace {

int hexValue(char c)
{
    // Both cases of hex digit are accepted; -1 marks any other byte.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

QByteArray decodeQuotedPrintable(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    qsizetype pos = 0;
    while (pos < in.size()) {
        qsizetype eol = in.indexOf('\n', pos);
        // The last line has no LF and never gets a line break appended.
        const bool lastLine = eol < 0;
        if (lastLine)
            eol = in.size();
        QByteArrayView line = in.sliced(pos, eol - pos);
        const bool crlf = line.endsWith('\r');
        if (crlf)
            line.chop(1);
        // Blanks at the end of a line were added on the way; an "=" at its end joins it to the next one.
        while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
            line.chop(1);
        // Blanks are removed before the '=' test, so "abc= " is still a soft break. For example,
        // "a=3Db=\r\n" followed by "c" decodes to "a=bc".
        const bool soft = line.endsWith('=');
        if (soft)
            line.chop(1);
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] != '=') {
                out.append(line[i]);
                continue;
            }
            // An '=' needs two hex digits after it on the same line, so "=4" at a line end or
            // "=ZZ" throws.
            if (i + 2 >= line.size())
                fail("quoted-printable inválido");
            const int hi = hexValue(line[i + 1]);
            const int lo = hexValue(line[i + 2]);
            if (hi < 0 || lo < 0)
                fail("quoted-printable inválido");
            out.append(char(hi * 16 + lo));
            i += 2;
        }
        // Hard line breaks keep their own form, CRLF or LF.
        if (!lastLine && !soft)
            out.append(crlf ? "\r\n" : "\n");
        pos = eol + 1;
    }
    return out;
}

QByteArray partContent(const MimePartLayout &part, QByteArrayView body)
{
    // offset and length must come from a layout parsed from this same body.
    const QByteArrayView content = body.sliced(part.offset, part.length);
    if (isIdentityEncoding(part.encoding))
        return content.toByteArray();
    if (part.encoding == "quoted-printable")
        return decodeQuotedPrintable(content);
    if (part.encoding == "base64") {
        QByteArray packed = content.toByteArray();
        // Line breaks and blanks are removed first, because base64 content is usually wrapped; any
        // other stray byte makes AbortOnBase64DecodingErrors fail.
        packed.removeIf([](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; });
        auto decoded = QByteArray::fromBase64Encoding(packed, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail("base64 inválido");
        return *decoded;
    }
    // The encoding's name is cut to 100 bytes in the message.
    throw SoapError(SoapError::Kind::Malformed,
                    QStringLiteral("Mensagem MIME inválida: codificação de transferência desconhecida (%1)")
                        .arg(QString::fromLatin1(part.encoding.left(100))));
}

MultipartParts parseMultipartRelated(QByteArrayView contentType, QByteArrayView body)
{
    // Uses the default limit of 64 parts. Each part is decoded into its own copy, so the result no
    // longer refers to body.
    const MultipartLayout layout = parseMultipartLayout(contentType, body);
    MultipartParts result;
    result.rootIndex = layout.rootIndex;
    for (const MimePartLayout &l : layout.parts)
        result.parts.append(MimePart{l.contentType, l.contentId, partContent(l, body), l.contentLocation});
    return result;
}

} // namespace tv::soap
