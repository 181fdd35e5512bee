// MIME multipart/related: every byte value travels both ways, parts are found by Content-ID, bad input is refused.
#include "platform/soap/mime.h"
#include "platform/soap/soaperror.h"
#include "tests/support/mimedata.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace tv::soap;

namespace {

// Returns every byte value 0 to 255 in order, repeated; the default of three repeats gives 768
// bytes, the Content-Length expected for cid1's part.
QByteArray allBytes(int repeat = 3)
{
    QByteArray b;
    for (int r = 0; r < repeat; ++r)
        for (int i = 0; i < 256; ++i)
            b.append(char(i));
    return b;
}

} // namespace

TEST(SoapMime, AllByteValuesRoundTrip)
{
    const QByteArray envelope = "<env>x</env>";
    // Data that looks like delimiters and line ends must not cut the body part.
    QByteArray tricky = allBytes() + "\r\n--MIME_boundary_\r\n--\r\n\r\n" + allBytes(1) + "\r\n";
    // Two calls must give distinct ids, since parts are found by Content-ID.
    const QByteArray cid1 = newContentId(), cid2 = newContentId();
    EXPECT_NE(cid1, cid2);
    const QList<MimePart> files = {MimePart::binary(cid1, allBytes()), MimePart::binary(cid2, tricky),
                                   MimePart::binary("empty", QByteArray())};
    // The envelope part, with id "root", goes first, followed by three binary parts, one of them
    // empty.
    const MultipartMessage m = writeMultipartRelated(MimePart::envelope(envelope, "root"), files);

    EXPECT_TRUE(m.contentType.startsWith("multipart/related;"));
    EXPECT_TRUE(m.contentType.contains("type=\"text/xml\""));
    // Binary parts go out as application/binary, with CR LF ending each header line.
    EXPECT_TRUE(m.body.contains("Content-Type: application/binary\r\n"));
    EXPECT_TRUE(m.body.contains("Content-ID: <" + cid1 + ">\r\n"));
    // 768 is allBytes() with its default three repeats, the content of cid1's part.
    EXPECT_TRUE(m.body.contains("Content-Length: 768\r\n"));

    const MultipartParts parts = parseMultipartRelated(m.contentType, m.body);
    // Four parts: the envelope plus the three files, the empty one included.
    ASSERT_EQ(parts.parts.size(), 4);
    EXPECT_EQ(parts.root().body, envelope);
    // The envelope part's content type is written with an explicit UTF-8 charset.
    EXPECT_EQ(parts.root().contentType, QByteArray("text/xml; charset=utf-8"));
    ASSERT_NE(parts.find(cid1), nullptr);
    EXPECT_EQ(parts.find(cid1)->body, allBytes());
    // find accepts the id bare, with a "cid:" prefix, or inside angle brackets.
    EXPECT_EQ(parts.find("cid:" + cid2)->body, tricky);
    EXPECT_EQ(parts.find("<" + cid2 + ">")->body, tricky);
    EXPECT_EQ(parts.find("empty")->body, QByteArray());
    EXPECT_EQ(parts.find("missing"), nullptr);
    // An empty id finds nothing.
    EXPECT_EQ(parts.find(""), nullptr);
}

TEST(SoapMime, ReadsPartsWithoutLengthBase64AndStart)
{
    // Another writer: no Content-Length, LF-only headers, a preamble, base64, the root named by "start".
    const QByteArray body = "preamble\r\n"
                            "--b1\r\n"
                            "Content-Type: application/octet-stream\n"
                            "Content-ID: <file>\n"
                            "Content-Transfer-Encoding: base64\n"
                            "\n"
                            "AAEC/w==\r\n"
                            "--b1\r\n"
                            "content-type: text/xml\r\n"
                            "content-id: <env>\r\n"
                            "\r\n"
                            "<e/>\r\n"
                            "--b1--\r\n"
                            "epilogue";
    // The media type is matched regardless of case, and start="<env>" makes the second part the
    // root, which rootIndex 1 confirms.
    const MultipartParts p =
        parseMultipartRelated("Multipart/Related; type=\"text/xml\"; start=\"<env>\"; boundary=b1", body);
    ASSERT_EQ(p.parts.size(), 2);
    EXPECT_EQ(p.rootIndex, 1);
    EXPECT_EQ(p.root().body, QByteArray("<e/>"));
    // "AAEC/w==" base64-decodes to the four bytes 00 01 02 FF, NUL included, so the length is
    // given explicitly.
    EXPECT_EQ(p.find("file")->body, QByteArray("\x00\x01\x02\xff", 4));
}

