#pragma once
// The main window: the whole application being edited lives in its components and in the plain fields below.
// The constructor builds the design (design_*.cpp) in component order; that order is behaviour (restoring a state
// file sets values in that order and the handlers cascade), so the pages follow the form's page order and the
// client datasets come last. Components are addressed by name: get<tv::Edit>(QStringLiteral("ENIF")).
//
// Event handlers carry the names the form's code uses. Component handlers take the sender as a pointer so that
// code can run them directly with no sender (ETotalChange(), EOutrosExit()).
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/form.h"
#include <QColor>
#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>

class QLockFile;
namespace tv {
struct FormStateFile;
struct StateFileResult;
} // namespace tv

namespace tv::money {
class Sum;
}

namespace tv::report {
class Report;
struct PdfExport;
} // namespace tv::report

// ---- Regular handler and field families (each X(...) is one member) ----
// clang-format off

// The 58 money edits: each has its own Enter and Exit handler.
#define TV_MAIN_MONEY_EDITS(X) \
    X(EFundosEuropeus) X(EAdministracaoCentral) X(EOCamarasRS) \
    X(EOCamarasExRS) X(EJFreguesias) X(EMecenatoPatrocinios) \
    X(EOutros) X(ESld_AnoAnterior) X(ERec_Quotizacoes1) \
    X(ERec_IniciativasRealizadas1) X(ERec_ArrendamentoInstalacoes1) X(ERec_ExploracaoBaresSimilares1) \
    X(ERec_Subsidios1) X(ERec_PatrociniosDonativos1) X(ERec_OutrasReceitas1) \
    X(EDes_FiliacaoOutrasOrganizacoes1) X(EDes_SalariosTempoInteiro1) X(EDes_SalariosTempoParcial1) \
    X(EDes_Equipamento1) X(EDes_TransportesDeslocacoes1) X(EDes_ArrendamentoInstalacoes1) \
    X(EDes_ManutencaoInstalacoes1) X(EDes_Atividades1) X(EDes_Publicidade1) \
    X(EDes_OutrasDespesas1) X(ERec_Quotizacoes2) X(ERec_IniciativasRealizadas2) \
    X(ERec_ArrendamentoInstalacoes2) X(ERec_ExploracaoBaresSimilares2) X(ERec_Subsidios2) \
    X(ERec_PatrociniosDonativos2) X(ERec_OutrasReceitas2) X(EDes_FiliacaoOutrasOrganizacoes2) \
    X(EDes_SalariosTempoInteiro2) X(EDes_SalariosTempoParcial2) X(EDes_TransportesDeslocacoes2) \
    X(EDes_ArrendamentoInstalacoes2) X(EDes_ManutencaoInstalacoes2) X(EDes_Atividades2) \
    X(EDes_Publicidade2) X(EDes_OutrasDespesas2) X(ERec_Quotizacoes3) \
    X(ERec_IniciativasRealizadas3) X(ERec_ArrendamentoInstalacoes3) X(ERec_ExploracaoBaresSimilares3) \
    X(ERec_Subsidios3) X(ERec_PatrociniosDonativos3) X(ERec_OutrasReceitas3) \
    X(EDes_FiliacaoOutrasOrganizacoes3) X(EDes_SalariosTempoInteiro3) X(EDes_SalariosTempoParcial3) \
    X(EDes_TransportesDeslocacoes3) X(EDes_ArrendamentoInstalacoes3) X(EDes_ManutencaoInstalacoes3) \
    X(EDes_Atividades3) X(EDes_Publicidade3) X(EDes_OutrasDespesas3) \
    X(EAcoesAnoCand3Orcamento)

// The 46 indicator count boxes: each has its own Typing handler.
#define TV_MAIN_INDICATOR_COUNTS(X) \
    X(ECodigoM1) X(ECodigoM2) X(ECodigoM3) X(ECodigoM4) X(ECodigoM5) X(ECodigoM6) \
    X(ECodigoD1) X(ECodigoD2) X(ECodigoD3) X(ECodigoD4) X(ECodigoD5) X(ECodigoET1) \
    X(ECodigoET2) X(ECodigoET3) X(ECodigoET4) X(ECodigoT1) X(ECodigoT2) X(ECodigoT3) \
    X(ECodigoT4) X(ECodigoT5) X(ECodigoT6) X(ECodigoT7) X(ECodigoCA1) X(ECodigoCA2) \
    X(ECodigoCA3) X(ECodigoCA4) X(ECodigoCA5) X(ECodigoCA6) X(ECodigoCA7) X(ECodigoAPV1) \
    X(ECodigoAPV2) X(ECodigoAPV3) X(ECodigoAPV4) X(ECodigoAPV5) X(ECodigoAPV6) X(ECodigoAPV7) \
    X(ECodigoCR1) X(ECodigoCR2) X(ECodigoCR3) X(ECodigoCR4) X(ECodigoCR5) X(ECodigoOA1) \
    X(ECodigoOA2) X(ECodigoOA3) X(ECodigoOA4) X(ECodigoOA5)

