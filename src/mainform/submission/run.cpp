// The submission run: the checks before anything is sent, the busy state of the toolbar, the progress bar, the
// fixed order of the calls and their one error handler, the opening, the entity, the modality, the work spaces
// and the closing. The content of the application and the documents are in content.cpp and
// documents.cpp.
#include "mainform/submission/submission.h"
#include "mainform/submission/util.h"

#include "common/UCaixaConfirma.h"
#include "mainform/form/datafiles.h"
#include "mainform/validation/validation.h"
#include "platform/text/dates.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"
#include "service/records.h"

#include <cmath>

using namespace submission;

namespace {

// The toolbar pictures and captions a submission takes, and last the sign-in button, in the order they are given
// back.
const char *const kBusyControls[] = {"Image1",   "Image2",   "Image3",       "Image4", "Image5",   "Image6",
                                     "Image7",   "Image9",   "Image10",      "Img2",   "Label333", "Label1",
                                     "Label2",   "Label3",   "Label4",       "Label5", "Label6",   "Label7",
                                     "Label106", "Label108", "BInicioSessao"};

constexpr int kProgressMax = 37;

// The date-time of the earlier submission, as the question shows it.
QString submissionDateTime(const QString &text)
{
    const QString t = trimmed(text);
    const auto dt = tv::xml::parseRecordDateTime(t);
    if (!dt)
        throw tv::ConversionError::notADate(t);
    return tv::formatDateTime(*dt);
}

// A count as its box holds it: an empty box holds 0, so no conversion of its text can fail.
qint32 countOf(const tv::NumberBox &box)
{
    return qint32(std::lround(box.value()));
}

} // namespace

void mainform::Submission::submissionBusy()
{
    get<tv::Label>(QStringLiteral("LInfo")).setText(QString());
    get<tv::Label>(QStringLiteral("Label69")).setVisible(false);
    auto &pb = get<tv::ProgressBar>(QStringLiteral("PB"));
    pb.setVisible(true);
    for (const char *name : kBusyControls)
        get<tv::Component>(QString::fromLatin1(name)).setEnabled(false);
    // The window's close box is no toolbar button but would run the close (its save offer, the end of the
    // program) inside the run: it is refused until the run is over.
    m_submissionBusy = true;
    m_closeQueryOutsideSubmission = form().OnCloseQuery;
    form().OnCloseQuery = [](tv::Form &, bool &canClose) { canClose = false; };
    pb.setMin(0);
    pb.setMax(kProgressMax);
    pb.setValue(0);
    tv::app().processMessages();
}

void mainform::Submission::submissionIdle()
{
    get<tv::Label>(QStringLiteral("Label69")).setVisible(true);
    get<tv::ProgressBar>(QStringLiteral("PB")).setVisible(false);
    for (const char *name : kBusyControls)
        get<tv::Component>(QString::fromLatin1(name)).setEnabled(true);
    if (m_submissionBusy)
        form().OnCloseQuery = std::move(m_closeQueryOutsideSubmission);
    m_closeQueryOutsideSubmission = nullptr;
    m_submissionBusy = false;
}

void mainform::Submission::submissionProgress()
{
    auto &pb = get<tv::ProgressBar>(QStringLiteral("PB"));
    // The bar has fewer places than a large run has points: it stays full once it reaches the end.
    pb.setValue(qMin(pb.value() + 1, pb.max()));
    tv::app().processMessages();
}

