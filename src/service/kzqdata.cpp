/*
 * Turns each typed service method into one checked, blocking SOAP call. The methods of IKZQData
 * and IKZQTransfData wrap their parameters as Arg values and pass them through Proxy::text or
 * Proxy::boolean to Proxy::invoke. invoke looks the operation up in the operation table and checks
 * the argument count and types. It builds a ServiceCall and sends it through the test handler when
 * one is set, or through the SOAP transport otherwise, always by way of waited. Transport failures
 * become the program's own errors, and a session-ended fault makes invoke resume the session and
 * send the same call again. The only shared state is the process-wide call handler behind a mutex.
 */
#include "service/kzqdata.h"

#include "platform/soap/soaperror.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"

#include <QMutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tv {

namespace service {

namespace {

// Guards handler: setCallHandler writes it under this lock and invoke copies it under this lock,
// so neither ever touches it unguarded.
QMutex handlerMutex;
// Empty means the real transport; when it holds a function, that function answers every proxy's
// calls in place of HTTP.
CallHandler handler;

// Gives the type names used only in mismatch's message; "?" covers a value outside the listed
// enumerators.
const char *typeName(soap::ValueType t)
{
    switch (t) {
    case soap::ValueType::String:
        return "string";
    case soap::ValueType::WideString:
        return "WideString";
    case soap::ValueType::Integer:
        return "Integer";
    case soap::ValueType::Double:
        return "Double";
    case soap::ValueType::Date:
        return "TDate";
    case soap::ValueType::DateTime:
        return "TDateTime";
    case soap::ValueType::Boolean:
        return "Boolean";
    case soap::ValueType::Attachment:
        return "attachment";
    }
    return "?";
}

// Reports a wrong argument type as a programming error, e.g. "argument X of Y must be Integer"
// when an Integer parameter got a QString.
[[noreturn]] void mismatch(const OperationDef &op, const ParamDef &p)
{
    throw std::logic_error("argument " + std::string(p.name) + " of " + std::string(op.name) + " must be " +
                           typeName(p.type));
}

// Maps the transport's error kinds onto ServiceError kinds one to one; Transport and NoNetwork
// both fall through to Transport. failed never passes NoNetwork here, because it throws
// SilentAbort for that kind first.
ServiceError::Kind serviceKind(soap::SoapError::Kind k)
{
    switch (k) {
    case soap::SoapError::Kind::Malformed:
        return ServiceError::Kind::Malformed;
    case soap::SoapError::Kind::Fault:
        return ServiceError::Kind::Fault;
    case soap::SoapError::Kind::Http:
        return ServiceError::Kind::Http;
    case soap::SoapError::Kind::File:
        return ServiceError::Kind::File;
    case soap::SoapError::Kind::Transport:
    case soap::SoapError::Kind::NoNetwork:
        break;
    }
    return ServiceError::Kind::Transport;
}

// A failed call as the program's errors: no network at all ends the command silently.
[[noreturn]] void failed(const soap::SoapError &e)
{
    // This check comes first so that a missing network never turns into a visible ServiceError.
    if (e.kind() == soap::SoapError::Kind::NoNetwork)
        throw SilentAbort();
    // Only Fault errors carry a fault code, and the two busy codes become ServerBusy with the
    // server's message. Every other fault becomes an ordinary ServiceError of kind Fault.
    if (e.kind() == soap::SoapError::Kind::Fault &&
        (e.faultCode() == QLatin1String(kServerBusyFaultCode) || e.faultCode() == QLatin1String(kHeldBackFaultCode)))
        throw ServerBusy(e.message());
    // The message is kept as the transport gave it; only the kind is translated.
    throw ServiceError(e.message(), serviceKind(e.kind()));
}

// Every call is waited for (Application::waitFor): on the user-interface thread it goes out from a worker while the
// windows are drawn and refuse input. The worker uses the waiting thread's session in place, its cookie jar and its
// kept connection (so the call pays no connection or TLS handshake of its own): whatever the answer sets is kept, the
// call's failures included, and so is whatever a call made meanwhile (a timer's) sets. Off that thread the call runs
// in place.
soap::CallResult waited(const std::function<soap::CallResult()> &send)
{
    // When true, the calling thread sends the call itself and no worker or session hand-over takes
    // place.
    if (app().waitsInPlace())
        return send();
    // result is filled by the lambda through a reference, so the value read below depends on
    // waitFor returning only after send has finished.
    soap::CallResult result;
    // The session is taken on the waiting thread before the worker starts. The worker's
    // SessionScope then installs that same session for the duration of send.
    const soap::SessionState session = soap::currentSession();
    app().waitFor([&] {
        const soap::SessionScope scope(session);
        result = send();
    });
    return result;
}

} // namespace

// Takes effect for calls that copy the handler after this returns; a call already under way keeps
// the copy it took.
void setCallHandler(CallHandler h)
{
    QMutexLocker lock(&handlerMutex);
    handler = std::move(h);
}

// Builds the shape that Proxy::text reads: a result named "return" of type string holding the
// text. With no href and no attachment it passes invoke's result check for every non-attachment
// operation.
soap::CallResult textAnswer(const QString &text)
{
    soap::CallResult r;
    r.result.name = QStringLiteral("return");
    r.result.typeName = QStringLiteral("string");
    r.result.text = text;
    return r;
}

// The result refers to "cid:file" and carries the data as its attachment. invoke accepts this only
// for an operation whose result type is Attachment; for any other operation it throws a Malformed
// ServiceError.
soap::CallResult fileAnswer(const QByteArray &data)
{
    soap::CallResult r;
    r.result.name = QStringLiteral("return");
    r.result.href = QStringLiteral("cid:file");
    r.hasAttachment = true;
    r.attachment = data;
    return r;
}

// Reads the client settings file at construction, so the proxy keeps the time-outs and CA file
// that were current at that moment.
Proxy::Proxy(Interface iface, QString url)
    : m_iface(iface), m_url(std::move(url)), m_http(httpSettingsOf(clientSettings()))
{
}

// Uses the given HTTP settings as they are and does not look at the settings file.
Proxy::Proxy(Interface iface, QString url, const soap::HttpSettings &http)
    : m_iface(iface), m_url(std::move(url)), m_http(http)
{
}

// Validates, builds and sends one call, and returns its raw result. A SoapError goes through
// failed, and a session-ended fault loops back to send again.
soap::CallResult Proxy::invoke(std::string_view operationName, std::span<const Arg> args) const
{
    const OperationDef &op = operation(m_iface, operationName);
    // The count is checked before anything is built. For example, an operation with one declared
    // parameter called with two arguments throws "<name> takes 1 arguments".
    if (args.size() != op.params.size())
        throw std::logic_error(std::string(op.name) + " takes " + std::to_string(op.params.size()) + " arguments");

    // Another account has signed in over a refused call and the previous account's commands are still ending:
    // nothing of theirs goes out under the new session.
    if (sessionEnding())
        throw SessionEnded(true);

    // The parameter and attachment lists start empty and are filled below in the table's order;
    // the operation goes out under its qualified name.
    ServiceCall call{m_iface, m_url, op.qname(), {}, {}};
    call.params.reserve(qsizetype(args.size()));
    // A SoapError raised while the parameters are being built is translated by failed, just like
    // one raised during the send.
    try {
        // The arguments are walked in step with op.params; the size check above keeps arg inside
        // the span.
        auto arg = args.begin();
        for (const ParamDef &p : op.params) {
            // The parameter goes out under its wire name, not its table name.
            const QString name = p.wire();
            const Arg &a = *arg++;
            switch (p.type) {
            // Both string types need a QString; the table's type alone chooses which parameter
            // constructor is used.
            case soap::ValueType::String:
            case soap::ValueType::WideString:
                if (!std::holds_alternative<QString>(a))
                    mismatch(op, p);
                call.params.append(p.type == soap::ValueType::String
                                       ? soap::Param::string(name, std::get<QString>(a))
                                       : soap::Param::wideString(name, std::get<QString>(a)));
                break;
            case soap::ValueType::Integer:
                if (!std::holds_alternative<qint32>(a))
                    mismatch(op, p);
                call.params.append(soap::Param::integer(name, std::get<qint32>(a)));
                break;
            // Accepts either an exact Decimal or a double, but not qint32. An int passed for a
            // Double parameter therefore ends in mismatch.
            case soap::ValueType::Double:
                if (const auto *exact = std::get_if<soap::Decimal>(&a))
                    call.params.append(soap::Param::number(name, *exact));
                else if (const auto *d = std::get_if<double>(&a))
                    call.params.append(soap::Param::number(name, *d));
                else
                    mismatch(op, p);
                break;
            case soap::ValueType::Date:
                if (!std::holds_alternative<QDate>(a))
                    mismatch(op, p);
                call.params.append(soap::Param::date(name, std::get<QDate>(a)));
                break;
            case soap::ValueType::DateTime:
                if (!std::holds_alternative<QDateTime>(a))
                    mismatch(op, p);
                call.params.append(soap::Param::dateTime(name, std::get<QDateTime>(a)));
                break;
            case soap::ValueType::Boolean:
                if (!std::holds_alternative<bool>(a))
                    mismatch(op, p);
                call.params.append(soap::Param::boolean(name, std::get<bool>(a)));
                break;
            // The argument must be a non-null Attachment pointer. A fresh content id links the
            // MIME part to the parameter that refers to it.
            case soap::ValueType::Attachment: {
                if (!std::holds_alternative<const soap::Attachment *>(a) || !std::get<const soap::Attachment *>(a))
                    mismatch(op, p);
                const QByteArray cid = soap::newContentId();
                call.attachments.append(soap::MimePart::binary(cid, std::get<const soap::Attachment *>(a)->content()));
                call.params.append(soap::Param::attachment(name, cid));
                break;
            }
            }
        }
    } catch (const soap::SoapError &e) {
        failed(e);
    }

    // Copied once and unlocked before sending, so a slow handler never blocks setCallHandler, and
    // every resend of this call uses the same handler.
    CallHandler h;
    {
        QMutexLocker lock(&handlerMutex);
        h = handler;
    }
    // Repeats only after resumeEndedSession has resumed the session. Every other path either
    // returns or throws.
    for (;;) {
        soap::CallResult result;
        bool sessionEnded = false;
        try {
            // The call, with its parameters, attachments and content ids, is built once above and
            // reused unchanged by every resend.
            result = waited([&] {
                if (h)
                    return h(call);
                // The request is assembled inside the lambda, so it is built on whichever thread
                // waited runs send on. The namespace comes from the proxy's interface, not from
                // the URL.
                const soap::CallRequest request{call.url, interfaceNamespace(m_iface), call.operation, call.params,
                                                call.attachments};
                return soap::call(request, m_http);
            });
        } catch (const soap::SoapError &e) {
            // Only the session-ended fault code survives this catch; every other SoapError leaves
            // through failed.
            if (e.kind() != soap::SoapError::Kind::Fault || e.faultCode() != QLatin1String(kSessionEndedFaultCode))
                failed(e);
            sessionEnded = true;
        }
        if (sessionEnded) {
            // Every call of the program passes here: a session the server no longer keeps is reacted to once, for
            // every command, outside the fault's handler. The server did nothing with the refused call: once the
            // same account has signed in again it is sent again, under the new session, and its answer is the
            // command's.
            const SessionResume r = resumeEndedSession();
            // r.said is passed on to SessionEnded unchanged.
            if (!r.resumed)
                throw SessionEnded(r.said);
            // Sends the same call again under the resumed session.
            continue;
        }
        // A text or a Boolean comes in the result itself: one that refers to an attachment is not read as empty.
        if (op.resultType != soap::ValueType::Attachment && (result.hasAttachment || !result.result.href.isEmpty()))
            throw ServiceError(QStringLiteral("Resposta inválida do serviço (%1): o resultado refere %2 em vez de "
                                              "trazer o valor")
                                   .arg(QString(op.qname()), result.result.href.left(200)),
                               ServiceError::Kind::Malformed);
        // For an Attachment operation, the result is returned even when it holds no attachment;
        // DownloadFile checks that case itself.
        return result;
    }
}

// Returns the answer's text, which is empty when the result carries none.
QString Proxy::text(std::string_view operation, std::initializer_list<Arg> args) const
{
    return invoke(operation, args).result.text;
}

QString Proxy::text(std::string_view operation, std::span<const Arg> args) const
{
    return invoke(operation, args).result.text;
}

// The Boolean answer arrives as text. Text that parseBool cannot read becomes a Malformed
// ServiceError quoting the operation name and the text that was received.
bool Proxy::boolean(std::string_view operation, std::initializer_list<Arg> args) const
{
    const soap::CallResult r = invoke(operation, args);
    if (const auto b = soap::parseBool(r.result.text))
        return *b;
    throw ServiceError(QStringLiteral("Resposta inválida do serviço (%1): \"%2\"")
                           .arg(QLatin1StringView(operation.data(), qsizetype(operation.size())), r.result.text),
                       ServiceError::Kind::Malformed);
}

} // namespace service

