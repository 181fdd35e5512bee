#pragma once
// MIME multipart/related messages (SOAP messages with attachments): the upload request and the download answer.
//
// Server, reading an upload:
//     if (isMultipartRelated(contentType)) {
//         MultipartParts m = parseMultipartRelated(contentType, body);   // throws SoapError(Malformed)
//         Envelope req = parseEnvelope(m.root().body);
//         const MimePart *file = m.find(req.child(u"afile")->contentId());   // nullptr when missing
//     }
// Server, answering a download:
//     QByteArray cid = newContentId();
//     QByteArray env = writeResponse(ns, u"DownloadFile", Param::attachment(u"return", cid));
//     MultipartMessage out = writeMultipartRelated(MimePart::envelope(env), {MimePart::binary(cid, bytes)});
//     // send out.body with the header "Content-Type: " + out.contentType
//
// Part bodies travel unchanged (binary, every byte value); each part carries Content-Length, so the reader never
// searches the data for the boundary when the length is given.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>
#include <functional>
#include <span>

namespace tv::soap {

struct MimePart
{
    QByteArray contentType; // e.g. "text/xml; charset=utf-8", "application/binary"
    QByteArray contentId;   // without angle brackets
    QByteArray body;
    QByteArray contentLocation = {}; // as received (absolute or relative); empty when none

    // The envelope part (text/xml; charset=utf-8) with a new Content-ID when none is given.
    static MimePart envelope(const QByteArray &xml, const QByteArray &contentId = {});
    // A file part (application/binary).
    static MimePart binary(const QByteArray &contentId, const QByteArray &data);
};

struct MultipartMessage
{
    QByteArray contentType; // the HTTP Content-Type value: multipart/related; type="text/xml"; start=...; boundary=...
    QByteArray body;
};

// A new unique identifier for a Content-ID (no angle brackets).
QByteArray newContentId();

// The root part first, then the attachments. The boundary is new and occurs in no part.
MultipartMessage writeMultipartRelated(const MimePart &root, std::span<const MimePart> attachments);
inline MultipartMessage writeMultipartRelated(const MimePart &root, const QList<MimePart> &attachments)
{
    return writeMultipartRelated(root, std::span<const MimePart>(attachments.constData(), size_t(attachments.size())));
}

// A message of the root part and one file part whose content is sent apart (read from a file as it goes out, so
// it is never held in memory): the bytes before that content and after it. occursInContent says whether a text
// occurs in the content, so that the boundary occurs in no part here either.
struct MultipartFrame
{
    QByteArray contentType;
    QByteArray head; // the root part, then the file part's headers
    QByteArray tail; // the end of the file part and of the message
};
MultipartFrame writeMultipartFrame(const MimePart &root, const QByteArray &contentId, qint64 contentLength,
                                   const std::function<bool(QByteArrayView)> &occursInContent);

// Whether a Content-Type value is multipart/related.
bool isMultipartRelated(QByteArrayView contentType);
// The media type of a Content-Type value, lower case and without parameters ("text/xml").
QByteArray mediaType(QByteArrayView contentType);
// A parameter of a Content-Type value ("boundary", "start"), quotes removed; empty when missing.
QByteArray contentTypeParameter(QByteArrayView contentType, QByteArrayView name);

struct MultipartParts
{
    QList<MimePart> parts;
    qsizetype rootIndex = 0; // the body part named by "start", else the first

    const MimePart &root() const { return parts.at(rootIndex); }
    // The body part with that Content-ID (angle brackets and a "cid:" prefix ignored), nullptr when none.
    const MimePart *find(QByteArrayView contentId) const;
    // The body part an href of the root part refers to, nullptr when none or when it names the root part itself
    // (see MultipartLayout::referenced()).
    const MimePart *referenced(QStringView href, QByteArrayView messageLocation = {}) const;
};

// Where the MIME entities of a multipart/related body lie, without copying them (a server reads an upload this way from
// its temporary file, so the file's bytes are never held in memory).
struct MimePartLayout
{
    QByteArray contentType;
    QByteArray contentId; // without angle brackets
    QByteArray encoding;  // Content-Transfer-Encoding, lower case; empty when none
    qsizetype offset = 0; // of the content in the body
    qsizetype length = 0;
    QByteArray contentLocation; // as received; empty when none
};
struct MultipartLayout
{
    QList<MimePartLayout> parts;
    qsizetype rootIndex = 0;
    const MimePartLayout &root() const { return parts.at(rootIndex); }
    // The MIME part an href of the root part refers to, nullptr when none (the root part itself is never one):
    // "cid:..." by Content-ID; any other URI by
    // Content-Location, resolved as in MHTML: the root's Content-Location (when it has one) is the base of its
    // references, and a relative Content-Location is resolved against the message's own (its HTTP
    // Content-Location header, given as messageLocation), else against the stand-in base "thismessage:/".
    const MimePartLayout *referenced(QStringView href, QByteArrayView messageLocation = {}) const;
};
MultipartLayout parseMultipartLayout(QByteArrayView contentType, QByteArrayView body, qsizetype maxParts = 64);
// The content of one MIME entity, decoded by its Content-Transfer-Encoding: none, "7bit", "8bit" and "binary" are
// the bytes as they are, "base64" and "quoted-printable" are decoded; any other encoding is refused with a
// SoapError(Malformed) that names it, as is a badly encoded content.
QByteArray partContent(const MimePartLayout &part, QByteArrayView body);
// Whether a (lower-case) Content-Transfer-Encoding leaves the bytes as they are.
bool isIdentityEncoding(QByteArrayView encoding);
// Quoted-printable text decoded: "=XX" escapes, soft line breaks ("=" at the end of a line) and blanks at line ends
// removed; hard line breaks stay as they came. Throws SoapError(Malformed) for an "=" that escapes nothing.
QByteArray decodeQuotedPrintable(QByteArrayView text);

// Reads a multipart/related body. Content-Length is honoured when present; otherwise a part ends at CRLF "--"
// boundary. Folded part headers are unfolded; each part's content is decoded as partContent() does. Throws
// SoapError(Malformed).
MultipartParts parseMultipartRelated(QByteArrayView contentType, QByteArrayView body);

} // namespace tv::soap
