#pragma once
// The main window: the whole application being edited lives in its components, in the fields the other forms
// share (mainform::FormFields) and in its concerns, one object each with its own state (concern.h): the money
// boxes, the budget, the four lists, the indicators, the counters, the identification marks, the kinds, the
// clearing, the entity load, the data files, the document lists, the life cycle, the session, the validation,
// the submission, the import, the printing and the back office's commands.
//
// The constructor builds the design (design/*.cpp) in component order; that order is behaviour (restoring a state
// file sets values in that order and the handlers cascade), so the pages follow the form's page order and the
// client datasets come last. Then the concerns bind the families of handlers their tables name (the money boxes,
// the counts, the justifications, the row memos, the document buttons). Components are addressed by name:
// get<tv::Edit>(QStringLiteral("ENIF")).
//
// The handlers below carry the names the form's code uses; each forwards to the concern that does the work
// (TTabbedForm.cpp). They take the sender as a pointer so that code can run them with no sender.
#include "mainform/concern.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/form.h"
#include <QStringList>
#include <memory>

namespace mainform {
// Holds the concerns of a main form; the form's first base, so that the concerns are made before its components
// and outlive them (a handler a component runs while it goes still finds its concern).
struct ConcernsHolder
{
    std::unique_ptr<Concerns> m_concerns;
};
} // namespace mainform

class TTabbedForm : private mainform::ConcernsHolder, public tv::Form, public mainform::FormFields
{
public:
    TTabbedForm();
    ~TTabbedForm() override;

    // ---- The concerns
    mainform::MoneyFields &money() const { return *m_concerns->money; }
    mainform::Budget &budget() const { return *m_concerns->budget; }
    mainform::Lists &lists() const { return *m_concerns->lists; }
    mainform::Indicators &indicators() const { return *m_concerns->indicators; }
    mainform::Counters &counters() const { return *m_concerns->counters; }
    mainform::Identification &identification() const { return *m_concerns->identification; }
    mainform::Kinds &kinds() const { return *m_concerns->kinds; }
    mainform::Clearing &clearing() const { return *m_concerns->clearing; }
    mainform::EntityLoad &entity() const { return *m_concerns->entity; }
    mainform::DataFiles &dataFiles() const { return *m_concerns->dataFiles; }
    mainform::DocumentLists &documents() const { return *m_concerns->documents; }
    mainform::Lifecycle &lifecycle() const { return *m_concerns->lifecycle; }
    mainform::Session &session() const { return *m_concerns->session; }
    mainform::Validation &validation() const { return *m_concerns->validation; }
    mainform::Submission &submission() const { return *m_concerns->submission; }
    mainform::Import &import() const { return *m_concerns->import; }
    mainform::Printing &printing() const { return *m_concerns->printing; }
    mainform::BackOffice &backOffice() const { return *m_concerns->backOffice; }

    // Names of the 67 parsed amounts ("VarEOutros", ...) in declaration order.
    static const QStringList &varFieldNames();
    // A parsed amount by its field name ("VarETotal"); nullptr for an unknown name.
    const double *varField(const QString &fieldName) const;
    // The label that captions an input (for a radio, its group's caption); nullptr when it has none.
    const tv::Label *captionOf(const tv::Component &input) const { return m_concerns->captions.value(&input); }
    // The application's tax number a sign-in is checked against (Session::applicationNif).
    QString applicationNif() const;

    // ---- Life cycle, session, clock and auto-save
    void FormCreate(tv::Form &Sender);
    void FormShow(tv::Form &Sender);
    void FormActivate(tv::Form &Sender);
    void FormClose(tv::Form &Sender, tv::CloseAction &Action);
    void BInicioSessaoClick(tv::Component *Sender = nullptr);
    void Timer1Timer(tv::Component *Sender = nullptr);
    void TAutoSave_RecoverTimer(tv::Component *Sender = nullptr);
    void TC1Change(tv::Component *Sender = nullptr);

    // ---- The toolbar: data files, validation, submission, import, printing, the back office's commands
    void Image1Click(tv::Component *Sender = nullptr);
    void Image2Click(tv::Component *Sender = nullptr);
    void Image3Click(tv::Component *Sender = nullptr);
    void Image3aClick(tv::Component *Sender = nullptr);
    void Image5Click(tv::Component *Sender = nullptr);
    void Image5aClick(tv::Component *Sender = nullptr);
    void Image6Click(tv::Component *Sender = nullptr);
    void Image6aClick(tv::Component *Sender = nullptr);
    void Image7Click(tv::Component *Sender = nullptr);
    void Image9Click(tv::Component *Sender = nullptr);
    void Image10Click(tv::Component *Sender = nullptr);
    void ImprimeClick(tv::Component *Sender = nullptr);
    void ListBox15Click(tv::Component *Sender = nullptr);
    void BFechaPainelLogClick(tv::Component *Sender = nullptr);
    void BAtJustClick(tv::Component *Sender = nullptr);
    void RBChange(tv::Component *Sender = nullptr);

    // ---- Money boxes, totals and budget years
    void EValidacarateresKeyDown(tv::Component *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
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

    // ---- The four lists, participations and other supports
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

    // ---- Indicators and counters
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

    // ---- Identification, member count and work spaces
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

private:
    // ---- Design (design/*.cpp), in component order
    using Method = void (TTabbedForm::*)(tv::Component *);
    // A handler that runs a method of this form with the sender.
    tv::Handler on(Method m)
    {
        return [this, m](tv::Component &sender) { (this->*m)(&sender); };
    }
    void linkCaption(const tv::Component &input, const tv::Label &caption)
    {
        m_concerns->captions.insert(&input, &caption);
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
};

extern TTabbedForm *TabbedForm;