using service::Arg;
using service::Interface;

namespace {

// Builds the QString alternative of Arg for a string argument; the other arguments convert into
// Arg from their own types.
Arg a(const QString &s)
{
    return Arg(s);
}

} // namespace

// ---- IKZQData ------------------------------------------------------------------------------------------------

IKZQData::IKZQData(QString url) : Proxy(Interface::Data, std::move(url)) {}
// Skips the settings file; GetIKZQData uses this form with the time-outs taken from serviceTarget.
IKZQData::IKZQData(QString url, const soap::HttpSettings &http) : Proxy(Interface::Data, std::move(url), http) {}

// Expands to EntityBlock's 31 values in declaration order: 22 strings, 3 dates, 5 integers and
// Historial. invoke checks the count and the types, but two neighbouring strings given in swapped
// order would still pass.
#define ENT_ARGS(e)                                                                                                    \
    a(e.NIF), a(e.NomeEntidade), a(e.NaturazaJuridica), a(e.NISS), a(e.IBAN), a(e.Banco), a(e.DiarioRepublica),        \
        a(e.RepresentanteLegal), a(e.CargoOcupado), a(e.Site), a(e.UtilidadePublicaDiarioRep),                         \
        a(e.MeritoVavevideDiarioRep), a(e.OutrasReferencias), a(e.Morada), a(e.CodigoPostal),                          \
        a(e.DescricaoCodigoPostal), a(e.Freguesia), a(e.Email), a(e.NomeContacto), a(e.CargoOcupadoContacto),          \
        a(e.OutrosContactos), a(e.TipoEntidade), e.DataUltimaContagem, e.DataConstituicao, e.DataPublicacaoEstatutos,  \
        e.Telefone1, e.Telefone2, e.NoSocios, e.NoTrabAssalTempoInteiro, e.NoTrabAssalTempoParcial, a(e.Historial)

