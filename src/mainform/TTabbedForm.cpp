/*
 * Builds the main form and holds its named event handlers. Concerns creates one object per concern
 * and hands each of them the Concerns itself, through which it reaches the form, the shared fields
 * and the other concerns. The form constructor makes the concerns first, then runs the design
 * steps in a fixed order, then binds the handler families, and then attaches the life-cycle
 * events. Each named handler forwards to one concern method. It adds only the fixed list, year or
 * work-space number, or the component name, that tells a shared method which box it serves.
 */
#include "TTabbedForm.h"
#include "mainform/backoffice/backoffice.h"
#include "mainform/counters/counters.h"
#include "mainform/form/clearing.h"
#include "mainform/form/datafiles.h"
#include "mainform/form/documents.h"
#include "mainform/form/entity.h"
#include "mainform/form/kinds.h"
#include "mainform/identification/identification.h"
#include "mainform/import/import.h"
#include "mainform/indicators/indicators.h"
#include "mainform/lists/lists.h"
#include "mainform/money/boxes.h"
#include "mainform/money/budget.h"
#include "mainform/money/moneyfields.h"
#include "mainform/printing/printing.h"
#include "mainform/shell/lifecycle.h"
#include "mainform/shell/session.h"
#include "mainform/submission/submission.h"
#include "mainform/validation/validation.h"

// Starts out null. currentSession checks it before use, and the destructor resets it when it
// points at the form being destroyed.
TTabbedForm *TabbedForm = nullptr;

namespace mainform {

// The constructor passes the same TTabbedForm as main, as form and as fields, so the three
// references reach one object through different bases.
Concerns::Concerns(TTabbedForm &m, tv::Form &f, FormFields &ff)
    : main(m), form(f), fields(ff), money(std::make_unique<MoneyFields>(*this)),
      budget(std::make_unique<Budget>(*this)), lists(std::make_unique<Lists>(*this)),
      indicators(std::make_unique<Indicators>(*this)), counters(std::make_unique<Counters>(*this)),
      identification(std::make_unique<Identification>(*this)), kinds(std::make_unique<Kinds>(*this)),
      clearing(std::make_unique<Clearing>(*this)), entity(std::make_unique<EntityLoad>(*this)),
      dataFiles(std::make_unique<DataFiles>(*this)), documents(std::make_unique<DocumentLists>(*this)),
      lifecycle(std::make_unique<Lifecycle>(*this)), session(std::make_unique<Session>(*this)),
      validation(std::make_unique<Validation>(*this)), submission(std::make_unique<Submission>(*this)),
      import(std::make_unique<Import>(*this)), printing(std::make_unique<Printing>(*this)),
      backOffice(std::make_unique<BackOffice>(*this))
{
}

// Defaulted here, where every concern header is included, so that unique_ptr deletes complete
// types.
Concerns::~Concerns() = default;

// Only five concerns have handler families to bind. The constructor calls this after every design
// step, so the components the tables name already exist.
void Concerns::bind()
{
    money->bind();
    lists->bind();
    indicators->bind();
    counters->bind();
    documents->bind();
}

Session *currentSession()
{
    // Null when no main form is registered, so callers must check the result.
    return TabbedForm ? &TabbedForm->session() : nullptr;
}

} // namespace mainform

TTabbedForm::TTabbedForm() : tv::Form(QStringLiteral("TTabbedForm"), QStringLiteral("TabbedForm"))
{
    // The concerns are made before any design step because linkCaption, which the design uses,
    // writes into m_concerns->captions.
    m_concerns = std::make_unique<mainform::Concerns>(*this, *this, *this);
    setCaption(QStringLiteral("Tessaria Vavevide"));
    setClientSize(1366, 768);
    setMaximized(true);

    // Component order is behaviour: header, the pages in the form's page order, the bottom panels, the non-visual
    // components, and the client datasets last.
    designHeader();
    designTabs();
    designIdentification();
    designContacts();
    designWorkSpaces();
    designHistory();
    designYears();
    designEntityType();
    designActivitiesPreviousYear();
    designActionsApplicationYears();
    designGrounds();
    designSupports();
    designBudget();
    designSelfEvaluation();
    designIndicatorTabs();
    designDocuments();
    designBottom();
    designNonVisual();
    designDataSets();

    // The handlers the concerns' tables name.
    m_concerns->bind();

    // Assigned last. Each lambda drops the form argument and forwards to the matching Lifecycle
    // method.
    OnCreate = [this](tv::Form &f) { FormCreate(f); };
    OnShow = [this](tv::Form &f) { FormShow(f); };
    OnActivate = [this](tv::Form &f) { FormActivate(f); };
    OnClose = [this](tv::Form &f, tv::CloseAction &action) { FormClose(f, action); };
}

