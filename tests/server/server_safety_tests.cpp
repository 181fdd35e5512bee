// Hostile and malformed requests: each is refused with a fault or an error text, nothing is stored, nothing is
// written outside the data folder; the access levels of the soft sessions; the wire codecs at the edges.
#include "fixture.h"
#include "server/operations/service.h"
#include "server/store/db.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

using namespace srvtest;

namespace {

// Read once from the current date when the file is loaded; submissions and reads in these tests
// use it as ANO.
const QString kYear = QString::number(QDate::currentDate().year());
// The exact fault text for a caller without access; AccessLevels compares each reply against it,
// requiring it for refusals and ruling it out for allowed calls.
const char *const kRefused = "Operação não autorizada: inicie sessão com um utilizador autorizado.";

// Pastes params in as raw bytes, without escaping, inside an RPC-encoded SOAP envelope whose
// operation element lives in ns, so a test can put malformed or unexpected XML into a body that is
// otherwise well formed.
QByteArray envelope(const QByteArray &op, const QByteArray &params, const QByteArray &ns = "urn:UKZQData-IKZQData")
{
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body><NS1:" +
           op + " xmlns:NS1=\"" + ns + "\">" + params + "</NS1:" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The SOAPAction value for op on the data interface, with its surrounding quotes.
QByteArray action(const QByteArray &op)
{
    return "\"urn:UKZQData-IKZQData#" + op + "\"";
}

// Lists every file below dir, hidden ones and those in subfolders included, as paths relative to
// dir, so a file in dir/data/files shows up as "data/files/<name>".
QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    return out;
}

class ServerSafety : public ServerTest
{
protected:
    // A null act, the default, sends the SOAPAction that matches op; an empty but non-null one is
    // passed on as it is, which lets a test send a blank action.
    Reply post(const Wire &w, const QByteArray &op, const QByteArray &params, const QByteArray &act = QByteArray())
    {
        return w.raw(w.dataPath(), "text/xml; charset=utf-8", envelope(op, params), act.isNull() ? action(op) : act);
    }
};

TEST_F(ServerSafety, HttpLevelRefusals)
{
    const Wire w = anonymous();
    const QByteArray body = envelope("leConfiguracoes", "");
    // The plain POST is the accepted baseline, so each refusal below can be put down to what it
    // changes: method, path, content type, Host or size.
    EXPECT_EQ(w.raw(w.dataPath(), "text/xml", body).status, 200);
    EXPECT_EQ(w.raw(w.dataPath(), "text/xml", body, action("leConfiguracoes"), "GET").status, 405);
    EXPECT_EQ(w.raw(w.dataPath(), "text/xml", body, action("leConfiguracoes"), "PUT").status, 405);
    EXPECT_EQ(w.raw("/KZQ/KZQAppServer.dll/soap/Outro", "text/xml", body).status, 404);
    EXPECT_EQ(w.raw("/soap/IKZQData", "text/xml", body).status, 404);
    EXPECT_EQ(w.raw(w.dataPath(), "text/plain", body).status, 415);
    EXPECT_EQ(w.raw(w.dataPath(), "application/x-www-form-urlencoded", body).status, 415);
    // A Host header naming another site is refused with 403, while localhost:1234 is accepted.
    EXPECT_EQ(w.raw(w.dataPath(), "text/xml", body, QByteArray(), "POST", "evil.example:80").status, 403);
    EXPECT_EQ(w.raw(w.dataPath(), "text/xml", body, QByteArray(), "POST", "localhost:1234").status, 200);
    // More than 1 MiB of envelope is refused before it is parsed.
    const QByteArray big = envelope("VerificaUser", "<Utilizador>" + QByteArray(1100 * 1024, 'a') + "</Utilizador>");
    // 1100 × 1024 = 1,126,400 bytes of payload alone, already past the 1,048,576 of 1 MiB.
    EXPECT_EQ(w.raw(w.dataPath(), "text/xml", big).status, 413);
}

// Every body is sent with the SOAPAction of AlteraTipoEntidade, so a body that the server did
// carry out would change the type of entity kNif.
TEST_F(ServerSafety, MalformedEnvelopesAreFaults)
{
    const Wire o = office();
    struct Case
    {
        const char *name;
        QByteArray body;
    };
    // The external entity points at a system file; this case passes only as a fault.
    const QByteArray doctype = "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>";
    const Case cases[] = {
        {"not xml", "this is not xml"},
        {"truncated", envelope("LeEntidade", "<NIF>123456789</NIF>").left(120)},
        {"doctype", doctype + envelope("AlteraTipoEntidade", "<NIF>123456789</NIF><Tipo>&e;</Tipo>")},
        {"internal entity",
         "<!DOCTYPE x [<!ENTITY t \"E\">]>" + envelope("AlteraTipoEntidade", "<NIF>123456789</NIF><Tipo>&t;</Tipo>")},
        {"no body", "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"/>"},
        {"nested parameter", envelope("AlteraTipoEntidade", "<NIF><x>123456789</x></NIF><Tipo>E</Tipo>")},
        {"forbidden character", envelope("AlteraTipoEntidade", "<NIF>123456789</NIF><Tipo>&#1;</Tipo>")},
        {"deep nesting",
         envelope("AlteraTipoEntidade", QByteArray("<a>").repeated(100) + QByteArray("</a>").repeated(100))},
    };
    for (const Case &c : cases) {
        const Reply r = o.raw(o.dataPath(), "text/xml; charset=utf-8", c.body, action("AlteraTipoEntidade"));
        EXPECT_EQ(r.status, 500) << c.name;
        EXPECT_TRUE(r.isFault) << c.name;
        EXPECT_EQ(r.contentType, QByteArray("text/xml; charset=utf-8")) << c.name;
    }
    // The internal-entity case would expand &t; to "E"; the type still reading "N" shows that no
    // case, that one included, changed the entity.
    EXPECT_EQ(record(o.call("LeEntidade", {{"NIF", kNif}}).text).value("tipoentidade"), QStringLiteral("N"));
}

TEST_F(ServerSafety, DispatchChecks)
{
    const Wire o = office();
    const QByteArray p = "<NIF xsi:type=\"xsd:string\">123456789</NIF><Tipo xsi:type=\"xsd:string\">E</Tipo>";
    struct Case
    {
        const char *name;
        QByteArray op, params, act, ns;
        const char *fault;
    };
    // A null fault only asks for some fault, whatever its text. 2147483648 is one more than the
    // largest 32-bit signed integer, so that call must fault naming ANO, as must a number followed
    // by other text.
    const Case cases[] = {
        {"missing parameter", "AlteraTipoEntidade", "<NIF>123456789</NIF>", {}, {}, "Parâmetro em falta: Tipo"},
        {"duplicate parameter", "AlteraTipoEntidade", p + "<Tipo>N</Tipo>", {}, {}, "Parâmetro repetido: Tipo"},
        {"action names another operation", "AlteraTipoEntidade", p, action("LeEntidade"), {}, nullptr},
        {"wrong namespace", "AlteraTipoEntidade", p, {}, "urn:KZQTransfDataIntf-IKZQTransfData", nullptr},
        {"unknown operation", "ApagaTudo", p, {}, {}, nullptr},
        {"generic provider operation", "AS_GetRecords", "<ProviderName>x</ProviderName>", {}, {}, nullptr},
        {"listing of users", "leUtilizadores", "", {}, {}, "Operação não suportada."},
        {"users without level",
         "InserirUtilizadores",
         "<NIF>1</NIF><Utilizador>x</Utilizador><Password>1</Password>",
         {},
         {},
         "Operação não suportada."},
        {"integer overflow",
         "LeEntidadeSeq",
         "<NIF></NIF><ANO>2147483648</ANO>",
         {},
         {},
         "Valor inválido no parâmetro ANO"},
        {"integer text",
         "LeEntidadeSeq",
         "<NIF></NIF><ANO>2024; DROP</ANO>",
         {},
         {},
         "Valor inválido no parâmetro ANO"},
    };
    for (const Case &c : cases) {
        // An empty ns or act falls back to the data namespace and the operation's own SOAPAction.
        const QByteArray body = envelope(c.op, c.params, c.ns.isEmpty() ? QByteArray("urn:UKZQData-IKZQData") : c.ns);
        const Reply r = o.raw(o.dataPath(), "text/xml", body, c.act.isEmpty() ? action(c.op) : c.act);
        EXPECT_TRUE(r.isFault) << c.name;
        if (c.fault) {
            EXPECT_EQ(r.faultText, QString::fromUtf8(c.fault)) << c.name;
        }
    }
    // Most cases carry Tipo E in p, so the type still at "N" shows that none of them was carried
    // out.
    EXPECT_EQ(record(o.call("LeEntidade", {{"NIF", kNif}}).text).value("tipoentidade"), QStringLiteral("N"));
    // Without a SOAPAction the Body decides; an unknown parameter is ignored.
    const Reply ok = o.raw(o.dataPath(), "text/xml", envelope("AlteraTipoEntidade", p + "<Extra>1</Extra>"), "");
    EXPECT_TRUE(ok.ok()) << ok.faultText.toStdString();
}

TEST_F(ServerSafety, WireValueCodecs)
{
    const Wire w = entity();
    w.call("InicioSubmissao", {{"NIF", kNif}, {"ANO", kYear}, {"Versao", "2.0.1.9"}});
    const QByteArray y = kYear.toUtf8();
    // Posts one prior-year event numbered n; Data is sent as a TDate day count, and localName lets
    // a case misname the Local element.
    auto event = [&](const QByteArray &n, const QByteArray &data, const char *localName = "Local") {
        return post(w, "InserirAtividades_Ano_Anterior",
                    "<NIF>123456789</NIF><Evento>e" + n + "</Evento><" + localName + ">l</" + localName +
                        "><Data xsi:type=\"NS2:TDate\" xmlns:NS2=\"urn:\">" + data +
                        "</Data><OutrasInformacoes>o</OutrasInformacoes><ANO>" + y + "</ANO><Numero>" + n +
                        "</Numero>");
    };
    // An accepted insert answers with empty text.
    EXPECT_EQ(event("1", "43101").text, QString());
    EXPECT_EQ(event("2", "45000.73").text, QString());
    EXPECT_EQ(event("3", "0").text, QString());
    EXPECT_EQ(event("4", "1.5").text, QString());
    // Not a number, so a fault; event 4 keeps what the "1.5" call stored.
    EXPECT_TRUE(event("4", "ontem").isFault);
    const Reply local_ = event("4", "43101", "Local_");
    // Local_ does not count as Local: names are matched exactly, and the fault names the element
    // that is missing.
    EXPECT_EQ(local_.faultText, QStringLiteral("Parâmetro em falta: Local"));
    // Doubles in the C locale with an exponent; NaN and INF are refused as money.
    auto budget = [&](const QByteArray &v) {
        return post(w, "InserirAtividades_A_Desenvolver",
                    "<NIF>123456789</NIF><AcoesDesenvolver/><PrazosFasesExecucao/><MeiosDivulgacaoPromocao/>"
                    "<ParceriasIntercambios/><PublicosDestinatarios/><OutrosElementosRelevantes/><Caracterizacao/>"
                    "<Objetivos/><ANO>" +
                        y + "</ANO><Numero>1</Numero><Ano_Atividade>" + y + "</Ano_Atividade><Orcamento>" + v +
                        "</Orcamento>");
    };
    // NaN and -INF parse as doubles but come back as text starting "Erro: " rather than as a
    // fault, unlike "1,5", which does not parse in the C locale at all.
    EXPECT_TRUE(budget("NaN").text.startsWith(QStringLiteral("Erro: ")));
    EXPECT_TRUE(budget("-INF").text.startsWith(QStringLiteral("Erro: ")));
    EXPECT_TRUE(budget("1,5").isFault);
    // 1.2345e3 is 1234.5, which reads back after submission as "1234,50".
    EXPECT_EQ(budget("1.2345e3").text, QString());
    // Periods with an explicit offset come back in that offset.
    const Wire a = admin();
    // The start, 09:30:15 at +01:00, reads back as 01-03-2030 09:30:15 with the milliseconds
    // dropped; the end, given in Z, reads back as 00:00:00.
    EXPECT_EQ(post(a, "InserirPrazos",
                   "<Tipo>E</Tipo><ANO>2030</ANO><Data_Inicio>2030-03-01T09:30:15.000+01:00</Data_Inicio>"
                   "<Data_Fim>2030-03-02T00:00:00Z</Data_Fim>")
                  .text,
              QString());
    // A day/month/year date is not the ISO form and is refused, so the period read below is the
    // first one.
    EXPECT_TRUE(post(a, "InserirPrazos",
                     "<Tipo>E</Tipo><ANO>2030</ANO><Data_Inicio>01/03/2030</Data_Inicio>"
                     "<Data_Fim>2030-03-02T00:00:00Z</Data_Fim>")
                    .isFault);
    const auto p = record(anonymous().call("lePrazos", {{"ANO", "2030"}, {"Tipo", "E"}}).text);
    EXPECT_EQ(p.value("data_inicio"), QStringLiteral("01-03-2030 09:30:15"));
    EXPECT_EQ(p.value("data_fim"), QStringLiteral("02-03-2030 00:00:00"));

    // What was stored, read back once the draft is closed.
    for (char c = 'a'; c <= 'i'; ++c)
        w.call("InserirAuto_Avaliacao", {{"NIF", kNif},
                                         {"id", QString(QLatin1Char(c))},
                                         {"ANO", kYear},
                                         {"Valor", "1"},
                                         {"Justificacao", "j\r\nk"}});
    w.call("InserirModalidade_Candidatura", {{"NIF", kNif},
                                             {"ANO", kYear},
                                             {"AnosCandidatura", "1"},
                                             {"TipoCandidatura", "M"},
                                             {"NumeroParticipacoes", "0"}});
    // ASSERT ends the test unless Submeter answers with 33 characters, since every read below
    // depends on the submission.
    ASSERT_EQ(w.call("Submeter", {{"Utilizador", kNif}, {"NIF", kNif}, {"ANO", kYear}}).text.size(), 33);
    auto dataOf = [&](const char *n) {
        return record(w.call("LeAtividades_Ano_Anterior", {{"NIF", kNif}, {"ANO", kYear}, {"Numero", n}}).text)
            .value("data");
    };
    // 43101 reads back as 01-01-2018 and 45000.73 as 15-03-2023: the value is a day count, and its
    // fraction is dropped from the date.
    EXPECT_EQ(dataOf("1"), QStringLiteral("01-01-2018"));
    EXPECT_EQ(dataOf("2"), QStringLiteral("15-03-2023"));
    // Day 0 reads back as empty text as well.
    EXPECT_EQ(dataOf("3"), QString());
    EXPECT_EQ(dataOf("4"), QString()); // day 1 is before 1900
    EXPECT_EQ(record(w.call("LeAtividades_A_Desenvolver", {{"NIF", kNif}, {"ANO", kYear}, {"Numero", "1"}}).text)
                  .value("orcamento"),
              QStringLiteral("1234,50"));
    // Line breaks are stored and returned as they were sent.
    EXPECT_EQ(
        record(w.call("LeAuto_Avaliacao", {{"NIF", kNif}, {"id", "a"}, {"ANO", kYear}}).text).value("justificacao"),
        QStringLiteral("j\r\nk"));
}

TEST_F(ServerSafety, UploadNamesNeverBecomePaths)
{
    const Wire w = entity();
    w.call("InicioSubmissao", {{"NIF", kNif}, {"ANO", kYear}, {"Versao", "2.0.1.9"}});
    const QByteArray bytes("conteudo");
    // The names cover parent steps, absolute paths in Unix and Windows form, a drive-relative
    // name, a separator inside a name, the dot names, an empty name and a tab; each must be
    // refused both as an upload and as a document row, even with Localizacao "../".
    const char *const names[] = {"../../x",     "../../../../tmp/kzq-escape.pdf",
                                 "/etc/passwd", "C:\\Windows\\x.pdf",
                                 "a/b.pdf",     "..",
                                 ".",           "",
                                 "x\tz.pdf",    "c:x.pdf"};
    for (const char *name : names) {
        const Reply r =
            w.call("UploadFile", {{"afilename", name}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", kYear}}, &bytes);
        EXPECT_EQ(r.text, QStringLiteral("false")) << name;
        const Reply d = w.call("InserirDocumentos", {{"NIF", kNif},
                                                     {"id", "T001"},
                                                     {"NomeFicheiro", name},
                                                     {"Localizacao", "../"},
                                                     {"ANO", kYear},
                                                     {"Contador", "0"}});
        EXPECT_TRUE(d.text.startsWith(QStringLiteral("Erro: "))) << name;
    }
    // Other refusals: a type outside the lists, a file above the client's limit, no attachment part.
    EXPECT_EQ(
        w.call("UploadFile", {{"afilename", "ok.pdf"}, {"NIF", kNif}, {"Tipo", "../T001"}, {"ANO", kYear}}, &bytes)
            .text,
        QStringLiteral("false"));
    // 13 MiB is turned away at the HTTP level with 413, before the operation runs.
    const QByteArray tooLarge(13 * 1024 * 1024, 'x');
    EXPECT_EQ(
        w.call("UploadFile", {{"afilename", "ok.pdf"}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", kYear}}, &tooLarge)
            .status,
        413);
    // One byte over the per-file limit: a fault that names the file and the limit, as the client shows it.
    const QByteArray huge(12582913, 'x');
    // 12582913 is 12 × 1,048,576 + 1, so this body passes the HTTP check and reaches the
    // operation's own per-file limit.
    const Reply over =
        w.call("UploadFile", {{"afilename", "Ata 1.pdf"}, {"NIF", kNif}, {"Tipo", "T002"}, {"ANO", kYear}}, &huge);
    EXPECT_TRUE(over.isFault);
    EXPECT_EQ(over.faultText, QStringLiteral("O ficheiro \"Ata 1.pdf\" excede o limite de 12 MB."));
    // With no attachment at all, afile counts as a missing parameter.
    EXPECT_EQ(
        w.call("UploadFile", {{"afilename", "ok.pdf"}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", kYear}}).faultText,
        QStringLiteral("Parâmetro em falta: afile"));
    // afile points at a cid with no matching part; writeRequest builds only the envelope, sent to
    // the transfer path, so the fault must name the dangling cid.
    const QList<tv::soap::Param> dangling{tv::soap::Param::string("afilename", "ok.pdf"),
                                          tv::soap::Param::string("NIF", kNif), tv::soap::Param::string("Tipo", "T001"),
                                          tv::soap::Param::attachment("afile", "nenhuma-parte"),
                                          tv::soap::Param::integer("ANO", kYear.toInt())};
    const QByteArray noPart = tv::soap::writeRequest(u"urn:KZQTransfDataIntf-IKZQTransfData", u"UploadFile", dangling);
    EXPECT_EQ(w.raw(w.transferPath(), "text/xml", noPart).faultText,
              QStringLiteral("Anexo em falta no parâmetro afile: cid:nenhuma-parte"));
    // The same name replaces the earlier bytes.
    const QByteArray v1("um"), v2("dois");
    EXPECT_EQ(
        w.call("UploadFile", {{"afilename", "ok.pdf"}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", kYear}}, &v1).text,
        QStringLiteral("true"));
    EXPECT_EQ(
        w.call("UploadFile", {{"afilename", "ok.pdf"}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", kYear}}, &v2).text,
        QStringLiteral("true"));
    // Two uploads of ok.pdf leave one file: the second write replaced the first rather than adding
    // another. Without QDir::Hidden this counts only visible files; the check below covers hidden
    // ones too.
    EXPECT_EQ(QDir(dataDir() + "/files").entryList(QDir::Files).size(), 1);
    // Nothing outside the data folder; inside it, stored files have server-made names only.
    for (const QString &f : filesUnder(rootDir()))
        EXPECT_TRUE(f.startsWith(QStringLiteral("data/"))) << f.toStdString();
    // Every stored name is 32 lowercase hex characters, so nothing of the client's name reaches
    // the disk.
    for (const QString &f : QDir(dataDir() + "/files").entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(f).hasMatch()) << f.toStdString();
    // The place the second traversal name aims at, checked by its absolute path.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/kzq-escape.pdf")));
    // A download never reaches outside the stored files either.
    EXPECT_TRUE(
        w.call("DownloadFile", {{"afilename", "../../../etc/passwd"}, {"NIF", kNif}, {"Tipo", "T001"}, {"ANO", kYear}})
            .isFault);
}

TEST_F(ServerSafety, SqlMetacharactersInEveryTextAreJustText)
{
    const Wire w = entity();
    Application a;
    // The mark mixes quotes, a statement terminator, a comment marker, an always-true condition,
    // markup with an entity, a concatenation and a subquery; sent as a.mark with the application,
    // it must read back unchanged.
    a.mark = QStringLiteral("x'); DROP TABLE entidade; --\" OR 1=1 <b>&amp;</b> ' || (SELECT pwd_hash FROM conta)");
    a.rows = 2;
    a.multiFiles = 1;
    const QString answer = sendApplication(w, kNif, a);
    EXPECT_EQ(answer.left(9), kNif);
    expectApplication(w, kNif, a);
    // A cursor is compared as text: this one sorts before every tax number.
    EXPECT_EQ(record(office().call("LeEntidadeSeq", {{"NIF", "' OR '1'='1"}, {"ANO", kYear}}).text).value("nif"), kNif);
    // "9' OR '1'='1" sorts after "123456789", since '9' comes after '1', so the cursor finds
    // nothing past it.
    EXPECT_EQ(office().call("LeEntidadeSeq", {{"NIF", "9' OR '1'='1"}, {"ANO", kYear}}).text, QString());
    EXPECT_EQ(w.call("LeEntidade", {{"NIF", "123456789' OR '1'='1"}}).isFault, true); // not this entity's NIF
    // The stored name, "Associação " followed by the mark, reads back the same through the back
    // office.
    EXPECT_EQ(record(office().call("LeEntidade", {{"NIF", kNif}}).text).value("nomeentidade"), "Associação " + a.mark);
    // Every free text of the entity block, through the back office's creation and read.
    const QString nif = makeNif(77);
    // Each free text becomes the mark followed by its own parameter name, so a value that lands in
    // the wrong column shows; the kept fields and those starting with Data, Telefone or No keep
    // their entityArgs values.
    Args ent = entityArgs(nif, a.mark, "sql@exemplo.pt", "N");
    const QStringList keep = {"NIF", "Email", "TipoEntidade", "CodigoPostal", "Freguesia"};
    for (auto &p : ent)
        if (!keep.contains(p.first) && !p.first.startsWith("Data") && !p.first.startsWith("Telefone") &&
            !p.first.startsWith("No"))
            p.second = a.mark + p.first;
    const Wire o = office();
    ASSERT_EQ(o.call("InserirEntidadeNova", ent).text, QString());
    const auto back = record(o.call("LeEntidade", {{"NIF", nif}}).text);
    // Historial is skipped here and read through LeEntidadeHistorial below; each read-back element
    // is the parameter name in lower case, except for the one field mapped by hand.
    for (const auto &p : ent) {
        if (keep.contains(p.first) || p.first.startsWith("Data") || p.first.startsWith("Telefone") ||
            p.first.startsWith("No") || p.first == QLatin1String("Historial"))
            continue;
        const QString element = p.first == QLatin1String("MeritoVavevideDiarioRep")
                                    ? QStringLiteral("meritoculturaldiariorep")
                                    : p.first.toLower();
        EXPECT_EQ(back.value(element), p.second) << p.first.toStdString();
    }
    EXPECT_EQ(o.call("LeEntidadeHistorial", {{"NIF", nif}}).text, a.mark + "Historial");
    // The admin still signs in with level 3 afterwards, so the account data came through the
    // injected texts unchanged.
    EXPECT_EQ(anonymous().login("admin", "admin123"), 3);
}

// Operation x caller: allowed, or refused with the fault and nothing changed.
TEST_F(ServerSafety, AccessLevels)
{
    // The order is a rank: allowed is worked out with >=, and callers must list the wires in this
    // same order for callers[who] to match.
    enum Caller { Nobody, EntityA, EntityB, Office, Admin };
    const Wire callers[] = {anonymous(), entity(), entity2(), office(), admin()};
    struct Case
    {
        const char *op;
        Args args;
        Caller lowest;   // the lowest caller allowed; EntityA alone when entityOnly
        bool entityOnly; // a write for entity A: back office is refused too
    };
    const Args ent = entityArgs(kNif, "X", "um@exemplo.pt", "N");
    const Case cases[] = {
        {"leConfiguracoes", {}, Nobody, false},
        {"ValidaPrazos", {{"TipoCand", "N"}, {"ANO", kYear}}, Nobody, false},
        {"LeEntidade", {{"NIF", kNif}}, EntityA, false},
        {"LeEntidadeHistorial", {{"NIF", kNif}}, EntityA, false},
        {"leSubmissoes", {{"NIF", kNif}, {"ANO", kYear}}, EntityA, false},
        {"LeDocumentos", {{"NIF", kNif}, {"id", "T001"}, {"ANO", kYear}, {"Contador", "0"}}, EntityA, false},
        {"InicioSubmissao", {{"NIF", kNif}, {"ANO", kYear}, {"Versao", "2.0.1.9"}}, EntityA, true},
        {"InserirEntidade", ent, EntityA, true},
        {"Submeter", {{"Utilizador", kNif}, {"NIF", kNif}, {"ANO", kYear}}, EntityA, true},
        {"LeEntidadeSeq", {{"NIF", ""}, {"ANO", kYear}}, Office, false},
        {"AlteraEMailEntidade", {{"NIF", kNif}, {"Email", "ladrao@exemplo.pt"}}, Office, false},
        {"LeGrelhas_Avaliacao", {{"NIF", kNif}, {"Tipo", "CGA_AM_SGE_A"}, {"ANO", kYear}}, Office, false},
        {"AtualizaJustificacoes", {{"Act", "x"}}, Office, false},
        {"VerificaUser", {{"Utilizador", "x"}}, Admin, false},
        {"Crialogin",
         {{"NIF", "intruso"}, {"Utilizador", "intruso"}, {"Password", scramble("intruso1")}, {"Tipo", "3"}},
         Admin,
         false},
        {"InserirPrazos",
         {{"Tipo", "N"}, {"ANO", kYear}, {"Data_Inicio", "2020-01-01T00:00:00"}, {"Data_Fim", "2020-01-02T00:00:00"}},
         Admin,
         false},
    };
    for (const Case &c : cases) {
        for (int who = Nobody; who <= Admin; ++who) {
            // For LeEntidade, whose lowest caller is EntityA: Nobody is refused, EntityA is
            // allowed, EntityB is refused as a different entity, and Office and Admin are allowed;
            // for InicioSubmissao, which is entityOnly, only EntityA is allowed.
            const bool allowed =
                c.entityOnly ? who == EntityA : who >= c.lowest && !(c.lowest == EntityA && who == EntityB);
            // Only the allowed runs are skipped; the refused calls of these writes still go
            // through and are checked.
            if (allowed && (QByteArray(c.op) == "Crialogin" || QByteArray(c.op) == "InserirPrazos" ||
                            QByteArray(c.op) == "AlteraEMailEntidade"))
                continue; // the allowed writes are covered by the round-trip tests
            const Reply r = callers[who].call(c.op, c.args);
            // An allowed call may still fault for other reasons; it only must not get the refusal
            // text.
            if (allowed)
                EXPECT_FALSE(r.isFault && r.faultText == QString::fromUtf8(kRefused)) << c.op << " caller " << who;
            else
                EXPECT_EQ(r.faultText, QString::fromUtf8(kRefused)) << c.op << " caller " << who;
        }
    }
    // Nothing was changed by the refused writes.
    EXPECT_EQ(Wire(server().port(), "127.0.0.40").login("intruso", "intruso1"), -1);
    // The email set when the entity was created shows that the refused AlteraEMailEntidade calls
    // changed nothing.
    EXPECT_EQ(record(office().call("LeEntidade", {{"NIF", kNif}}).text).value("email"),
              QStringLiteral("um@exemplo.pt"));
    // ValidaPrazos for kYear still answers "0" after the refused InserirPrazos calls for that
    // year.
    EXPECT_EQ(anonymous().call("ValidaPrazos", {{"TipoCand", "N"}, {"ANO", kYear}}).text, QStringLiteral("0"));
    // A temporary-password sign-in reads but does not write.
    server().createAccount("111111111", "111111111", 1, "temporaria", true);
    const Wire t(server().port(), "127.0.0.41");
    EXPECT_EQ(t.login("111111111", "temporaria"), 0);
    EXPECT_EQ(t.call("InicioSubmissao", {{"NIF", "111111111"}, {"ANO", kYear}, {"Versao", "2.0.1.9"}}).faultText,
              QString::fromUtf8(kRefused));
}

TEST_F(ServerSafety, NoSecretInTheAuditOrTheDatabase)
{
    const Wire a = admin();
    // The admin's creation succeeds and the anonymous one is refused; the audit count of 2 below
    // shows that both were recorded.
    a.call("Crialogin",
           {{"NIF", "chefe"}, {"Utilizador", "chefe"}, {"Password", scramble("segredo99")}, {"Tipo", "2"}});
    anonymous().call("Crialogin",
                     {{"NIF", "x"}, {"Utilizador", "x"}, {"Password", scramble("segredo98")}, {"Tipo", "2"}});
    const Wire e = entity();
    // The entity changes its own password; the sign-in with the new one returning 1 shows the
    // change took effect before the database is read.
    e.call("Alteralogin",
           {{"Utilizador", kNif}, {"Password", scramble(kEntityPwd)}, {"NovaPassord", scramble("segredo97")}});
    EXPECT_EQ(Wire(server().port(), "127.0.0.42").login(kNif, "segredo97"), 1);
    // The server stops before the database file is opened directly, so every write has finished.
    server().stop();

    kzq::Database db;
    db.open(dataDir() + "/kzq.sqlite");
    auto audit = db.query("SELECT COUNT(*) FROM auditoria WHERE operacao='Crialogin'");
    audit.next();
    EXPECT_EQ(audit.integer(0), 2); // the creation and the refusal
    for (const char *secret : {"segredo99", "segredo98", "segredo97", "admin123"}) {
        // Each secret is searched for in the scrambled form it had on the wire, in the audit
        // details and in the stored hashes; COALESCE turns a NULL column into empty text.
        const QString s = scramble(QString::fromLatin1(secret));
        for (const char *sql : {"SELECT COUNT(*) FROM auditoria WHERE instr(COALESCE(detalhe,''), ?) > 0",
                                "SELECT COUNT(*) FROM conta WHERE instr(COALESCE(pwd_hash,''), ?) > 0"}) {
            auto q = db.query(sql, s);
            q.next();
            EXPECT_EQ(q.integer(0), 0) << secret;
        }
    }
    // Every account's hash must carry the argon2id prefix, so no password is stored in any other
    // form.
    auto hashes = db.query("SELECT COUNT(*) FROM conta WHERE pwd_hash NOT LIKE '$argon2id$%'");
    hashes.next();
    EXPECT_EQ(hashes.integer(0), 0);
}

} // namespace