// Shares the block with InserirEntidade, and the table must give both operations the same 31
// parameters.
QString IKZQData::InserirEntidadeNova(const EntityBlock &e) const
{
    return text("InserirEntidadeNova", {ENT_ARGS(e)});
}

QString IKZQData::InserirEntidade(const EntityBlock &e) const
{
    return text("InserirEntidade", {ENT_ARGS(e)});
}

#undef ENT_ARGS

// Each wrapper lists its arguments in the operation's own order. A plain qint32 matches an Integer
// parameter directly, without a.
QString IKZQData::InserirModalidade_Candidatura(const QString &NIF, qint32 ANO, qint32 AnosCandidatura,
                                                const QString &TipoCandidatura, qint32 NumeroParticipacoes) const
{
    return text("InserirModalidade_Candidatura",
                {a(NIF), ANO, AnosCandidatura, a(TipoCandidatura), NumeroParticipacoes});
}

QString IKZQData::InserirEspacos_Trabalho(const QString &NIF, const QString &Tipo, const QString &TipoOcupacao,
                                          const QString &CedidoCamara, const QString &Morada, qint32 ANO,
                                          qint32 Linha) const
{
    return text("InserirEspacos_Trabalho", {a(NIF), a(Tipo), a(TipoOcupacao), a(CedidoCamara), a(Morada), ANO, Linha});
}

