// The typed proxies on the wire: every method sends its operation with the table's parameter names, order and
// types; answers come back as texts, Booleans and files; failures become ServiceError or the silent abort.
#include "service/kzqdata.h"

#include "../soap/testserver.h"
#include "platform/soap/soaperror.h"
#include "platform/text/environment.h"
#include "platform/ui/guard.h"
#include "tests/support/mimedata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

using namespace tv;
using namespace tv::soap;
using service::Interface;
using tvtest::Reply;
using tvtest::TestServer;

namespace {

// Argument values derived from each parameter's position, so the server side can tell a swap.
QString s(const char *name)
{
    // Each string argument is its parameter's own name, so checkAgainstTable can match a string
    // element's text against the table's name for that position and catch any swap.
    return QString::fromLatin1(name);
}
// Dates and date-times count days from this base, so position 3 gives 2000-01-04 and each position
// maps to a different day.
const QDate kBase(2000, 1, 1);
QDate d(int i)
{
    return kBase.addDays(i);
}
QDateTime dt(int i)
{
    // Same day as d(i), at 10:00; the comparison in checkAgainstTable goes through toUTC, so
    // whatever offset the wire text carries still compares equal.
    return QDateTime(kBase.addDays(i), QTime(10, 0));
}
double f(int i)
{
    // The half keeps a double apart from an integer at the same position: position 2 gives 2.5,
    // not 2.
    return i + 0.5;
}

// Snapshot of the last request the server received: URL path, SOAPAction header, content type, the
// parsed envelope, and the MIME parts when the request was multipart.
struct Seen
{
    QString path, action, contentType;
    Envelope env;
    QList<MimePart> parts;
};

class Proxies : public ::testing::Test
{
protected:
    // Each test gets its own temporary program folder. The ini points both Development and
    // Production at the test server. While the empty Local.cfg exists, calls go to the Development
    // path that checkAgainstTable expects; ProductionPathsHaveNoKzqFolder deletes it to reach the
    // Production path.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        env().setProgramFolder(m_dir.path());
        writeFile("TessariaVavevide.ini",
                  QStringLiteral("[Services]\nDevelopment=%1\nProduction=%1/\n").arg(m_server.base()).toUtf8());
        writeFile("Local.cfg", {});
        // Every request the server handles passes through answer, which stores it in m_seen before
        // building the reply.
        m_server.setHandler([this](const tvtest::RecordedRequest &req) { return answer(req); });
    }