TTabbedForm::~TTabbedForm()
{
    // Clears the global only when it points at this form, so destroying another TTabbedForm leaves
    // the registered one in place.
    if (TabbedForm == this)
        TabbedForm = nullptr;
}

const QStringList &TTabbedForm::varFieldNames()
{
    // The names come from a free function of mainform, so they are available without a form
    // instance.
    return mainform::varFieldNames();
}

const double *TTabbedForm::varField(const QString &fieldName) const
{
    // The parsed amounts live in the money concern; the form only forwards the lookup.
    return money().varField(fieldName);
}

// ---- The named handlers of the money boxes and totals

void TTabbedForm::EValidacarateresKeyDown(tv::Component *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    // Key and KeyChar pass by reference, so changes the money concern makes reach the caller.
    money().EValidacarateresKeyDown(Sender, Key, KeyChar, Shift);
}

void TTabbedForm::ETotalChange(tv::Component *)
{
    budget().ETotalChange();
}

void TTabbedForm::ERec_Total1Change(tv::Component *)
{
    // The year, 1 to 3, comes from the handler name's suffix. The flag is true for the ERec_ boxes
    // and false for the EDes_ boxes below.
    budget().yearTotal(1, true);
}

void TTabbedForm::ERec_Total2Change(tv::Component *)
{
    budget().yearTotal(2, true);
}

void TTabbedForm::ERec_Total3Change(tv::Component *)
{
    budget().yearTotal(3, true);
}

void TTabbedForm::EDes_Total1Change(tv::Component *)
{
    budget().yearTotal(1, false);
}

void TTabbedForm::EDes_Total2Change(tv::Component *)
{
    budget().yearTotal(2, false);
}

void TTabbedForm::EDes_Total3Change(tv::Component *)
{
    budget().yearTotal(3, false);
}

void TTabbedForm::EAnosCandidatura1Change(tv::Component *)
{
    // TrataCompOrcamentos gets the year number from the name suffix, 1 to 3.
    budget().TrataCompOrcamentos(1);
}

void TTabbedForm::EAnosCandidatura2Change(tv::Component *)
{
    budget().TrataCompOrcamentos(2);
}

void TTabbedForm::EAnosCandidatura3Change(tv::Component *)
{
    budget().TrataCompOrcamentos(3);
}

void TTabbedForm::EDescricaoOutrosChangeTracking(tv::Component *)
{
    budget().EDescricaoOutrosChangeTracking();
}

void TTabbedForm::EDescricaoOutrosExit(tv::Component *)
{
    budget().EDescricaoOutrosExit();
}

// ---- The named handlers of the four lists

void TTabbedForm::BtADesenvAnoAnt1Click(tv::Component *)
{
    // The list number, 1 to 4, matches the suffix of the button and grid names. rowAdd, rowUpdate,
    // rowRemove and rowChosen choose the list by that number.
    lists().rowAdd(1);
}

void TTabbedForm::BtUDesenvAnoAnt1Click(tv::Component *)
{
    lists().rowUpdate(1);
}

void TTabbedForm::BtRDesenvAnoAnt1Click(tv::Component *)
{
    lists().rowRemove(1);
}

void TTabbedForm::BtAParticipaPromovCM2Click(tv::Component *)
{
    lists().rowAdd(2);
}

void TTabbedForm::BtUParticipaPromovCM2Click(tv::Component *)
{
    lists().rowUpdate(2);
}

void TTabbedForm::BtRParticipaPromovCM2Click(tv::Component *)
{
    lists().rowRemove(2);
}

void TTabbedForm::BtAAcoesAnoCand3Click(tv::Component *)
{
    lists().rowAdd(3);
}

void TTabbedForm::BtUAcoesAnoCand3Click(tv::Component *)
{
    lists().rowUpdate(3);
}

void TTabbedForm::BtRAcoesAnoCand3Click(tv::Component *)
{
    lists().rowRemove(3);
}

void TTabbedForm::BtAOutros4Click(tv::Component *)
{
    lists().rowAdd(4);
}

void TTabbedForm::BtUOutros4Click(tv::Component *)
{
    lists().rowUpdate(4);
}

void TTabbedForm::BtROutros4Click(tv::Component *)
{
    lists().rowRemove(4);
}

void TTabbedForm::GDesenvAnoAnt1SelChanged(tv::Component *)
{
    lists().rowChosen(1);
}

void TTabbedForm::GParticipaPromovCM2SelChanged(tv::Component *)
{
    lists().rowChosen(2);
}

void TTabbedForm::GAcoesAnoCand3SelChanged(tv::Component *)
{
    lists().rowChosen(3);
}

void TTabbedForm::GOutros4SelChanged(tv::Component *)
{
    lists().rowChosen(4);
}

void TTabbedForm::DData1Enter(tv::Component *)
{
    // The date box is named by a string, which must match the component name the design gives it.
    lists().eventDateEnter(QStringLiteral("DData1"));
}