QString IKZQData::InserirAtividades_Ano_Anterior(const QString &NIF, const QString &Evento, const QString &Local_,
                                                 const QDate &Data, const QString &OutrasInformacoes, qint32 ANO,
                                                 qint32 Numero) const
{
    // Data is passed as a QDate, so the table must declare it as a Date parameter; a QDateTime
    // would be a mismatch.
    return text("InserirAtividades_Ano_Anterior",
                {a(NIF), a(Evento), a(Local_), Data, a(OutrasInformacoes), ANO, Numero});
}

QString IKZQData::InserirParticipacoes_Eventos_Camara(const QString &NIF, const QString &Evento, const QString &Local_,
                                                      const QDate &Data, const QString &OutrasInformacoes, qint32 ANO,
                                                      qint32 Numero) const
{
    return text("InserirParticipacoes_Eventos_Camara",
                {a(NIF), a(Evento), a(Local_), Data, a(OutrasInformacoes), ANO, Numero});
}

QString IKZQData::InserirAtividades_A_Desenvolver(
    const QString &NIF, const QString &AcoesDesenvolver, const QString &PrazosFasesExecucao,
    const QString &MeiosDivulgacaoPromocao, const QString &ParceriasIntercambios, const QString &PublicosDestinatarios,
    const QString &OutrosElementosRelevantes, const QString &Caracterizacao, const QString &Objetivos, qint32 ANO,
    qint32 Numero, qint32 Ano_Atividade, const soap::Decimal &Orcamento) const
{
    // Orcamento is passed as a Decimal, so it goes out as an exact number rather than as a double.
    return text("InserirAtividades_A_Desenvolver",
                {a(NIF), a(AcoesDesenvolver), a(PrazosFasesExecucao), a(MeiosDivulgacaoPromocao),
                 a(ParceriasIntercambios), a(PublicosDestinatarios), a(OutrosElementosRelevantes), a(Caracterizacao),
                 a(Objetivos), ANO, Numero, Ano_Atividade, Orcamento});
}