TEST(SoapMime, ContentTypeParameters)
{
    // The start value holds a ";" inside quotes and the boundary a backslash-escaped quote, so
    // splitting the parameters must honour quoting.
    const QByteArray ct = "multipart/related; type=\"text/xml\"; start=\"<a;b>\"; boundary=\"q\\\"x\"; x=1";
    EXPECT_EQ(mediaType(ct), QByteArray("multipart/related"));
    EXPECT_EQ(contentTypeParameter(ct, "type"), QByteArray("text/xml"));
    // Parameter names match regardless of case, so "START" finds start.
    EXPECT_EQ(contentTypeParameter(ct, "START"), QByteArray("<a;b>"));
    // The quoted pair \" unescapes to a plain quote, giving q"x.
    EXPECT_EQ(contentTypeParameter(ct, "boundary"), QByteArray("q\"x"));
    EXPECT_EQ(contentTypeParameter(ct, "x"), QByteArray("1"));
    // A missing parameter gives an empty array, not an error.
    EXPECT_TRUE(contentTypeParameter(ct, "none").isEmpty());
    // mediaType trims blanks, lower-cases and drops everything from the first ";".
    EXPECT_EQ(mediaType(" Text/HTML ; charset=x"), QByteArray("text/html"));
    EXPECT_TRUE(isMultipartRelated("multipart/related"));
    // Only multipart/related counts; other multipart types are rejected.
    EXPECT_FALSE(isMultipartRelated("multipart/form-data; boundary=x"));
}

TEST(SoapMime, MalformedMessagesAreRefused)
{
    const QByteArray ct = "multipart/related; boundary=b";
    const struct
    {
        QByteArray contentType;
        QByteArray body;
    } cases[] = {
        {"text/xml", "--b\r\n\r\nx\r\n--b--"},                                     // not multipart
        {"multipart/related", "--b\r\n\r\nx\r\n--b--"},                            // no boundary
        {ct, "no delimiter at all"},                                               //
        {ct, "--b\r\nContent-Length: 10\r\n\r\nshort\r\n--b--"},                   // length beyond the data
        {ct, "--b\r\nContent-Length: 2\r\n\r\nlonger\r\n--b--"},                   // length not ending at a delimiter
        {ct, "--b\r\nContent-Length: x\r\n\r\nx\r\n--b--"},                        // bad length
        {ct, "--b\r\nno colon\r\n\r\nx\r\n--b--"},                                 // bad header
        {ct, "--b\r\nContent-Type: a\r\n\r\nnever closed"},                        // no final delimiter
        {ct, "--b--\r\n"},                                                         // no parts
        {"multipart/related; boundary=b; start=\"<z>\"", "--b\r\n\r\nx\r\n--b--"}, // start names no part
        {ct, "--b\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!\r\n--b--"},      // bad base64
    };
    // Each case must fail as Malformed; the two Content-Length cases show a length running past
    // the data, or ending where no delimiter follows, is refused rather than overridden by
    // scanning.
    for (const auto &c : cases) {
        try {
            parseMultipartRelated(c.contentType, c.body);
            ADD_FAILURE() << "accepted: " << c.body.constData();
        } catch (const SoapError &e) {
            EXPECT_EQ(e.kind(), SoapError::Kind::Malformed);
        }
    }
}

namespace {

// One attachment part with these headers and content, after the envelope.
MultipartParts withPart(const QByteArray &headers, const QByteArray &content)
{
    // The envelope comes first, then the given headers, a blank line, the content, CR LF and the
    // closing delimiter; the headers argument must end each of its lines with CR LF itself.
    return parseMultipartRelated("multipart/related; boundary=b",
                                 "--b\r\nContent-Type: text/xml\r\n\r\n<e/>\r\n--b\r\n" + headers + "\r\n" + content +
                                     "\r\n--b--\r\n");
}

} // namespace