void TTabbedForm::DData1Exit(tv::Component *)
{
    lists().eventDateExit(QStringLiteral("DData1"));
}

void TTabbedForm::DData2Enter(tv::Component *)
{
    lists().eventDateEnter(QStringLiteral("DData2"));
}

void TTabbedForm::DData2Exit(tv::Component *)
{
    lists().eventDateExit(QStringLiteral("DData2"));
}

void TTabbedForm::DSAcoesAnoCand3NewRecord(tv::ClientDataSet &DataSet)
{
    // A dataset event, so the dataset itself is passed on instead of a sender.
    lists().DSAcoesAnoCand3NewRecord(DataSet);
}

void TTabbedForm::TbAtiv1Click(tv::Component *)
{
    lists().TbAtiv1Click();
}

void TTabbedForm::TbAtiv2Click(tv::Component *)
{
    lists().TbAtiv2Click();
}

void TTabbedForm::TbApoios1Click(tv::Component *)
{
    lists().TbApoios1Click();
}

void TTabbedForm::ENumeroParticipacoesTyping(tv::Component *)
{
    lists().TrataNumParticip(0);
}

void TTabbedForm::ENumeroParticipacoesExit(tv::Component *)
{
    lists().ENumeroParticipacoesExit();
}

void TTabbedForm::EOutrosSNChange(tv::Component *)
{
    lists().TrataApoioRecAnosAnt();
}

// ---- The named handlers of the indicators and the counters

void TTabbedForm::ECodigoExit(tv::Component *Sender)
{
    // Passes the sender on as received; it is null when code runs the handler with no sender.
    indicators().ECodigoExit(Sender);
}

void TTabbedForm::EIniciativasMChange(tv::Component *)
{
    // The name given is not the handler's own box ("EIniciativasM" change gives "EIniciativasSM").
    // These strings must match the design's component names.
    indicators().questionAnswered(QStringLiteral("EIniciativasSM"));
}

void TTabbedForm::EFolclorETChange(tv::Component *)
{
    indicators().questionAnswered(QStringLiteral("EFolclorSET"));
}

void TTabbedForm::EiniciatETChange(tv::Component *)
{
    indicators().questionAnswered(QStringLiteral("EiniciatSET"));
}

void TTabbedForm::EMuseuETChange(tv::Component *)
{
    indicators().questionAnswered(QStringLiteral("EMuseuSET"));
}

void TTabbedForm::EJustificacaoChangeTracking(tv::Component *)
{
    // Each text box has a ChangeTracking and an Exit handler, and both forward to counters.
    counters().EJustificacaoChangeTracking();
}

void TTabbedForm::EJustificacaoExit(tv::Component *)
{
    counters().EJustificacaoExit();
}

void TTabbedForm::EHistorialChangeTracking(tv::Component *)
{
    counters().EHistorialChangeTracking();
}

void TTabbedForm::EHistorialExit(tv::Component *)
{
    counters().EHistorialExit();
}

void TTabbedForm::EOutrosContactosChangeTracking(tv::Component *)
{
    counters().EOutrosContactosChangeTracking();
}

void TTabbedForm::EOutrosContactosExit(tv::Component *)
{
    counters().EOutrosContactosExit();
}

// ---- The named handlers of the identification and the work spaces

void TTabbedForm::ENIFValidate(tv::Component *, QString &Text)
{
    // Text passes by reference to the identification concern's validator; ECodigoPostalValidate
    // below does not pass it on.
    identification().ENIFValidate(Text);
}

void TTabbedForm::ENISSValidate(tv::Component *, QString &Text)
{
    identification().ENISSValidate(Text);
}

void TTabbedForm::EIBANValidate(tv::Component *, QString &Text)
{
    identification().EIBANValidate(Text);
}

void TTabbedForm::EEmailValidate(tv::Component *, QString &Text)
{
    identification().EEmailValidate(Text);
}

void TTabbedForm::ECodigoPostalValidate(tv::Component *, QString &)
{
    identification().ECodigoPostalValidate();
}

void TTabbedForm::ECodigoPostal1Exit(tv::Component *)
{
    identification().ECodigoPostal1Exit();
}

void TTabbedForm::ECodigoPostal2Exit(tv::Component *)
{
    identification().ECodigoPostal2Exit();
}

void TTabbedForm::EIBANExit(tv::Component *)
{
    identification().EIBANExit();
}

void TTabbedForm::ENoSociosTyping(tv::Component *)
{
    identification().ENoSociosTyping();
}

void TTabbedForm::ETipo1Typing(tv::Component *)
{
    // addressRule gets the work-space number, 1 to 4, from the name suffix.
    identification().addressRule(1);
}

void TTabbedForm::ETipo2Typing(tv::Component *)
{
    identification().addressRule(2);
}