QString IKZQData::InserirJustificacao_Candidatura(const QString &NIF, qint32 ANO, const QString &Justificacao) const
{
    return text("InserirJustificacao_Candidatura", {a(NIF), ANO, a(Justificacao)});
}

QString IKZQData::InserirApoio_Ano_Anterior(const QString &NIF, qint32 ANO, const soap::Decimal &FundosEuropeus,
                                            const soap::Decimal &AdministracaoCentral, const soap::Decimal &OCamarasRS,
                                            const soap::Decimal &OCamarasExRS, const soap::Decimal &JFreguesias,
                                            const soap::Decimal &MecenatoPatrocinios, const soap::Decimal &Outros,
                                            const soap::Decimal &Total, const QString &DescricaoOutros) const
{
    // All eight amounts, Total included, are sent as given; no total is computed here.
    return text("InserirApoio_Ano_Anterior",
                {a(NIF), ANO, FundosEuropeus, AdministracaoCentral, OCamarasRS, OCamarasExRS, JFreguesias,
                 MecenatoPatrocinios, Outros, Total, a(DescricaoOutros)});
}

QString IKZQData::InserirApoio_Ano_Anterior_Outros(const QString &NIF, const QString &Entidade,
                                                   const QString &TipoApoio, qint32 ANO, qint32 Linha) const
{
    return text("InserirApoio_Ano_Anterior_Outros", {a(NIF), a(Entidade), a(TipoApoio), ANO, Linha});
}

QString IKZQData::InserirOrcam_Apoio_Financeiro(const QString &NIF, qint32 ANO, qint32 AnoReferencia,
                                                const BudgetBlock &b) const
{
    // The argument count depends on the budget field table, so a vector is built here instead of a
    // braced list.
    std::vector<Arg> args{a(NIF), ANO, AnoReferencia};
    // The three leading arguments plus one for each budget field.
    args.reserve(3 + service::kBudgetFieldCount);
    // The fields are appended in kBudgetFields order through their member pointers, and that order
    // must match the operation's parameters after AnoReferencia.
    for (const service::BudgetField &f : service::kBudgetFields)
        args.emplace_back(b.*f.member);
    // The span overload is used because the list is built at run time.
    return text("InserirOrcam_Apoio_Financeiro", std::span<const Arg>(args));
}