// The eight type tabs' handler prefixes (EJustificacaoMChangeTracking ... EJustificacaoOAExit).
#define TV_MAIN_INDICATOR_TABS(X) X(M) X(Da) X(ET) X(T) X(CA) X(APV) X(CR) X(OA)

// The twelve self-evaluation criteria (EJustificacaoaChangeTracking ... EJustificacaolExit).
#define TV_MAIN_CRITERIA(X) X(a) X(b) X(c) X(d) X(e) X(f) X(g) X(h) X(i) X(j) X(k) X(l)

// The 16 memos of the list row editors: each has a ChangeTracking and an Exit handler.
#define TV_MAIN_ROW_MEMOS(X) \
    X(MEvento1) X(MLocal1) X(MOutras1) X(MEvento2) \
    X(MLocal2) X(MOutras2) X(MAcoesAnoCand3Acoes) X(MAcoesAnoCand3Caracteriz) \
    X(MAcoesAnoCand3Objetivos) X(MAcoesAnoCand3Prazos) X(MAcoesAnoCand3Meios) X(MAcoesAnoCand3Publicos) \
    X(MAcoesAnoCand3Parcerias) X(MAcoesAnoCand3Outros) X(MEntidadesOutros4) X(MTipoOutros4)

// Select (odd) and remove (even) buttons of the fourteen document lists: list n has Button(2n+7), Button(2n+8).
#define TV_MAIN_DOCUMENT_BUTTONS(X) \
    X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22) \
    X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) X(36)

// The 67 parsed amounts, Var + edit name, in declaration order (VarEDes_Equipamento2/3 have no edit).
#define TV_MAIN_VAR_FIELDS(X) \
    X(EAdministracaoCentral) X(EOCamarasExRS) X(EOCamarasRS) \
    X(EJFreguesias) X(EMecenatoPatrocinios) X(EFundosEuropeus) \
    X(EOutros) X(ETotal) X(ESld_AnoAnterior) \
    X(ERec_Quotizacoes1) X(ERec_IniciativasRealizadas1) X(ERec_ArrendamentoInstalacoes1) \
    X(ERec_ExploracaoBaresSimilares1) X(ERec_Subsidios1) X(ERec_PatrociniosDonativos1) \
    X(EDes_Publicidade1) X(ERec_OutrasReceitas1) X(ERec_Total1) \
    X(EDes_FiliacaoOutrasOrganizacoes1) X(EDes_SalariosTempoInteiro1) X(EDes_SalariosTempoParcial1) \
    X(EDes_Equipamento1) X(EDes_TransportesDeslocacoes1) X(EDes_ArrendamentoInstalacoes1) \
    X(EDes_ManutencaoInstalacoes1) X(EDes_Atividades1) X(EDes_OutrasDespesas1) \
    X(EDes_Total1) X(ERec_Quotizacoes2) X(ERec_IniciativasRealizadas2) \
    X(ERec_ArrendamentoInstalacoes2) X(ERec_ExploracaoBaresSimilares2) X(ERec_Subsidios2) \
    X(ERec_PatrociniosDonativos2) X(EDes_Publicidade2) X(ERec_OutrasReceitas2) \
    X(ERec_Total2) X(EDes_FiliacaoOutrasOrganizacoes2) X(EDes_SalariosTempoInteiro2) \
    X(EDes_SalariosTempoParcial2) X(EDes_Equipamento2) X(EDes_TransportesDeslocacoes2) \
    X(EDes_ArrendamentoInstalacoes2) X(EDes_ManutencaoInstalacoes2) X(EDes_Atividades2) \
    X(EDes_OutrasDespesas2) X(EDes_Total2) X(ERec_Total3) \
    X(ERec_Quotizacoes3) X(ERec_IniciativasRealizadas3) X(ERec_ArrendamentoInstalacoes3) \
    X(ERec_ExploracaoBaresSimilares3) X(ERec_Subsidios3) X(ERec_PatrociniosDonativos3) \
    X(EDes_Publicidade3) X(ERec_OutrasReceitas3) X(EDes_FiliacaoOutrasOrganizacoes3) \
    X(EDes_SalariosTempoInteiro3) X(EDes_SalariosTempoParcial3) X(EDes_Equipamento3) \
    X(EDes_TransportesDeslocacoes3) X(EDes_ArrendamentoInstalacoes3) X(EDes_ManutencaoInstalacoes3) \
    X(EDes_Atividades3) X(EDes_OutrasDespesas3) X(EDes_Total3) \
    X(EAcoesAnoCand3Orcamento)

// clang-format on
class TTabbedForm : public tv::Form
{
public:
    TTabbedForm();
    ~TTabbedForm() override;

