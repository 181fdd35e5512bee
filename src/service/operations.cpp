/*
 * Builds a constant catalogue of SOAP operations for two interfaces, Data and Transf. Each
 * operation records its parameters with their value types, return type, result kind, required
 * access level and, for record or row results, the element names the client reads. Small constexpr
 * helpers build the parameter entries, and every `OperationDef` in `kData` and `kTransf` points at
 * those arrays through spans. A compile-time check ties each operation's `neverCalled` flag to
 * `AccessLevel::None`. Lookups scan the tables by name, and path helpers turn an interface and
 * endpoint kind into URL paths and SOAP action strings; `interfaceForPath` maps a path back to its
 * interface.
 */
#include "service/operations.h"
#include "service/budget.h"

#include <array>
#include <stdexcept>
#include <string>

namespace tv::service {

namespace {

using T = soap::ValueType;
using namespace std::string_view_literals;

// Each helper gives both name fields of the `ParamDef` the same text and sets the value type its
// letter stands for. An entry whose two names must differ is written out in full instead, as
// `Local_` is in `pEventos`.
constexpr ParamDef S(std::string_view n)
{
    return {n, n, T::String};
}
constexpr ParamDef W(std::string_view n)
{
    return {n, n, T::WideString};
}
constexpr ParamDef I(std::string_view n)
{
    return {n, n, T::Integer};
}
constexpr ParamDef D(std::string_view n)
{
    return {n, n, T::Double};
}
constexpr ParamDef Dt(std::string_view n)
{
    return {n, n, T::Date};
}
constexpr ParamDef DT(std::string_view n)
{
    return {n, n, T::DateTime};
}
constexpr ParamDef A(std::string_view n)
{
    return {n, n, T::Attachment};
}

// ---- parameters ----------------------------------------------------------------------------------------------

#define ENT_PARAMS                                                                                                     \
    S("NIF"), S("NomeEntidade"), S("NaturazaJuridica"), S("NISS"), S("IBAN"), S("Banco"), S("DiarioRepublica"),        \
        S("RepresentanteLegal"), S("CargoOcupado"), S("Site"), S("UtilidadePublicaDiarioRep"),                         \
        S("MeritoVavevideDiarioRep"), S("OutrasReferencias"), S("Morada"), S("CodigoPostal"),                          \
        S("DescricaoCodigoPostal"), S("Freguesia"), S("Email"), S("NomeContacto"), S("CargoOcupadoContacto"),          \
        S("OutrosContactos"), S("TipoEntidade"), Dt("DataUltimaContagem"), Dt("DataConstituicao"),                     \
        Dt("DataPublicacaoEstatutos"), I("Telefone1"), I("Telefone2"), I("NoSocios"), I("NoTrabAssalTempoInteiro"),    \
        I("NoTrabAssalTempoParcial"), S("Historial")

// The entity write parameters come from `ENT_PARAMS`. `fEntidade` lists the read elements in the
// same order, lowercased, up to `notrabassaltempoparcial`. `Historial` is left out of that list
// because `LeEntidadeHistorial` returns it as plain text. The merit element reads under a
// different spelling, which is why `fEntidadeAlso` exists.
constexpr ParamDef pEnt[] = {ENT_PARAMS};
// Write operations send their key first (`NIF`, usually `ANO`) and then the values. The matching
// read element lists further down drop those keys, because the caller already supplied them.
constexpr ParamDef pModalidade[] = {S("NIF"), I("ANO"), I("AnosCandidatura"), S("TipoCandidatura"),
                                    I("NumeroParticipacoes")};
constexpr ParamDef pEspacos[] = {S("NIF"),    S("Tipo"), S("TipoOcupacao"), S("CedidoCamara"),
                                 S("Morada"), I("ANO"),  I("Linha")};
// Shared by `InserirAtividades_Ano_Anterior` and `InserirParticipacoes_Eventos_Camara`.
// `Local_`/`Local` is the one entry here with two different names, and the read list `fEventos`
// uses the lowercased second one.
constexpr ParamDef pEventos[] = {
    S("NIF"), S("Evento"), {"Local_", "Local", T::String}, Dt("Data"), S("OutrasInformacoes"), I("ANO"), I("Numero")};
// `Numero` keys a row within the year, while `Ano_Atividade` is a value. So `fAcoes` keeps
// `ano_atividade` but drops `ano` and `numero`.
constexpr ParamDef pAcoes[] = {S("NIF"),
                               S("AcoesDesenvolver"),
                               S("PrazosFasesExecucao"),
                               S("MeiosDivulgacaoPromocao"),
                               S("ParceriasIntercambios"),
                               S("PublicosDestinatarios"),
                               S("OutrosElementosRelevantes"),
                               S("Caracterizacao"),
                               S("Objetivos"),
                               I("ANO"),
                               I("Numero"),
                               I("Ano_Atividade"),
                               D("Orcamento")};
constexpr ParamDef pJustificacao[] = {S("NIF"), I("ANO"), S("Justificacao")};
// `Total` is sent as its own Double alongside the parts; nothing here derives it from them.
constexpr ParamDef pApoioAnt[] = {S("NIF"),        I("ANO"),          D("FundosEuropeus"), D("AdministracaoCentral"),
                                  D("OCamarasRS"), D("OCamarasExRS"), D("JFreguesias"),    D("MecenatoPatrocinios"),
                                  D("Outros"),     D("Total"),        S("DescricaoOutros")};
// `Linha` numbers each extra supporter row, so several rows can exist for one `NIF` and `ANO`.
constexpr ParamDef pApoioAntOutros[] = {S("NIF"), S("Entidade"), S("TipoApoio"), I("ANO"), I("Linha")};
// The key, then the budget's amounts as its table has them (service/budget.h).
constexpr auto pOrcam = [] {
    // The lambda runs at compile time. The array is sized as the three key entries plus one Double
    // per budget field, in `kBudgetFields` order. For example, with five budget fields the array
    // holds eight entries, and the loop fills indices 3 to 7. The key entries must stay first,
    // because the loop writes at `3 + i`.
    std::array<ParamDef, 3 + kBudgetFieldCount> out{S("NIF"), I("ANO"), I("AnoReferencia")};
    for (std::size_t i = 0; i < kBudgetFieldCount; ++i)
        out[3 + i] = D(kBudgetFields[i].name);
    return out;
}();
constexpr ParamDef pAutoAval[] = {S("NIF"), S("id"), I("ANO"), I("Valor"), S("Justificacao")};
constexpr ParamDef pApoioFin[] = {S("NIF"), S("TipoEntidade"), S("Codigo"),      S("Questao"),
                                  I("ANO"), I("Numero"),       S("Justificacao")};
constexpr ParamDef pApoioFinFormacao[] = {S("NIF"), S("TipoEntidade"), I("ANO"), S("Formacao")};
constexpr ParamDef pDocumentos[] = {S("NIF"), S("id"), S("NomeFicheiro"), S("Localizacao"), I("ANO"), I("Contador")};
constexpr ParamDef pUtilizadores[] = {S("NIF"), S("Utilizador"), S("Password")};
constexpr ParamDef pConfiguracoes[] = {S("Mail_Notificacao"),
                                       S("Mail_Admin"),
                                       S("Tipo_Ficheiros"),
                                       S("Ultima_Versao"),
                                       S("Versao_Para_Submissao"),
                                       S("Entid_Excep"),
                                       I("Tamanho_Maximo_Ficheiros_MB"),
                                       I("Numero_Max_Anexos"),
                                       I("Escala_Avaliacao")};
// The deadline bounds use `DateTime`, unlike the entity dates, which use `Date`.
constexpr ParamDef pPrazos[] = {S("Tipo"), I("ANO"), DT("Data_Inicio"), DT("Data_Fim")};
// The key-only parameter sets below are shared by several read operations; `pNifAno`, for example,
// serves five of them.
constexpr ParamDef pNif[] = {S("NIF")};
constexpr ParamDef pNifAno[] = {S("NIF"), I("ANO")};
// Reading a workspace needs `Tipo` and `Linha` in addition to the `NIF` and year.
constexpr ParamDef pLeEspacos[] = {S("NIF"), S("Tipo"), I("ANO"), I("Linha")};
constexpr ParamDef pNifAnoNumero[] = {S("NIF"), I("ANO"), I("Numero")};
constexpr ParamDef pNifLinhaAno[] = {S("NIF"), I("Linha"), I("ANO")};
constexpr ParamDef pLeOrcam[] = {S("NIF"), I("ANO"), I("AnoReferencia")};
constexpr ParamDef pNifIdAno[] = {S("NIF"), S("id"), I("ANO")};
constexpr ParamDef pLeApoioFin[] = {S("NIF"), S("TipoEntidade"), S("Codigo"), I("ANO")};
constexpr ParamDef pLeApoioFinFormacao[] = {S("NIF"), S("TipoEntidade"), I("ANO")};
constexpr ParamDef pLeDocumentos[] = {S("NIF"), S("id"), I("ANO"), I("Contador")};
// Deadlines are read by year and type and need no `NIF`, so `lePrazos` is open at `L::Public`.
constexpr ParamDef pLePrazos[] = {I("ANO"), S("Tipo")};
constexpr ParamDef pInicio[] = {S("NIF"), I("ANO"), S("Versao")};
constexpr ParamDef pSubmeter[] = {S("Utilizador"), S("NIF"), I("ANO")};
constexpr ParamDef pLogin[] = {S("Utilizador"), S("Password")};
constexpr ParamDef pUtilizador[] = {S("Utilizador")};
constexpr ParamDef pAlteralogin[] = {S("Utilizador"), S("Password"), S("NovaPassord")};
constexpr ParamDef pCrialogin[] = {S("NIF"), S("Utilizador"), S("Password"), I("Tipo")};
constexpr ParamDef pNifEmail[] = {S("NIF"), S("Email")};
constexpr ParamDef pNifSit[] = {S("NIF"), S("Sit")};
constexpr ParamDef pNifTipo[] = {S("NIF"), S("Tipo")};
constexpr ParamDef pAct[] = {S("Act")};
// `TpQry` is an Integer that travels alongside the query text.
constexpr ParamDef pQry[] = {S("Qry"), I("TpQry")};
constexpr ParamDef pTp[] = {I("Tp")};
constexpr ParamDef pTipo[] = {S("Tipo")};
constexpr ParamDef pAtualizaConfigGrelhas[] = {S("Tipo"), S("Desc_Alinea"), S("Fator_Ponderacao"), S("Legenda")};
constexpr ParamDef pLeGrelhas[] = {S("NIF"), S("Tipo"), I("ANO")};
// In this set `Legenda` is the only `WideString` parameter, and `Fator_Ponderacao` is sent as an
// Integer. `pAtualizaConfigGrelhas` sends both as String.
constexpr ParamDef pInserirGrelhas[] = {
    S("NIF"),        I("ANO"),    S("Tipo"), S("Escala_Avaliacao"), S("Desc_Alinea"), I("Fator_Ponderacao"),
    I("Pont_Atrib"), W("Legenda")};
constexpr ParamDef pValidaPrazos[] = {S("TipoCand"), I("ANO")};

// The upload carries the file bytes as an attachment parameter. The download takes the same
// identifying parameters without it and returns the attachment as its result.
constexpr ParamDef pUpload[] = {S("afilename"), S("NIF"), S("Tipo"), A("afile"), I("ANO")};
constexpr ParamDef pDownload[] = {S("afilename"), S("NIF"), S("Tipo"), I("ANO")};

// ---- record elements the client reads ------------------------------------------------------------------------

constexpr std::string_view fEntidade[] = {"nif"sv,
                                          "nomeentidade"sv,
                                          "naturazajuridica"sv,
                                          "niss"sv,
                                          "iban"sv,
                                          "banco"sv,
                                          "diariorepublica"sv,
                                          "representantelegal"sv,
                                          "cargoocupado"sv,
                                          "site"sv,
                                          "utilidadepublicadiariorep"sv,
                                          "meritoculturaldiariorep"sv,
                                          "outrasreferencias"sv,
                                          "morada"sv,
                                          "codigopostal"sv,
                                          "descricaocodigopostal"sv,
                                          "freguesia"sv,
                                          "email"sv,
                                          "nomecontacto"sv,
                                          "cargoocupadocontacto"sv,
                                          "outroscontactos"sv,
                                          "tipoentidade"sv,
                                          "dataultimacontagem"sv,
                                          "dataconstituicao"sv,
                                          "datapublicacaoestatutos"sv,
                                          "telefone1"sv,
                                          "telefone2"sv,
                                          "nosocios"sv,
                                          "notrabassaltempointeiro"sv,
                                          "notrabassaltempoparcial"sv};
// Written besides under the write parameter's spelling (MeritoVavevideDiarioRep), for readers of that name.
constexpr std::string_view fEntidadeAlso[] = {"meritovavevidediariorep"sv};
// `LeEntidadeSeq` returns one row per entity under `entidade`, with these elements, instead of the
// full record `LeEntidade` gives.
constexpr std::string_view fEntidadeSeq[] = {"nif"sv, "nomeentidade"sv, "ultima_utilizacao"sv, "ultima_submissao"sv,
                                             "tipoentidade"sv};
// Each read list names the lowercased elements of one record. For `fModalidade`, that is the three
// modality values without the `NIF`/`ANO` key.
constexpr std::string_view fModalidade[] = {"tipocandidatura"sv, "anoscandidatura"sv, "numeroparticipacoes"sv};
constexpr std::string_view fEspacos[] = {"morada"sv, "tipoocupacao"sv, "cedidocamara"sv};
// Read by two operations with the same shape; `local` follows the second name of the `Local_`
// parameter.
constexpr std::string_view fEventos[] = {"evento"sv, "local"sv, "data"sv, "outrasinformacoes"sv};
constexpr std::string_view fAcoes[] = {"acoesdesenvolver"sv,        "prazosfasesexecucao"sv,
                                       "meiosdivulgacaopromocao"sv, "parceriasintercambios"sv,
                                       "publicosdestinatarios"sv,   "outroselementosrelevantes"sv,
                                       "caracterizacao"sv,          "objetivos"sv,
                                       "ano_atividade"sv,           "orcamento"sv};
constexpr std::string_view fJustificacao[] = {"justificacao"sv};
constexpr std::string_view fApoioAnt[] = {
    "fundoseuropeus"sv, "administracaocentral"sv, "ocamarasrs"sv, "ocamarasexrs"sv,
    "jfreguesias"sv,    "mecenatopatrocinios"sv,  "outros"sv,     "total"sv,
    "descricaooutros"sv};
constexpr std::string_view fApoioAntOutros[] = {"entidade"sv, "tipoapoio"sv};
// The budget read elements come from the same header as `pOrcam`'s fields, so the read and write
// sides share one source.
constexpr const auto &fOrcam = kBudgetElements;
constexpr std::string_view fAutoAval[] = {"valor"sv, "justificacao"sv};
// `numero` is read back here although it is also a parameter of `InserirApoio_Financeiro`.
constexpr std::string_view fApoioFin[] = {"numero"sv, "questao"sv, "justificacao"sv};
constexpr std::string_view fDocumentos[] = {"nomeficheiro"sv};
constexpr std::string_view fPrazos[] = {"data_inicio"sv, "data_fim"sv};
// `leSubmissoes` returns when and by whom a year's application was submitted, under the element
// `submissao`.
constexpr std::string_view fSubmissoes[] = {"data"sv, "utilizador"sv};
constexpr std::string_view fConfiguracoes[] = {"mail_notificacao"sv,
                                               "mail_admin"sv,
                                               "tipo_ficheiros"sv,
                                               "ultima_versao"sv,
                                               "versao_para_submissao"sv,
                                               "entid_excep"sv,
                                               "tamanho_maximo_ficheiros_mb"sv,
                                               "numero_max_anexos"sv,
                                               "escala_avaliacao"sv};
// The `login` record returns the user, password, a flag and the entity's `NIF`.
constexpr std::string_view fLogin[] = {"utilizador"sv, "password"sv, "flag"sv, "nif"sv};
constexpr std::string_view fConfigGrelhas[] = {"desc_alinea"sv, "fator_ponderacao"sv, "legenda"sv};
// Grid rows add the assigned score and scale to the config grid's elements.
constexpr std::string_view fGrelhas[] = {"desc_alinea"sv, "fator_ponderacao"sv, "legenda"sv, "pont_atrib"sv,
                                         "escala_avaliacao"sv};

#undef ENT_PARAMS

using K = ResultKind;
using L = AccessLevel;
// Empty spans, used by operations that take no parameters or return no named elements.
constexpr std::span<const ParamDef> none;
constexpr std::span<const std::string_view> noFields;

// ---- the operations, in declaration order --------------------------------------------------------------------

constexpr OperationDef kData[] = {
    {Interface::Data, "InserirEntidadeNova", pEnt, T::String, K::Write, L::BackOffice, noFields},
    {Interface::Data, "InserirEntidade", pEnt, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirModalidade_Candidatura", pModalidade, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirEspacos_Trabalho", pEspacos, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirAtividades_Ano_Anterior", pEventos, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirParticipacoes_Eventos_Camara", pEventos, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirAtividades_A_Desenvolver", pAcoes, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirJustificacao_Candidatura", pJustificacao, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirApoio_Ano_Anterior", pApoioAnt, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirApoio_Ano_Anterior_Outros", pApoioAntOutros, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirOrcam_Apoio_Financeiro", pOrcam, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirAuto_Avaliacao", pAutoAval, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirApoio_Financeiro", pApoioFin, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirApoio_Financeiro_Formacao", pApoioFinFormacao, T::String, K::Write, L::None, noFields,
     true},
    {Interface::Data, "InserirDocumentos", pDocumentos, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "InserirUtilizadores", pUtilizadores, T::String, K::Write, L::None, noFields, true},
    {Interface::Data, "InserirConfiguracoes", pConfiguracoes, T::String, K::Write, L::Admin, noFields},
    {Interface::Data, "InserirPrazos", pPrazos, T::String, K::Write, L::Admin, noFields},
    {Interface::Data, "LeEntidade", pNif, T::String, K::Record, L::Read, fEntidade, false, "entidade", fEntidadeAlso},
    {Interface::Data, "LeEntidadeSeq", pNifAno, T::String, K::Rows, L::BackOffice, fEntidadeSeq, false, "entidade"},
    {Interface::Data, "LeEntidadeHistorial", pNif, T::String, K::PlainText, L::Read, noFields},
    {Interface::Data, "LeModalidade_Candidatura", pNifAno, T::String, K::Record, L::Read, fModalidade, false,
     "modalidade_candidatura"},
    {Interface::Data, "LeEspacos_Trabalho", pLeEspacos, T::String, K::Record, L::Read, fEspacos, false,
     "espacos_trabalho"},
    {Interface::Data, "LeAtividades_Ano_Anterior", pNifAnoNumero, T::String, K::Rows, L::Read, fEventos, false,
     "atividades_ano_anterior"},
    {Interface::Data, "LeParticipacoes_Eventos_Camara", pNifAnoNumero, T::String, K::Rows, L::Read, fEventos, false,
     "participacoes_eventos_camara"},
    {Interface::Data, "LeAtividades_A_Desenvolver", pNifAnoNumero, T::String, K::Rows, L::Read, fAcoes, false,
     "atividades_a_desenvolver"},
    {Interface::Data, "LeJustificacao_Candidatura", pNifAno, T::String, K::Record, L::Read, fJustificacao, false,
     "justificacao_candidatura"},
    {Interface::Data, "LeApoio_Ano_Anterior", pNifAno, T::String, K::Record, L::Read, fApoioAnt, false,
     "apoio_ano_anterior"},
    {Interface::Data, "LeApoio_Ano_Anterior_Outros", pNifLinhaAno, T::String, K::Rows, L::Read, fApoioAntOutros, false,
     "apoio_ano_anterior_outros"},
    {Interface::Data, "LeOrcam_Apoio_Financeiro", pLeOrcam, T::String, K::Record, L::Read, fOrcam, false,
     "orcam_apoio_financeiro"},
    {Interface::Data, "LeAuto_Avaliacao", pNifIdAno, T::String, K::Record, L::Read, fAutoAval, false, "auto_avaliacao"},
    {Interface::Data, "LeApoio_Financeiro", pLeApoioFin, T::String, K::Record, L::Read, fApoioFin, false,
     "apoio_financeiro"},
    {Interface::Data, "LeApoio_Financeiro_Formacao", pLeApoioFinFormacao, T::String, K::Record, L::None, noFields,
     true},
    {Interface::Data, "LeDocumentos", pLeDocumentos, T::String, K::Rows, L::Read, fDocumentos, false, "documentos"},
    {Interface::Data, "lePrazos", pLePrazos, T::String, K::Record, L::Public, fPrazos, false, "prazos"},
    {Interface::Data, "leSubmissoes", pNifAno, T::String, K::Record, L::Read, fSubmissoes, false, "submissao"},
    {Interface::Data, "leConfiguracoes", none, T::String, K::Record, L::Public, fConfiguracoes, false, "configuracoes"},
    {Interface::Data, "leUtilizadores", none, T::String, K::Record, L::None, noFields, true},
    {Interface::Data, "InicioSubmissao", pInicio, T::String, K::Write, L::Write, noFields},
    {Interface::Data, "Submeter", pSubmeter, T::String, K::Special, L::Write, noFields},
    {Interface::Data, "login", pLogin, T::String, K::Record, L::Public, fLogin, false, "login"},
    {Interface::Data, "InserirUtilizacao", pUtilizador, T::String, K::Write, L::Public, noFields},
    {Interface::Data, "VerificaUser", pUtilizador, T::String, K::Special, L::Admin, noFields},
    {Interface::Data, "Alteralogin", pAlteralogin, T::String, K::Write, L::Public, noFields},
    {Interface::Data, "Crialogin", pCrialogin, T::String, K::Write, L::Admin, noFields},
    {Interface::Data, "EnviamailPwd", pNifEmail, T::Boolean, K::Boolean, L::Public, noFields},
    {Interface::Data, "AlteraSituacaoEntidade", pNifSit, T::String, K::Write, L::None, noFields, true},
    {Interface::Data, "AlteraTipoEntidade", pNifTipo, T::String, K::Write, L::BackOffice, noFields},
    {Interface::Data, "AlteraEMailEntidade", pNifEmail, T::String, K::Write, L::BackOffice, noFields},
    {Interface::Data, "AtualizaJustificacoes", pAct, T::String, K::Write, L::BackOffice, noFields},
    {Interface::Data, "QryDados", pQry, T::WideString, K::Text, L::SuperAdmin, noFields},
    {Interface::Data, "CpBD", pTp, T::String, K::Write, L::SuperAdmin, noFields},
    {Interface::Data, "LeConfig_Grelhas_Avaliacao", pTipo, T::String, K::Record, L::BackOffice, fConfigGrelhas, false,
     "config_grelhas_avaliacao"},
    {Interface::Data, "AtualizaConfig_Grelhas_Avaliacao", pAtualizaConfigGrelhas, T::String, K::Write, L::BackOffice,
     noFields},
    {Interface::Data, "LeGrelhas_Avaliacao", pLeGrelhas, T::String, K::Record, L::BackOffice, fGrelhas, false,
     "grelhas_avaliacao"},
    {Interface::Data, "InserirGrelhas_Avaliacao", pInserirGrelhas, T::String, K::Write, L::BackOffice, noFields},
    {Interface::Data, "ValidaPrazos", pValidaPrazos, T::String, K::Special, L::Public, noFields},
};

// Entries give, in order: the interface, the operation name, parameters, return type, result kind
// and access level, then the read elements. Entries that pass `true` next all have `L::None`,
// which `levelsAgree` checks against `neverCalled`. Record and row entries then add a name such as
// `entidade`, and `LeEntidade` alone adds `fEntidadeAlso`. The Transf interface has two entries:
// the upload returns a Boolean, and the download returns an attachment with kind `File`.
constexpr OperationDef kTransf[] = {
    {Interface::Transf, "UploadFile", pUpload, T::Boolean, K::Boolean, L::Write, noFields},
    {Interface::Transf, "DownloadFile", pDownload, T::Attachment, K::File, L::Read, noFields},
};

// An operation is served exactly when the server checks a level for it (the dispatcher relies on it).
constexpr bool levelsAgree(std::span<const OperationDef> ops)
{
    // An entry fails when exactly one of the two holds: its `neverCalled` is true, or its level is
    // `None`. `InserirUtilizadores` has both and passes. Dropping its trailing `true` would make
    // this return false.
    for (const OperationDef &op : ops)
        if (op.neverCalled != (op.access == AccessLevel::None))
            return false;
    return true;
}
// Checked at compile time, so a mismatched entry stops the build instead of reaching the
// dispatcher.
static_assert(levelsAgree(kData) && levelsAgree(kTransf), "a served operation without an access level, or the reverse");

} // namespace

// Scans the operation's parameters in declaration order and compares each `wire()` with `wireName`
// exactly. It returns a pointer into the constant table, which stays valid for the whole program.
// It returns the first match, or `nullptr` when no parameter has that name.
const ParamDef *OperationDef::paramByWireName(QStringView wireName) const
{
    for (const ParamDef &p : params)
        if (p.wire() == wireName)
            return &p;
    return nullptr;
}

// Any interface other than `Data` selects the Transf table.
std::span<const OperationDef> operations(Interface iface)
{
    return iface == Interface::Data ? std::span<const OperationDef>(kData) : std::span<const OperationDef>(kTransf);
}

// The match is exact and case-sensitive, so `lePrazos` and `LePrazos` differ. An unknown name
// gives `nullptr`, which leaves the caller to decide how to reject it.
const OperationDef *findOperation(Interface iface, QStringView name)
{
    for (const OperationDef &op : operations(iface))
        if (op.qname() == name)
            return &op;
    return nullptr;
}

// Unlike `findOperation`, this matches the `std::string_view` name. It treats an unknown name as a
// logic error and throws `std::logic_error` with the name appended. Callers should pass only names
// that appear in these tables.
const OperationDef &operation(Interface iface, std::string_view name)
{
    for (const OperationDef &op : operations(iface))
        if (op.name == name)
            return op;
    throw std::logic_error("unknown service operation: " + std::string(name));
}

QString interfaceName(Interface iface)
{
    // `servicePath` builds on this name, so changing it moves both the served path and the path
    // `interfaceForPath` accepts.
    return iface == Interface::Data ? QStringLiteral("IKZQData") : QStringLiteral("IKZQTransfData");
}

QString interfaceNamespace(Interface iface)
{
    // Used as the prefix of every SOAP action for the interface.
    return iface == Interface::Data ? QStringLiteral("urn:UKZQData-IKZQData")
                                    : QStringLiteral("urn:KZQTransfDataIntf-IKZQTransfData");
}

QString soapAction(Interface iface, QStringView operation)
{
    // For example, `soapAction(Interface::Data, u"login")` gives `"urn:UKZQData-IKZQData#login"`.
    // The operation name is appended unchanged, so its case must match the table.
    return interfaceNamespace(iface) + QLatin1Char('#') + operation.toString();
}

QString servicePath(EndpointKind kind, Interface iface)
{
    // The development folder adds a leading `/KZQ`. For example, Production with Transf gives
    // `"/KZQAppServer.dll/soap/IKZQTransfData"`, and Development gives the same path under `/KZQ`.
    // Any kind other than Production uses the development folder.
    const QString folder = kind == EndpointKind::Production ? QStringLiteral("/KZQAppServer.dll/soap/")
                                                            : QStringLiteral("/KZQ/KZQAppServer.dll/soap/");
    return folder + interfaceName(iface);
}

std::optional<Interface> interfaceForPath(QStringView path)
{
    // All four interface and endpoint pairs are tried, so a path from either folder maps to its
    // interface. The endpoint kind is not reported. Matching is exact against freshly built
    // strings, so a trailing slash or a different case gives `std::nullopt`.
    for (Interface iface : {Interface::Data, Interface::Transf})
        for (EndpointKind kind : {EndpointKind::Development, EndpointKind::Production})
            if (path == servicePath(kind, iface))
                return iface;
    return std::nullopt;
}

} // namespace tv::service