QString IKZQData::InserirAuto_Avaliacao(const QString &NIF, const QString &id, qint32 ANO, qint32 Valor,
                                        const QString &Justificacao) const
{
    return text("InserirAuto_Avaliacao", {a(NIF), a(id), ANO, Valor, a(Justificacao)});
}

QString IKZQData::InserirApoio_Financeiro(const QString &NIF, const QString &TipoEntidade, const QString &Codigo,
                                          const QString &Questao, qint32 ANO, qint32 Numero,
                                          const QString &Justificacao) const
{
    return text("InserirApoio_Financeiro",
                {a(NIF), a(TipoEntidade), a(Codigo), a(Questao), ANO, Numero, a(Justificacao)});
}

QString IKZQData::InserirDocumentos(const QString &NIF, const QString &id, const QString &NomeFicheiro,
                                    const QString &Localizacao, qint32 ANO, qint32 Contador) const
{
    return text("InserirDocumentos", {a(NIF), a(id), a(NomeFicheiro), a(Localizacao), ANO, Contador});
}

QString IKZQData::InserirConfiguracoes(const QString &Mail_Notificacao, const QString &Mail_Admin,
                                       const QString &Tipo_Ficheiros, const QString &Ultima_Versao,
                                       const QString &Versao_Para_Submissao, const QString &Entid_Excep,
                                       qint32 Tamanho_Maximo_Ficheiros_MB, qint32 Numero_Max_Anexos,
                                       qint32 Escala_Avaliacao) const
{
    return text("InserirConfiguracoes",
                {a(Mail_Notificacao), a(Mail_Admin), a(Tipo_Ficheiros), a(Ultima_Versao), a(Versao_Para_Submissao),
                 a(Entid_Excep), Tamanho_Maximo_Ficheiros_MB, Numero_Max_Anexos, Escala_Avaliacao});
}

QString IKZQData::InserirPrazos(const QString &Tipo, qint32 ANO, const QDateTime &Data_Inicio,
                                const QDateTime &Data_Fim) const
{
    return text("InserirPrazos", {a(Tipo), ANO, Data_Inicio, Data_Fim});
}

QString IKZQData::LeEntidade(const QString &NIF) const
{
    return text("LeEntidade", {a(NIF)});
}

QString IKZQData::LeEntidadeSeq(const QString &NIF, qint32 ANO) const
{
    return text("LeEntidadeSeq", {a(NIF), ANO});
}

QString IKZQData::LeEntidadeHistorial(const QString &NIF) const
{
    return text("LeEntidadeHistorial", {a(NIF)});
}

QString IKZQData::LeModalidade_Candidatura(const QString &NIF, qint32 ANO) const
{
    return text("LeModalidade_Candidatura", {a(NIF), ANO});
}

QString IKZQData::LeEspacos_Trabalho(const QString &NIF, const QString &Tipo, qint32 ANO, qint32 Linha) const
{
    return text("LeEspacos_Trabalho", {a(NIF), a(Tipo), ANO, Linha});
}

QString IKZQData::LeAtividades_Ano_Anterior(const QString &NIF, qint32 ANO, qint32 Numero) const
{
    return text("LeAtividades_Ano_Anterior", {a(NIF), ANO, Numero});
}

QString IKZQData::LeParticipacoes_Eventos_Camara(const QString &NIF, qint32 ANO, qint32 Numero) const
{
    return text("LeParticipacoes_Eventos_Camara", {a(NIF), ANO, Numero});
}

QString IKZQData::LeAtividades_A_Desenvolver(const QString &NIF, qint32 ANO, qint32 Numero) const
{
    return text("LeAtividades_A_Desenvolver", {a(NIF), ANO, Numero});
}

QString IKZQData::LeJustificacao_Candidatura(const QString &NIF, qint32 ANO) const
{
    return text("LeJustificacao_Candidatura", {a(NIF), ANO});
}

QString IKZQData::LeApoio_Ano_Anterior(const QString &NIF, qint32 ANO) const
{
    return text("LeApoio_Ano_Anterior", {a(NIF), ANO});
}

