// Concern: the window's life (start, recovery, close), the session and the timers.
// Calls: accounts/ for the sign-in, form/ for clearing and kinds, common/ for the state files.
// The main window's life cycle: creation, first show (working folder, running marker, recovery of an
// interrupted session, version check, sign-in offer), activation and close (save offer, clean-up).
#include "mainform/shell/lifecycle.h"

#include "common/TSaveStateHelper.h"
#include "common/UCaixaConfirma.h"
#include "mainform/form/clearing.h"
#include "mainform/form/datafiles.h"
#include "mainform/money/money.h"
#include "mainform/shell/session.h"
#include "platform/text/compare.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/clientsettings.h"
#include "service/kzqdata.h"
#include "service/records.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>

namespace {

const char *const kProgramFolder = "TessariaVavevide";
const char *const kRunningMarker = "0.rcv";
const char *const kRecoveryFile = "recover.dat";
const char *const kRecoveryFolder = "recover";
const char *const kInstanceLock = "instancia.lock";
const char *const kRecoveryDataSets[] = {"DSAcoesAnoCand3.dat", "DSCamposMemos.dat", "DSDesenvAnoAnt1.dat",
                                         "DSOutros4.dat", "DSParticipaPromovCM2.dat"};

// The version the build was made with, when the running program does not say.
#ifdef TV_PROGRAM_VERSION
const char *const kBuildVersion = TV_PROGRAM_VERSION;
#else
const char *const kBuildVersion = "";
#endif

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The published version ("ultima_versao" of the service settings) when it is newer than ours; empty otherwise,
// also when the settings cannot be read (the check is then skipped).
QString newerPublishedVersion(const QString &versao)
{
    try {
        const QString answer = tv::GetIKZQData()->leConfiguracoes();
        if (answer.isEmpty())
            return {};
        const auto record = tv::service::RecordReader::parse("leConfiguracoes", answer);
        const QString published = record ? record->text(u"ultima_versao") : QString();
        if (!published.trimmed().isEmpty() && tv::isNewerVersion(published, versao))
            return published;
    } catch (const std::exception &) {
        // No connection, a service error or an unreadable answer: no check.
    }
    return {};
}

// Labels whose text the session, the application kind or the year decide (the state file holds them too).
const char *const kLayoutCaptions[] = {"LContribuinte", "LEntidade", "LTipoCandidatura",
                                       "LInfo",         "Label1",    "Label5",
                                       "Label6",        "Eida",      "Eide",
                                       "Eidf",          "Eidg",      "Eidh",
                                       "Eidi",          "LT6",       "Label328"};

} // namespace

// ---- Banner and version

void mainform::Lifecycle::showBanner()
{
    QString text;
    if (tv::service::demoMarkerPresent())
        text = QStringLiteral("Demo");
    else if (tv::service::localMarkerPresent())
        text = QStringLiteral("BD Local");
    get<tv::StyleTextObject>(QStringLiteral("StyleTextObject1")).setText(text);
}

QString mainform::Lifecycle::GetAppVersionStr() const
{
    QString v = QCoreApplication::applicationVersion();
    if (v.isEmpty())
        v = QString::fromLatin1(kBuildVersion);
    if (v.isEmpty())
        throw tv::Error(QStringLiteral("Não foi possível ler a versão do programa"));
    return v;
}

// ---- Working folder

QString mainform::Lifecycle::workingFolderOfYear(qint16 Ano)
{
    return QDir::toNativeSeparators(tv::env().documentsFolder() + QLatin1Char('/') + QLatin1String(kProgramFolder) +
                                    QLatin1Char('/') + QString::number(Ano) + QLatin1Char('/'));
}

bool mainform::Lifecycle::askYesNo(const QString &question, bool enlarged)
{
    if (!FCaixaConfirma)
        throw std::logic_error("the yes/no box does not exist");
    return FCaixaConfirma->Ask(question, enlarged);
}

// ---- Form events

void mainform::Lifecycle::FormCreate()
{
    // A command refused for an ended session reacts through the main form, whichever form it ran in.
    session().installEndedHandler();
    showBanner();
    clearing().LimpaTudo();
    session().RepoeForms(true);
    get<tv::Label>(QStringLiteral("Label63")).setVisible(false);
    get<tv::Memo>(QStringLiteral("EDescricaoOutros")).setVisible(false);
    get<tv::Edit>(QStringLiteral("EDes_Equipamento1")).setText(tv::money::displayText(0));
    // (The parish items' font size is the view's: the combo box draws its items at the form's size 11.)
}