    // Truncate lets a test overwrite a settings file in the middle of a run, as
    // ServerDownAndSilentServerUseTheSettings does. The ASSERT only leaves this helper, not the
    // calling test.
    void writeFile(const char *name, const QByteArray &content)
    {
        QFile file(QDir(m_dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // The reply is chosen by the operation's result type in the table. A Boolean result returns
    // m_boolAnswer, and an attachment result returns m_file as a multipart reply. Anything else
    // returns the text "ok:" plus the operation name, which EveryDataOperationMatchesTheTable
    // expects back.
    Reply answer(const tvtest::RecordedRequest &req)
    {
        Seen seen;
        seen.path = QString::fromStdString(req.path);
        seen.action = QString::fromStdString(req.soapAction);
        seen.contentType = QString::fromStdString(req.contentType);
        const QByteArray ct = tvtest::fromStd(req.contentType);
        QByteArray xml = tvtest::fromStd(req.body);
        // Uploads arrive as multipart/related: the envelope is parsed from the root part, and the
        // other parts are kept so a test can find the file by its content ID.
        if (isMultipartRelated(ct)) {
            const MultipartParts p = parseMultipartRelated(ct, xml);
            xml = p.root().body;
            seen.parts = p.parts;
        }
        seen.env = parseEnvelope(xml);
        m_seen = seen;
        const QString op = seen.env.operation;
        // The interface is taken from the path suffix. An operation the table does not know gives
        // a null def and falls through to the text answer.
        const service::OperationDef *def = service::findOperation(
            seen.path.endsWith(QLatin1String("IKZQTransfData")) ? Interface::Transf : Interface::Data, op);
        if (def && def->resultType == ValueType::Boolean)
            return envelope(writeResponse(seen.env.ns, op, Param::boolean(QStringLiteral("return"), m_boolAnswer)));
        if (def && def->resultType == ValueType::Attachment) {
            // A fresh content ID for each reply, so the envelope's return element refers to the
            // binary part sent alongside it.
            const QByteArray cid = newContentId();
            const QByteArray e = writeResponse(seen.env.ns, op, Param::attachment(QStringLiteral("return"), cid));
            const MultipartMessage m = writeMultipartRelated(MimePart::envelope(e), {MimePart::binary(cid, m_file)});
            return Reply{200, tvtest::toStd(m.contentType), tvtest::toStd(m.body), {}};
        }
        return envelope(
            writeResponse(seen.env.ns, op, Param::string(QStringLiteral("return"), QStringLiteral("ok:") + op)));
    }

    // A plain 200 SOAP reply with a UTF-8 XML body and no extra headers.
    static Reply envelope(const QByteArray &xml)
    {
        return Reply{200, "text/xml; charset=utf-8", tvtest::toStd(xml), {}};
    }

    // The last call carried exactly the table's parameters, in order, with positional values.
    void checkAgainstTable(Interface iface, std::string_view name)
    {
        // Compares the recorded request with the table entry. It checks the operation element, the
        // namespace, the quoted SOAPAction, the Development path, and then each child in table
        // order. Every value is derived from its index: the third parameter, if Integer, must read
        // "2", and if Double, 2.5.
        const service::OperationDef &op = service::operation(iface, name);
        const QString opName = op.qname();
        SCOPED_TRACE(opName.toStdString());
        EXPECT_EQ(m_seen.env.operation, opName);
        EXPECT_EQ(m_seen.env.ns, service::interfaceNamespace(iface));
        // The SOAPAction header is expected wrapped in double quotes, e.g. "\"" + action + "\"".
        EXPECT_EQ(m_seen.action, QLatin1Char('"') + service::soapAction(iface, opName) + QLatin1Char('"'));
        EXPECT_EQ(m_seen.path, service::servicePath(service::EndpointKind::Development, iface));
        // ASSERT, not EXPECT, so a wrong child count stops before the loop indexes children that
        // are not there.
        ASSERT_EQ(m_seen.env.children.size(), qsizetype(op.params.size()));
        for (size_t i = 0; i < op.params.size(); ++i) {
            const service::ParamDef &p = op.params[i];
            const Element &e = m_seen.env.children[qsizetype(i)];
            EXPECT_EQ(e.name, p.wire());
            const int pos = int(i);
            // Both string kinds go out as xsd string carrying the parameter name. Dates use the
            // TDate type in namespace "urn:". An attachment is only checked for a content ID
            // reference. Boolean must never appear as a parameter.
            switch (p.type) {
            case ValueType::String:
            case ValueType::WideString:
                EXPECT_EQ(e.typeName, QStringLiteral("string"));
                EXPECT_EQ(e.text, p.qname()) << p.name;
                break;
            case ValueType::Integer:
                EXPECT_EQ(e.typeName, QStringLiteral("int"));
                EXPECT_EQ(e.text, QString::number(pos)) << p.name;
                break;
            case ValueType::Double:
                EXPECT_EQ(e.typeName, QStringLiteral("double"));
                EXPECT_EQ(parseDouble(e.text), f(pos)) << p.name;
                break;
            case ValueType::Date:
                EXPECT_EQ(e.typeName, QStringLiteral("TDate"));
                EXPECT_EQ(e.typeNs, QStringLiteral("urn:"));
                EXPECT_EQ(parseDate(e.text), d(pos)) << p.name;
                break;
            case ValueType::DateTime:
                EXPECT_EQ(e.typeName, QStringLiteral("dateTime"));
                // parseDateTime's result is dereferenced directly, so a text it cannot read fails
                // here rather than comparing.
                EXPECT_EQ(parseDateTime(e.text)->toUTC(), dt(pos).toUTC()) << p.name;
                break;
            case ValueType::Attachment:
                EXPECT_FALSE(e.contentId().isEmpty());
                break;
            case ValueType::Boolean:
                ADD_FAILURE() << "no Boolean parameters";
                break;
            }
        }
    }

    // Declared first, so it is destroyed last, after the server and the temporary folder.
    ScopedEnvironment m_env;
    QTemporaryDir m_dir;
    TestServer m_server;
    Seen m_seen;
    // m_boolAnswer answers every Boolean operation, and m_file is the content sent back for every
    // attachment result.
    bool m_boolAnswer = true;
    QByteArray m_file;
};

// The block's fields are expected to go out one parameter each, in table order. Each string is its
// field name, and each date or integer carries the position the field holds in the operation. For
// example, DataUltimaContagem is at position 22, so it gets d(22), and Telefone1 at position 25
// gets 25.
EntityBlock entity()
{
    EntityBlock e;
    e.NIF = s("NIF"), e.NomeEntidade = s("NomeEntidade"), e.NaturazaJuridica = s("NaturazaJuridica");
    e.NISS = s("NISS"), e.IBAN = s("IBAN"), e.Banco = s("Banco"), e.DiarioRepublica = s("DiarioRepublica");
    e.RepresentanteLegal = s("RepresentanteLegal"), e.CargoOcupado = s("CargoOcupado"), e.Site = s("Site");
    e.UtilidadePublicaDiarioRep = s("UtilidadePublicaDiarioRep");
    e.MeritoVavevideDiarioRep = s("MeritoVavevideDiarioRep"), e.OutrasReferencias = s("OutrasReferencias");
    e.Morada = s("Morada"), e.CodigoPostal = s("CodigoPostal"), e.DescricaoCodigoPostal = s("DescricaoCodigoPostal");
    e.Freguesia = s("Freguesia"), e.Email = s("Email"), e.NomeContacto = s("NomeContacto");
    e.CargoOcupadoContacto = s("CargoOcupadoContacto"), e.OutrosContactos = s("OutrosContactos");
    e.TipoEntidade = s("TipoEntidade");
    e.DataUltimaContagem = d(22), e.DataConstituicao = d(23), e.DataPublicacaoEstatutos = d(24);
    e.Telefone1 = 25, e.Telefone2 = 26, e.NoSocios = 27, e.NoTrabAssalTempoInteiro = 28;
    e.NoTrabAssalTempoParcial = 29, e.Historial = s("Historial");
    return e;
}

// Twenty-one amounts numbered from position 3 on. Sld_AnoAnterior gets f(3) = 3.5, and the final
// Total gets f(23) = 23.5, matching the call below that passes NIF, 1 and 2 first.
BudgetBlock budget()
{
    BudgetBlock b;
    soap::Decimal *fields[] = {&b.Sld_AnoAnterior,
                               &b.Rec_Quotizacoes,
                               &b.Rec_IniciativasRealizadas,
                               &b.Rec_ArrendamentoInstalacoes,
                               &b.Rec_ExploracaoBaresSimilares,
                               &b.Rec_Subsidios,
                               &b.Rec_PatrociniosDonativos,
                               &b.Rec_OutrasReceitas,
                               &b.Rec_Total,
                               &b.Des_FiliacaoOutrasOrganizacoes,
                               &b.Des_SalariosTempoInteiro,
                               &b.Des_SalariosTempoParcial,
                               &b.Des_Equipamento,
                               &b.Des_TransportesDeslocacoes,
                               &b.Des_ArrendamentoInstalacoes,
                               &b.Des_ManutencaoInstalacoes,
                               &b.Des_Atividades,
                               &b.Des_Publicidade,
                               &b.Des_OutrasDespesas,
                               &b.Des_Total,
                               &b.Total};
    // Relies on the fields array listing the members in the same order as the table's parameters.
    int pos = 3; // after NIF, ANO and AnoReferencia
    for (soap::Decimal *v : fields)
        *v = f(pos++);
    return b;
}

using DataCall = std::function<QString(const IKZQData &)>;

} // namespace

// Calls every Data operation through the typed proxy with position-derived arguments. It checks
// the answer, then checks the request against the table, and finally checks that the set of called
// operations equals the table minus those marked neverCalled.
TEST_F(Proxies, EveryDataOperationMatchesTheTable)
{
    const std::vector<std::pair<std::string_view, DataCall>> calls = {
        {"InserirEntidadeNova", [](const IKZQData &x) { return x.InserirEntidadeNova(entity()); }},
        {"InserirEntidade", [](const IKZQData &x) { return x.InserirEntidade(entity()); }},
        {"InserirModalidade_Candidatura",
         [](const IKZQData &x) { return x.InserirModalidade_Candidatura(s("NIF"), 1, 2, s("TipoCandidatura"), 4); }},
        {"InserirEspacos_Trabalho",
         [](const IKZQData &x) {
             // Integers sit at their own positions (5 and 6), so a proxy that dropped or reordered
             // a string would shift them and fail the check.
             return x.InserirEspacos_Trabalho(s("NIF"), s("Tipo"), s("TipoOcupacao"), s("CedidoCamara"), s("Morada"), 5,
                                              6);
         }},
        {"InserirAtividades_Ano_Anterior",
         [](const IKZQData &x) {
             return x.InserirAtividades_Ano_Anterior(s("NIF"), s("Evento"), s("Local_"), d(3), s("OutrasInformacoes"),
                                                     5, 6);
         }},
        {"InserirParticipacoes_Eventos_Camara",
         [](const IKZQData &x) {
             return x.InserirParticipacoes_Eventos_Camara(s("NIF"), s("Evento"), s("Local_"), d(3),
                                                          s("OutrasInformacoes"), 5, 6);
         }},
        {"InserirAtividades_A_Desenvolver",
         [](const IKZQData &x) {
             return x.InserirAtividades_A_Desenvolver(s("NIF"), s("AcoesDesenvolver"), s("PrazosFasesExecucao"),
                                                      s("MeiosDivulgacaoPromocao"), s("ParceriasIntercambios"),
                                                      s("PublicosDestinatarios"), s("OutrosElementosRelevantes"),
                                                      s("Caracterizacao"), s("Objetivos"), 9, 10, 11, f(12));
         }},
        {"InserirJustificacao_Candidatura",
         [](const IKZQData &x) { return x.InserirJustificacao_Candidatura(s("NIF"), 1, s("Justificacao")); }},
        {"InserirApoio_Ano_Anterior",
         [](const IKZQData &x) {
             // Eight doubles at positions 2 to 9, so any two swapped amounts show as wrong values,
             // e.g. 2.5 where 3.5 was due.
             return x.InserirApoio_Ano_Anterior(s("NIF"), 1, f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9),
                                                s("DescricaoOutros"));
         }},
        {"InserirApoio_Ano_Anterior_Outros",
         [](const IKZQData &x) {
             return x.InserirApoio_Ano_Anterior_Outros(s("NIF"), s("Entidade"), s("TipoApoio"), 3, 4);
         }},
        {"InserirOrcam_Apoio_Financeiro",
         [](const IKZQData &x) { return x.InserirOrcam_Apoio_Financeiro(s("NIF"), 1, 2, budget()); }},
        {"InserirAuto_Avaliacao",
         [](const IKZQData &x) { return x.InserirAuto_Avaliacao(s("NIF"), s("id"), 2, 3, s("Justificacao")); }},
        {"InserirApoio_Financeiro",
         [](const IKZQData &x) {
             return x.InserirApoio_Financeiro(s("NIF"), s("TipoEntidade"), s("Codigo"), s("Questao"), 4, 5,
                                              s("Justificacao"));
         }},
        {"InserirDocumentos",
         [](const IKZQData &x) {
             return x.InserirDocumentos(s("NIF"), s("id"), s("NomeFicheiro"), s("Localizacao"), 4, 5);
         }},
        {"InserirConfiguracoes",
         [](const IKZQData &x) {
             return x.InserirConfiguracoes(s("Mail_Notificacao"), s("Mail_Admin"), s("Tipo_Ficheiros"),
                                           s("Ultima_Versao"), s("Versao_Para_Submissao"), s("Entid_Excep"), 6, 7, 8);
         }},
        {"InserirPrazos", [](const IKZQData &x) { return x.InserirPrazos(s("Tipo"), 1, dt(2), dt(3)); }},
        {"LeEntidade", [](const IKZQData &x) { return x.LeEntidade(s("NIF")); }},
        {"LeEntidadeSeq", [](const IKZQData &x) { return x.LeEntidadeSeq(s("NIF"), 1); }},
        {"LeEntidadeHistorial", [](const IKZQData &x) { return x.LeEntidadeHistorial(s("NIF")); }},
        {"LeModalidade_Candidatura", [](const IKZQData &x) { return x.LeModalidade_Candidatura(s("NIF"), 1); }},
        {"LeEspacos_Trabalho", [](const IKZQData &x) { return x.LeEspacos_Trabalho(s("NIF"), s("Tipo"), 2, 3); }},
        {"LeAtividades_Ano_Anterior", [](const IKZQData &x) { return x.LeAtividades_Ano_Anterior(s("NIF"), 1, 2); }},
        {"LeParticipacoes_Eventos_Camara",
         [](const IKZQData &x) { return x.LeParticipacoes_Eventos_Camara(s("NIF"), 1, 2); }},
        {"LeAtividades_A_Desenvolver", [](const IKZQData &x) { return x.LeAtividades_A_Desenvolver(s("NIF"), 1, 2); }},
        {"LeJustificacao_Candidatura", [](const IKZQData &x) { return x.LeJustificacao_Candidatura(s("NIF"), 1); }},
        {"LeApoio_Ano_Anterior", [](const IKZQData &x) { return x.LeApoio_Ano_Anterior(s("NIF"), 1); }},
        {"LeApoio_Ano_Anterior_Outros",
         [](const IKZQData &x) { return x.LeApoio_Ano_Anterior_Outros(s("NIF"), 1, 2); }},
        {"LeOrcam_Apoio_Financeiro", [](const IKZQData &x) { return x.LeOrcam_Apoio_Financeiro(s("NIF"), 1, 2); }},
        {"LeAuto_Avaliacao", [](const IKZQData &x) { return x.LeAuto_Avaliacao(s("NIF"), s("id"), 2); }},
        {"LeApoio_Financeiro",
         [](const IKZQData &x) { return x.LeApoio_Financeiro(s("NIF"), s("TipoEntidade"), s("Codigo"), 3); }},
        {"LeDocumentos", [](const IKZQData &x) { return x.LeDocumentos(s("NIF"), s("id"), 2, 3); }},
        {"lePrazos", [](const IKZQData &x) { return x.lePrazos(0, s("Tipo")); }},
        {"leSubmissoes", [](const IKZQData &x) { return x.leSubmissoes(s("NIF"), 1); }},
        {"leConfiguracoes", [](const IKZQData &x) { return x.leConfiguracoes(); }},
        {"InicioSubmissao", [](const IKZQData &x) { return x.InicioSubmissao(s("NIF"), 1, s("Versao")); }},
        {"Submeter", [](const IKZQData &x) { return x.Submeter(s("Utilizador"), s("NIF"), 2); }},
        {"login", [](const IKZQData &x) { return x.login(s("Utilizador"), s("Password")); }},
        {"InserirUtilizacao", [](const IKZQData &x) { return x.InserirUtilizacao(s("Utilizador")); }},
        {"VerificaUser", [](const IKZQData &x) { return x.VerificaUser(s("Utilizador")); }},
        {"Alteralogin",
         [](const IKZQData &x) { return x.Alteralogin(s("Utilizador"), s("Password"), s("NovaPassord")); }},
        {"Crialogin", [](const IKZQData &x) { return x.Crialogin(s("NIF"), s("Utilizador"), s("Password"), 3); }},
        {"EnviamailPwd",
         [](const IKZQData &x) { return x.EnviamailPwd(s("NIF"), s("Email")) ? s("true") : s("false"); }},
        {"AlteraTipoEntidade", [](const IKZQData &x) { return x.AlteraTipoEntidade(s("NIF"), s("Tipo")); }},
        {"AlteraEMailEntidade", [](const IKZQData &x) { return x.AlteraEMailEntidade(s("NIF"), s("Email")); }},
        {"AtualizaJustificacoes", [](const IKZQData &x) { return x.AtualizaJustificacoes(s("Act")); }},
        {"QryDados", [](const IKZQData &x) { return x.QryDados(s("Qry"), 1); }},
        {"CpBD", [](const IKZQData &x) { return x.CpBD(0); }},
        {"LeConfig_Grelhas_Avaliacao", [](const IKZQData &x) { return x.LeConfig_Grelhas_Avaliacao(s("Tipo")); }},
        {"AtualizaConfig_Grelhas_Avaliacao",
         [](const IKZQData &x) {
             return x.AtualizaConfig_Grelhas_Avaliacao(s("Tipo"), s("Desc_Alinea"), s("Fator_Ponderacao"),
                                                       s("Legenda"));
         }},
        {"LeGrelhas_Avaliacao", [](const IKZQData &x) { return x.LeGrelhas_Avaliacao(s("NIF"), s("Tipo"), 2); }},
        {"InserirGrelhas_Avaliacao",
         [](const IKZQData &x) {
             return x.InserirGrelhas_Avaliacao(s("NIF"), 1, s("Tipo"), s("Escala_Avaliacao"), s("Desc_Alinea"), 5, 6,
                                               s("Legenda"));
         }},
        {"ValidaPrazos", [](const IKZQData &x) { return x.ValidaPrazos(s("TipoCand"), 1); }},
    };

    QSet<QString> covered;
    for (const auto &[name, fn] : calls) {
        // Settings are read from the program folder when a call is made, so later tests that
        // rewrite the ini see their new settings.
        const QString answer = fn(*GetIKZQData());
        const QString op = QLatin1StringView(name.data(), qsizetype(name.size()));
        // EnviamailPwd returns a Boolean; its lambda turns it into text, and the server answers
        // true from m_boolAnswer.
        if (op == u"EnviamailPwd")
            EXPECT_EQ(answer, QStringLiteral("true"));
        else
            EXPECT_EQ(answer, QStringLiteral("ok:") + op);
        checkAgainstTable(Interface::Data, name);
        covered.insert(op);
    }
    // Every operation the client uses has a method, and the test calls each one.
    for (const service::OperationDef &op : service::operations(Interface::Data))
        EXPECT_EQ(covered.contains(op.qname()), !op.neverCalled) << op.name;
}

// Sends a binary file up as an attachment and reads one back, both byte for byte, then checks that
// a local file that cannot be read fails before any request.
TEST_F(Proxies, FilesTravelUnchanged)
{
    QByteArray bytes;
    // 2048 bytes: 7 is odd, so i * 7 mod 256 runs through all 256 values in each row, shifted by
    // r; with r = 0, i = 1 gives 7.
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 256; ++i)
            bytes.append(char((i * 7 + r) & 0xff));
    // A non-ASCII file name, so reading the path must survive accented characters.
    const QString local = QDir(m_dir.path()).filePath(QStringLiteral("Número de Identificação Fiscal.pdf"));
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_TRUE(
        GetIKZQTransfData()->UploadFile(s("afilename"), s("NIF"), s("Tipo"), soap::Attachment::fromFile(local), 4));
    checkAgainstTable(Interface::Transf, "UploadFile");
    // The upload goes out as multipart/related with exactly two parts: the envelope and the file.
    EXPECT_TRUE(m_seen.contentType.startsWith(QLatin1String("multipart/related;")));
    ASSERT_EQ(m_seen.parts.size(), 2);
    // The afile element refers to its part by content ID, so the part is found by matching IDs,
    // not by its position.
    const QByteArray cid = m_seen.env.child(u"afile")->contentId();
    const MimePart *part = nullptr;
    for (const MimePart &p : m_seen.parts)
        if (p.contentId == cid)
            part = &p;
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->contentType, QByteArray("application/binary"));
    EXPECT_EQ(part->body, bytes);

    // A false answer is returned as false, not raised as an error.
    m_boolAnswer = false;
    EXPECT_FALSE(
        GetIKZQTransfData()->UploadFile(s("afilename"), s("NIF"), s("Tipo"), soap::Attachment::fromData(bytes), 4));

    // Served by answer as the attachment of DownloadFile; the result is then saved and read back
    // from disk.
    m_file = bytes;
    const soap::Attachment got = GetIKZQTransfData()->DownloadFile(s("afilename"), s("NIF"), s("Tipo"), 3);
    checkAgainstTable(Interface::Transf, "DownloadFile");
    EXPECT_EQ(got.data(), bytes);
    const QString copy = QDir(m_dir.path()).filePath(QStringLiteral("cópia.pdf"));
    ASSERT_TRUE(got.saveToFile(copy));
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);
    QString why;
    // Saving into a folder that does not exist returns false and fills in the reason text.
    EXPECT_FALSE(got.saveToFile(QDir(m_dir.path()).filePath(QStringLiteral("no/such/folder/x.pdf")), &why));
    EXPECT_FALSE(why.isEmpty());

    // A missing local file fails before anything is sent.
    m_server.clear();
    try {
        GetIKZQTransfData()->UploadFile(s("a"), s("b"), s("c"),
                                        soap::Attachment::fromFile(local + QStringLiteral(".x")), 1);
        ADD_FAILURE() << "no error";
    } catch (const ServiceError &e) {
        EXPECT_EQ(e.kind(), ServiceError::Kind::File);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível ler o ficheiro \""))) << e.what();
    }
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(Proxies, ProductionPathsHaveNoKzqFolder)
{
    // Without Local.cfg the Production entry is used, and its path starts at KZQAppServer.dll
    // instead of the /KZQ/ folder seen in the Development URL.
    QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("Local.cfg")));
    EXPECT_EQ(GetIKZQData()->leConfiguracoes(), QStringLiteral("ok:leConfiguracoes"));
    EXPECT_EQ(m_seen.path, QStringLiteral("/KZQAppServer.dll/soap/IKZQData"));
}