    // ---- Fields read and written by the other forms ----
    qint16 vAno = 0;       // first year of the application
    qint16 TipoUser = 0;   // 0 entity user (also signed out), 2 back office, 3 administrator
    QString cTipoEntidade; // "E": manages a municipal cultural facility, else "N"
    bool cSessaoIniciada = false;
    bool vSim = false;             // answer of the yes/no box
    qint32 NumMaxAnexos = 0;       // files allowed in ListBox14 (service settings)
    qint32 TamanhoMaxAnexosMb = 0; // total size of the files a submission may send, in Mb (0: not known)
    qint32 Origem = 0;             // 1 while the submission receipt is printed
    QString versao;                // the program's version, four numbers joined by points
    QString vPermiteSubmissao;     // "N" not validated, "E" errors found, "S" submission allowed
    bool Abriu = false;            // the window has been activated once
    bool uBO = false;              // back-office mode
    bool vNaoAvisa = false;        // validation and submission stay quiet
    QString User;                  // user name of the last sign-in

    // ---- Design data ----
    // Names of the 67 parsed amounts ("VarEOutros", ...) in declaration order.
    static const QStringList &varFieldNames();
    // A parsed amount by its field name ("VarETotal"); nullptr for an unknown name.
    const double *varField(const QString &fieldName) const;
    // The label that captions an input (for a radio, its group's caption); nullptr when it has none.
    const tv::Label *captionOf(const tv::Component &input) const { return m_captions.value(&input, nullptr); }

    // ---- Life cycle, session, status clock and auto-save ----
    void FormCreate(tv::Form &Sender);
    void FormShow(tv::Form &Sender);
    void FormActivate(tv::Form &Sender);
    void FormClose(tv::Form &Sender, tv::CloseAction &Action);
    void BInicioSessaoClick(tv::Component *Sender = nullptr);
    void Timer1Timer(tv::Component *Sender = nullptr);
    void TAutoSave_RecoverTimer(tv::Component *Sender = nullptr);
    void TC1Change(tv::Component *Sender = nullptr);
    void RepoeForms(bool RepoeAno);
    // --- shell ---
    // The application's tax number a sign-in is checked against: the form's, none while a sign-in over a
    // back-office session's refused call is open (that session's sign-out clears the form).
    QString NifDoFormulario() const;
    // The program's version text ("2.0.1.9").
    QString GetAppVersionStr() const;
    // Year captions of the application years and the budget columns, from vAno.
    void AtribuiAno(qint16 Ano);
    // The working folder of a year: documents folder, "TessariaVavevide", the year, with a trailing separator.
    static QString PastaTrabalhoDoAno(qint16 Ano);
    // The working folder of the run (rcvpath); empty before the first show.
    const QString &PastaTrabalho() const { return rcvpath; }

private:
    friend class LayoutCheck;
    enum class FaceSessao { SemSessao, Entidade, BackOffice };
    bool m_autoSaveArmed = false; // the first show has settled the recovery files
    // Held from the first show to the end: one running program per working folder.
    std::shared_ptr<QLockFile> m_instanceLock;
    bool m_otherInstance = false; // another program holds the working folder: this one touches none of its files
    void AplicaFace(FaceSessao face);
    void IniciaSessao();
    // What follows the sign-in dialog's opened session: the face and lock of the user's kind, the kind's layout and
    // the offer to load the entity.
    void SessaoAberta();
    // The sign-out; the session's cookie is kept when another account's session is already in it.
    void TerminaSessao(bool endServiceSession = true);
    // The program's one reaction to a session the server no longer keeps, run where the refused call waits: says
    // so, and offers the sign-in at once (also over an open evaluation grid), the sign-in button, the header and the
    // toolbar showing no session meanwhile. The same account (the same entity of the same kind, the same back-office
    // user) signing in again finds the form, its face and its header as they were, and true is returned so that
    // the refused call is sent again. Work the next account would lose (unsaved scores of an open evaluation grid,
    // an entity's form under a back-office session) goes only on the user's word; else the sign-in comes again.
    // Another account's session is kept aside, and the form is the previous account's again until its commands
    // have ended (SessaoSubstituida).
    bool SessaoTerminada();
    // The previous account's windows close, the grid without saving (its scores were let go on the user's word):
    // run where each of its commands ends inside a modal run, and before SessaoSubstituida.
    void FechaJanelasDaSessao();
    // What follows a SessaoTerminada that did not resume, once every command of the previous account has ended: it
    // signs out as "Terminar sessão" takes it (a back-office form cleared), then the account that signed in gets
    // what a fresh sign-in gives it; a cancelled sign-in leaves it signed out.
    void SessaoSubstituida();
    // A control of the toolbar faces as it stood.
    struct EstadoControlo
    {
        QString name;
        bool visible = false;
        bool enabled = false;
        QString text;
    };
    // A session as the main form shows it.
    struct SessaoAnterior
    {
        bool entrou = false; // another account signed in over it
        bool sessaoIniciada = false;
        qint16 tipoUser = 0;
        QString user;
        QString tipoEntidade;
        QHash<QString, QString> cabecalho;
        QString botao;   // the sign-in button's text
        QColor corBotao; // and colour
        QList<EstadoControlo> face;
    };
    SessaoAnterior m_sessaoAnterior;
    // The session of the account that signed in over the refused call, until the previous account's commands end.
    struct SessaoNova
    {
        qint16 tipoUser = 0;
        QString user;
        QString tipoEntidade;
        QString nif;
        QString entidade;
    };
    SessaoNova m_sessaoNova;
    // A sign-in over a back-office session's refused call is open: the form goes with that session.
    bool m_formularioSai = false;
    SessaoAnterior SessaoAtual();
    void RepoeSessao(const SessaoAnterior &s);
    void MostraBanner();
    void OfereceAtualizacao(const QString &published);
    bool PerguntaSimNao(const QString &question, bool enlarged = false);
    // Restores the form from a state file written by the auto-save (the recovery at start, the import's way
    // back). With keepUnreadable (the working folder's own recovery file) a file or list that could not be read is
    // moved to names of its own in the working folder first, where the auto-save never writes, and the message
    // says where; answers false when it had to stay in place (the move failed), so that nothing writes over it.
    bool RecuperaSessao(const QString &recovery, bool keepUnreadable = false);
    // Moves a recovery file and its dataset folder to names of their own beside them ("recover-danificado-" and the
    // time); answers the file's new path, empty when nothing could be moved.
    QString GuardaRecuperacaoIlegivel(const QString &recovery);
    void LimpaPastaTrabalho();
    void RegrasIndicadores();

public:
    // --- end of shell ---

