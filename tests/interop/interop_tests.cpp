// An independent SOAP toolkit on the other end: a gSOAP client (generated from the operation table) against
// KZQAppServer, and the client's proxies against a gSOAP server, in gSOAP's output modes. Every value must arrive
// unchanged both ways, and faults must come back as faults.
#include "tests/server/fixture.h"

#include "gsoap_bridge.h"
#include "soapH.h"

#include "IKZQData.nsmap"

#include "platform/soap/values.h"
#include "service/kzqdata.h"
#include "service/operations.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace srvtest;
using tv::service::Interface;

namespace {

// One way of running gSOAP: both test suites are instantiated once per entry of kModes, and both
// the gSOAP client and the gSOAP server get these flags.
struct Mode
{
    // Used by modeName as the suffix of each instantiated test, so it must stay a valid test-name
    // identifier.
    const char *name;
    // Passed to soap_new1 together with SOAP_C_UTFSTRING.
    int flags;
    const char *marker; // what gSOAP's output shows in this mode (so the mode is known to be in effect)
};

// SOAP_XML_TREE: every value written where it is used. Without it gSOAP writes a value that two parameters
// share once, as a multi-reference value (independent elements after the call; inline ids with SOAP_XML_GRAPH).
const Mode kModes[] = {
    {"Plain", SOAP_XML_TREE, "<SOAP-ENV:Body"},
    {"Indented", SOAP_XML_TREE | SOAP_XML_INDENT, "\n\t<SOAP-ENV:Body"},
    {"DefaultNamespace", SOAP_XML_TREE | SOAP_XML_DEFAULTNS,
     "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\""},
    {"Chunked", SOAP_XML_TREE | SOAP_IO_CHUNK, "Transfer-Encoding: chunked"},
    {"KeepAlive", SOAP_XML_TREE | SOAP_IO_KEEPALIVE, "Connection: keep-alive"},
    {"MultiRef", 0, "<id id=\"_"},
    {"Graph", SOAP_XML_GRAPH, "href=\"#_"},
};

// True only where SOAP_XML_TREE is absent. Of kModes, that is "MultiRef" (flags 0) and "Graph"
// (SOAP_XML_GRAPH); "Plain", for example, has SOAP_XML_TREE and gives false.
bool multiRef(const Mode &m)
{
    return !(m.flags & SOAP_XML_TREE);
}

// Keeps a copy of everything a gSOAP context sends, to check the mode; the context's user pointer is the tap.
struct OutputTap
{
    // Grows for the whole life of the context and is never cleared, so expectMode judges every
    // byte sent by every call in a test.
    std::string sent;
    // The context's previous fsend. Each write is forwarded to it, so the tap only copies and
    // never replaces the transport.
    int (*send)(struct soap *, const char *, size_t) = nullptr;

    // Must run before the context sends anything. It takes over s->user, which gsoapServe and
    // GsoapClient::parseHeader cast back to the OutputTap.
    void attach(struct soap *s)
    {
        s->user = this;
        send = s->fsend;
        // The lambda captures nothing, so it converts to gSOAP's plain function pointer; that is
        // why it finds its tap through s->user rather than through a capture.
        s->fsend = [](struct soap *s, const char *data, size_t n) {
            auto *tap = static_cast<OutputTap *>(s->user);
            tap->sent.append(data, n);
            // Returns the original sender's result, so a send error still reaches gSOAP.
            return tap->send(s, data, n);
        };
    }