void mainform::Lifecycle::FormShow()
{
    fields().vNaoAvisa = false;
    fields().uBO = false;
    rcvpath = workingFolderOfYear(fields().vAno);
    const QString marker = rcvpath + QLatin1String(kRunningMarker);
    const QString recovery = rcvpath + QLatin1String(kRecoveryFile);

    // A program already running on this working folder owns its marker and recovery files: this one neither
    // offers to recover them nor deletes them, says so and ends.
    if (!QDir().mkpath(rcvpath))
        throw tv::FatalError(u8("Aplicação necessita de permissão de escrita na pasta documentos!"));
    auto lock = std::make_shared<QLockFile>(rcvpath + QLatin1String(kInstanceLock));
    // Never stale by age: only a lock whose program is gone is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock()) {
        if (lock->error() == QLockFile::LockFailedError) {
            m_otherInstance = true;
            rcvpath.clear();
            tv::dialogs().message(tv::MessageKind::Warning,
                                  u8("O programa já está aberto neste computador, com a mesma pasta de trabalho.\r\n"
                                     "Continue a trabalhar nessa janela; esta vai ser fechada."));
            form().close();
            return;
        }
        // A lock file that cannot be written is the folder's permission problem, reported as such.
        throw tv::FatalError(u8("Aplicação necessita de permissão de escrita na pasta documentos!"));
    }
    m_instanceLock = lock;

    bool keepRecovery = false;
    if (QFile::exists(marker) && QFile::exists(recovery)) {
        // A recovery that fails is shown and the start goes on. What could not be read is moved aside under a
        // name of its own, so that the auto-save of this run writes the new state without losing it; when it
        // cannot be moved it stays in place for the next start, untouched by the auto-save of this run.
        if (askYesNo(u8("Foi detetado que a aplicação não fechou de forma correta.\r\n"
                        "Pretende recuperar os dados que tinha?"))) {
            bool freed = true;
            if (!tv::guard([&] { freed = recoverSession(recovery, true); }) && QFile::exists(recovery)) {
                const QString aside = keepUnreadableRecovery(recovery);
                freed = !aside.isEmpty();
                if (freed)
                    tv::dialogs().message(tv::MessageKind::Warning, u8("Os dados da sessão interrompida ficaram "
                                                                       "guardados, tal como estavam, em \"") +
                                                                        QDir::toNativeSeparators(aside) +
                                                                        QStringLiteral("\"."));
            }
            keepRecovery = !freed;
        }
    } else {
        if (!QFile::exists(marker)) {
            QFile f(marker);
            if (f.open(QIODevice::WriteOnly)) // a marker that cannot be made only costs the next recovery offer
                f.close();
        }
    }
    // The recovery files are ours from here on: the auto-save may overwrite them.
    m_autoSaveArmed = !keepRecovery;
    auto &autoSave = get<tv::Timer>(QStringLiteral("TAutoSave_Recover"));
    autoSave.setInterval(tv::service::clientSettings().autoSaveInterval * 1000);
    autoSave.setTimerEnabled(true);

    fields().versao = GetAppVersionStr();

    const QString published = newerPublishedVersion(fields().versao);
    if (!published.isEmpty()) {
        offerUpdate(published);
        form().close();
        return;
    }

    if (askYesNo(u8("Só pode efetuar submissão dos dados se tiver sessão iniciada.\r\nDeseja iniciar sessão?")))
        session().BInicioSessaoClick();
}

void mainform::Lifecycle::offerUpdate(const QString &published)
{
    if (askYesNo(u8("Existe uma versão mais recente: ") + published +
                 u8(". Para poder continuar tem de efetuar a atualização!\r\n"
                    "Pretende descarregar a versão mais recente?"))) {
        const QString page = tv::service::clientSettings().downloadPage;
        if (!page.trimmed().isEmpty())
            tv::dialogs().openUrl(page.trimmed());
    }
}

void mainform::Lifecycle::FormActivate()
{
    fields().Abriu = true;
}