    // ---- Kinds, toolbar, local data files, document lists ----
    void RBChange(tv::Component *Sender = nullptr);
    void Image3Click(tv::Component *Sender = nullptr);
    void Image2Click(tv::Component *Sender = nullptr);
    void Image1Click(tv::Component *Sender = nullptr);
    void Image5Click(tv::Component *Sender = nullptr);
    void Image5aClick(tv::Component *Sender = nullptr);
    void Image6aClick(tv::Component *Sender = nullptr);
    void Image9Click(tv::Component *Sender = nullptr);
    void Image10Click(tv::Component *Sender = nullptr);
#define TV_DECLARE_BUTTON_CLICK(n) void Button##n##Click(tv::Component *Sender = nullptr);
    TV_MAIN_DOCUMENT_BUTTONS(TV_DECLARE_BUTTON_CLICK)
#undef TV_DECLARE_BUTTON_CLICK

    // --- form: kinds, clearing and read-only mode, entity load, local data files, document lists ---
    void SemGestaoEquip();
    void ComGestaoEquip();
    void EquipamentoVisivelSN();
    // The modality letter of the checked radio ("M", "D", "E", "T", "A", "P", "C", "O"; "" when none).
    QString LetraModalidade() const;
    void LimpaTudo();
    void FormataCamposValores();
    void SoLeitura(bool Sim);
    void LeEntidade(const QString &nif);
    void MostraEntidades();
    void Gravacao();
    void GravaDados();
    void CarregaDados();
    void InsereFicheiroLista(tv::ListBox &LB, qint32 MaxItemLista);
    bool JaConstanaLista(tv::ListBox &LB, const QString &Texto);
    void ApagaItemLista(tv::ListBox &LB);
    static qint64 FileSize(const QString &fileName);
    // The entity's documents folder: documents folder / "TessariaVavevide" / vAno / text of ENIF.
    QString PastaDocumentos() const;
    void AbrePastaFicheiros();

private:
    friend class FormTest;
    int m_formKind = 0;       // application kind last laid out: 0 none yet, 1 general, 2 facility
    bool m_soLeitura = false; // SoLeitura(true) last: the form is locked
    QString m_refusedDate;    // the event date (control and text) whose refusal its exit has just reported
    void kindTabs(bool facility);
    void kindCriteria(bool facility);
    void kindRows(bool facility);
    void kindPositions(bool facility);
    void kindCounts(bool facility);
    void kindTitle(bool facility);
    // The layout of the current kind: the session's entity kind, without a session the facility layout.
    void applyKind();
    // Takes out of a state read from a file what the current kind does not offer (a file of the other kind).
    void fitStateToKind(tv::FormStateFile &state) const;
    // What the user is told when parts of a state file that was applied could not be read (empty when all came):
    // the lists, the amounts afterStateApplied could not read and the values the controls refused; `done` says what
    // was done with the file ("O ficheiro foi aberto").
    QString AvisoDoRestauro(const tv::FormStateFile &state, const tv::StateFileResult &applied,
                            const QStringList &amounts, const QString &done) const;
    // A field as the user knows it: its hint (as the validation names it), else its caption; an amount of the
    // budget with its year.
    QString nomeDoCampo(const tv::Component &c) const;
    void advanceProgress();
    void downloadDocument(tv::ListBox &list, const QString &folder, const QString &storedName, const QString &type,
                          int year);
    void restoreDerivedCaptions();
    // After a state file was applied (a data file opened, a session recovered): the amounts come back from their
    // texts, the totals, the grids' and lists' buttons, the self-evaluation and the banner follow them; with
    // reapplyKind the layout of the signed-in kind is applied again first (a file may be of the other kind).
    // Returns the amounts whose text could not be read: they keep that text, with the value 0.
    QStringList afterStateApplied(bool reapplyKind);
    void documentButton(int button);

public:
    // --- end of form ---