    // The mode's marker is there, and multi-reference values exactly in the modes that write them.
    void expectMode(const Mode &m) const
    {
        // The marker proves the flags took effect, e.g. "Transfer-Encoding: chunked" only appears
        // if chunking was really used.
        EXPECT_NE(sent.find(m.marker), std::string::npos) << m.name;
        // Attachment hrefs start with "cid:" or a location, never "#", so an href="#" here can
        // only come from a multi-reference value; tree modes must have none.
        EXPECT_EQ(sent.find("href=\"#") != std::string::npos, multiRef(m)) << m.name;
    }
};

// Becomes the parameter suffix of each test, e.g. ".../KeepAlive".
std::string modeName(const testing::TestParamInfo<Mode> &info)
{
    return info.param.name;
}

// The 256 byte values 0 to 255 in order, NUL and bytes invalid as UTF-8 included, so an attachment
// must be carried as raw binary to survive.
QByteArray allByteValues()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// 5 MiB (5,242,880 bytes) of pseudo-random data from a xorshift32 generator with a fixed nonzero
// seed, so every call yields the same bytes and a sent file can be compared with a fresh copy.
QByteArray largeFile()
{
    QByteArray b(5 * 1024 * 1024, '\0');
    quint32 x = 2463534242u;
    for (char &c : b) {
        // The 13/17/5 shifts keep a nonzero state nonzero; each byte takes the low 8 bits of the
        // state.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return b;
}

// The operation of either service with that name, and its service.
const tv::service::OperationDef *findOp(const char *op, Interface &iface)
{
    // Data is searched before Transf, so a name in both would resolve to Data. iface is written
    // only on success, which is why callers initialise it.
    for (Interface i : {Interface::Data, Interface::Transf})
        if (const tv::service::OperationDef *def = tv::service::findOperation(i, QString::fromLatin1(op))) {
            iface = i;
            return def;
        }
    return nullptr;
}

// The attachment an href names among the MIME parts gSOAP received: "cid:" by Content-ID, else by location.
const soap_multipart *receivedPart(struct soap *s, const char *href)
{
    // A null href (no afileRef, or a default one) means no attachment; callers then report a
    // failure or a size of -1.
    if (!href)
        return nullptr;
    // "cid:" selects a match by Content-ID; any other href must equal a part's Content-Location
    // exactly.
    const bool cid = !std::strncmp(href, "cid:", 4);
    for (soap_multipart::iterator i = s->mime.begin(); i != s->mime.end(); ++i) {
        const soap_multipart &p = *i;
        if (cid && p.id) {
            std::string id = p.id;
            // Content-IDs are sent in angle brackets, e.g. "<anexo-1@gsoap>" becomes
            // "anexo-1@gsoap", which is compared with the href after its four-character "cid:"
            // prefix.
            if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
                id = id.substr(1, id.size() - 2);
            if (id == href + 4)
                return &p;
        } else if (!cid && p.location && !std::strcmp(p.location, href)) {
            return &p;
        }
    }
    // No part matched, e.g. an href naming a part that was never attached.
    return nullptr;
}

// ---- the gSOAP client --------------------------------------------------------------------------------------

// A file to send: by Content-ID, or by Content-Location.
struct Upload
{
    QByteArray bytes;
    // False sends the file by Content-ID; true sends it by Content-Location, whose value is used
    // as the href itself.
    bool byLocation = false;
};

// Derives from OutputTap so that the context's user pointer, set by attach, leads the static
// parseHeader back to this client.
class GsoapClient : public OutputTap
{
public:
    // SOAP_C_UTFSTRING makes gSOAP pass char * strings through as UTF-8, which text() produces and
    // the reply decoding expects.
    GsoapClient(int flags, const QString &dataUrl, const QString &transferUrl)
        : m_soap(soap_new1(flags | SOAP_C_UTFSTRING)), m_dataUrl(dataUrl.toStdString()),
          m_transferUrl(transferUrl.toStdString())
    {
        // Must come before the header hook below, since parseHeader depends on s->user set here.
        attach(m_soap);
        // Timeouts in seconds, so a peer that stops answering fails the call instead of hanging
        // the test.
        m_soap->connect_timeout = 10;
        m_soap->recv_timeout = 30;
        m_soap->send_timeout = 30;
        // The original header parser is kept and chained, so gSOAP still handles every header
        // itself.
        m_parseHeader = m_soap->fparsehdr;
        m_soap->fparsehdr = parseHeader;
    }
    // soap_destroy frees deserialized objects and soap_end frees temporary data (including
    // soap_malloc'd afileRefs and strings) before soap_free releases the context.
    ~GsoapClient()
    {
        soap_destroy(m_soap);
        soap_end(m_soap);
        soap_free(m_soap);
    }
    // Copying is deleted because the client owns its gSOAP context, and values handed to gSOAP
    // point into its pools.
    GsoapClient(const GsoapClient &) = delete;
    GsoapClient &operator=(const GsoapClient &) = delete;

    // As Wire::call: arguments by wire name, in the table's types; equal values share one pointer.
    Reply call(const char *op, const Args &args, const Upload *upload = nullptr)
    {
        Interface iface = Interface::Data;
        const tv::service::OperationDef *def = findOp(op, iface);
        // An unknown name fails the test and yields an empty Reply with status 0.
        if (!def) {
            ADD_FAILURE() << "no such operation " << op;
            return {};
        }
        // One value per table parameter in table order, as gsoapCall indexes them. A parameter
        // missing from args gets an empty text, e.g. 0 for an Integer; if a name repeats, the last
        // pair wins.
        std::vector<GValue> values;
        for (const tv::service::ParamDef &p : def->params) {
            const QString wire = QString(p.wire());
            QString v;
            for (const auto &a : args)
                if (a.first == wire)
                    v = a.second;
            // Values are interned, so equal values become one pointer. In
            // InserirModalidade_Candidatura, AnosCandidatura "3" and NumeroParticipacoes "3" share
            // one int, which gSOAP writes once in the multi-reference modes.
            values.push_back(value(p.type, v, upload));
        }
        // Reset on every call; null until a session cookie is seen, so no Cookie header is sent
        // before the first sign-in.
        m_soap->http_extra_header = m_cookie.empty() ? nullptr : m_cookie.c_str();
        GAnswer out;
        const std::string &url = iface == Interface::Data ? m_dataUrl : m_transferUrl;
        // The generated gsoapCall returns -1 for an operation it has no branch for.
        const int rc = gsoapCall(m_soap, url.c_str(), op, values.data(), out);
        Reply r;
        if (rc == SOAP_OK) {
            r.status = 200;
            switch (def->resultType) {
            case tv::soap::ValueType::Boolean:
                // A missing Boolean element leaves the text empty rather than "false".
                r.text = out.b ? QString::fromLatin1(*out.b ? "true" : "false") : QString();
                break;
            case tv::soap::ValueType::Attachment:
                // The answer's href is resolved among the MIME parts gSOAP received; the bytes are
                // copied before soap_clr_mime below discards them.
                if (const soap_multipart *p = receivedPart(m_soap, out.f ? out.f->href : nullptr))
                    r.file = QByteArray(p->ptr, qsizetype(p->size));
                else
                    ADD_FAILURE() << op << ": no attachment";
                break;
            default:
                // Strings and any other result type are read as UTF-8 text; a null pointer gives
                // an empty QString.
                r.text = QString::fromUtf8(out.s);
                break;
            }
        } else if ((rc == SOAP_FAULT || rc == SOAP_CLI_FAULT || rc == SOAP_SVR_FAULT) && m_soap->status == 500) {
            // The peer's fault (gSOAP's code tells Client from Server).
            r.status = 500;
            r.isFault = true;
            r.faultCode = QString::fromUtf8(*soap_faultcode(m_soap));
            r.faultText = QString::fromUtf8(*soap_faultstring(m_soap));
        } else {
            char text[1024];
            soap_sprint_fault(m_soap, text, sizeof text);
            ADD_FAILURE() << op << ": gSOAP error " << rc << ": " << text;
        }
        // Clears the MIME state that an upload enabled, so the next call without an upload is not
        // sent as a multipart message.
        soap_clr_mime(m_soap);
        return r;
    }

private:
    // Static because gSOAP takes a plain function pointer; the client is found through s->user via
    // OutputTap, the type attach stored.
    static int parseHeader(struct soap *s, const char *key, const char *val)
    {
        auto *self = static_cast<GsoapClient *>(static_cast<OutputTap *>(s->user));
        // The session cookie (a sign-in also sets the device token's, which this client does not keep).
        if (!soap_tag_cmp(key, "Set-Cookie") && std::string(val).rfind("KZQSESSION=", 0) == 0) {
            const std::string v = val;
            // Keeps only the pair before the first ';', e.g. "KZQSESSION=abc; Path=/" becomes
            // "Cookie: KZQSESSION=abc", the exact header line later sent through
            // http_extra_header.
            self->m_cookie = "Cookie: " + v.substr(0, v.find(';'));
        }
        return self->m_parseHeader(s, key, val);
    }

    // One heap object per distinct value, kept as long as the client, so pointers stay valid
    // across calls and equal values always give the same pointer. Keys compare with ==, so 0.0 and
    // -0.0 share one slot.
    template <class T> T *interned(std::map<T, std::unique_ptr<T>> &pool, const T &v)
    {
        auto &slot = pool[v];
        if (!slot)
            slot = std::make_unique<T>(v);
        return slot.get();
    }

    // The string counterpart of interned: a NUL-terminated UTF-8 copy per distinct text, so two
    // parameters with the same text share one char pointer.
    char *text(const QString &v)
    {
        const std::string utf8 = v.toStdString();
        auto &slot = m_texts[utf8];
        if (!slot) {
            slot = std::make_unique<char[]>(utf8.size() + 1);
            std::memcpy(slot.get(), utf8.c_str(), utf8.size() + 1);
        }
        return slot.get();
    }

    GValue value(tv::soap::ValueType type, const QString &v, const Upload *upload)
    {
        using T = tv::soap::ValueType;
        switch (type) {
        case T::Integer:
            // toInt gives 0 for empty or non-numeric text.
            return GValue::of(interned(m_ints, v.toInt()));
        case T::Double:
            return GValue::of(interned(m_doubles, v.toDouble()));
        case T::Date: {
            const QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
            // A Date travels as the day number double that NS2__TDate is typedef'd to; an empty or
            // unparsable "yyyy-MM-dd" text becomes 0.0.
            return GValue::of(interned(m_days, d.isValid() ? double(tv::soap::dayNumber(d)) : 0.0));
        }
        case T::DateTime:
            return GValue::of(interned(m_times, time_t(QDateTime::fromString(v, Qt::ISODate).toSecsSinceEpoch())));
        case T::Boolean:
            // Only the exact text "true" is true; anything else, including "True", is false.
            return GValue::of(interned(m_bools, v == QLatin1String("true")));
        case T::Attachment: {
            // Attachment references are not interned: each call gets its own afileRef in the
            // context's memory.
            auto *ref = static_cast<afileRef *>(soap_malloc(m_soap, sizeof(afileRef)));
            soap_default_afileRef(m_soap, ref);
            // Without an upload the href stays at its default; the UploadFile call for "nada.bin"
            // relies on this to get a fault.
            if (!upload)
                return GValue::of(ref);
            // Turns on MIME for this message; the attachment below becomes a part after the SOAP
            // envelope.
            soap_set_mime(m_soap, nullptr, nullptr);
            // The Content-ID keeps its angle brackets here; the href below names it as
            // "cid:anexo-1@gsoap", which is how receivedPart matches it.
            const char *id = upload->byLocation ? nullptr : "<anexo-1@gsoap>";
            // In location mode the href must equal this text byte for byte, %20 included.
            const char *location = upload->byLocation ? "http://cliente.exemplo/anexos/ficheiro%201.bin" : nullptr;
            // gSOAP reads the bytes from the caller's Upload when sending, so the Upload must
            // outlive this call; the const_cast only fits the API's char pointer.
            soap_set_mime_attachment(m_soap, const_cast<char *>(upload->bytes.constData()),
                                     size_t(upload->bytes.size()), SOAP_MIME_BINARY, "application/binary", id, location,
                                     nullptr);
            // The href is copied into the context's memory so it lives until soap_end.
            ref->href = soap_strdup(m_soap, upload->byLocation ? location : "cid:anexo-1@gsoap");
            return GValue::of(ref);
        }
        default:
            // String, WideString and any other type go as text.
            return GValue::of(text(v));
        }
    }

    struct soap *m_soap;
    std::string m_dataUrl, m_transferUrl;
    // Holds the whole header line, "Cookie: " prefix included, because it is handed to gSOAP
    // verbatim.
    std::string m_cookie;
    // gSOAP's own header parser, called after the cookie check.
    int (*m_parseHeader)(struct soap *, const char *, const char *) = nullptr;
    // Pools behind text() and interned(); never cleared, so every pointer handed out stays valid
    // until the client is destroyed.
    std::map<std::string, std::unique_ptr<char[]>> m_texts;
    std::map<int, std::unique_ptr<int>> m_ints;
    std::map<double, std::unique_ptr<double>> m_doubles, m_days;
    std::map<time_t, std::unique_ptr<time_t>> m_times;
    std::map<bool, std::unique_ptr<bool>> m_bools;
};

// One server for every mode (its accounts are slow to make by design); each mode signs in as an entity of its own.
class GsoapAgainstServer : public testing::TestWithParam<Mode>
{
protected:
    // The one server and its data directory serve every mode; tests must not assume an empty
    // database.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_server = new kzq::TestServer(s_dir->path() + QStringLiteral("/data"));
        s_server->openPeriods();
    }
    static void TearDownTestSuite()
    {
        // The server is deleted before its directory is removed.
        delete s_server;
        delete s_dir;
        s_server = nullptr;
        s_dir = nullptr;
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite.
    kzq::TestServer &server() { return *s_server; }

    static inline QTemporaryDir *s_dir = nullptr;
    static inline kzq::TestServer *s_server = nullptr;
    // Bumped by each test so each mode signs in with a different NIF from makeNif.
    static inline int s_serial = 0;
};

// Write operations answer with an empty text on success; the fault text is printed if it was not
// ok.
void expectWrite(const Reply &r, const char *what)
{
    EXPECT_TRUE(r.ok()) << what << ": " << r.faultText.toStdString();
    EXPECT_EQ(r.text, QString()) << what;
}

} // namespace

TEST_P(GsoapAgainstServer, EveryValueArrivesUnchanged)
{
    // 100 plus the serial gives a NIF no earlier mode used on the shared server.
    const QString kNif = makeNif(100 + s_serial++);
    server().createEntity(kNif, QStringLiteral("Associação Um"), QStringLiteral("um@exemplo.pt"), QStringLiteral("N"),
                          kEntityPwd);
    const auto &counters = server().server().endpoint().counters();
    // Baselines of the shared server's counters, so the keep-alive check only counts this test's
    // traffic.
    const qint64 accepted = counters.accepted, requests = counters.requests;
    GsoapClient g(GetParam().flags, server().dataUrl(), server().transferUrl());
    // The current year as text, used as ANO throughout.
    const QString ano = QString::number(QDate::currentDate().year());

    // The sign-in and the password change, with the scrambled texts as the client sends them.
    const Reply in = g.call("login", {{"Utilizador", kNif}, {"Password", scramble(kEntityPwd)}});
    ASSERT_TRUE(in.ok()) << in.faultText.toStdString();
    // The login record's flag field must be "1".
    EXPECT_EQ(record(in.text).value("flag"), QStringLiteral("1"));
    // A new password with spaces and non-ASCII letters, to check the scrambled text round-trips
    // through gSOAP.
    const QString newPwd = QStringLiteral("nova senha çã");
    expectWrite(g.call("Alteralogin",
                       {{"Utilizador", kNif}, {"Password", scramble(kEntityPwd)}, {"NovaPassord", scramble(newPwd)}}),
                "Alteralogin");
    // Signing in with the new password shows Alteralogin took effect.
    const Reply again = g.call("login", {{"Utilizador", kNif}, {"Password", scramble(newPwd)}});
    ASSERT_TRUE(again.ok()) << again.faultText.toStdString();
    EXPECT_EQ(record(again.text).value("flag"), QStringLiteral("1"));

    // A whole run: texts with accents and every character XML escapes, dates, numbers, files.
    expectWrite(g.call("InicioSubmissao", {{"NIF", kNif}, {"ANO", ano}, {"Versao", "2.0.1.9"}}), "InicioSubmissao");
    // The entity kind is read back so entityArgs builds the insert with the kind the server
    // already holds.
    const QString kind = record(g.call("LeEntidade", {{"NIF", kNif}}).text).value("tipoentidade");
    // A name holding XML's special characters, a CDATA terminator and an emoji outside the BMP
    // (four UTF-8 bytes, a surrogate pair in QString).
    Args ent = entityArgs(kNif, QStringLiteral("Associação «Ópera» <&> \"aspas\" 'plicas' ]]> 😀"),
                          QStringLiteral("um@exemplo.pt"), kind);
    for (auto &p : ent)
        if (p.first == QLatin1String("Historial"))
            p.second = QStringLiteral("Fundada em 1987.\n\tLinha dois & <mais>.\nÚltima: ç, ã, é, ü, €.");
    expectWrite(g.call("InserirEntidade", ent), "InserirEntidade");
    // ANO and AnoReferencia are one value, and so are the equal amounts: shared in the multi-reference modes.
    expectWrite(g.call("InserirModalidade_Candidatura", {{"NIF", kNif},
                                                         {"ANO", ano},
                                                         {"AnosCandidatura", "3"},
                                                         {"TipoCandidatura", "M"},
                                                         {"NumeroParticipacoes", "3"}}),
                "InserirModalidade_Candidatura");
    // Nine criteria, "a" to "i", each with the same ANO and Valor, so those values are shared in
    // the multi-reference modes.
    for (char c = 'a'; c <= 'i'; ++c)
        expectWrite(g.call("InserirAuto_Avaliacao", {{"NIF", kNif},
                                                     {"id", QString(QLatin1Char(c))},
                                                     {"ANO", ano},
                                                     {"Valor", "4"},
                                                     {"Justificacao", QStringLiteral("Critério «%1»").arg(c)}}),
                    "InserirAuto_Avaliacao");
    // FundosEuropeus and OCamarasRS are both 1500.75, and OCamarasExRS and Outros both 0, so they
    // share pointers. Total is the sum: 1500.75 + 0.1 + 1500.75 + 123456789.01 + 0.005 =
    // 123459790.615, sent as 123459790.62.
    expectWrite(g.call("InserirApoio_Ano_Anterior", {{"NIF", kNif},
                                                     {"ANO", ano},
                                                     {"FundosEuropeus", "1500.75"},
                                                     {"AdministracaoCentral", "0.1"},
                                                     {"OCamarasRS", "1500.75"},
                                                     {"OCamarasExRS", "0"},
                                                     {"JFreguesias", "123456789.01"},
                                                     {"MecenatoPatrocinios", "0.005"},
                                                     {"Outros", "0"},
                                                     {"Total", "123459790.62"},
                                                     {"DescricaoOutros", "Donativos & <ofertas>"}}),
                "InserirApoio_Ano_Anterior");
    // Data goes as a day number and comes back from LeAtividades_Ano_Anterior as "31-05-2024".
    expectWrite(g.call("InserirAtividades_Ano_Anterior", {{"NIF", kNif},
                                                          {"Evento", "Festa «Maior»"},
                                                          {"Local", "Sé & Praça"},
                                                          {"Data", "2024-05-31"},
                                                          {"OutrasInformacoes", "Info"},
                                                          {"ANO", ano},
                                                          {"Numero", "1"}}),
                "InserirAtividades_Ano_Anterior");
    // The small file is sent by Content-ID and the large one by Content-Location, so both forms of
    // href are tested.
    const Upload small{allByteValues(), false}, large{largeFile(), true};
    for (const auto &[name, file] : {std::pair{"bytes.bin", &small}, std::pair{"grande.bin", &large}}) {
        const Reply u =
            g.call("UploadFile", {{"afilename", name}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", ano}}, file);
        EXPECT_TRUE(u.ok()) << u.faultText.toStdString();
        // UploadFile's Boolean answer is turned into the text "true" by GsoapClient::call.
        EXPECT_EQ(u.text, QStringLiteral("true")) << name;
    }
    const Reply sub = g.call("Submeter", {{"Utilizador", kNif}, {"NIF", kNif}, {"ANO", ano}});
    ASSERT_TRUE(sub.ok()) << sub.faultText.toStdString();
    // The closing answer starts with the NIF padded with spaces to 14 characters and is 33 long in
    // all, e.g. "123456789" plus five spaces, then "16-12-2026 10:00:00".
    EXPECT_EQ(sub.text.left(14), kNif.leftJustified(14)) << sub.text.toStdString();
    EXPECT_EQ(sub.text.size(), 33);

    // Read back through gSOAP: the same texts, the pinned formats.
    const auto e = record(g.call("LeEntidade", {{"NIF", kNif}}).text);
    // Record keys are the lowercased wire names; sent fields the record does not return are
    // skipped.
    for (const auto &[wire, sent] : ent) {
        const QString field = wire.toLower();
        if (!e.contains(field))
            continue;
        // Date fields come back as dd-MM-yyyy, e.g. "1987-03-06" as "06-03-1987"; an empty date
        // stays empty.
        if (wire.startsWith(QLatin1String("Data"))) {
            EXPECT_EQ(e.value(field),
                      sent.isEmpty() ? QString() : QDate::fromString(sent, Qt::ISODate).toString(u"dd-MM-yyyy"))
                << field.toStdString();
        } else if (wire != QLatin1String("Telefone2")) { // 0 is read back as no number
            EXPECT_EQ(e.value(field), sent) << field.toStdString();
        }
    }
    const auto apoio = record(g.call("LeApoio_Ano_Anterior", {{"NIF", kNif}, {"ANO", ano}}).text);
    // Amounts come back with a decimal comma and two places, e.g. 0.1 as "0,10".
    EXPECT_EQ(apoio.value("fundoseuropeus"), QStringLiteral("1500,75"));
    EXPECT_EQ(apoio.value("administracaocentral"), QStringLiteral("0,10"));
    EXPECT_EQ(apoio.value("jfreguesias"), QStringLiteral("123456789,01"));
    EXPECT_EQ(apoio.value("descricaooutros"), QStringLiteral("Donativos & <ofertas>"));
    const auto act = record(g.call("LeAtividades_Ano_Anterior", {{"NIF", kNif}, {"ANO", ano}, {"Numero", "1"}}).text);
    EXPECT_EQ(act.value("local"), QStringLiteral("Sé & Praça"));
    EXPECT_EQ(act.value("data"), QStringLiteral("31-05-2024"));
    EXPECT_EQ(g.call("DownloadFile", {{"afilename", "bytes.bin"}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", ano}}).file,
              small.bytes);
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch does not print both 5 MiB arrays.
    EXPECT_TRUE(
        g.call("DownloadFile", {{"afilename", "grande.bin"}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", ano}}).file ==
        large.bytes);

    // Faults come back as faults; a Boolean answer both ways.
    const Reply missing =
        g.call("DownloadFile", {{"afilename", "nenhum.pdf"}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", ano}});
    // A missing file must be a SOAP fault whose text is the server's message, not an empty answer.
    EXPECT_TRUE(missing.isFault);
    EXPECT_EQ(missing.faultText, QStringLiteral("Ficheiro não encontrado."));
    EXPECT_EQ(g.call("EnviamailPwd", {{"NIF", kNif}, {"Email", "um@exemplo.pt"}}).text, QStringLiteral("true"));
    // An upload that refers to no part is a fault that names the parameter.
    const Reply noFile =
        g.call("UploadFile", {{"afilename", "nada.bin"}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", ano}});
    // The afileRef here has no href (no Upload given), so no MIME part can match and the server
    // must fault.
    EXPECT_TRUE(noFile.isFault);
    EXPECT_EQ(noFile.faultText, QStringLiteral("O parâmetro afile não refere um anexo"));
    // Checked last, since the tap holds everything this client sent during the test.
    g.expectMode(GetParam());
    // Kept alive, the calls share connections.
    if (GetParam().flags & SOAP_IO_KEEPALIVE) {
        // On average more than four requests per accepted connection, measured from the baselines
        // above.
        EXPECT_LT((counters.accepted - accepted) * 4, counters.requests - requests);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GsoapAgainstServer, testing::ValuesIn(kModes), modeName);

// ---- the gSOAP server --------------------------------------------------------------------------------------

namespace {

// What the server answers to an operation: a text, a flag, a file (by Content-ID or by location) or a fault.
struct Scripted
{
    // The answer for text results; also used for any result type other than Boolean and
    // Attachment.
    QString text;
    // The answer for Boolean results.
    bool flag = false;
    QByteArray file;
    // False sends the file by Content-ID, true by Content-Location.
    bool fileByLocation = false;
    // When not empty, the operation answers with a Client fault with this text and nothing else is
    // sent.
    QString fault;
};

// An answer that is only a text; the default empty text is what write operations return on
// success.
Scripted textAnswer(const QString &text = {})
{
    Scripted s;
    s.text = text;
    return s;
}

struct Received
{
    QStringList args; // in table order: texts as sent, numbers in full precision, files by their bytes' size
    // The bytes of each attachment parameter, in table order; empty where no part matched.
    QList<QByteArray> files;
};

// A gSOAP server on its own thread; the generated server functions reach serve through gsoapServe
// and the context's user pointer.
class GsoapServer : public OutputTap
{
public:
    // SOAP_C_UTFSTRING so strings are handed over as UTF-8, as serve decodes them.
    explicit GsoapServer(int flags) : m_soap(soap_new1(flags | SOAP_C_UTFSTRING))
    {
        attach(m_soap);
        // Lets the port be bound again while old connections on it are in TIME_WAIT.
        m_soap->bind_flags = SO_REUSEADDR;
        m_soap->accept_timeout = -100000; // 0.1 s, to see stop()
        m_soap->recv_timeout = 30;
        m_soap->send_timeout = 30;
        // A free port of its own, so that cases and suites running at the same time never meet.
        if (!soap_valid_socket(soap_bind(m_soap, "127.0.0.1", 0, 16))) {
            char text[512];
            soap_sprint_fault(m_soap, text, sizeof text);
            // A bind failure throws, so SetUp fails and the test reports gSOAP's message.
            throw std::runtime_error(std::string("gSOAP server: ") + text);
        }
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(m_soap->master, reinterpret_cast<sockaddr *>(&bound), &length);
        m_port = ntohs(bound.sin_port);
        // Started last, when every member is set and the socket is bound; members declared after
        // m_thread are already initialised because the thread is assigned in the body.
        m_thread = std::thread([this] { run(); });
    }
    ~GsoapServer()
    {
        // The accept loop sees the flag within its 0.1 s timeout, and the thread must be joined
        // before its context is freed.
        m_stop = true;
        m_thread.join();
        soap_destroy(m_soap);
        soap_end(m_soap);
        soap_free(m_soap);
    }

    QString url(const char *service) const
    {
        // Only the service name changes; the port is the one bound above.
        return QStringLiteral("http://127.0.0.1:%1/KZQ/KZQAppServer.dll/soap/%2")
            .arg(m_port)
            .arg(QLatin1String(service));
    }
    void script(const char *op, const Scripted &answer)
    {
        // Taken because serve reads the script on the server thread.
        std::lock_guard g(m_mutex);
        // Replaces any earlier answer for that operation.
        m_script[op] = answer;
    }
    Received received(const char *op) const
    {
        std::lock_guard g(m_mutex);
        const auto it = m_received.find(op);
        // A copy under the lock; an operation never called gives an empty Received.
        return it == m_received.end() ? Received{} : it->second;
    }
    int connections() const { return m_connections; }
    int requests() const { return m_requests; }
    void setMultiRef(bool on) { m_multiRef = on; }

    // Runs on the server thread, one request at a time, so m_file below is only ever used by one
    // answer.
    int serve(struct soap *s, const char *op, GValue *args, int count, GAnswer &out)
    {
        ++m_requests;
        Interface iface = Interface::Data;
        const tv::service::OperationDef *def = findOp(op, iface);
        Received got;
        // An operation missing from the table records no arguments.
        for (int i = 0; i < count && def; ++i) {
            const GValue &v = args[i];
            using T = tv::soap::ValueType;
            switch (def->params[size_t(i)].type) {
            case T::Integer:
                // A missing element arrives as a null pointer and is recorded as "(nulo)".
                got.args << (v.i ? QString::number(*v.i) : QStringLiteral("(nulo)"));
                break;
            case T::Double:
            case T::Date:
                // Dates travel as day-number doubles, so they share this branch; 17 significant
                // digits show the exact double, e.g. 0.1 as "0.10000000000000001".
                got.args << (v.d ? QString::number(*v.d, 'g', 17) : QStringLiteral("(nulo)"));
                break;
            case T::DateTime:
                got.args << (v.t ? QString::number(qint64(*v.t)) : QStringLiteral("(nulo)"));
                break;
            case T::Attachment: {
                const soap_multipart *p = receivedPart(s, v.f ? v.f->href : nullptr);
                got.files << (p ? QByteArray(p->ptr, qsizetype(p->size)) : QByteArray());
                // The attachment's size, or -1 when its href matches no received part.
                got.args << QString::number(p ? qsizetype(p->size) : -1);
                break;
            }
            default:
                got.args << (v.s ? QString::fromUtf8(v.s) : QStringLiteral("(nulo)"));
                break;
            }
        }
        Scripted answer;
        {
            std::lock_guard g(m_mutex);
            m_received[op] = got;
            // operator[] gives an operation with no script a default answer: empty text, false
            // flag, no fault.
            answer = m_script[op];
        }
        // The received bytes were already copied into got, so the request's MIME parts can go; the
        // answer then only carries MIME if the code below enables it.
        soap_clr_mime(s);
        if (!answer.fault.isEmpty())
            return soap_sender_fault(s, soap_strdup(s, answer.fault.toUtf8().constData()), nullptr);
        // Tells the generated function to point "eco" at the result as well, so the result is
        // written as a shared value in the multi-reference modes.
        out.multiRef = m_multiRef;
        // Text and flag are always filled, whatever the result type, so the generated code has a
        // value for any of them.
        out.s = soap_strdup(s, answer.text.toUtf8().constData());
        out.b = static_cast<bool *>(soap_malloc(s, sizeof(bool)));
        *out.b = answer.flag;
        if (def && def->resultType == tv::soap::ValueType::Attachment) {
            m_file = answer.file; // sent after this returns
            // As on the client: the Content-ID in angle brackets, the href below without them
            // after "cid:".
            const char *id = answer.fileByLocation ? nullptr : "<ficheiro-1@servidor>";
            const char *location = answer.fileByLocation ? "ficheiro.bin" : nullptr;
            soap_set_mime(s, nullptr, nullptr);
            soap_set_mime_attachment(s, m_file.data(), size_t(m_file.size()), SOAP_MIME_BINARY, "application/binary",
                                     id, location, nullptr);
            out.f = static_cast<afileRef *>(soap_malloc(s, sizeof(afileRef)));
            soap_default_afileRef(s, out.f);
            out.f->href = soap_strdup(s, answer.fileByLocation ? location : "cid:ficheiro-1@servidor");
        }
        return SOAP_OK;
    }

private:
    // soap_accept returns an invalid socket on each 0.1 s timeout, which is what lets the loop
    // notice m_stop.
    void run()
    {
        while (!m_stop) {
            if (!soap_valid_socket(soap_accept(m_soap)))
                continue;
            ++m_connections;
            // Handles every request on the connection, several when keep-alive is on.
            soap_serve(m_soap);
            // Frees the connection's objects, temporary data and MIME state before the next
            // accept.
            soap_destroy(m_soap);
            soap_end(m_soap);
            soap_clr_mime(m_soap);
        }
    }

    struct soap *m_soap;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Written before the thread starts and only read afterwards.
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_requests{0};
    // Set by the fixture before any request, read on the server thread.
    std::atomic<bool> m_multiRef{false};
    mutable std::mutex m_mutex;
    std::map<std::string, Scripted> m_script;
    std::map<std::string, Received> m_received;
    // Keeps the answer's file alive while gSOAP sends it after serve returns.
    QByteArray m_file;
};

// A fresh gSOAP server for each mode, so received arguments and counters start empty.
class ProxiesAgainstGsoap : public testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<GsoapServer>(GetParam().flags);
        // The server writes shared answer values exactly in the modes the tap expects href="#" in.
        m_server->setMultiRef(multiRef(GetParam()));
    }
    void TearDown() override { m_server.reset(); }

    std::unique_ptr<GsoapServer> m_server;
};

} // namespace

// The function every generated server function calls; s->user is the OutputTap set by attach,
// which is a GsoapServer here.
int gsoapServe(struct soap *s, const char *op, GValue *args, int count, GAnswer &out)
{
    return static_cast<GsoapServer *>(static_cast<OutputTap *>(s->user))->serve(s, op, args, count, out);
}

TEST_P(ProxiesAgainstGsoap, EveryValueArrivesUnchanged)
{
    GsoapServer &srv = *m_server;
    // The client's proxies, aimed at the gSOAP server's URLs.
    const tv::IKZQData data(srv.url("IKZQData"));
    const tv::IKZQTransfData transf(srv.url("IKZQTransfData"));
    // Answers with accents, every character XML escapes, a tab, a line break and a character outside the BMP.
    const QString rec = QStringLiteral("<login><flag>1</flag><nome>Associação «Ópera» &amp; \"aspas\" 'plicas' ]]>"
                                       "\t😀\nfim</nome></login>");

    srv.script("login", textAnswer(rec));
    // DEL (0x7f), XML's special characters and non-ASCII letters; the server must receive them
    // exactly.
    const QString pwd = QStringLiteral("\x7f<&>\"' ç€");
    EXPECT_EQ(data.login(QStringLiteral("123456789"), pwd), rec);
    EXPECT_EQ(srv.received("login").args, QStringList({QStringLiteral("123456789"), pwd}));

    srv.script("Alteralogin", textAnswer());
    EXPECT_EQ(data.Alteralogin(QStringLiteral("123456789"), pwd, QStringLiteral("nova «senha»")), QString());
    EXPECT_EQ(srv.received("Alteralogin").args,
              QStringList({QStringLiteral("123456789"), pwd, QStringLiteral("nova «senha»")}));

    srv.script("LeEntidade", textAnswer(rec));
    EXPECT_EQ(data.LeEntidade(QStringLiteral("123456789")), rec);

    tv::EntityBlock e;
    e.NIF = QStringLiteral("123456789");
    e.NomeEntidade = QStringLiteral("Associação «Ópera» <&> \"aspas\" ]]> 😀");
    e.Site = QStringLiteral("https://exemplo.pt/?a=1&b=2");
    e.Historial = QStringLiteral("Fundada em 1987.\n\tLinha dois & <mais>.");
    e.DataConstituicao = QDate(1987, 3, 6);
    e.Telefone1 = 210000001;
    e.NoSocios = 120;
    srv.script("InserirEntidade", textAnswer());
    EXPECT_EQ(data.InserirEntidade(e), QString());
    const QStringList ent = srv.received("InserirEntidade").args;
    // InserirEntidade sends 31 arguments; the indices below are table positions.
    ASSERT_EQ(ent.size(), 31);
    EXPECT_EQ(ent[0], e.NIF);
    EXPECT_EQ(ent[1], e.NomeEntidade);
    EXPECT_EQ(ent[9], e.Site);
    EXPECT_EQ(ent[30], e.Historial);
    // An unset date is sent as the day number of a null QDate.
    EXPECT_EQ(ent[22], QString::number(tv::soap::dayNumber(QDate()))); // DataUltimaContagem: no date
    EXPECT_EQ(ent[23], QString::number(tv::soap::dayNumber(e.DataConstituicao)));
    EXPECT_EQ(ent[25], QStringLiteral("210000001"));
    EXPECT_EQ(ent[27], QStringLiteral("120"));

    srv.script("InserirApoio_Ano_Anterior", textAnswer());
    // Includes 1e-7, -0.5 and 99999999999.99 to check exact doubles, and two equal 1500.75 amounts
    // that are shared in the multi-reference modes.
    EXPECT_EQ(data.InserirApoio_Ano_Anterior(QStringLiteral("123456789"), 2026, 1500.75, 0.1, 1e-7, -0.5, 123456789.01,
                                             99999999999.99, 0, 1500.75, QStringLiteral("Outros & <mais>")),
              QString());
    // Each amount is compared with its own 17-digit form, so any lost bit shows; zero prints as
    // "0".
    EXPECT_EQ(
        srv.received("InserirApoio_Ano_Anterior").args,
        QStringList({QStringLiteral("123456789"), QStringLiteral("2026"), QString::number(1500.75, 'g', 17),
                     QString::number(0.1, 'g', 17), QString::number(1e-7, 'g', 17), QString::number(-0.5, 'g', 17),
                     QString::number(123456789.01, 'g', 17), QString::number(99999999999.99, 'g', 17),
                     QStringLiteral("0"), QString::number(1500.75, 'g', 17), QStringLiteral("Outros & <mais>")}));

    // A refusal carried as an ordinary text answer must come back as text, not as a fault.
    srv.script("InserirAtividades_Ano_Anterior", textAnswer(QStringLiteral("Erro: texto de recusa «X»")));
    EXPECT_EQ(data.InserirAtividades_Ano_Anterior(QStringLiteral("123456789"), QStringLiteral("Festa"),
                                                  QStringLiteral("Sé & Praça"), QDate(2024, 5, 31),
                                                  QStringLiteral("Info"), 2026, 1),
              QStringLiteral("Erro: texto de recusa «X»"));
    EXPECT_EQ(srv.received("InserirAtividades_Ano_Anterior").args,
              QStringList({QStringLiteral("123456789"), QStringLiteral("Festa"), QStringLiteral("Sé & Praça"),
                           QString::number(tv::soap::dayNumber(QDate(2024, 5, 31))), QStringLiteral("Info"),
                           QStringLiteral("2026"), QStringLiteral("1")}));

    // Both values, so a reader that always gave one answer would fail.
    for (const bool flag : {true, false}) {
        Scripted s;
        s.flag = flag;
        srv.script("EnviamailPwd", s);
        EXPECT_EQ(data.EnviamailPwd(QStringLiteral("123456789"), QStringLiteral("um@exemplo.pt")), flag);
    }

    // The closing answer as the real server shapes it: NIF padded to 14, then a date and time, 33
    // characters.
    const QString closing = QStringLiteral("123456789     16-12-2026 10:00:00");
    srv.script("Submeter", textAnswer(closing));
    EXPECT_EQ(data.Submeter(QStringLiteral("123456789"), QStringLiteral("123456789"), 2026), closing);
    EXPECT_EQ(srv.received("Submeter").args,
              QStringList({QStringLiteral("123456789"), QStringLiteral("123456789"), QStringLiteral("2026")}));

    // Files of every byte value and of 5 MB, up and down; the large one comes back named by its location.
    const QByteArray small = allByteValues(), large = largeFile();
    for (const QByteArray *file : {&small, &large}) {
        Scripted up;
        up.flag = true;
        // UploadFile answers true.
        srv.script("UploadFile", up);
        EXPECT_TRUE(transf.UploadFile(QStringLiteral("ficheiro «1».pdf"), QStringLiteral("123456789"),
                                      QStringLiteral("T001"), tv::soap::Attachment::fromData(*file), 2026));
        const Received got = srv.received("UploadFile");
        // Exactly one attachment arrived, found through its href.
        ASSERT_EQ(got.files.size(), 1);
        EXPECT_TRUE(got.files[0] == *file) << got.files[0].size();
        EXPECT_EQ(got.args[0], QStringLiteral("ficheiro «1».pdf"));

        Scripted down;
        down.file = *file;
        // The large file comes down by Content-Location, the small one by Content-ID.
        down.fileByLocation = file == &large;
        srv.script("DownloadFile", down);
        EXPECT_TRUE(transf
                        .DownloadFile(QStringLiteral("ficheiro «1».pdf"), QStringLiteral("123456789"),
                                      QStringLiteral("T001"), 2026)
                        .data() == *file);
    }

    // A fault is a fault, with its text.
    Scripted refused;
    refused.fault = QStringLiteral("Acesso recusado: sessão «inválida» & expirada");
    srv.script("LeModalidade_Candidatura", refused);
    try {
        data.LeModalidade_Candidatura(QStringLiteral("123456789"), 2026);
        // Reached only if the call returned instead of throwing.
        ADD_FAILURE() << "no fault";
    } catch (const tv::ServiceError &err) {
        EXPECT_EQ(err.kind(), tv::ServiceError::Kind::Fault);
        // The message must contain the whole fault text, accents and escaped characters included.
        EXPECT_TRUE(err.message().contains(refused.fault)) << err.message().toStdString();
    }
    srv.expectMode(GetParam());
    if (GetParam().flags & SOAP_IO_KEEPALIVE) {
        // As on the client side: more than four requests per connection on average.
        EXPECT_LT(srv.connections() * 4, srv.requests()) << srv.connections() << " " << srv.requests();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ProxiesAgainstGsoap, testing::ValuesIn(kModes), modeName);