void mainform::Submission::Submeter()
{
    auto &enif = get<tv::Edit>(QStringLiteral("ENIF"));
    const QString contribuinte = get<tv::Label>(QStringLiteral("LContribuinte")).text();

    // P1: only the signed-in entity's own application.
    if (enif.text() != contribuinte) {
        tv::dialogs().message(tv::MessageKind::Plain,
                              QString::fromUtf8("Submissão não efetuada!\r\n"
                                                "O NIF inserido não é igual ao da identidade que iniciou sessão."));
        enif.setFocus();
        tv::abort();
    }

    // P2: a validation without errors, quietly.
    fields().vNaoAvisa = true;
    validation().Valida();
    if (fields().vPermiteSubmissao != QLatin1String("S")) {
        if (fields().vPermiteSubmissao == QLatin1String("E")) {
            tv::dialogs().message(
                tv::MessageKind::Plain,
                QString::fromUtf8("Submissão NÃO EFETUADA!\r\n"
                                  "Ainda existem erros que devem ser corrigidos antes da submissão."));
            validation().Valida();
        }
        return;
    }

    // P3: replacing an earlier submission needs the user's word.
    const QString earlier = tv::GetIKZQData()->leSubmissoes(contribuinte, fields().vAno);
    if (const auto rec = tv::service::RecordReader::parse("leSubmissoes", earlier)) {
        const QString when = submissionDateTime(rec->text(u"data"));
        const QString user = trimmed(rec->text(u"utilizador"));
        FCaixaConfirma->Ask(QString::fromUtf8("Já foi efetuada uma submissão por ") + user + QStringLiteral(" em ") +
                            when + QStringLiteral("\r\n") + QStringLiteral("Deseja submeter e substituir?"));
        if (!fields().vSim)
            tv::abort();
    }

    // P4: the local data file is saved first (a cancelled dialog ends here with the save's own message).
    tv::dialogs().message(tv::MessageKind::Plain,
                          QString::fromUtf8("Antes de submeter, tem de efetuar uma gravação da informação!"));
    dataFiles().vsubm = true;
    dataFiles().Gravacao();
    dataFiles().vsubm = false;

    submissionBusy();
    const qint32 ano = fields().vAno;
    try {
        for (;;) {
            try {
                // The draft the calls build belongs to the session that opened it: when the session ends before
                // the closing and the same account signs in again, the calls start again from the opening, with
                // the user's answers as they were given.
                const tv::SessionBoundScope draft;
                // 1: opening.
                written(tv::GetIKZQData()->InicioSubmissao(enif.text(), ano, fields().versao));
                submissionProgress();
                submitEntity(); // 2
                // 3: modality and duration.
                written(tv::GetIKZQData()->InserirModalidade_Candidatura(
                    enif.text(), ano, applicationYears(form()), modalityLetter(form()),
                    countOf(get<tv::NumberBox>(QStringLiteral("ENumeroParticipacoes")))));
                submissionProgress();
                submitWorkSpaces(ano); // 4
                submitLists(ano);      // 5 to 7
                // 8: justification of the application.
                written(tv::GetIKZQData()->InserirJustificacao_Candidatura(
                    enif.text(), ano, get<tv::Memo>(QStringLiteral("EJustificacao")).text()));
                submissionProgress();
                submitSupports(ano);       // 9 and 10
                submitBudget(ano);         // 11
                submitSelfEvaluation(ano); // 12
                submitIndicators(ano);     // 13
                submitDocuments(ano);      // 14
                submitClosing(ano);        // 15
                break;
            } catch (const tv::SessionRenewed &) {
                get<tv::ProgressBar>(QStringLiteral("PB")).setValue(0);
            }
        }
    } catch (const tv::SessionEnded &) {
        // Whatever was sent stays on the server; the rest is not sent. An ended session is said where the command
        // was entered, with the sign-in offered again.
        get<tv::Label>(QStringLiteral("LInfo")).setText(QString());
        throw;
    } catch (const std::exception &e) {
        get<tv::Label>(QStringLiteral("LInfo")).setText(QString());
        tv::dialogs().message(tv::MessageKind::Plain, QStringLiteral("Ocorreu um erro ao submeter: ") + failureText(e));
    }
}