TEST_F(Proxies, FailuresBecomeServiceErrors)
{
    // The HTTP error message is expected to end with this SOAPAction for login.
    const QString action = QStringLiteral("urn:UKZQData-IKZQData#login");
    // Runs fn and returns the ServiceError it throws. If nothing is thrown, it records a failure
    // and returns an empty error, so the checks that follow still run.
    const auto fails = [](const std::function<void()> &fn) -> ServiceError {
        try {
            fn();
        } catch (const ServiceError &e) {
            return e;
        }
        ADD_FAILURE() << "no ServiceError";
        return ServiceError(QString());
    };
    // A SOAP fault.
    m_server.setHandler([](const tvtest::RecordedRequest &) {
        // A fault with status 500 becomes Kind::Fault carrying the fault text. what() gives the
        // same text as UTF-8 bytes.
        return Reply{500, "text/xml", tvtest::toStd(writeFault(QStringLiteral("Operação não autorizada."))), {}};
    });
    ServiceError e = fails([] { GetIKZQData()->login(s("u"), s("p")); });
    EXPECT_EQ(e.kind(), ServiceError::Kind::Fault);
    EXPECT_EQ(e.message(), QStringLiteral("Operação não autorizada."));
    EXPECT_STREQ(e.what(), "Opera\xc3\xa7\xc3\xa3o n\xc3\xa3o autorizada."); // UTF-8

    // 404 and an HTML page.
    m_server.setHandler([](const tvtest::RecordedRequest &) { return Reply{404, "text/html", "<html/>", {}}; });
    e = fails([] { GetIKZQData()->login(s("u"), s("p")); });
    EXPECT_EQ(e.kind(), ServiceError::Kind::Http);
    EXPECT_TRUE(e.message().endsWith(QStringLiteral(" - SOAPAction:") + action));
    m_server.setHandler([](const tvtest::RecordedRequest &) { return Reply{200, "text/html", "<html/>", {}}; });
    EXPECT_EQ(fails([] { GetIKZQData()->login(s("u"), s("p")); }).kind(), ServiceError::Kind::Http);

    // A Boolean answer that is not one.
    m_server.setHandler([](const tvtest::RecordedRequest &) {
        return Reply{200,
                     "text/xml",
                     tvtest::toStd(writeResponse(u"urn:UKZQData-IKZQData", u"EnviamailPwd",
                                                 Param::string(QStringLiteral("return"), QStringLiteral("sim")))),
                     {}};
    });
    EXPECT_EQ(fails([] { GetIKZQData()->EnviamailPwd(s("n"), s("e")); }).kind(), ServiceError::Kind::Malformed);

    // A download answer without the file.
    m_server.setHandler([](const tvtest::RecordedRequest &) {
        return Reply{200,
                     "text/xml",
                     tvtest::toStd(writeResponse(u"urn:KZQTransfDataIntf-IKZQTransfData", u"DownloadFile",
                                                 Param::string(QStringLiteral("return"), QString()))),
                     {}};
    });
    EXPECT_EQ(fails([] { GetIKZQTransfData()->DownloadFile(s("a"), s("b"), s("c"), 1); }).kind(),
              ServiceError::Kind::Malformed);
}

