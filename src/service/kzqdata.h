#pragma once
// The data service IKZQData and the file transfer service IKZQTransfData as typed proxies. Every operation is one
// blocking SOAP call; take a fresh proxy for each call and drop it afterwards:
//     QString rec = tv::GetIKZQData()->leConfiguracoes();
// Method and parameter names are the operations' own. Results: the answer text (write, record, rows, plain text
// and special answers), bool for the Boolean answers, the attachment for DownloadFile.
// Failures: ServiceError (transport, HTTP, SOAP fault, unreadable answer, unreadable file to send), tv::SessionEnded
// when the server no longer keeps the program's session and the program's reaction did not resume it (a resumed
// session sends the refused call again and answers as if nothing had happened; tv::SessionRenewed in a
// session-bound scope; at once, without sending, while another account's sign-in waits for the previous account's
// commands to end) and, when there is no network at all, the silent abort tv::SilentAbort.
#include "platform/soap/attachment.h"
#include "platform/soap/transport.h"
#include "platform/soap/values.h"
#include "service/budget.h"
#include "service/clientsettings.h"
#include "service/serviceerror.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <variant>

namespace tv {

// The entity block of InserirEntidadeNova and InserirEntidade, in wire order.
struct EntityBlock
{
    QString NIF, NomeEntidade, NaturazaJuridica, NISS, IBAN, Banco, DiarioRepublica, RepresentanteLegal, CargoOcupado,
        Site, UtilidadePublicaDiarioRep, MeritoVavevideDiarioRep, OutrasReferencias, Morada, CodigoPostal,
        DescricaoCodigoPostal, Freguesia, Email, NomeContacto, CargoOcupadoContacto, OutrosContactos, TipoEntidade;
    QDate DataUltimaContagem, DataConstituicao, DataPublicacaoEstatutos;
    qint32 Telefone1 = 0, Telefone2 = 0, NoSocios = 0, NoTrabAssalTempoInteiro = 0, NoTrabAssalTempoParcial = 0;
    QString Historial;
};

namespace service {

// One argument of a call, checked against the operation table (count and types).
using Arg = std::variant<QString, qint32, double, soap::Decimal, QDate, QDateTime, bool, const soap::Attachment *>;

// Base of both proxies: the URL and the generic call by operation name.
class Proxy
{
public:
    // The HTTP time-outs come from the client settings unless given.
    Proxy(Interface iface, QString url);
    Proxy(Interface iface, QString url, const soap::HttpSettings &http);
    virtual ~Proxy() = default;
    const QString &url() const { return m_url; }
    Interface iface() const { return m_iface; }
    const soap::HttpSettings &httpSettings() const { return m_http; }

    // Calls the operation with the arguments in declaration order. A mismatch with the table (count or type) is a
    // programming error (std::logic_error).
    soap::CallResult invoke(std::string_view operation, std::initializer_list<Arg> args) const
    {
        return invoke(operation, std::span<const Arg>(args.begin(), args.size()));
    }
    soap::CallResult invoke(std::string_view operation, std::span<const Arg> args) const;

protected:
    QString text(std::string_view operation, std::initializer_list<Arg> args) const;
    QString text(std::string_view operation, std::span<const Arg> args) const;
    bool boolean(std::string_view operation, std::initializer_list<Arg> args) const;

private:
    Interface m_iface;
    QString m_url;
    soap::HttpSettings m_http;
};

// A call as the proxies make it, for the test seam below.
struct ServiceCall
{
    Interface iface;
    QString url;
    QString operation;
    QList<soap::Param> params;
    QList<soap::MimePart> attachments;
};
using CallHandler = std::function<soap::CallResult(const ServiceCall &)>;
// Replaces the HTTP transport of every proxy (tests: scripted answers per operation); empty restores it. The
// handler may throw ServiceError or tv::SilentAbort like the transport does.
void setCallHandler(CallHandler handler);
// Answers for a CallHandler: a text result, or a file.
soap::CallResult textAnswer(const QString &text);
soap::CallResult fileAnswer(const QByteArray &data);

} // namespace service

class IKZQData : public service::Proxy
{
public:
    explicit IKZQData(QString url);
    IKZQData(QString url, const soap::HttpSettings &http);

