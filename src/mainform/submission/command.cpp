// Concern: submitting the application and its documents, ending with the receipt.
// Calls: validation/ before the run, the data and transfer services, printing/ for the receipt.
// The toolbar command "Submeter": the service settings, the application period, the program version and the
// validation before the run; the receipt after it; and the toolbar given back whatever happens once the run has
// taken it.
#include "mainform/submission/submission.h"
#include "mainform/submission/util.h"

using submission::failureText;

#include "common/UCaixaConfirma.h"
#include "mainform/validation/validation.h"
#include "platform/text/compare.h"
#include "platform/text/environment.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/clientsettings.h"
#include "service/kzqdata.h"
#include "service/records.h"

void mainform::Submission::Image6Click()
{
    // The attachments must fit the limits of the service settings the form read when it was cleared: a run the
    // server would refuse half-way is not started.
    if (const QStringList over = attachmentsOverLimits(); !over.isEmpty()) {
        tv::dialogs().message(tv::MessageKind::Plain,
                              QString::fromUtf8("Submissão NÃO efetuada!\r\nOs documentos anexos excedem os limites "
                                                "definidos:\r\n") +
                                  over.join(QStringLiteral("\r\n")));
        return;
    }

    // 1: the service settings.
    const QString settings = tv::GetIKZQData()->leConfiguracoes();
    if (settings.isEmpty()) {
        tv::dialogs().message(tv::MessageKind::Plain,
                              QString::fromUtf8("Submissão NÃO efetuada!\r\nNão consegue ligar ao serviço. Verifique a "
                                                "ligação à internet ou o serviço está temporariamente parado"));
        return;
    }
    const auto record = tv::service::RecordReader::parse("leConfiguracoes", settings);
    const QString excepcoes = record->text(u"entid_excep");

    // 2: the period of the entity's kind for this calendar year, unless the entity is exempted.
    const QString prazo = tv::GetIKZQData()->ValidaPrazos(fields().cTipoEntidade, tv::env().today().year());
    if (prazo != QLatin1String("0") &&
        !tv::containsText(excepcoes, get<tv::Label>(QStringLiteral("LContribuinte")).text())) {
        tv::dialogs().message(
            tv::MessageKind::Plain,
            QString::fromUtf8("Não é possivel efetuar submissão!\r\nAs candidaturas estão fechadas!"));
        return;
    }

    // 3: a program older than the version required for submission may not submit.
    const QString required = record->text(u"versao_para_submissao");
    if (tv::isNewerVersion(required, fields().versao)) {
        FCaixaConfirma->Ask(QString::fromUtf8("Existe uma versão mais recente: ") + required +
                            QString::fromUtf8(". Para poder submeter tem de efetuar a atualização!\r\n"
                                              "Pretende descarregar a versão mais recente?"));
        if (fields().vSim)
            tv::dialogs().openUrl(tv::service::clientSettings().downloadPage);
        tv::abort();
    }

    // 4: validation, always again before a submission.
    if (fields().vPermiteSubmissao == QLatin1String("N"))
        tv::dialogs().message(tv::MessageKind::Plain,
                              QString::fromUtf8("Vai ser efetuada uma validação da informação antes da submissão!\r\n"
                                                "Caso não existam erros efetue a submissão!"));
    validation().Valida();
    if (fields().vPermiteSubmissao == QLatin1String("E")) {
        tv::dialogs().message(tv::MessageKind::Plain,
                              QString::fromUtf8("Submissão NÃO efetuada!\r\n"
                                                "Ainda existem erros que devem ser corrigidos antes da submissão."));
        return;
    }
    if (fields().vPermiteSubmissao != QLatin1String("S"))
        return;

    // 5 to 7: the run, the receipt, and the toolbar given back however they end (an error of the receipt is shown
    // by the error box after the restore).
    struct Restore
    {
        mainform::Submission &run;
        bool returned = false;
        ~Restore()
        {
            if (returned || run.m_submissionBusy)
                run.submissionIdle();
        }
    } restore{*this};
    get<tv::Label>(QStringLiteral("LInfo")).setText(QString());
    Submeter();
    restore.returned = true;

    const QString info = get<tv::Label>(QStringLiteral("LInfo")).text();
    if (info.isEmpty()) {
        tv::dialogs().message(tv::MessageKind::Plain, QStringLiteral("Erro ao submeter!"));
        return;
    }
    QString name;
    // The application is on the server: a receipt that failed must not read as a failed submission.
    const auto receiptFailed = [&](QString why) {
        submissionIdle();
        restore.returned = false;
        if (why.isEmpty())
            why = QString::fromUtf8("o comprovativo não foi criado.");
        tv::dialogs().message(tv::MessageKind::Error,
                              info + QStringLiteral("\r\n\r\n") +
                                  QString::fromUtf8("A candidatura foi submetida, mas não foi possível concluir o "
                                                    "comprovativo de submissão: ") +
                                  why);
    };
    try {
        name = submitReceipt();
    } catch (const tv::SessionEnded &) {
        receiptFailed(QString::fromUtf8("o comprovativo não foi enviado."));
        throw; // the ended session said, and the sign-in offered
    } catch (const std::exception &e) {
        receiptFailed(failureText(e));
        return;
    }
    tv::app().processMessages();
    tv::dialogs().message(
        tv::MessageKind::Plain,
        info + QStringLiteral("\r\n\r\n") + QStringLiteral("Foi criado documento com o nome:\r\n") + QLatin1Char('"') +
            name + QStringLiteral("\"\r\n") +
            QString::fromUtf8("que pode consultar na pasta \"Meus Documentos\" do utilizador.\r\n\r\n") +
            QString::fromUtf8("Foi enviado email de confirmação para a conta registada pela entidade.\r\n") +
            QString::fromUtf8(
                "Caso não o receba verifique se não se encontra na pasta de correio não solicitado ou spam."));
}