// Covers the two transport failures: a server that never answers, and a port nobody listens on.
// Both become Kind::Transport, and the message names the URL.
TEST_F(Proxies, ServerDownAndSilentServerUseTheSettings)
{
    // A silent server: the low-speed setting of the settings file ends the call.
    writeFile("TessariaVavevide.ini",
              QStringLiteral("[Services]\nDevelopment=%1\n[Http]\nLowSpeedTimeout=1\n").arg(m_server.base()).toUtf8());
    // The silent handler never replies. With LowSpeedTimeout=1 from the [Http] section, the call
    // ends as Transport, with the message ending in the full URL and the SOAPAction.
    m_server.setHandler(m_server.silent());
    try {
        GetIKZQData()->leConfiguracoes();
        ADD_FAILURE() << "no error";
    } catch (const ServiceError &e) {
        EXPECT_EQ(e.kind(), ServiceError::Kind::Transport);
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(" - URL:") + m_server.base() +
                                         QStringLiteral("/KZQ/KZQAppServer.dll/soap/IKZQData - SOAPAction:"
                                                        "urn:UKZQData-IKZQData#leConfiguracoes")))
            << e.what();
    }

    // Nobody listening.
    int port;
    {
        // The server is destroyed at the end of this block, so the port it held has just been
        // closed when login tries it.
        TestServer gone;
        port = gone.port();
    }
    writeFile("TessariaVavevide.ini",
              QStringLiteral("[Services]\nDevelopment=http://127.0.0.1:%1\n").arg(port).toUtf8());
    try {
        GetIKZQData()->login(s("u"), s("p"));
        ADD_FAILURE() << "no error";
    } catch (const ServiceError &e) {
        EXPECT_EQ(e.kind(), ServiceError::Kind::Transport);
        EXPECT_TRUE(e.message().contains(QStringLiteral(" - URL:http://127.0.0.1:%1/").arg(port))) << e.what();
    }
}

