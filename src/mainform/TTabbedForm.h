#pragma once
// The main window: the whole application being edited lives in its components and in the plain fields below.
// The constructor builds the design (design_*.cpp) in component order; that order is behaviour (restoring a state
// file sets values in that order and the handlers cascade), so the pages follow the form's page order and the
// client datasets come last. Components are addressed by name: get<tv::Edit>(QStringLiteral("ENIF")).
//
// Event handlers carry the names the form's code uses. Component handlers take the sender as a pointer so that
// code can run them directly with no sender (ETotalChange(), EOutrosExit()).
#include "mainform/concern.h"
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
}

namespace tv::report {
class Report;
struct PdfExport;
} // namespace tv::report

// ---- Regular handler and field families (each X(...) is one member) ----

// Select (odd) and remove (even) buttons of the fourteen document lists: list n has Button(2n+7), Button(2n+8).
#define TV_MAIN_DOCUMENT_BUTTONS(X) \
    X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21) X(22) \
    X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31) X(32) X(33) X(34) X(35) X(36)

class TTabbedForm : public tv::Form, public mainform::FormFields
{
public:
    TTabbedForm();
    ~TTabbedForm() override;

    // The fields the other forms read and write (vAno, TipoUser, cSessaoIniciada, ...) are those of
    // mainform::FormFields.

    // ---- Design data ----
    // Names of the 67 parsed amounts ("VarEOutros", ...) in declaration order.
    static const QStringList &varFieldNames();
    // A parsed amount by its field name ("VarETotal"); nullptr for an unknown name.
    const double *varField(const QString &fieldName) const;

    // ---- The concerns
    mainform::MoneyFields &money() const { return *m_concerns->money; }
    mainform::Budget &budget() const { return *m_concerns->budget; }
    mainform::Lists &lists() const { return *m_concerns->lists; }
    mainform::Indicators &indicators() const { return *m_concerns->indicators; }
    mainform::Counters &counters() const { return *m_concerns->counters; }
    mainform::Identification &identification() const { return *m_concerns->identification; }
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
    int m_formKind = 0; // application kind last laid out: 0 none yet, 1 general, 2 facility
    bool m_soLeitura = false; // SoLeitura(true) last: the form is locked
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
    bool ImportacaoEmCurso() const { return m_importando; }

private:
    friend class ImportTest;
    bool m_importando = false;           // an import run is under way
    bool m_importacaoConcluida = false;  // the last run found data and ended without an error
    int m_passosImportacao = 0;          // progress steps of the last run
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

    // --- money fields, budget and the four lists: named handlers (the concerns money(), budget(), lists()) ---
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
    void EValidacarateresKeyDown(tv::Component *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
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
    void ENumeroParticipacoesTyping(tv::Component *Sender = nullptr);
    void ENumeroParticipacoesExit(tv::Component *Sender = nullptr);
    void EOutrosSNChange(tv::Component *Sender = nullptr);

    // ---- Indicators, counters, identification: named handlers (the concerns indicators(), counters(),
    // identification()) ----
    void ECodigoExit(tv::Component *Sender = nullptr);
    void EIniciativasMChange(tv::Component *Sender = nullptr);
    void EFolclorETChange(tv::Component *Sender = nullptr);
    void EiniciatETChange(tv::Component *Sender = nullptr);
    void EMuseuETChange(tv::Component *Sender = nullptr);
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
    // Whether the form is locked (SoLeitura(true) last).
    bool readOnly() const
    {
        return m_soLeitura;
    }

private:
    // ---- Fields of the form's own methods ----
    bool vsubm = false; // the save dialog is shown for a submission
    QString rcvpath;    // working folder of the year, with a trailing separator

    // ---- Design (design_*.cpp), in component order ----
    using Method = void (TTabbedForm::*)(tv::Component *);
    // A handler that runs a method of this form with the sender.
    tv::Handler on(Method m)
    {
        return [this, m](tv::Component &sender) { (this->*m)(&sender); };
    }
    void linkCaption(const tv::Component &input, const tv::Label &caption) { m_captions.insert(&input, &caption); }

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
    std::unique_ptr<mainform::Concerns> m_concerns;
};

extern TTabbedForm *TabbedForm;