    // ---- Validation panel, submission, printing, import, evaluation, back-office maintenance ----
    void ImprimeClick(tv::Component *Sender = nullptr);
    void Image6Click(tv::Component *Sender = nullptr);
    void Image7Click(tv::Component *Sender = nullptr);
    void Image3aClick(tv::Component *Sender = nullptr);
    void ListBox15Click(tv::Component *Sender = nullptr);
    void BFechaPainelLogClick(tv::Component *Sender = nullptr);
    void BAtJustClick(tv::Component *Sender = nullptr);
    // Whether the form holds an application just imported for the entity in the header: "Avaliações" and
    // "Atualiza Servidor" act on it and are enabled only then.
    void ImportacaoDisponivel(bool sim);

    // --- submission ---
    // Sends the application being edited (its one caller is Image6Click): the checks, the forced local save, then
    // every call of both services in a fixed order, the documents and the closing. Its outcome is the text of LInfo
    // (empty on failure); it leaves the busy state on for its caller to end.
    void Submeter();

private:
    friend class SubmissionTest;
    bool m_submissionBusy = false; // the toolbar and the sign-in button are taken by a submission
    std::function<void(tv::Form &, bool &)> m_closeQueryOutsideSubmission;
    void submissionBusy();
    void submissionIdle();
    void submissionProgress();
    void submitEntity();
    void submitWorkSpaces(qint32 ano);
    void submitLists(qint32 ano);
    void submitSupports(qint32 ano);
    void submitBudget(qint32 ano);
    void submitSelfEvaluation(qint32 ano);
    void submitIndicators(qint32 ano);
    void submitDocuments(qint32 ano);
    void submitClosing(qint32 ano);
    // Prints the receipt into the working folder, uploads and records it; answers its file name.
    QString submitReceipt();
    // What the attached files exceed of the limits the form knows (one line each); empty when nothing.
    QStringList attachmentsOverLimits() const;

public:
    // --- end of submission ---

    // --- printing ---
    // The application report frxReport1 (made at the first print, then kept: what a print sets stays for the next
    // one) and its PDF export filter frxPDFExport1.
    tv::report::Report &frxReport1();
    tv::report::PdfExport &frxPDFExport1();

private:
    friend class PrintingTest;
    std::shared_ptr<tv::report::Report> m_frxReport1;
    std::shared_ptr<tv::report::PdfExport> m_frxPDFExport1;
    void printTransfer();
    void printFootersAndHeaders();
    void printPages();
    void printKindRules();
    void printOutput(tv::Component *Sender);
    void printResetEditors();

public:
    // --- end of printing ---

    // --- validation ---
    // Checks the whole application, fills the error list (ListBox15 to 17) and the result panel, and sets
    // vPermiteSubmissao to "S" or "E"; conversion errors of the amounts and of the participation count reach the
    // caller. Clears vNaoAvisa at its end.
    void Valida();
    // Number and address checks; they read no field of the form.
    static bool ValidaNIF(const QString &strNIF);
    static bool ValidaNISS(const QString &strNISS);
    static bool ValidaIBAN(const QString &iban);
    // Remainder modulo 97 of the IBAN's digits (1 for a valid IBAN), 0 when the text cannot be converted.
    static qint32 CalculaDigitos(const QString &iban);
    static QString AlteraAlfa(const QString &s);
    static bool ValidaEmail(const QString &email);

private:
    friend class ValidationTest;
    void addValidationLine(const QString &message, const tv::Component &control, const QString &className);
    void validationWalk();
    void validationLists();
    void validationRadioGroups();
    void validationEventList(tv::Grid &grid, const QString &prefix);

public:
    // --- end of validation ---