void TTabbedForm::ETipo3Typing(tv::Component *)
{
    identification().addressRule(3);
}

void TTabbedForm::ETipo4Typing(tv::Component *)
{
    identification().addressRule(4);
}

void TTabbedForm::ETipoOcupacao1Change(tv::Component *)
{
    // The ETipoOcupacaoN boxes call hideLent and the ETipoOcupacaoN2 boxes call showLent, each for
    // the same work space N.
    identification().hideLent(1);
}

void TTabbedForm::ETipoOcupacao2Change(tv::Component *)
{
    identification().hideLent(2);
}

void TTabbedForm::ETipoOcupacao3Change(tv::Component *)
{
    identification().hideLent(3);
}

void TTabbedForm::ETipoOcupacao4Change(tv::Component *)
{
    identification().hideLent(4);
}

void TTabbedForm::ETipoOcupacao12Change(tv::Component *)
{
    identification().showLent(1);
}

void TTabbedForm::ETipoOcupacao22Change(tv::Component *)
{
    identification().showLent(2);
}

void TTabbedForm::ETipoOcupacao32Change(tv::Component *)
{
    identification().showLent(3);
}

void TTabbedForm::ETipoOcupacao42Change(tv::Component *)
{
    identification().showLent(4);
}

// ---- The named handlers of the life cycle, the session, the clock and the auto-save

QString TTabbedForm::applicationNif() const
{
    // The session concern holds the tax number; the form only forwards.
    return session().applicationNif();
}

void TTabbedForm::FormCreate(tv::Form &)
{
    // The form argument is dropped; Lifecycle works through its Concerns.
    lifecycle().FormCreate();
}

void TTabbedForm::FormShow(tv::Form &)
{
    lifecycle().FormShow();
}

void TTabbedForm::FormActivate(tv::Form &)
{
    lifecycle().FormActivate();
}

void TTabbedForm::FormClose(tv::Form &, tv::CloseAction &Action)
{
    // Action passes by reference, so the life-cycle concern's choice reaches the form's close.
    lifecycle().FormClose(Action);
}

void TTabbedForm::BInicioSessaoClick(tv::Component *)
{
    session().BInicioSessaoClick();
}

void TTabbedForm::Timer1Timer(tv::Component *)
{
    lifecycle().Timer1Timer();
}

void TTabbedForm::TAutoSave_RecoverTimer(tv::Component *)
{
    lifecycle().TAutoSave_RecoverTimer();
}

void TTabbedForm::TC1Change(tv::Component *)
{
    lifecycle().TC1Change();
}

// ---- The named handlers of the toolbar

void TTabbedForm::Image1Click(tv::Component *)
{
    // Three of the data-file buttons go to DataFiles, while Image3a, Image6a, Image9 and BAtJust
    // go to BackOffice.
    dataFiles().Image1Click();
}

void TTabbedForm::Image2Click(tv::Component *)
{
    dataFiles().Image2Click();
}

void TTabbedForm::Image3Click(tv::Component *)
{
    dataFiles().Image3Click();
}

void TTabbedForm::Image3aClick(tv::Component *)
{
    backOffice().Image3aClick();
}

void TTabbedForm::Image5Click(tv::Component *)
{
    // Image5 runs the whole validation, while ListBox15 and BFechaPainelLog below handle the
    // validation panel.
    validation().Valida();
}

void TTabbedForm::Image5aClick(tv::Component *)
{
    documents().AbrePastaFicheiros();
}

void TTabbedForm::Image6aClick(tv::Component *)
{
    backOffice().Image6aClick();
}

void TTabbedForm::Image9Click(tv::Component *)
{
    backOffice().Image9Click();
}

void TTabbedForm::Image10Click(tv::Component *)
{
    // The only toolbar handler that acts itself instead of forwarding to a concern.
    close();
}

void TTabbedForm::BAtJustClick(tv::Component *)
{
    backOffice().BAtJustClick();
}

void TTabbedForm::RBChange(tv::Component *)
{
    // The radio change goes to the kinds concern.
    kinds().RBChange();
}

// ---- The named handlers of the validation panel, the submission, the import and the printing

void TTabbedForm::ListBox15Click(tv::Component *)
{
    validation().ListBox15Click();
}

void TTabbedForm::BFechaPainelLogClick(tv::Component *)
{
    validation().BFechaPainelLogClick();
}

void TTabbedForm::Image6Click(tv::Component *)
{
    // The submission's button goes to the submission concern, and Image7 to the import concern.
    submission().Image6Click();
}

void TTabbedForm::Image7Click(tv::Component *)
{
    import().Image7Click();
}

void TTabbedForm::ImprimeClick(tv::Component *Sender)
{
    // Passes its sender on, which is null when code runs the handler with no sender.
    printing().ImprimeClick(Sender);
}