QString IKZQData::LeApoio_Ano_Anterior_Outros(const QString &NIF, qint32 Linha, qint32 ANO) const
{
    // Linha comes before ANO here, while InserirApoio_Ano_Anterior_Outros takes ANO before Linha.
    // Each wrapper follows its own operation's order.
    return text("LeApoio_Ano_Anterior_Outros", {a(NIF), Linha, ANO});
}

QString IKZQData::LeOrcam_Apoio_Financeiro(const QString &NIF, qint32 ANO, qint32 AnoReferencia) const
{
    return text("LeOrcam_Apoio_Financeiro", {a(NIF), ANO, AnoReferencia});
}

QString IKZQData::LeAuto_Avaliacao(const QString &NIF, const QString &id, qint32 ANO) const
{
    return text("LeAuto_Avaliacao", {a(NIF), a(id), ANO});
}

QString IKZQData::LeApoio_Financeiro(const QString &NIF, const QString &TipoEntidade, const QString &Codigo,
                                     qint32 ANO) const
{
    return text("LeApoio_Financeiro", {a(NIF), a(TipoEntidade), a(Codigo), ANO});
}

QString IKZQData::LeDocumentos(const QString &NIF, const QString &id, qint32 ANO, qint32 Contador) const
{
    return text("LeDocumentos", {a(NIF), a(id), ANO, Contador});
}

QString IKZQData::lePrazos(qint32 ANO, const QString &Tipo) const
{
    // ANO comes first and Tipo second, as the operation declares them.
    return text("lePrazos", {ANO, a(Tipo)});
}

QString IKZQData::leSubmissoes(const QString &NIF, qint32 ANO) const
{
    return text("leSubmissoes", {a(NIF), ANO});
}

QString IKZQData::leConfiguracoes() const
{
    // Passes no arguments, so the table must declare no parameters for this operation, or invoke
    // throws logic_error.
    return text("leConfiguracoes", {});
}

QString IKZQData::InicioSubmissao(const QString &NIF, qint32 ANO, const QString &Versao) const
{
    return text("InicioSubmissao", {a(NIF), ANO, a(Versao)});
}

QString IKZQData::Submeter(const QString &Utilizador, const QString &NIF, qint32 ANO) const
{
    return text("Submeter", {a(Utilizador), a(NIF), ANO});
}

QString IKZQData::login(const QString &Utilizador, const QString &Password) const
{
    // The program's device token for this account goes with the sign-in; the one the answer gives is kept for the
    // next start.
    const soap::DeviceSignIn device(url(), Utilizador);
    return text("login", {a(Utilizador), a(Password)});
}

QString IKZQData::InserirUtilizacao(const QString &Utilizador) const
{
    return text("InserirUtilizacao", {a(Utilizador)});
}

QString IKZQData::VerificaUser(const QString &Utilizador) const
{
    return text("VerificaUser", {a(Utilizador)});
}

QString IKZQData::Alteralogin(const QString &Utilizador, const QString &Password, const QString &NovaPassord) const
{
    return text("Alteralogin", {a(Utilizador), a(Password), a(NovaPassord)});
}

QString IKZQData::Crialogin(const QString &NIF, const QString &Utilizador, const QString &Password, qint32 Tipo) const
{
    return text("Crialogin", {a(NIF), a(Utilizador), a(Password), Tipo});
}

bool IKZQData::EnviamailPwd(const QString &NIF, const QString &Email) const
{
    // Goes through boolean, so an answer that is not a readable Boolean throws Malformed.
    return boolean("EnviamailPwd", {a(NIF), a(Email)});
}

QString IKZQData::AlteraTipoEntidade(const QString &NIF, const QString &Tipo) const
{
    return text("AlteraTipoEntidade", {a(NIF), a(Tipo)});
}

QString IKZQData::AlteraEMailEntidade(const QString &NIF, const QString &Email) const
{
    return text("AlteraEMailEntidade", {a(NIF), a(Email)});
}

QString IKZQData::AtualizaJustificacoes(const QString &Act) const
{
    return text("AtualizaJustificacoes", {a(Act)});
}