TEST(SoapMime, QuotedPrintableIsDecodedByteForByte)
{
    const struct
    {
        QByteArray encoded;
        QByteArray decoded;
    } cases[] = {
        {"caf=C3=A9 =3D x", "caf\xc3\xa9 = x"},
        {"=c3=a9", "\xc3\xa9"},                        // lower-case digits
        {"abc=\r\ndef", "abcdef"},                     // soft line break
        {"abc= \t\r\ndef", "abcdef"},                  // with blanks after the "="
        {"abc=\ndef", "abcdef"},                       // after an LF alone
        {"linha 1\r\nlinha 2", "linha 1\r\nlinha 2"},  // hard line breaks stay
        {"a  \r\nb\t", "a\r\nb"},                      // blanks at line ends go
        {"=0D=0A=00=FF", QByteArray("\r\n\0\xff", 4)}, // line ends and any byte as escapes
        {"", ""},
    };
    // Covers escapes in either case, soft breaks after CR LF or a lone LF with blanks before them,
    // hard breaks kept, trailing line blanks dropped and escaped control bytes.
    for (const auto &c : cases)
        EXPECT_EQ(decodeQuotedPrintable(c.encoded), c.decoded) << c.encoded.constData();
    // "G" is no hex digit, "=4" and "=3" end one digit short, and "=" followed by non-ASCII bytes
    // is no escape; each throws SoapError.
    for (const QByteArray bad : {"=G1", "ab=4", "=\xc3\xa9", "x=3"})
        EXPECT_THROW(decodeQuotedPrintable(bad), SoapError) << bad.constData();

    // Every byte value escaped, in lines of 76 characters, as a mail program writes a binary file.
    const QByteArray file = tvtest::everyByteValue(4);
    const QByteArray encoded = tvtest::quotedPrintable(file);
    // The encoding name is given in mixed case, so it is matched regardless of case.
    const MultipartParts p = withPart("Content-ID: <f>\r\nContent-Transfer-Encoding: Quoted-Printable\r\n", encoded);
    // The part decodes to the original bytes exactly, including escaped CR, LF and NUL values.
    EXPECT_EQ(p.find("f")->body, file);
}

TEST(SoapMime, EveryTransferEncodingIsDecodedOrRefusedByName)
{
    // Six bytes including NUL, 0xFF and a CR LF pair, which no identity encoding may alter.
    const QByteArray data("A\0\xff\r\nz", 6);
    // No header, binary, 8bit and upper-case 7BIT all pass the bytes through unchanged; 7bit is
    // not checked for bytes above 127.
    for (const QByteArray header : {"", "Content-Transfer-Encoding: binary\r\n", "Content-Transfer-Encoding: 8bit\r\n",
                                    "Content-Transfer-Encoding: 7BIT\r\n"})
        EXPECT_EQ(withPart("Content-ID: <f>\r\n" + header, data).find("f")->body, data) << header.constData();
    // BASE64 in upper case is decoded as well.
    EXPECT_EQ(withPart("Content-ID: <f>\r\nContent-Transfer-Encoding: BASE64\r\n", data.toBase64()).find("f")->body,
              data);
    // Unsupported names, including "quoted printable" with a space, are refused as Malformed, and
    // the message contains the name that was refused.
    for (const char *encoding : {"x-gzip", "gzip", "x-uuencode", "quoted printable"}) {
        try {
            withPart("Content-ID: <f>\r\nContent-Transfer-Encoding: " + QByteArray(encoding) + "\r\n", data);
            ADD_FAILURE() << "accepted " << encoding;
        } catch (const SoapError &e) {
            EXPECT_EQ(e.kind(), SoapError::Kind::Malformed);
            EXPECT_TRUE(e.message().contains(QLatin1String(encoding))) << e.message().toStdString();
        }
    }
    // The reader of an upload's layout decodes (or refuses) only the attachment it is asked for.
    const QByteArray body = "--b\r\nContent-Type: text/xml\r\n\r\n<e/>\r\n--b\r\nContent-ID: <f>\r\n"
                            "Content-Transfer-Encoding: x-gzip\r\n\r\nzz\r\n--b--\r\n";
    // parseMultipartLayout records where the parts lie without decoding them, so the x-gzip
    // attachment does not stop the layout from being read.
    const MultipartLayout layout = parseMultipartLayout("multipart/related; boundary=b", body);
    // partContent decodes one part out of the original body only when asked.
    EXPECT_EQ(partContent(layout.root(), body), QByteArray("<e/>"));
    EXPECT_FALSE(isIdentityEncoding(layout.parts.at(1).encoding));
    // The refusal happens only when that part's content is requested.
    EXPECT_THROW(partContent(layout.parts.at(1), body), SoapError);
}

