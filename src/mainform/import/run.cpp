// The toolbar command "Importar" and its run: the application the data service holds for the entity and the
// application year is read back into the form section by section (sections.cpp, budget.cpp,
// indicators.cpp, documents.cpp), then the submission line of the status bar.
#include "common/TSaveStateHelper.h"
#include "mainform/backoffice/backoffice.h"
#include "mainform/form/clearing.h"
#include "mainform/form/datafiles.h"
#include "mainform/form/entity.h"
#include "mainform/import/import.h"
#include "mainform/lists/lists.h"
#include "mainform/shell/lifecycle.h"
#include "mainform/shell/session.h"
#include "platform/text/dates.h"
#include "platform/text/environment.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/ui/takentext.h"
#include "service/kzqdata.h"
#include "service/records.h"
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

void notice(const QString &text)
{
    tv::dialogs().message(tv::MessageKind::Plain, text);
}

// The toolbar pictures, their captions and the sign-in button: what a run keeps the user from starting again.
const char *const kToolbar[] = {
    "Image1",  "Image2", "Image3", "Image3a", "Image4", "Image5",   "Image5a",  "Image6",
    "Image6a", "Image7", "Image9", "Image10", "Img2",   "Label333", "Label1",   "Label2",
    "Label3",  "Label4", "Label5", "Label6",  "Label7", "Label106", "Label108", "BInicioSessao",
};

// The text of an error after the run's prefix; the silent abort (an amount a money field refused, no network)
// has no text of its own.
QString importErrorText(const std::exception &e)
{
    if (dynamic_cast<const tv::SilentAbort *>(&e))
        return u8("operação interrompida");
    return tv::messageOf(e);
}

// The closing message of a run that found data: the documents that were recorded but did not arrive are named,
// since they are not in the lists.
QString concludedMessage(const QStringList &emFalta)
{
    QString text = u8("Importação concluída!");
    if (!emFalta.isEmpty())
        text += u8("\r\n\r\nNão foi possível descarregar estes documentos, que não constam das listas:\r\n") +
                emFalta.join(QStringLiteral("\r\n"));
    return text;
}

} // namespace

QString mainform::Import::SimboloDecimal()
{
    return QString(tv::env().decimalSeparator());
}

void mainform::Import::advanceProgress()
{
    auto &pb = get<tv::ProgressBar>(QStringLiteral("PB"));
    // The bar never shows more than full.
    pb.setValue(std::min(pb.value() + 1, pb.max()));
    ++m_steps;
    tv::app().processMessages();
}

void mainform::Import::setToolbarEnabled(bool ativa)
{
    for (const char *name : kToolbar)
        get<tv::Component>(QString::fromLatin1(name)).setEnabled(ativa);
    if (ativa) {
        // Only for the entity whose application was just read: after a failed or empty run the form holds no
        // application of this year to evaluate or to write back.
        backOffice().importAvailable(m_concluded);
        get<tv::Label>(QStringLiteral("Label69")).setVisible(fields().TipoUser < 2);
        get<tv::ProgressBar>(QStringLiteral("PB")).setVisible(false);
    } else {
        get<tv::Label>(QStringLiteral("Label69")).setVisible(false);
        auto &pb = get<tv::ProgressBar>(QStringLiteral("PB"));
        pb.setValue(0);
        pb.setVisible(true);
    }
}

void mainform::Import::Image7Click()
{
    if (m_running)
        return;
    if (!fields().cSessaoIniciada) {
        notice(u8("Importação NÃO efetuada!\r\nTem de iniciar sessão antes de importar informação."));
        return;
    }
    if (fields().TipoUser >= 2 && get<tv::Edit>(QStringLiteral("ENIF")).text().isEmpty()) {
        notice(u8("Deve efetuar a selecção de uma entidade antes de importar informação."));
        return;
    }
    if (tv::GetIKZQData()
            ->leSubmissoes(get<tv::Label>(QStringLiteral("LContribuinte")).text(), fields().vAno)
            .isEmpty()) {
        notice(u8("Não existem dados para importar!"));
        return;
    }

    m_concluded = false;
    m_running = true;
    setToolbarEnabled(false);
    // The toolbar and the sign-in button come back whatever happens, also when the error handler's own reload
    // fails and its error goes on to the error box.
    struct GiveBack
    {
        mainform::Import &run;
        ~GiveBack()
        {
            run.m_running = false;
            run.setToolbarEnabled(true);
        }
    } giveBack{*this};
    Importar();
}

