// The MIME multipart/related reader the client and the server share: a Content-Type and a body, read as a layout
// (where each part lies, as the server reads an upload from its file) and as parts; any bytes are read or refused
// with a malformed-message error, every part lies inside the body, both readings agree, and a message written with
// the input's pieces as its parts (whole, or framed around a file sent apart) reads back with those parts.
#include "fuzz.h"

#include "platform/soap/mime.h"
#include "platform/soap/soaperror.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using tv::fuzz::check;

void readBack(const QByteArray &contentType, const QByteArray &body, const QByteArray &root,
              const QList<tv::soap::MimePart> &files)
{
    const tv::soap::MultipartParts back = tv::soap::parseMultipartRelated(contentType, body);
    check(back.root().body == root && back.parts.size() == files.size() + 1);
    for (const tv::soap::MimePart &f : files) {
        const tv::soap::MimePart *found = back.find(f.contentId);
        check(found && found->body == f.body);
        check(back.referenced(QStringLiteral("cid:") + QString::fromLatin1(f.contentId)) == found);
    }
}

} // namespace

TV_FUZZ_TARGET(mime_related)
{
    const std::vector<QByteArray> pieces = tv::fuzz::split(data, size, '\x01');
    // [Content-Type] \x01 [body]: read as it comes.
    if (pieces.size() >= 2) {
        const QByteArray contentType = pieces.at(0);
        const QByteArrayView all(reinterpret_cast<const char *>(data), qsizetype(size));
        const QByteArrayView body = all.sliced(contentType.size() + 1);
        std::optional<tv::soap::MultipartLayout> layout;
        try {
            layout = tv::soap::parseMultipartLayout(contentType, body, 16);
        } catch (const tv::soap::SoapError &) {
        }
        if (layout) {
            check(!layout->parts.isEmpty() && layout->rootIndex >= 0 && layout->rootIndex < layout->parts.size());
            QList<std::optional<QByteArray>> contents;
            for (const tv::soap::MimePartLayout &p : layout->parts) {
                check(p.offset >= 0 && p.length >= 0 && p.offset + p.length <= body.size());
                try {
                    contents << tv::soap::partContent(p, body);
                } catch (const tv::soap::SoapError &) {
                    contents << std::nullopt;
                }
                const tv::soap::MimePartLayout *ref =
                    layout->referenced(QStringLiteral("cid:") + QString::fromLatin1(p.contentId));
                check(!ref || (ref >= layout->parts.constData() &&
                               ref < layout->parts.constData() + layout->parts.size() && ref != &layout->root()));
            }
            // Each body read, decoded, is what the layout says it holds.
            try {
                const tv::soap::MultipartParts parts = tv::soap::parseMultipartRelated(contentType, body);
                check(parts.parts.size() == layout->parts.size() && parts.rootIndex == layout->rootIndex);
                for (qsizetype i = 0; i < parts.parts.size(); ++i)
                    check(contents.at(i) && parts.parts.at(i).body == *contents.at(i));
            } catch (const tv::soap::SoapError &) {
                check(std::find(contents.begin(), contents.end(), std::nullopt) != contents.end());
            }
        }
    }
    try {
        (void)tv::soap::decodeQuotedPrintable(tv::fuzz::bytes(data, size));
    } catch (const tv::soap::SoapError &) {
    }
    // The pieces as a message: the first is the root part, the others files.
    if (pieces.empty())
        return;
    const tv::soap::MimePart root = tv::soap::MimePart::envelope(pieces.front(), "raiz");
    QList<tv::soap::MimePart> files;
    for (size_t i = 1; i < pieces.size() && i <= 4; ++i)
        files << tv::soap::MimePart::binary("f" + QByteArray::number(qulonglong(i)), pieces.at(i));
    const tv::soap::MultipartMessage m = tv::soap::writeMultipartRelated(root, files);
    readBack(m.contentType, m.body, root.body, files);
    if (files.size() == 1) {
        const QByteArray &content = files.constFirst().body;
        const tv::soap::MultipartFrame f = tv::soap::writeMultipartFrame(
            root, files.constFirst().contentId, content.size(), [&](QByteArrayView t) { return content.contains(t); });
        readBack(f.contentType, f.head + content + f.tail, root.body, files);
    }
}

TV_FUZZ_SEEDS(mime_related)
{
    using tv::soap::MimePart;
    const QByteArray env = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope/>";
    std::vector<QByteArray> seeds;
    for (const QList<MimePart> &files :
         {QList<MimePart>{}, QList<MimePart>{MimePart::binary("ficheiro", QByteArray("%PDF\r\n--\0\xff", 10))},
          QList<MimePart>{MimePart::binary("a", "um"), MimePart::binary("b", "\r\n--dois\r\n")}}) {
        const tv::soap::MultipartMessage m = tv::soap::writeMultipartRelated(MimePart::envelope(env, "raiz"), files);
        seeds.push_back(m.contentType + '\x01' + m.body);
    }
    // Without lengths, one part base64 and one quoted-printable, found by the boundary alone.
    seeds.push_back("multipart/related; type=\"text/xml\"; start=\"<r>\"; boundary=\"b\"\x01--b\r\n"
                    "Content-Type: text/xml\r\nContent-ID: <r>\r\n\r\n" +
                    env +
                    "\r\n--b\r\nContent-ID: <f>\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n"
                    "--b\r\nContent-ID: <q>\r\nContent-Location: q.txt\r\nContent-Transfer-Encoding: "
                    "quoted-printable\r\n\r\na=3Db=\r\nc\r\n--b--\r\n");
    return seeds;
}