QString IKZQData::QryDados(const QString &Qry, qint32 TpQry) const
{
    return text("QryDados", {a(Qry), TpQry});
}

QString IKZQData::CpBD(qint32 Tp) const
{
    return text("CpBD", {Tp});
}

QString IKZQData::LeConfig_Grelhas_Avaliacao(const QString &Tipo) const
{
    return text("LeConfig_Grelhas_Avaliacao", {a(Tipo)});
}

QString IKZQData::AtualizaConfig_Grelhas_Avaliacao(const QString &Tipo, const QString &Desc_Alinea,
                                                   const QString &Fator_Ponderacao, const QString &Legenda) const
{
    return text("AtualizaConfig_Grelhas_Avaliacao", {a(Tipo), a(Desc_Alinea), a(Fator_Ponderacao), a(Legenda)});
}

QString IKZQData::LeGrelhas_Avaliacao(const QString &NIF, const QString &Tipo, qint32 ANO) const
{
    return text("LeGrelhas_Avaliacao", {a(NIF), a(Tipo), ANO});
}

QString IKZQData::InserirGrelhas_Avaliacao(const QString &NIF, qint32 ANO, const QString &Tipo,
                                           const QString &Escala_Avaliacao, const QString &Desc_Alinea,
                                           qint32 Fator_Ponderacao, qint32 Pont_Atrib, const QString &Legenda) const
{
    return text("InserirGrelhas_Avaliacao",
                {a(NIF), ANO, a(Tipo), a(Escala_Avaliacao), a(Desc_Alinea), Fator_Ponderacao, Pont_Atrib, a(Legenda)});
}

QString IKZQData::ValidaPrazos(const QString &TipoCand, qint32 ANO) const
{
    return text("ValidaPrazos", {a(TipoCand), ANO});
}

// ---- IKZQTransfData ------------------------------------------------------------------------------------------

IKZQTransfData::IKZQTransfData(QString url) : Proxy(Interface::Transf, std::move(url)) {}
IKZQTransfData::IKZQTransfData(QString url, const soap::HttpSettings &http)
    : Proxy(Interface::Transf, std::move(url), http)
{
}

bool IKZQTransfData::UploadFile(const QString &afilename, const QString &NIF, const QString &Tipo,
                                const soap::Attachment &afile, qint32 ANO) const
{
    // The attachment goes by pointer; it stays valid because the call blocks until the answer
    // arrives.
    return boolean("UploadFile", {a(afilename), a(NIF), a(Tipo), &afile, ANO});
}

soap::Attachment IKZQTransfData::DownloadFile(const QString &afilename, const QString &NIF, const QString &Tipo,
                                              qint32 ANO) const
{
    // Calls invoke directly, because the result is the attachment and not the text.
    const soap::CallResult r = invoke("DownloadFile", {a(afilename), a(NIF), a(Tipo), ANO});
    // DownloadFile is an Attachment operation, so invoke's result check lets an answer without a
    // file through; this check catches that case.
    if (!r.hasAttachment)
        throw ServiceError(QStringLiteral("Resposta inválida do serviço (DownloadFile): o ficheiro não veio anexado"),
                           ServiceError::Kind::Malformed);
    // Builds an Attachment from the attachment bytes of the answer.
    return soap::Attachment::fromData(r.attachment);
}

// ---- factories -----------------------------------------------------------------------------------------------

// The settings file is read once per proxy: for the endpoint's address and for the time-outs.
std::unique_ptr<IKZQData> GetIKZQData()
{
    // serviceTarget reads the marker files and the settings file once, so the URL and the
    // time-outs both come from that same single look.
    service::ServiceTarget t = service::serviceTarget(Interface::Data);
    return std::make_unique<IKZQData>(std::move(t.url), t.http);
}

std::unique_ptr<IKZQTransfData> GetIKZQTransfData()
{
    service::ServiceTarget t = service::serviceTarget(Interface::Transf);
    return std::make_unique<IKZQTransfData>(std::move(t.url), t.http);
}

void EndServiceSession()
{
    // Drops only the session cookie; the proxies and the settings are left as they are.
    soap::dropSessionCookie();
}

} // namespace tv