    // Entity and application writes.
    QString InserirEntidadeNova(const EntityBlock &e) const;
    QString InserirEntidade(const EntityBlock &e) const;
    QString InserirModalidade_Candidatura(const QString &NIF, qint32 ANO, qint32 AnosCandidatura,
                                          const QString &TipoCandidatura, qint32 NumeroParticipacoes) const;
    QString InserirEspacos_Trabalho(const QString &NIF, const QString &Tipo, const QString &TipoOcupacao,
                                    const QString &CedidoCamara, const QString &Morada, qint32 ANO, qint32 Linha) const;
    QString InserirAtividades_Ano_Anterior(const QString &NIF, const QString &Evento, const QString &Local_,
                                           const QDate &Data, const QString &OutrasInformacoes, qint32 ANO,
                                           qint32 Numero) const;
    QString InserirParticipacoes_Eventos_Camara(const QString &NIF, const QString &Evento, const QString &Local_,
                                                const QDate &Data, const QString &OutrasInformacoes, qint32 ANO,
                                                qint32 Numero) const;
    QString InserirAtividades_A_Desenvolver(const QString &NIF, const QString &AcoesDesenvolver,
                                            const QString &PrazosFasesExecucao, const QString &MeiosDivulgacaoPromocao,
                                            const QString &ParceriasIntercambios, const QString &PublicosDestinatarios,
                                            const QString &OutrosElementosRelevantes, const QString &Caracterizacao,
                                            const QString &Objetivos, qint32 ANO, qint32 Numero, qint32 Ano_Atividade,
                                            const soap::Decimal &Orcamento) const;
    QString InserirJustificacao_Candidatura(const QString &NIF, qint32 ANO, const QString &Justificacao) const;
    QString InserirApoio_Ano_Anterior(const QString &NIF, qint32 ANO, const soap::Decimal &FundosEuropeus,
                                      const soap::Decimal &AdministracaoCentral, const soap::Decimal &OCamarasRS,
                                      const soap::Decimal &OCamarasExRS, const soap::Decimal &JFreguesias,
                                      const soap::Decimal &MecenatoPatrocinios, const soap::Decimal &Outros,
                                      const soap::Decimal &Total, const QString &DescricaoOutros) const;
    QString InserirApoio_Ano_Anterior_Outros(const QString &NIF, const QString &Entidade, const QString &TipoApoio,
                                             qint32 ANO, qint32 Linha) const;
    QString InserirOrcam_Apoio_Financeiro(const QString &NIF, qint32 ANO, qint32 AnoReferencia,
                                          const BudgetBlock &b) const;
    QString InserirAuto_Avaliacao(const QString &NIF, const QString &id, qint32 ANO, qint32 Valor,
                                  const QString &Justificacao) const;
    QString InserirApoio_Financeiro(const QString &NIF, const QString &TipoEntidade, const QString &Codigo,
                                    const QString &Questao, qint32 ANO, qint32 Numero,
                                    const QString &Justificacao) const;
    QString InserirDocumentos(const QString &NIF, const QString &id, const QString &NomeFicheiro,
                              const QString &Localizacao, qint32 ANO, qint32 Contador) const;

    // Settings and periods.
    QString InserirConfiguracoes(const QString &Mail_Notificacao, const QString &Mail_Admin,
                                 const QString &Tipo_Ficheiros, const QString &Ultima_Versao,
                                 const QString &Versao_Para_Submissao, const QString &Entid_Excep,
                                 qint32 Tamanho_Maximo_Ficheiros_MB, qint32 Numero_Max_Anexos,
                                 qint32 Escala_Avaliacao) const;
    QString InserirPrazos(const QString &Tipo, qint32 ANO, const QDateTime &Data_Inicio,
                          const QDateTime &Data_Fim) const;