void mainform::Submission::submitEntity()
{
    auto text = [this](const char *name) { return get<tv::Edit>(QString::fromLatin1(name)).text(); };
    auto &tel2 = get<tv::Edit>(QStringLiteral("ETelefone2"));
    if (tel2.text().isEmpty())
        tel2.setText(QStringLiteral("0"));

    tv::EntityBlock e;
    e.NIF = text("ENIF");
    e.NomeEntidade = text("ENomeEntidade");
    e.NaturazaJuridica = text("ENaturazaJuridica");
    e.NISS = text("ENISS");
    e.IBAN = text("EIBAN");
    e.Banco = text("EBanco");
    e.DiarioRepublica = text("EDiarioRepublica");
    e.RepresentanteLegal = text("ERepresentanteLegal");
    e.CargoOcupado = text("ECargoOcupado");
    e.Site = text("ESite");
    e.UtilidadePublicaDiarioRep = text("EUtilidadePublicaDiarioRep");
    e.MeritoVavevideDiarioRep = text("EMeritoVavevideDiarioRep");
    e.OutrasReferencias = text("EOutrasReferencias");
    e.Morada = text("EMorada");
    e.CodigoPostal = text("ECodigoPostal1") + QLatin1Char('-') + text("ECodigoPostal2");
    e.DescricaoCodigoPostal = text("EDescricaoCodigoPostal");
    e.Freguesia = text("EFreg");
    e.Email = text("EEmail");
    e.NomeContacto = text("ENomeContacto");
    e.CargoOcupadoContacto = text("ECargoOcupadoContacto");
    e.OutrosContactos = cut(get<tv::Memo>(QStringLiteral("EOutrosContactos")).text(), 200);
    e.TipoEntidade = fields().cTipoEntidade;
    e.DataUltimaContagem = dateOf(get<tv::DateEdit>(QStringLiteral("EDataUltimaContagem")));
    e.DataConstituicao = dateOf(get<tv::DateEdit>(QStringLiteral("EDataConstituicao")));
    e.DataPublicacaoEstatutos = dateOf(get<tv::DateEdit>(QStringLiteral("EDataPublicacaoEstatutos")));
    e.Telefone1 = StrToInt(text("ETelefone1"));
    e.Telefone2 = StrToInt(tel2.text());
    e.NoSocios = countOf(get<tv::NumberBox>(QStringLiteral("ENoSocios")));
    e.NoTrabAssalTempoInteiro = countOf(get<tv::NumberBox>(QStringLiteral("ENoTrabAssalTempoInteiro")));
    e.NoTrabAssalTempoParcial = countOf(get<tv::NumberBox>(QStringLiteral("ENoTrabAssalTempoParcial")));
    e.Historial = get<tv::Memo>(QStringLiteral("EHistorial")).text();
    written(tv::GetIKZQData()->InserirEntidade(e));
    submissionProgress();
}

void mainform::Submission::submitWorkSpaces(qint32 ano)
{
    static const char kTipo[] = "SEAO";
    static const char kOcupacao[] = "ACP";
    const QString nif = get<tv::Edit>(QStringLiteral("ENIF")).text();
    for (int row = 1; row <= 4; ++row) {
        const QString morada = get<tv::Edit>(QStringLiteral("ETipo%1").arg(row)).text();
        if (row > 1 && morada.isEmpty())
            continue;
        // No occupation chosen is sent as "" (the reader of a submission takes it as "A").
        QString ocupacao;
        for (int k = 1; k <= 3 && ocupacao.isEmpty(); ++k)
            if (get<tv::RadioButton>(QStringLiteral("ETipoOcupacao%1%2").arg(row).arg(k)).checked())
                ocupacao = QLatin1Char(kOcupacao[k - 1]);
        const bool cedido = get<tv::CheckBox>(QStringLiteral("ECedidoCamara%1").arg(row)).checked();
        written(tv::GetIKZQData()->InserirEspacos_Trabalho(nif, QString(QLatin1Char(kTipo[row - 1])), ocupacao,
                                                           cedido ? QStringLiteral("S") : QStringLiteral("N"), morada,
                                                           ano, row));
        submissionProgress();
    }
}

void mainform::Submission::submitClosing(qint32 ano)
{
    const QString contribuinte = get<tv::Label>(QStringLiteral("LContribuinte")).text();
    const QString answer = tv::GetIKZQData()->Submeter(contribuinte, get<tv::Edit>(QStringLiteral("ENIF")).text(), ano);
    // Anything but the signed-in tax number at the start is an error text of the server.
    if (answer.left(9) != contribuinte)
        throw tv::ServiceError(answer);
    submissionProgress();
    // The server has closed the submission: a date-time the client cannot read is shown as it came rather than
    // reporting a submission that took place as failed.
    const QString stamp = answer.mid(14, 19);
    const auto when = tv::xml::parseRecordDateTime(trimmed(stamp));
    get<tv::Label>(QStringLiteral("LInfo"))
        .setText(QString::fromUtf8("Submissão com sucesso. Efetuada pelo utilizador: ") + answer.left(14) +
                 (when ? tv::formatDateTime(*when) : trimmed(stamp)));
}