    // --- import ---
    // The run of "Importar": the application submitted for the text of ENIF and vAno, read back into the form
    // section by section, its documents downloaded into the entity's documents folder. Reports in message boxes.
    void Importar();
    // The decimal separator of the user's number format, as a one-character text.
    static QString SimboloDecimal();
    // An import run is under way (it processes pending messages between its calls).
    bool ImportacaoEmCurso() const
    {
        return m_importando;
    }

private:
    friend class ImportTest;
    bool m_importando = false;          // an import run is under way
    bool m_importacaoConcluida = false; // the last run found data and ended without an error
    int m_passosImportacao = 0;         // progress steps of the last run
    void passoImportacao();
    void barraImportacao(bool ativa);
    bool importaModalidade();
    bool importaEspacosTrabalho();
    bool importaAtividades(int section);
    bool importaJustificacao();
    bool importaApoioAnoAnterior();
    bool importaOutrosApoios();
    bool importaOrcamentos();
    bool importaAutoavaliacao();
    bool importaIndicadores();
    void refrescaImportacao();
    bool importaDocumentos();
    bool importaDocumento(const QString &record, int list, const QString &folder);
    bool importaSubmissao();
    QStringList m_documentosEmFalta; // documents of the last run that were recorded but could not be fetched

public:
    // --- end of import ---