    // Reads of entities and applications.
    QString LeEntidade(const QString &NIF) const;
    QString LeEntidadeSeq(const QString &NIF, qint32 ANO) const;
    QString LeEntidadeHistorial(const QString &NIF) const;
    QString LeModalidade_Candidatura(const QString &NIF, qint32 ANO) const;
    QString LeEspacos_Trabalho(const QString &NIF, const QString &Tipo, qint32 ANO, qint32 Linha) const;
    QString LeAtividades_Ano_Anterior(const QString &NIF, qint32 ANO, qint32 Numero) const;
    QString LeParticipacoes_Eventos_Camara(const QString &NIF, qint32 ANO, qint32 Numero) const;
    QString LeAtividades_A_Desenvolver(const QString &NIF, qint32 ANO, qint32 Numero) const;
    QString LeJustificacao_Candidatura(const QString &NIF, qint32 ANO) const;
    QString LeApoio_Ano_Anterior(const QString &NIF, qint32 ANO) const;
    QString LeApoio_Ano_Anterior_Outros(const QString &NIF, qint32 Linha, qint32 ANO) const;
    QString LeOrcam_Apoio_Financeiro(const QString &NIF, qint32 ANO, qint32 AnoReferencia) const;
    QString LeAuto_Avaliacao(const QString &NIF, const QString &id, qint32 ANO) const;
    QString LeApoio_Financeiro(const QString &NIF, const QString &TipoEntidade, const QString &Codigo,
                               qint32 ANO) const;
    QString LeDocumentos(const QString &NIF, const QString &id, qint32 ANO, qint32 Contador) const;
    QString lePrazos(qint32 ANO, const QString &Tipo) const;
    QString leSubmissoes(const QString &NIF, qint32 ANO) const;
    QString leConfiguracoes() const;

    // Submission, accounts and administration.
    QString InicioSubmissao(const QString &NIF, qint32 ANO, const QString &Versao) const;
    QString Submeter(const QString &Utilizador, const QString &NIF, qint32 ANO) const;
    QString login(const QString &Utilizador, const QString &Password) const;
    QString InserirUtilizacao(const QString &Utilizador) const;
    QString VerificaUser(const QString &Utilizador) const;
    QString Alteralogin(const QString &Utilizador, const QString &Password, const QString &NovaPassord) const;
    QString Crialogin(const QString &NIF, const QString &Utilizador, const QString &Password, qint32 Tipo) const;
    bool EnviamailPwd(const QString &NIF, const QString &Email) const;
    QString AlteraTipoEntidade(const QString &NIF, const QString &Tipo) const;
    QString AlteraEMailEntidade(const QString &NIF, const QString &Email) const;
    QString AtualizaJustificacoes(const QString &Act) const;
    QString QryDados(const QString &Qry, qint32 TpQry) const;
    QString CpBD(qint32 Tp) const;

    // Evaluation grids and periods.
    QString LeConfig_Grelhas_Avaliacao(const QString &Tipo) const;
    QString AtualizaConfig_Grelhas_Avaliacao(const QString &Tipo, const QString &Desc_Alinea,
                                             const QString &Fator_Ponderacao, const QString &Legenda) const;
    QString LeGrelhas_Avaliacao(const QString &NIF, const QString &Tipo, qint32 ANO) const;
    QString InserirGrelhas_Avaliacao(const QString &NIF, qint32 ANO, const QString &Tipo,
                                     const QString &Escala_Avaliacao, const QString &Desc_Alinea,
                                     qint32 Fator_Ponderacao, qint32 Pont_Atrib, const QString &Legenda) const;
    QString ValidaPrazos(const QString &TipoCand, qint32 ANO) const;
};

class IKZQTransfData : public service::Proxy
{
public:
    explicit IKZQTransfData(QString url);
    IKZQTransfData(QString url, const soap::HttpSettings &http);

    // true when the server stored the file.
    bool UploadFile(const QString &afilename, const QString &NIF, const QString &Tipo, const soap::Attachment &afile,
                    qint32 ANO) const;
    // The file's content; the caller writes it where it wants (Attachment::saveToFile).
    soap::Attachment DownloadFile(const QString &afilename, const QString &NIF, const QString &Tipo, qint32 ANO) const;
};

// A fresh proxy bound to the URL of the endpoint the marker files choose at this moment. Contacts nothing.
std::unique_ptr<IKZQData> GetIKZQData();
std::unique_ptr<IKZQTransfData> GetIKZQTransfData();

// The sign-out: the program forgets its session with the server (the cookie the sign-in set), so its next call
// that needs a level is refused until it signs in again.
void EndServiceSession();

} // namespace tv