TEST(SoapMime, FoldedHeadersAreUnfolded)
{
    // Each header folds differently: a tab continuation, a value moved wholly to the next line, a
    // three-space indent and an LF-only fold; Content-Length 4 counts the encoded "QUJD", which
    // decodes to "ABC".
    const MultipartParts p = withPart("Content-Type: application/binary;\r\n\tname=\"f.bin\"\r\nContent-ID:\r\n <f>\r\n"
                                      "Content-Transfer-Encoding:\r\n   base64\r\nContent-Length:\n 4\r\n",
                                      "QUJD");
    ASSERT_NE(p.find("f"), nullptr);
    EXPECT_EQ(p.find("f")->body, QByteArray("ABC"));
    // Unfolding removes the line break but keeps the tab that began the continuation.
    EXPECT_EQ(p.find("f")->contentType, QByteArray("application/binary;\tname=\"f.bin\""));
    // A continuation with nothing to continue is no header.
    EXPECT_THROW(withPart(" Content-ID: <f>\r\n", "x"), SoapError);
}

TEST(SoapMime, MutatedInputOnlyEverThrowsSoapError)
{
    // The envelope is given no id here, unlike the other tests.
    const MultipartMessage m = writeMultipartRelated(MimePart::envelope("<e/>"), {MimePart::binary("f", allBytes(1))});
    // A fixed seed keeps the mutated inputs identical across runs.
    QRandomGenerator rng(77);
    for (int i = 0; i < 3000; ++i) {
        QByteArray b = m.body;
        // Each of 3000 copies gets one to four edits: a byte overwritten with any value or up to
        // 15 bytes removed.
        for (int k = 0, n = 1 + int(rng.bounded(4)); k < n; ++k) {
            const int pos = int(rng.bounded(b.size()));
            if (rng.bounded(2))
                b[pos] = char(rng.bounded(256));
            else
                b.remove(pos, int(rng.bounded(16)));
        }
        try {
            const MultipartParts p = parseMultipartRelated(m.contentType, b);
            // A parse that succeeds must hold at least one part, and root() may only return or
            // throw SoapError.
            EXPECT_FALSE(p.parts.isEmpty());
            (void)p.root();
        } catch (const SoapError &) {
        }
    }
}

// A file part whose content goes out apart (a download read from its file) frames the content so that head,
// content and tail read as one message; a boundary the content holds is never used.
TEST(SoapMime, AFramedFilePartReadsAsOneMessage)
{
    // The content again holds CR LF and delimiter-like lines built on "MIME_boundary_".
    const QByteArray content = allBytes() + "\r\n--MIME_boundary_\r\n--\r\n";
    QList<QByteArray> asked;
    // The callback is asked whether a candidate boundary occurs in the content; answering true for
    // the first candidate forces the writer to try another.
    const MultipartFrame f =
        writeMultipartFrame(MimePart::envelope("<env>y</env>", "root"), "file", content.size(), [&](QByteArrayView b) {
            asked << b.toByteArray();
            return asked.size() == 1; // the first boundary tried occurs in the content
        });
    // Exactly two candidates: the first refused, the second accepted.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_FALSE(f.contentType.contains(asked.first()));
    // The accepted boundary is written quoted in the content type.
    EXPECT_TRUE(f.contentType.contains("boundary=\"" + asked.last() + '"'));
    // The content travels between head and tail, so the three joined must parse as one complete
    // message with the content as its own part.
    const MultipartParts parts = parseMultipartRelated(f.contentType, f.head + content + f.tail);
    ASSERT_EQ(parts.parts.size(), 2);
    EXPECT_EQ(parts.root().body, QByteArray("<env>y</env>"));
    ASSERT_NE(parts.find("file"), nullptr);
    EXPECT_EQ(parts.find("file")->body, content);
    // The framed file part is typed application/binary.
    EXPECT_EQ(parts.find("file")->contentType, QByteArray("application/binary"));
}