    // --- field editing ---
    // Money fields, budget and totals, list row editors, participations and other supports. The handlers are
    // declared and bound by the design; their bodies live in field_*.cpp. (The money edits' key filter
    // EValidacarateresKeyDown has no key-down event to bind to yet.)
#define TV_DECLARE_MONEY_HANDLERS(n)                                                                                   \
    void n##Enter(tv::Component *Sender = nullptr);                                                                    \
    void n##Exit(tv::Component *Sender = nullptr);
    TV_MAIN_MONEY_EDITS(TV_DECLARE_MONEY_HANDLERS)
#undef TV_DECLARE_MONEY_HANDLERS
    void ETotalChange(tv::Component *Sender = nullptr);
    void ERec_Total1Change(tv::Component *Sender = nullptr);
    void ERec_Total2Change(tv::Component *Sender = nullptr);
    void ERec_Total3Change(tv::Component *Sender = nullptr);
    void EDes_Total1Change(tv::Component *Sender = nullptr);
    void EDes_Total2Change(tv::Component *Sender = nullptr);
    void EDes_Total3Change(tv::Component *Sender = nullptr);
    void EAnosCandidatura1Change(tv::Component *Sender = nullptr);
    void EAnosCandidatura2Change(tv::Component *Sender = nullptr);
    void EAnosCandidatura3Change(tv::Component *Sender = nullptr);
    void EDescricaoOutrosChangeTracking(tv::Component *Sender = nullptr);
    void EDescricaoOutrosExit(tv::Component *Sender = nullptr);
    void BtADesenvAnoAnt1Click(tv::Component *Sender = nullptr);
    void BtUDesenvAnoAnt1Click(tv::Component *Sender = nullptr);
    void BtRDesenvAnoAnt1Click(tv::Component *Sender = nullptr);
    void BtAParticipaPromovCM2Click(tv::Component *Sender = nullptr);
    void BtUParticipaPromovCM2Click(tv::Component *Sender = nullptr);
    void BtRParticipaPromovCM2Click(tv::Component *Sender = nullptr);
    void BtAAcoesAnoCand3Click(tv::Component *Sender = nullptr);
    void BtUAcoesAnoCand3Click(tv::Component *Sender = nullptr);
    void BtRAcoesAnoCand3Click(tv::Component *Sender = nullptr);
    void BtAOutros4Click(tv::Component *Sender = nullptr);
    void BtUOutros4Click(tv::Component *Sender = nullptr);
    void BtROutros4Click(tv::Component *Sender = nullptr);
    void GDesenvAnoAnt1SelChanged(tv::Component *Sender = nullptr);
    void GParticipaPromovCM2SelChanged(tv::Component *Sender = nullptr);
    void GAcoesAnoCand3SelChanged(tv::Component *Sender = nullptr);
    void GOutros4SelChanged(tv::Component *Sender = nullptr);
    void DData1Enter(tv::Component *Sender = nullptr);
    void DData1Exit(tv::Component *Sender = nullptr);
    void DData2Enter(tv::Component *Sender = nullptr);
    void DData2Exit(tv::Component *Sender = nullptr);
    void DSAcoesAnoCand3NewRecord(tv::ClientDataSet &DataSet);
    void TbAtiv1Click(tv::Component *Sender = nullptr);
    void TbAtiv2Click(tv::Component *Sender = nullptr);
    void TbApoios1Click(tv::Component *Sender = nullptr);
#define TV_DECLARE_ROW_MEMO_HANDLERS(n)                                                                                \
    void n##ChangeTracking(tv::Component *Sender = nullptr);                                                           \
    void n##Exit(tv::Component *Sender = nullptr);
    TV_MAIN_ROW_MEMOS(TV_DECLARE_ROW_MEMO_HANDLERS)
#undef TV_DECLARE_ROW_MEMO_HANDLERS
    void ENumeroParticipacoesTyping(tv::Component *Sender = nullptr);
    void ENumeroParticipacoesExit(tv::Component *Sender = nullptr);
    void EOutrosSNChange(tv::Component *Sender = nullptr);
    // Rules that the reset, the kinds, the local files, the validation, the printing and the import run.
    QString TrocaPontoVirg(const QString &Valor);
    // Key filter of the amount edits: digits, "," and "." pass, as do keys without a character; others abort.
    void EValidacarateresKeyDown(tv::Component *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    void TrataCompOrcamentos(qint16 Anos);
    void TrataOutros_x(tv::Edit &LNomeControle, tv::Label &LNome, tv::Memo &MNome);
    // The seven total handlers, in the reset's order (ETotal, then revenue and expense of years 1 to 3).
    void RecalculaTotais();
    void LimpaCamposDesenvAnoAnt1();
    void LimpaCamposParticipaPromovCM2();
    void LimpaCamposAcoesAnoCand3();
    void LimpaCamposOutros4();
    void TrataBtGrelhas();
    // Enables each list's add button exactly while the form is editable and the list is below its row limit.
    void TrataBtAdicionar();
    void GAcoesAnoCand3AnoVisivelSN();
    void GAcoesAnoCand3AnosIguais();
    void TrataNumParticip(qint16 Flag);
    void TrataApoioRecAnosAnt();
    bool ValidaData(const QString &Dt, qint32 NumAnos, qint16 resulta);

private:
    friend class FieldEditingTest;
    int m_budgetYears = 0; // number of years of the budget layout last applied (0: none yet)
    double &moneyVar(const QString &editName);
    void moneyEnter(const QString &editName);
    void moneyExit(const QString &editName);
    // A text the amount box refused whole (a minus sign): the box's message for a bad amount, or its silent abort.
    void moneyRefused(const QString &editName, const QString &text);
    // The exact sum of the parsed amounts of the given money edits, in their order.
    tv::money::Sum sumOf(const QStringList &items);
    // A total: the sum of the given money edits, kept (as its nearest double) in the total's parsed value and
    // shown in its edit.
    void showTotal(const QString &totalEdit, const QStringList &items);
    // Recomputes a year's revenue or expense total from its rows and shows it.
    void yearTotal(int year, bool revenues);
    // A year's revenue or expense total, exact.
    tv::money::Sum yearSum(int year, bool revenues);
    // The previous year's financing total, exact.
    tv::money::Sum supportsSum();
    // A year's budget balance (year 1 with the previous year's balance): its revenue rows less its expense rows,
    // exact to the cent as the totals are.
    tv::money::Sum budgetBalance(int year);
    tv::ClientDataSet &listDataSet(int list);
    bool yearChoiceShown() const;
    tv::Component &firstEditor(int list);
    int participationCount() const;
    // The participation count, or nothing when its box holds no whole number.
    std::optional<int> participationCountIfAny() const;
    int rowLimit(int list) const;
    // Disables the add button of a list that holds exactly its row limit (list 2: ten rows, or as many as the
    // participation count) and answers whether it does; other counts leave the button as it is.
    bool closeAddAtLimit(int list);
    bool editorFilled(int list, bool forUpdate);
    void refuseIncomplete(int list);
    bool editorMatchesCurrentRow(int list);
    void writeEditor(int list);
    // List 3: the budget text parsed into VarEAcoesAnoCand3Orcamento; other lists have no budget.
    void readActionBudget(int list);
    // Writes the editor into a new row (ahead of the current one) or into the current row and posts it, a failure
    // leaving the list as it was; then the editor is cleared and the focus goes to its first input.
    void postEditor(int list, bool newRow);
    void clearEditor(int list);
    void clearEventEditor(int list);
    void setUpdateRemove(int list);
    void deleteAllRows(int list);
    bool eventDateAccepted(int list);
    void rowAdd(int list);
    void rowUpdate(int list);
    void rowRemove(int list);
    void rowChosen(int list);
    void rowMemoCounter(const QString &memo);
    void rowMemoExit(const QString &memo);
    void eventDateEnter(const QString &control);
    void eventDateExit(const QString &control);

public:
    // --- end of field editing ---

    // ---- Modality indicators, text counters, identification fields and work spaces ----
#define TV_DECLARE_COUNT_TYPING(n) void n##Typing(tv::Component *Sender = nullptr);
    TV_MAIN_INDICATOR_COUNTS(TV_DECLARE_COUNT_TYPING)
#undef TV_DECLARE_COUNT_TYPING
    void ECodigoExit(tv::Component *Sender = nullptr);
    void EIniciativasMChange(tv::Component *Sender = nullptr);
    void EFolclorETChange(tv::Component *Sender = nullptr);
    void EiniciatETChange(tv::Component *Sender = nullptr);
    void EMuseuETChange(tv::Component *Sender = nullptr);
#define TV_DECLARE_JUSTIFICATION_HANDLERS(x)                                                                           \
    void EJustificacao##x##ChangeTracking(tv::Component *Sender = nullptr);                                            \
    void EJustificacao##x##Exit(tv::Component *Sender = nullptr);
    TV_MAIN_INDICATOR_TABS(TV_DECLARE_JUSTIFICATION_HANDLERS)
    TV_MAIN_CRITERIA(TV_DECLARE_JUSTIFICATION_HANDLERS)
#undef TV_DECLARE_JUSTIFICATION_HANDLERS
    void EJustificacaoChangeTracking(tv::Component *Sender = nullptr);
    void EJustificacaoExit(tv::Component *Sender = nullptr);
    void EHistorialChangeTracking(tv::Component *Sender = nullptr);
    void EHistorialExit(tv::Component *Sender = nullptr);
    void EOutrosContactosChangeTracking(tv::Component *Sender = nullptr);
    void EOutrosContactosExit(tv::Component *Sender = nullptr);
    void ENIFValidate(tv::Component *Sender, QString &Text);
    void ENISSValidate(tv::Component *Sender, QString &Text);
    void EIBANValidate(tv::Component *Sender, QString &Text);
    void EEmailValidate(tv::Component *Sender, QString &Text);
    void ECodigoPostalValidate(tv::Component *Sender, QString &Text);
    void ECodigoPostal1Exit(tv::Component *Sender = nullptr);
    void ECodigoPostal2Exit(tv::Component *Sender = nullptr);
    void EIBANExit(tv::Component *Sender = nullptr);
    void ENoSociosTyping(tv::Component *Sender = nullptr);
    void ETipo1Typing(tv::Component *Sender = nullptr);
    void ETipo2Typing(tv::Component *Sender = nullptr);
    void ETipo3Typing(tv::Component *Sender = nullptr);
    void ETipo4Typing(tv::Component *Sender = nullptr);
    void ETipoOcupacao1Change(tv::Component *Sender = nullptr);
    void ETipoOcupacao2Change(tv::Component *Sender = nullptr);
    void ETipoOcupacao3Change(tv::Component *Sender = nullptr);
    void ETipoOcupacao4Change(tv::Component *Sender = nullptr);
    void ETipoOcupacao12Change(tv::Component *Sender = nullptr);
    void ETipoOcupacao22Change(tv::Component *Sender = nullptr);
    void ETipoOcupacao32Change(tv::Component *Sender = nullptr);
    void ETipoOcupacao42Change(tv::Component *Sender = nullptr);
    // Indicator, notice, self-evaluation counter and member-count rules (run by the kinds, the reset, the files).
    void TrataOutros(tv::NumberBox &LNomeControle, tv::Label &LNome, tv::Memo &MNome);
    void TrataOutrosSN(tv::RadioButton &LNomeControle, tv::Label &LNome, tv::Memo &MNome);
    void TrataLabel154();
    void TrataLabel76();
    void TrataLabel243();
    void TrataLabel256();
    void TrataLabel271();
    void TrataLabel280();
    void TrataLabel290();
    void TrataLabel296();
    void TrataAutoavaliacao();
    void TrataOutrosDate(tv::NumberBox &LNomeControle, tv::Label &LNome, tv::DateEdit &DNome);
    // Hides the four work-space rows' occupation choices and clears them (the addresses stay).
    void TrataEspacosTrabalho();
    // The indicator rule of all fifty indicators (M1 to OA5 in order), then the eight tab notices: what the reset,
    // the opening of a data file and the import run after they have set the counts, answers and justifications.
    void TrataIndicadores();

private:
    // ---- Fields of the form's own methods ----
    bool vsubm = false; // the save dialog is shown for a submission
    qint32 vLinhas = 0; // row limit of the actions list: 10 or 15
    QString rcvpath;    // working folder of the year, with a trailing separator
#define TV_DECLARE_VAR_FIELD(n) double Var##n = 0;
    TV_MAIN_VAR_FIELDS(TV_DECLARE_VAR_FIELD)
#undef TV_DECLARE_VAR_FIELD

    // ---- Design (design_*.cpp), in component order ----
    using Method = void (TTabbedForm::*)(tv::Component *);
    // A handler that runs a method of this form with the sender.
    tv::Handler on(Method m)
    {
        return [this, m](tv::Component &sender) { (this->*m)(&sender); };
    }
    void linkCaption(const tv::Component &input, const tv::Label &caption)
    {
        m_captions.insert(&input, &caption);
    }

    void designHeader();
    void designTabs();
    void designIdentification();
    void designContacts();
    void designWorkSpaces();
    void designHistory();
    void designYears();
    void designEntityType();
    void designActivitiesPreviousYear();
    void designActionsApplicationYears();
    void designGrounds();
    void designSupports();
    void designBudget();
    void designSelfEvaluation();
    void designIndicatorTabs();
    void designDocuments();
    void designBottom();
    void designNonVisual();
    void designDataSets();

    QHash<const tv::Component *, const tv::Label *> m_captions;
};

extern TTabbedForm *TabbedForm;