// setCallHandler replaces the HTTP transport, so the handler receives each call as a ServiceCall
// and answers it with text or a file. A NoNetwork SoapError is turned into tv::SilentAbort.
// Passing an empty function puts the HTTP transport back.
TEST_F(Proxies, CallHandlerSeamAndSilentAbort)
{
    QList<service::ServiceCall> calls;
    service::setCallHandler([&](const service::ServiceCall &c) {
        calls.append(c);
        // Simulates a machine with no network for one operation, while the other calls still get
        // answers.
        if (c.operation == u"ValidaPrazos")
            throw SoapError(SoapError::Kind::NoNetwork, QStringLiteral("Network is unreachable"));
        if (c.operation == u"DownloadFile")
            return service::fileAnswer("abc");
        return service::textAnswer(QStringLiteral("<r><flag>1</flag></r>"));
    });
    EXPECT_EQ(GetIKZQData()->login(s("u"), s("p")), QStringLiteral("<r><flag>1</flag></r>"));
    EXPECT_EQ(GetIKZQTransfData()->DownloadFile(s("a"), s("b"), s("c"), 1).data(), QByteArray("abc"));
    // No network at all is the silent abort.
    EXPECT_THROW(GetIKZQData()->ValidaPrazos(s("E"), 2024), tv::SilentAbort);
    service::setCallHandler({});

    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].operation, QStringLiteral("login"));
    EXPECT_EQ(calls[0].iface, Interface::Data);
    // params keeps the table's order: login's second parameter is Password, carrying the text "p".
    EXPECT_EQ(calls[0].params[1].name, QStringLiteral("Password"));
    EXPECT_EQ(calls[0].params[1].text, QStringLiteral("p"));
    EXPECT_TRUE(m_server.requests().empty()); // nothing went over HTTP

    // The transport is back.
    EXPECT_EQ(GetIKZQData()->leConfiguracoes(), QStringLiteral("ok:leConfiguracoes"));
}