void mainform::Lifecycle::FormClose(tv::CloseAction &Action)
{
    // A second program ends without a question and leaves the working folder to the first.
    if (m_otherInstance)
        return;
    if (fields().Abriu && !fields().uBO) {
        if (askYesNo(u8("Aconselhamos que efetue a gravação da informação antes de sair.\r\n\r\n"
                        "CASO NÃO O TENHA FEITO, TODOS OS DADOS INSERIDOS OU ALTERADOS SERÃO PERDIDOS.\r\n\r\n"
                        "Deseja efetuar a gravação?"),
                     true)) {
            dataFiles().vsubm = false;
            try {
                dataFiles().Gravacao();
            } catch (const tv::SilentAbort &) {
                // The save dialog was cancelled or the save failed: the program stays open.
                Action = tv::CloseAction::None;
                return;
            }
        }
    }
    cleanWorkingFolder();
    m_instanceLock.reset();
}

void mainform::Lifecycle::cleanWorkingFolder()
{
    if (rcvpath.isEmpty())
        return;
    QFile::remove(rcvpath + QLatin1String(kRunningMarker));
    const QString recovery = rcvpath + QLatin1String(kRecoveryFile);
    if (QFile::exists(recovery)) {
        QFile::remove(recovery);
        const QString folder = rcvpath + QLatin1String(kRecoveryFolder);
        for (const char *name : kRecoveryDataSets)
            QFile::remove(folder + QLatin1Char('/') + QLatin1String(name));
        QDir().rmdir(folder);
    }
}

// ---- Recovery of an interrupted session

QString mainform::Lifecycle::keepUnreadableRecovery(const QString &recovery)
{
    return tv::KeepStateFileAside(recovery, QStringLiteral("recover-danificado-") +
                                                tv::env().now().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

bool mainform::Lifecycle::recoverSession(const QString &recovery, bool keepUnreadable)
{
    // Captions that follow the session, the kind and the year, not the file: kept as the form shows them now.
    QHash<tv::Component *, QString> captions;
    for (tv::Component *c : form().components()) {
        if (auto *tab = dynamic_cast<tv::TabItem *>(c))
            captions.insert(c, tab->text());
    }
    for (const char *n : kLayoutCaptions)
        captions.insert(&get<tv::Label>(QString::fromLatin1(n)), get<tv::Label>(QString::fromLatin1(n)).text());

    // A recovery file that cannot be read is said so, and the program starts with the form as it was created.
    tv::FormStateFile state;
    if (const tv::StateFileResult read = tv::ReadFormState(form(), recovery, state); !read) {
        QString text =
            u8("Não foi possível recuperar os dados da sessão interrompida: ") + read.error + QLatin1Char('.');
        bool freed = true;
        if (keepUnreadable && QFile::exists(recovery)) {
            const QString aside = keepUnreadableRecovery(recovery);
            freed = !aside.isEmpty();
            text += freed ? u8("\r\nO ficheiro foi guardado, tal como estava, em \"%1\".")
                                .arg(QDir::toNativeSeparators(aside))
                          : u8("\r\nO ficheiro fica em \"%1\" e não será substituído até ao próximo início do "
                               "programa.")
                                .arg(QDir::toNativeSeparators(recovery));
        }
        tv::dialogs().message(tv::MessageKind::Error, text);
        return freed;
    }
    const tv::StateFileResult applied = tv::ApplyFormState(form(), state);
    // Lists whose files could not be read would be written over, empty, by the next auto-save: the set is kept
    // aside, and the warning names the folder where they are now.
    bool freed = true;
    if (keepUnreadable && !state.damagedDataSets.isEmpty()) {
        const QString aside = keepUnreadableRecovery(recovery);
        freed = !aside.isEmpty();
        if (freed)
            state.fileName = aside;
    }
    dataFiles().CarregaDados();

    // The parsed amounts come back from the restored texts as after opening a data file.
    const QStringList unreadable = dataFiles().afterStateApplied(false);

    for (auto it = captions.cbegin(); it != captions.cend(); ++it) {
        if (auto *tab = dynamic_cast<tv::TabItem *>(it.key()))
            tab->setText(it.value());
        else
            static_cast<tv::Label *>(it.key())->setText(it.value());
    }
    session().AtribuiAno(fields().vAno);

    const QString warning =
        dataFiles().restoreWarning(state, applied, unreadable, QStringLiteral("Os dados foram recuperados"));
    if (!warning.isEmpty())
        tv::dialogs().message(tv::MessageKind::Warning, warning);
    return freed;
}