void mainform::Import::Importar()
{
    const bool backOffice = fields().TipoUser >= 2;
    const QString contribuinte = get<tv::Label>(QStringLiteral("LContribuinte")).text();
    m_concluded = false;
    m_steps = 0;
    m_missingDocuments.clear();

    // An entity user's form is not cleared by the run: what it held (unsaved work included) is kept aside so
    // that a failed run can give it back whole instead of leaving a cleared form for the next auto-save.
    std::unique_ptr<QTemporaryDir> antes;
    QString estadoAntes;
    if (!backOffice) {
        antes = std::make_unique<QTemporaryDir>();
        estadoAntes = antes->isValid() ? antes->filePath(QStringLiteral("antes.dat")) : QString();
        tv::StateFileResult saved;
        if (!estadoAntes.isEmpty()) {
            dataFiles().GravaDados();
            saved = tv::SaveFormState(form(), estadoAntes);
        } else {
            saved.ok = false;
            saved.error = antes->errorString();
        }
        if (!saved) {
            notice(u8("Importação NÃO efetuada!\r\nNão foi possível guardar o estado atual do formulário: ") +
                   saved.error);
            lists().updateAddButtons();
            return;
        }
    }

    if (backOffice)
        clearing().SoLeitura(false);
    try {
        entity().LeEntidade(contribuinte);
        // Every section runs, whatever the earlier ones found.
        bool found = false;
        found |= importModality();
        found |= importWorkSpaces();
        found |= importActivities(3);
        found |= importActivities(4);
        found |= importActivities(5);
        found |= importJustification();
        found |= importPreviousYearSupport();
        found |= importOtherSupports();
        found |= importBudgets();
        found |= importSelfEvaluation();
        found |= importIndicators();
        applyRulesAfterSections();
        found |= importDocuments();
        found |= importSubmission();
        // What the sections wrote follows the rule of a paste, as what the user types does.
        tv::takeInTexts(form());

        if (found) {
            notice(concludedMessage(m_missingDocuments));
        } else {
            entity().LeEntidade(contribuinte);
            notice(u8("Não existem dados para importar!"));
        }
        if (backOffice)
            clearing().SoLeitura(true);
        m_concluded = found;
    } catch (const tv::SessionEnded &) {
        // An ended session is said where the command was entered, once the form is put back: the entity's as it
        // was, the back office's cleared (its entity is read again by the next import).
        if (backOffice) {
            // Without a session the entity cannot be read again: the form stays cleared as a reset leaves it
            // (no mark of a field left empty), and the header names no entity the form does not show.
            clearing().LimpaTudo();
            session().RepoeForms(false);
            for (const char *l : {"LContribuinte", "LEntidade"})
                get<tv::Label>(QString::fromLatin1(l)).setText(QString());
        } else {
            lifecycle().recoverSession(estadoAntes);
        }
        lists().updateAddButtons();
        throw;
    } catch (const std::exception &e) {
        const QString why = importErrorText(e);
        if (backOffice) {
            // The run had cleared the form: what the sections wrote before the failure goes; the entity's own
            // data comes back.
            clearing().LimpaTudo();
            entity().LeEntidade(contribuinte);
            notice(u8("Ocorreu um erro ao importar: ") + why);
        } else {
            lifecycle().recoverSession(estadoAntes);
            notice(u8("Ocorreu um erro ao importar: ") + why +
                   u8("\r\nA importação não foi efetuada: o formulário ficou como estava antes de importar."));
        }
    }
    lists().updateAddButtons();
}

bool mainform::Import::importSubmission()
{
    const auto rec = tv::service::RecordReader::parse(
        "leSubmissoes", tv::GetIKZQData()->leSubmissoes(get<tv::Edit>(QStringLiteral("ENIF")).text(), fields().vAno));
    if (!rec)
        return false;
    // A date the client cannot read is shown as it came: the application itself has been read whole.
    const QString data = rec->text(u"data");
    QString text = data;
    if (const auto when = tv::xml::parseRecordDateTime(data)) {
        text = tv::formatShortDate(when->date());
        if (when->time() != QTime(0, 0))
            text += QLatin1Char(' ') + tv::formatLongTime(when->time());
    }
    get<tv::Label>(QStringLiteral("LInfo"))
        .setText(u8("Submissão efetuada pelo utilizador: ") + rec->text(u"utilizador").trimmed() + u8(" em: ") + text);
    return true;
}