// invoke checks the arguments against the table before anything is sent. A wrong count, an integer
// where a string belongs, or an unknown operation each throw std::logic_error, and the server
// records no request.
TEST_F(Proxies, ArgumentsAreCheckedAgainstTheTable)
{
    // Built directly on the server URL, without the settings files.
    const IKZQData d(m_server.url());
    EXPECT_THROW(d.invoke("login", {s("only one")}), std::logic_error);
    EXPECT_THROW(d.invoke("login", {s("u"), qint32(1)}), std::logic_error);
    EXPECT_THROW(d.invoke("NoSuchOperation", {}), std::logic_error);
    EXPECT_TRUE(m_server.requests().empty());
}

// Each raw reply is either read in full (the file, or the text "valor") or refused as Malformed.
// The refusal message must contain the case's error fragment, which names the reason, such as the
// encoding, the header or the host.
TEST_F(Proxies, AnswersAreReadWholeOrRefusedWithTheReason)
{
    // A file holding every byte value, also sent quoted-printable in the first case to check that
    // decoding gives the same bytes back.
    const QByteArray file = tvtest::everyByteValue(4);
    const QByteArray qp = tvtest::quotedPrintable(file);

    const QByteArray open = "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\""
                            " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    // mustUnderstand="1" marks the header as mandatory. The refusal is expected to name it as
    // {urn:t}T; the optional case sends the same header with "0" and is read normally.
    const QByteArray mustHeader = "<S:Header><t:T xmlns:t=\"urn:t\" S:mustUnderstand=\"1\">1</t:T></S:Header>";
    auto body = [](const char *op, const QByteArray &result) {
        return "<S:Body><m:" + QByteArray(op) + "Response xmlns:m=\"urn:x\">" + result + "</m:" + op +
               "Response></S:Body>";
    };
    // A download answer: the envelope part (Content-ID "env"), then one part with these headers and content.
    auto download = [&](const QByteArray &envelope, const QByteArray &partHeaders, const QByteArray &content) {
        return Reply{200,
                     "multipart/related; type=\"text/xml\"; start=\"<env>\"; boundary=b",
                     tvtest::toStd("--b\r\nContent-Type: text/xml\r\nContent-ID: <env>\r\n\r\n" + envelope +
                                   "\r\n--b\r\n" + partHeaders + "\r\n" + content + "\r\n--b--\r\n"),
                     {}};
    };
    const QByteArray fileReturn = body("DownloadFile", "<return href=\"cid:f\"/>");
    const QByteArray textAnswer = open + body("leConfiguracoes", "<return>valor</return>") + "</S:Envelope>";
    // Among the refusals: an href to the envelope part itself ("anexo em falta"), a header placed
    // after the Body, two return elements, xsi:nil with content, a text answer given as an
    // attachment, and a text answer at an outside URL.
    const struct
    {
        const char *what;
        bool isDownload;
        Reply reply;
        // Each non-null fragment is searched for in the error message, not matched exactly.
        const char *error; // nullptr: read as the file (download) or as "valor"
    } cases[] = {
        {"quoted-printable file", true,
         download(open + fileReturn + "</S:Envelope>",
                  "Content-ID: <f>\r\nContent-Transfer-Encoding: quoted-printable\r\n", qp),
         nullptr},
        {"folded part headers", true,
         download(
             open + fileReturn + "</S:Envelope>",
             "Content-Type: application/binary;\r\n name=x\r\nContent-ID:\r\n\t<f>\r\nContent-Length:\r\n 1024\r\n",
             file),
         nullptr},
        {"unknown encoding", true,
         download(open + fileReturn + "</S:Envelope>", "Content-ID: <f>\r\nContent-Transfer-Encoding: x-gzip\r\n",
                  file),
         "x-gzip"},
        {"reference to the envelope part", true,
         download(open + body("DownloadFile", "<return href=\"cid:env\"/>") + "</S:Envelope>", "Content-ID: <f>\r\n",
                  file),
         "anexo em falta"},
        {"mandatory header on a download", true,
         download(open + mustHeader + fileReturn + "</S:Envelope>", "Content-ID: <f>\r\n", file), "{urn:t}T"},
        {"header after the body", true,
         download(open + fileReturn + mustHeader + "</S:Envelope>", "Content-ID: <f>\r\n", file),
         "Header vem depois do Body"},
        {"optional header", false,
         envelope(open + "<S:Header><t:T xmlns:t=\"urn:t\" S:mustUnderstand=\"0\"/></S:Header>" +
                  body("leConfiguracoes", "<return>valor</return>") + "</S:Envelope>"),
         nullptr},
        {"mandatory header on a text", false,
         envelope(open + mustHeader + body("leConfiguracoes", "<return>valor</return>") + "</S:Envelope>"), "{urn:t}T"},
        {"two results", false,
         envelope(open + body("leConfiguracoes", "<return>valor</return><return>outro</return>") + "</S:Envelope>"),
         "mais de um resultado"},
        {"nil with content", false,
         envelope(open + body("leConfiguracoes", "<return xsi:nil=\"true\">valor</return>") + "</S:Envelope>"), "nulo"},
        {"text sent as an attachment", false,
         download(open + body("leConfiguracoes", "<return href=\"cid:f\"/>") + "</S:Envelope>",
                  "Content-ID: <f>\r\nContent-Type: text/plain\r\n", "valor"),
         "cid:f"},
        {"text at a URL", false,
         envelope(open + body("leConfiguracoes", "<return href=\"http://x.example/valor\"/>") + "</S:Envelope>"),
         "x.example"},
        {"plain text answer", false, envelope(textAnswer), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // c is captured by reference; it lives for the whole iteration in which the server answers
        // with it.
        m_server.setHandler([&c](const tvtest::RecordedRequest &) { return c.reply; });
        try {
            if (c.isDownload)
                EXPECT_EQ(GetIKZQTransfData()->DownloadFile(s("a"), s("b"), s("c"), 1).data(), file);
            else
                EXPECT_EQ(GetIKZQData()->leConfiguracoes(), QStringLiteral("valor"));
            // Reached only after a successful read, which is right only for cases that expect no
            // error.
            EXPECT_EQ(c.error, nullptr) << "read";
        } catch (const ServiceError &e) {
            // ASSERT inside the catch ends the test at the first refusal a readable case did not
            // expect.
            ASSERT_NE(c.error, nullptr) << e.message().toStdString();
            EXPECT_EQ(e.kind(), ServiceError::Kind::Malformed);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.error))) << e.message().toStdString();
        }
    }
}

