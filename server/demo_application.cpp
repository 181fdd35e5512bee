// The demo's submitted application: sent through the server's own endpoint as the program sends one (the same
// envelopes, attachments and session cookie), so that it is stored exactly as a real submission is and the back
// office's import and evaluation can be tried at once.
#include "server/demo_application.h"
#include "server/security/clock.h"

#include "platform/soap/envelope.h"
#include "platform/soap/mime.h"
#include "platform/soap/values.h"
#include "service/operations.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <functional>
#include <stdexcept>

namespace kzq {

namespace {

using tv::service::Interface;
using Args = std::initializer_list<std::pair<const char *, QString>>;

// Plays the desktop program against an in-process Endpoint. Each call builds the same HTTP request
// the program would send and passes it straight to Endpoint::handle, with no socket involved. The
// session identifier becomes the cookie of every call.
class Sender
{
public:
    Sender(Endpoint &endpoint, const QString &session) : m_endpoint(endpoint), m_session(session) {}

    // One call; answers the result's text. Throws std::runtime_error with the server's words when it refuses.
    QString call(const char *operation, Args args, const QByteArray *file = nullptr)
    {
        // An operation is looked up first among the Data interface's operations. When
        // findOperation finds none there, it is taken from the Transf interface instead.
        Interface iface = Interface::Data;
        const tv::service::OperationDef *op = tv::service::findOperation(iface, QString::fromLatin1(operation));
        if (!op) {
            iface = Interface::Transf;
            op = &tv::service::operation(iface, operation);
        }
        QList<tv::soap::Param> params;
        QList<tv::soap::MimePart> attachments;
        // Every parameter the definition lists is sent, in the definition's order, whether or not
        // args names it. A pair in args that matches no parameter is silently ignored.
        for (const tv::service::ParamDef &def : op->params) {
            // What the program sends for a value it has none of: an empty text, a 0, no date.
            tv::soap::Param p{QString(def.wire()), def.type, {}};
            if (def.type == tv::soap::ValueType::Integer || def.type == tv::soap::ValueType::Double)
                p.text = QStringLiteral("0");
            else if (def.type == tv::soap::ValueType::Date)
                p.text = tv::soap::formatDate(QDate());
            // An attachment parameter gets a fresh content id, which names a binary MIME part
            // holding the given file, or an empty one when no file is passed. The parameter's text
            // is that id, so a value in args can never replace it.
            if (def.type == tv::soap::ValueType::Attachment) {
                const QByteArray cid = tv::soap::newContentId();
                attachments.append(tv::soap::MimePart::binary(cid, file ? *file : QByteArray()));
                p.text = QString::fromLatin1(cid);
            } else {
                // The loop does not stop at the first match, so when args names a parameter twice,
                // the later value is the one sent.
                for (const auto &[name, value] : args)
                    if (def.wire() == QLatin1String(name))
                        p.text = value;
            }
            params.append(p);
        }
        const QString name = QString(op->qname());
        const QByteArray envelope = tv::soap::writeRequest(tv::service::interfaceNamespace(iface), name, params);
        HttpRequest request;
        request.method = "POST";
        request.path = tv::service::servicePath(tv::service::EndpointKind::Development, iface).toUtf8();
        request.peer = QStringLiteral("127.0.0.1");
        QByteArray contentType = "text/xml; charset=utf-8";
        // With no attachment, the body is the bare envelope as text/xml. Otherwise the body
        // becomes a multipart/related message, and its content type replaces the text/xml one.
        if (attachments.isEmpty()) {
            request.body = envelope;
        } else {
            const tv::soap::MultipartMessage m =
                tv::soap::writeMultipartRelated(tv::soap::MimePart::envelope(envelope), attachments);
            contentType = m.contentType;
            request.body = m.body;
        }
        // The length is filled in by hand because the request never passes through the HTTP parser
        // that would normally set it.
        request.contentLength = request.body.size();
        request.headers.append(std::pair<QByteArray, QByteArray>("host", "127.0.0.1"));
        request.headers.append(std::pair<QByteArray, QByteArray>("content-type", contentType));
        // The SOAPAction value is wrapped in double quotes, the way the header is written on the
        // wire.
        request.headers.append(
            std::pair<QByteArray, QByteArray>("soapaction", '"' + tv::service::soapAction(iface, name).toUtf8() + '"'));
        request.headers.append(
            std::pair<QByteArray, QByteArray>("cookie", QByteArray(kSessionCookie) + '=' + m_session.toUtf8()));
        HttpRequest sent = request;
        const HttpReply reply = m_endpoint.handle(sent);
        tv::soap::Envelope answer;
        try {
            // A body that does not parse as an envelope, such as an error page or an empty reply,
            // becomes an error carrying only the operation name and the HTTP status.
            answer = tv::soap::parseEnvelope(reply.body);
        } catch (const std::exception &) {
            throw std::runtime_error(std::string(operation) + ": HTTP " + std::to_string(reply.status));
        }
        if (answer.kind == tv::soap::Envelope::Kind::Fault)
            throw std::runtime_error(std::string(operation) + ": " + answer.faultString.toStdString());
        // Callers read this text where it matters. For example, UploadFile must answer "true".
        return answer.result().text;
    }

private:
    // Only a reference is held, so the Endpoint must outlive the Sender.
    Endpoint &m_endpoint;
    QString m_session;
};

// A one-page PDF that says what it stands for, so the documents the clerk downloads open in any reader.
QByteArray demoPdf(const QString &title)
{
    QByteArray text;
    // Each character below 256 is written as a backslash and three octal digits: 'A' (65) becomes
    // "\101" and 'é' (233) becomes "\351". Any other character becomes '?'. Escaping every
    // character also covers parentheses and backslashes, which would otherwise end or break the
    // string.
    for (const QChar c : title) // the standard fonts' Latin-1, escaped as PDF strings want
        text += c.unicode() < 256 ? QByteArray("\\") + QByteArray::number(c.unicode(), 8).rightJustified(3, '0')
                                  : QByteArray("?");
    // The text is 18-point, starting 72 points from the left and 770 from the bottom of the 595 by
    // 842 page, so it sits near the top-left corner.
    const QByteArray stream = "BT /F1 18 Tf 72 770 Td (" + text + ") Tj ET";
    // The objects are numbered by their position: 1 catalog, 2 pages, 3 page, 4 contents, 5 font.
    // Every "N 0 R" reference depends on this order.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Each object's byte offset is recorded just before the object is written, because the
    // cross-reference table must point at the "N 0 obj" line.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has objects.size()+1 rows, six here. Row 0 is the head of the free list. Each
    // following row is exactly 20 bytes: a ten-digit offset, a blank, a five-digit generation, a
    // blank, "n", a blank and a line feed.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // startxref holds the table's own offset, which is taken before the table was appended.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

// Signs in as the given administrator through a fixture session. It then sends one grid item per
// AtualizaConfig_Grelhas_Avaliacao call: twelve for the general grid and five for the music grid.
void sendDemoGrids(Service &service, Endpoint &endpoint, const QString &admin)
{
    Sender s(endpoint, service.openFixtureSession(admin));
    const QString legend = QStringLiteral("0 - Inexistente\r\n1 - Insuficiente\r\n2 - Suficiente\r\n3 - Bom\r\n"
                                          "4 - Muito bom\r\n5 - Excelente");
    const char *const general[] = {"Qualidade artística e cultural das atividades",
                                   "Regularidade e continuidade da atividade",
                                   "Número de participantes e públicos abrangidos",
                                   "Contributo para a descentralização cultural no concelho",
                                   "Parcerias com outras entidades",
                                   "Formação de novos públicos e de novos artistas",
                                   "Valorização do património e das tradições locais",
                                   "Capacidade de autofinanciamento",
                                   "Divulgação e comunicação das atividades",
                                   "Adequação do orçamento às atividades propostas",
                                   "Inovação e criatividade das propostas",
                                   "Historial e mérito da entidade"};
    const char *const music[] = {"Número de concertos realizados no concelho", "Escola de música e formação musical",
                                 "Participação em festivais e encontros", "Renovação do repertório",
                                 "Estado e manutenção do instrumental"};
    // Item i gets the letter 'A'+i, so the general grid runs from "CGA_AM_SGE_A" to
    // "CGA_AM_SGE_L". The general weights are 11 for the first eight items, 12 for the ninth, and
    // 0 for the last three: 8×11+12 = 100. The five music items at 20 each also make 100.
    auto send = [&](const char *grid, const char *const *items, int count, const std::function<int(int)> &weight) {
        for (int i = 0; i < count; ++i)
            s.call("AtualizaConfig_Grelhas_Avaliacao",
                   {{"Tipo", QStringLiteral("%1_AM_SGE_%2").arg(QLatin1String(grid)).arg(QChar(u'A' + i))},
                    {"Desc_Alinea", QString::fromUtf8(items[i])},
                    {"Fator_Ponderacao", QString::number(weight(i))},
                    {"Legenda", legend}});
    };
    // The weights of the items each grid shows for this kind (the general grid's first nine) add up to 100 %.
    send("CGA", general, 12, [](int i) { return i < 8 ? 11 : i == 8 ? 12 : 0; });
    send("CEA", music, 5, [](int) { return 20; });
}

// Signs in as the entity and sends one whole application for the given year. It opens with
// InicioSubmissao and ends with Submeter, and any refused call stops it with a runtime_error.
void sendDemoApplication(Service &service, Endpoint &endpoint, const QString &nif, int year)
{
    Sender s(endpoint, service.openFixtureSession(nif));
    const QString ano = QString::number(year);
    const QString previous = QString::number(year - 1);
    // Versao carries TV_VERSION, the build's own version macro.
    s.call("InicioSubmissao", {{"NIF", nif}, {"ANO", ano}, {"Versao", QStringLiteral(TV_VERSION)}});
    s.call("InserirEntidade", {{"NIF", nif},
                               {"NomeEntidade", QStringLiteral("Associação Cultural de Demonstração")},
                               {"NaturazaJuridica", QStringLiteral("Associação sem fins lucrativos")},
                               {"RepresentanteLegal", QStringLiteral("Maria da Silva")},
                               {"CargoOcupado", QStringLiteral("Presidente da direção")},
                               {"Morada", QStringLiteral("Rua da Liberdade, 12")},
                               {"CodigoPostal", QStringLiteral("4700-001")},
                               {"DescricaoCodigoPostal", QStringLiteral("Braga")},
                               {"Freguesia", QStringLiteral("São Vicente")},
                               {"Email", QStringLiteral("demo@exemplo.pt")},
                               {"NomeContacto", QStringLiteral("João Pereira")},
                               {"CargoOcupadoContacto", QStringLiteral("Secretário")},
                               {"TipoEntidade", QStringLiteral("N")},
                               {"DataConstituicao", tv::soap::formatDate(QDate(1987, 3, 21))},
                               {"Telefone1", QStringLiteral("253000000")},
                               {"NoSocios", QStringLiteral("120")},
                               {"Historial", QStringLiteral("Banda filarmónica fundada em 1987.")}});
    s.call("InserirModalidade_Candidatura", {{"NIF", nif},
                                             {"ANO", ano},
                                             {"AnosCandidatura", QStringLiteral("1")},
                                             {"TipoCandidatura", QStringLiteral("M")},
                                             {"NumeroParticipacoes", QStringLiteral("2")}});
    s.call("InserirEspacos_Trabalho", {{"NIF", nif},
                                       {"Tipo", QStringLiteral("S")},
                                       {"TipoOcupacao", QStringLiteral("A")},
                                       {"CedidoCamara", QStringLiteral("S")},
                                       {"Morada", QStringLiteral("Rua da Liberdade, 12, Braga")},
                                       {"ANO", ano},
                                       {"Linha", QStringLiteral("1")}});
    // Both events with the town hall fall on 10 May of the previous year. The previous year's
    // activities fall on that day and thirty days later, which is 9 June.
    const QDate may(year - 1, 5, 10);
    const QString day = tv::soap::formatDate(may);
    // Each of the two kinds gets two rows, numbered "1" and "2".
    for (int i = 1; i <= 2; ++i) {
        const QString n = QString::number(i);
        s.call("InserirAtividades_Ano_Anterior",
               {{"NIF", nif},
                {"Evento", i == 1 ? QStringLiteral("Concerto de primavera") : QStringLiteral("Festival de bandas")},
                {"Local", QStringLiteral("Theatro Circo")},
                {"Data", tv::soap::formatDate(may.addDays(30 * (i - 1)))},
                {"OutrasInformacoes", QStringLiteral("Entrada livre")},
                {"ANO", ano},
                {"Numero", n}});
        s.call("InserirParticipacoes_Eventos_Camara",
               {{"NIF", nif},
                {"Evento", i == 1 ? QStringLiteral("Dia da cidade") : QStringLiteral("Noite branca")},
                {"Local", QStringLiteral("Avenida Central")},
                {"Data", day},
                {"OutrasInformacoes", QString()},
                {"ANO", ano},
                {"Numero", n}});
    }
    s.call("InserirAtividades_A_Desenvolver",
           {{"NIF", nif},
            {"AcoesDesenvolver", QStringLiteral("Ciclo de concertos nas freguesias")},
            {"PrazosFasesExecucao", QStringLiteral("De março a novembro")},
            {"MeiosDivulgacaoPromocao", QStringLiteral("Cartazes e redes sociais")},
            {"ParceriasIntercambios", QStringLiteral("Juntas de freguesia")},
            {"PublicosDestinatarios", QStringLiteral("Toda a população")},
            {"OutrosElementosRelevantes", QString()},
            {"Caracterizacao", QStringLiteral("Seis concertos ao ar livre")},
            {"Objetivos", QStringLiteral("Levar a música a todo o concelho")},
            {"ANO", ano},
            {"Numero", QStringLiteral("1")},
            {"Ano_Atividade", ano},
            {"Orcamento", QStringLiteral("4500.5")}});
    s.call("InserirApoio_Ano_Anterior_Outros", {{"NIF", nif},
                                                {"Entidade", QStringLiteral("Junta de Freguesia de São Vicente")},
                                                {"TipoApoio", QStringLiteral("Logístico")},
                                                {"ANO", ano},
                                                {"Linha", QStringLiteral("1")}});
    s.call("InserirJustificacao_Candidatura",
           {{"NIF", nif}, {"ANO", ano}, {"Justificacao", QStringLiteral("Manter a atividade regular da banda.")}});
    // The support Total, 1550.5, is the sum of the 1200 and the 350.5. In the budget that follows,
    // revenue is 1800+2400+600+2400 = 7200 and expenses are 150+2400+1200+900+300+1750+500 = 7200,
    // so its Total of 0 equals revenue less expenses.
    s.call("InserirApoio_Ano_Anterior", {{"NIF", nif},
                                         {"ANO", ano},
                                         {"FundosEuropeus", QStringLiteral("0")},
                                         {"AdministracaoCentral", QStringLiteral("1200")},
                                         {"OCamarasRS", QStringLiteral("0")},
                                         {"OCamarasExRS", QStringLiteral("0")},
                                         {"JFreguesias", QStringLiteral("350.5")},
                                         {"MecenatoPatrocinios", QStringLiteral("0")},
                                         {"Outros", QStringLiteral("0")},
                                         {"Total", QStringLiteral("1550.5")},
                                         {"DescricaoOutros", QString()}});
    // One year's budget: revenue 7 200,00 €, expenses 7 200,00 €.
    s.call("InserirOrcam_Apoio_Financeiro", {{"NIF", nif},
                                             {"ANO", ano},
                                             {"AnoReferencia", ano},
                                             {"Sld_AnoAnterior", QStringLiteral("0")},
                                             {"Rec_Quotizacoes", QStringLiteral("1800")},
                                             {"Rec_IniciativasRealizadas", QStringLiteral("2400")},
                                             {"Rec_ArrendamentoInstalacoes", QStringLiteral("0")},
                                             {"Rec_ExploracaoBaresSimilares", QStringLiteral("600")},
                                             {"Rec_Subsidios", QStringLiteral("2400")},
                                             {"Rec_PatrociniosDonativos", QStringLiteral("0")},
                                             {"Rec_OutrasReceitas", QStringLiteral("0")},
                                             {"Rec_Total", QStringLiteral("7200")},
                                             {"Des_FiliacaoOutrasOrganizacoes", QStringLiteral("150")},
                                             {"Des_SalariosTempoInteiro", QStringLiteral("0")},
                                             {"Des_SalariosTempoParcial", QStringLiteral("2400")},
                                             {"Des_Equipamento", QStringLiteral("1200")},
                                             {"Des_TransportesDeslocacoes", QStringLiteral("900")},
                                             {"Des_ArrendamentoInstalacoes", QStringLiteral("0")},
                                             {"Des_ManutencaoInstalacoes", QStringLiteral("300")},
                                             {"Des_Atividades", QStringLiteral("1750")},
                                             {"Des_Publicidade", QStringLiteral("500")},
                                             {"Des_OutrasDespesas", QStringLiteral("0")},
                                             {"Des_Total", QStringLiteral("7200")},
                                             {"Total", QStringLiteral("0")}});
    const char *const marks[] = {"Reduzida", "Suficiente", "Boa", "Boa",      "Muito boa",
                                 "Boa",      "Suficiente", "Boa", "Muito boa"};
    // Nine self-assessment items, 'a' to 'i'. Valor cycles through 2, 3 and 4, so 'a' is 2, 'c' is
    // 4, 'd' is 2 again and 'i' is 4. The justification's word comes from marks at the same index.
    for (char c = 'a'; c <= 'i'; ++c)
        s.call("InserirAuto_Avaliacao",
               {{"NIF", nif},
                {"id", QString(QLatin1Char(c))},
                {"ANO", ano},
                {"Valor", QString::number(2 + (c - 'a') % 3)},
                {"Justificacao", QStringLiteral("Apreciação: %1.").arg(QLatin1String(marks[c - 'a']))}});
    // Codes M1 to M6 carry a number, four times the index, from 4 to 24, with an empty Questao. M7
    // carries the answer "S" with a number of 0.
    for (int i = 1; i <= 7; ++i) {
        const QString code = QStringLiteral("M%1").arg(i);
        const bool yesNo = code == QLatin1String("M7");
        s.call("InserirApoio_Financeiro", {{"NIF", nif},
                                           {"TipoEntidade", QStringLiteral("M")},
                                           {"Codigo", code},
                                           {"Questao", yesNo ? QStringLiteral("S") : QString()},
                                           {"ANO", ano},
                                           {"Numero", yesNo ? QStringLiteral("0") : QString::number(i * 4)},
                                           {"Justificacao", QStringLiteral("Dados de %1.").arg(previous)}});
    }
    const std::pair<const char *, const char *> documents[] = {{"T001", "Cartão de pessoa coletiva.pdf"},
                                                               {"T002", "Estatutos.pdf"},
                                                               {"T009", "Plano de atividades e orçamento.pdf"},
                                                               {"T013", "Declaração de compromisso de honra.pdf"}};
    for (const auto &[type, name] : documents) {
        const QString file = QString::fromUtf8(name);
        // chopped(4) drops ".pdf", so the page shows the document's name without its extension.
        const QByteArray bytes = demoPdf(file.chopped(4));
        // The upload must answer exactly "true". Any other answer stops the run before the
        // document is recorded.
        if (s.call("UploadFile", {{"afilename", file}, {"NIF", nif}, {"Tipo", QLatin1String(type)}, {"ANO", ano}},
                   &bytes) != QLatin1String("true"))
            throw std::runtime_error("UploadFile: " + file.toStdString());
        // After each upload, InserirDocumentos records the document under its type, with the same
        // file name and a path on the program's side.
        s.call("InserirDocumentos", {{"NIF", nif},
                                     {"id", QLatin1String(type)},
                                     {"NomeFicheiro", file},
                                     {"Localizacao", QStringLiteral("C:\\Users\\Demo\\Documents\\")},
                                     {"ANO", ano},
                                     {"Contador", QStringLiteral("0")}});
    }
    // Submitted under the entity's own user, which is the NIF.
    s.call("Submeter", {{"Utilizador", nif}, {"NIF", nif}, {"ANO", ano}});
}

namespace {

// What the accounts file says instead of a password that no longer opens the account; empty while it still does.
QString passwordNote(Database &db, const QString &user, qint64 now)
{
    // The database lock is held for the whole query. A user who is not found gives an empty note,
    // so that line is left untouched.
    auto g = db.lock();
    auto q = db.query("SELECT flag, deve_alterar, pwd_hash, pwd_temp_hash, pwd_temp_expira, alterada_em"
                      " FROM conta WHERE utilizador=?",
                      user);
    if (!q.next())
        return {};
    // flag 1 counts as an entity here. The flag changes only the wording of the note.
    const bool entity = q.integer(0) == 1, mustChange = q.integer(1) != 0;
    const bool hasPassword = !q.text(2).isEmpty();
    // A temporary password counts only while its expiry is later than now. An expiry equal to now
    // already counts as expired.
    const bool temporaryValid = !q.text(3).isEmpty() && q.integer(4) > now;
    // alterada_em being set means the password has changed since it was written down. If
    // deve_alterar is still set alongside it, the change came from a recovery. Otherwise the user
    // picked the new password.
    if (!q.isNull(5)) {
        if (mustChange) // a recovery replaced the temporary password
            return QStringLiteral("temporária substituída por outra, pedida em \"Recuperar senha\" (enviada para a "
                                  "pasta outbox)");
        return entity ? QStringLiteral("temporária alterada no primeiro acesso; use a que escolheu")
                      : QStringLiteral("alterada; use a que escolheu");
    }
    // With no permanent hash and no valid temporary one, nothing opens the account, so the note
    // asks for a recovery. In every other case the written password still works, and the note
    // stays empty.
    if (!hasPassword && !temporaryValid)
        return QStringLiteral("temporária expirada; peça outra em \"Recuperar senha\"");
    return {};
}

} // namespace

// Rewrites only the lines of the accounts file whose password no longer opens the account. Every
// other line is kept as it was, and nothing is written when no line changes.
void noteChangedDemoPasswords(Database &db, const QString &accountsFile)
{
    QFile in(accountsFile);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("não foi possível ler " + accountsFile.toStdString());
    // Splitting on line feeds and joining on them again gives back the same layout, including a
    // final line end, which shows up as an empty last element.
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    in.close();
    // Group 1 is everything up to and including "senha ", group 2 is the user name, and group 3 is
    // the rest of the line. For example, "  entidade: utilizador demo  senha x1" gives user "demo"
    // and password "x1".
    static const QRegularExpression account(QStringLiteral("^(\\s*\\S+: utilizador (\\S+)\\s+senha )(.*)$"));
    // One timestamp is taken for the whole file, so every line is judged at the same instant.
    const qint64 now = nowSeconds();
    QStringList out;
    bool changed = false;
    for (const QString &line : lines) {
        const auto m = account.match(line);
        const QString note = m.hasMatch() ? passwordNote(db, m.captured(2), now) : QString();
        // A line that already carries this exact note is kept, so running this again changes
        // nothing and writes nothing.
        if (note.isEmpty() || m.captured(3) == note) {
            out << line;
            continue;
        }
        // The text up to "senha " is kept, and the password is replaced by the note.
        out << m.captured(1) + note;
        changed = true;
    }
    if (!changed)
        return;
    // QSaveFile writes to a temporary file and replaces the original only at commit, so any
    // failure leaves the old file in place. The file is made readable and writable by the owner
    // only before anything is written into it.
    QSaveFile file(accountsFile);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(out.join(QLatin1Char('\n')).toUtf8()) < 0 || !file.commit())
        throw std::runtime_error("não foi possível gravar " + accountsFile.toStdString() + ": " +
                                 file.errorString().toStdString());
}

} // namespace kzq