// A call the server refuses for an ended session, which the same account does not take over: a command's general
// catch around it does not keep it, so the command goes no further than the refused call and sends nothing more.
// Each call is waited for on a worker of its own thread's loop, the refused one included.
TEST_F(Proxies, AGeneralCatchAroundARefusedCallDoesNotKeepTheCommandGoing)
{
    QStringList sent;
    QSet<bool> onThisThread;
    const QThread *self = QThread::currentThread();
    // Every call is refused with the session-ended text and fault code. The handler records the
    // operation and whether it ran on the test's thread.
    service::setCallHandler([&](const service::ServiceCall &c) -> soap::CallResult {
        sent << c.operation;
        onThisThread.insert(QThread::currentThread() == self);
        throw SoapError(SoapError::Kind::Fault, QString::fromUtf8(service::kSessionEndedText),
                        QLatin1String(service::kSessionEndedFaultCode));
    });
    int reactions = 0;
    // Returning false means the session is not taken over; reactions counts how often the handler
    // was asked.
    setSessionEndedHandler([&] {
        ++reactions;
        return false;
    });
    QStringList ran;
    // guard returns false because the command was stopped. Nothing is appended to ran: neither the
    // general catch nor the line after the first call runs.
    const bool ok = guard([&] {
        try {
            GetIKZQData()->leConfiguracoes();
            ran << QStringLiteral("answer");
        } catch (const std::exception &) {
            ran << QStringLiteral("kept by the general catch");
        }
        // Never reached, so leSubmissoes is never sent and sent holds only leConfiguracoes.
        GetIKZQData()->leSubmissoes(s("501234567"), 2024);
        ran << QStringLiteral("went on");
    });
    setSessionEndedHandler({});
    service::setCallHandler({});
    EXPECT_FALSE(ok);
    EXPECT_EQ(ran, QStringList());
    EXPECT_EQ(sent, QStringList{QStringLiteral("leConfiguracoes")});
    EXPECT_EQ(reactions, 1);
    // The set holds only false, so every refused call ran on a thread other than the test's own.
    EXPECT_EQ(onThisThread, QSet<bool>{false});
}
