// Loading an entity from the data service into the form (LeEntidade): identification, history, the latest
// modality, the work spaces and the three identification documents, downloaded into the entity's documents
// folder. MostraEntidades is the back office's way to pick the entity.
#include "mainform/form/entity.h"
#include "mainform/backoffice/backoffice.h"
#include "mainform/form/clearing.h"
#include "mainform/form/kinds.h"
#include "mainform/form/modalities.h"
#include "mainform/identification/identification.h"
#include "mainform/identification/workspaces.h"
#include "mainform/indicators/indicators.h"
#include "mainform/shell/session.h"
#include "platform/text/environment.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"
#include "platform/ui/takentext.h"
#include "service/kzqdata.h"
#include "service/records.h"
#include <QDir>
#include <QFileInfo>

namespace {

// Fields of the entity record written as text, in the order the controls are filled (the others have rules).
const char *const kTextFieldsBeforePostalCode[][2] = {
    {"nomeentidade", "ENomeEntidade"},
    {"nif", "ENIF"},
    {"naturazajuridica", "ENaturazaJuridica"},
    {"niss", "ENISS"},
    {"iban", "EIBAN"},
    {"banco", "EBanco"},
    {"diariorepublica", "EDiarioRepublica"},
    {"representantelegal", "ERepresentanteLegal"},
    {"cargoocupado", "ECargoOcupado"},
    {"site", "ESite"},
    {"utilidadepublicadiariorep", "EUtilidadePublicaDiarioRep"},
    {"meritoculturaldiariorep", "EMeritoVavevideDiarioRep"},
    {"outrasreferencias", "EOutrasReferencias"},
    {"morada", "EMorada"},
};

QString fieldText(const tv::service::RecordReader &r, const char *name)
{
    return r.text(QString::fromLatin1(name));
}

} // namespace

QString mainform::EntityLoad::documentsFolder() const
{
    // Only digits reach the folder name, whatever wrote the tax number.
    QString nif = get<tv::Edit>(QStringLiteral("ENIF")).text();
    nif.removeIf([](QChar c) { return c < QLatin1Char('0') || c > QLatin1Char('9'); });
    return tv::env().documentsFolder() + QStringLiteral("/TessariaVavevide/") + QString::number(fields().vAno) +
           QLatin1Char('/') + nif;
}

void mainform::EntityLoad::advanceProgress()
{
    auto &pb = get<tv::ProgressBar>(QStringLiteral("PB"));
    pb.setValue(pb.value() + 1);
    tv::app().processMessages();
}

void mainform::EntityLoad::downloadDocument(tv::ListBox &list, const QString &folder, const QString &storedName,
                                            const QString &type, int year)
{
    // A name that is not a bare file name is neither listed nor written.
    const QString name = mainform::bareFileName(storedName);
    if (name.isEmpty())
        return;
    const QString path = folder + QLatin1Char('/') + name;
    list.addItem(path);

    std::optional<tv::soap::Attachment> file;
    try {
        file =
            tv::GetIKZQTransfData()->DownloadFile(storedName, get<tv::Edit>(QStringLiteral("ENIF")).text(), type, year);
    } catch (const tv::SessionEnded &) {
        throw; // not a missing document: the loading ends
    } catch (const std::exception &) {
        // A failed download leaves the entry without a file.
    }
    if (!QDir().mkpath(folder))
        throw tv::Error(QStringLiteral("Impossivel gravar ficheiro"));
    // The save goes through a temporary file, so a failure keeps any earlier copy; it is not reported.
    if (file)
        file->saveToFile(path);
}

void mainform::EntityLoad::LeEntidade(const QString &nif)
{
    if (fields().TipoUser >= 2) {
        clearing().LimpaTudo();
        session().RepoeForms(false);
    }

    // 1. The entity record.
    const auto entity = tv::service::RecordReader::parse("LeEntidade", tv::GetIKZQData()->LeEntidade(nif));
    if (!entity)
        throw tv::Error(QStringLiteral("Não existe nenhuma entidade com o NIF ") + nif);
    const tv::service::RecordReader &r = *entity;
    for (const auto &[field, control] : kTextFieldsBeforePostalCode)
        get<tv::Edit>(QString::fromLatin1(control)).setText(fieldText(r, field));

    const QString cp = r.text(u"codigopostal");
    const qsizetype dash = cp.indexOf(QLatin1Char('-'));
    get<tv::Edit>(QStringLiteral("ECodigoPostal1")).setText(dash < 0 ? QString() : cp.left(dash));
    get<tv::Edit>(QStringLiteral("ECodigoPostal2")).setText(dash < 0 ? cp.left(3) : cp.mid(dash + 1, 3));
    get<tv::Edit>(QStringLiteral("EDescricaoCodigoPostal")).setText(r.text(u"descricaocodigopostal"));

    auto &freguesia = get<tv::ComboBox>(QStringLiteral("EFreguesia"));
    freguesia.setItemIndex(-1);
    bool ok = false;
    const int parish = r.text(u"freguesia").trimmed().toInt(&ok);
    if (ok)
        freguesia.setItemIndex(parish);

    get<tv::Edit>(QStringLiteral("EEmail")).setText(r.text(u"email"));
    get<tv::Edit>(QStringLiteral("ENomeContacto")).setText(r.text(u"nomecontacto"));
    get<tv::Edit>(QStringLiteral("ECargoOcupadoContacto")).setText(r.text(u"cargoocupadocontacto"));
    get<tv::Memo>(QStringLiteral("EOutrosContactos")).setText(r.text(u"outroscontactos"));
    fields().cTipoEntidade = r.text(u"tipoentidade");
    for (const auto &[field, control] : {std::pair{"dataconstituicao", "EDataConstituicao"},
                                         std::pair{"datapublicacaoestatutos", "EDataPublicacaoEstatutos"},
                                         std::pair{"dataultimacontagem", "EDataUltimaContagem"}}) {
        // An empty date leaves the control as it is; a text in neither form ends the load.
        const QDate d = r.date(QString::fromLatin1(field));
        if (d.isValid())
            get<tv::DateEdit>(QString::fromLatin1(control)).setDate(d);
    }
    get<tv::Edit>(QStringLiteral("ETelefone1")).setText(r.text(u"telefone1"));
    // The second phone is optional: the 0 that stands for none on the server is no number to show.
    const QString telefone2 = r.text(u"telefone2");
    get<tv::Edit>(QStringLiteral("ETelefone2")).setText(telefone2 == QLatin1String("0") ? QString() : telefone2);
    get<tv::NumberBox>(QStringLiteral("ENoSocios")).setText(r.text(u"nosocios"));
    get<tv::NumberBox>(QStringLiteral("ENoTrabAssalTempoInteiro")).setText(r.text(u"notrabassaltempointeiro"));
    get<tv::NumberBox>(QStringLiteral("ENoTrabAssalTempoParcial")).setText(r.text(u"notrabassaltempoparcial"));

    // 2. History (plain text) and the last count's date.
    get<tv::Memo>(QStringLiteral("EHistorial")).setText(tv::GetIKZQData()->LeEntidadeHistorial(nif));
    identification().TrataOutrosDate(get<tv::NumberBox>(QStringLiteral("ENoSocios")),
                                     get<tv::Label>(QStringLiteral("Label19")),
                                     get<tv::DateEdit>(QStringLiteral("EDataUltimaContagem")));

    // Every later read uses the tax number of the record just loaded.
    const QString enif = get<tv::Edit>(QStringLiteral("ENIF")).text();

    // 3. Modality of this year's application, else of the year before.
    QString answer = tv::GetIKZQData()->LeModalidade_Candidatura(enif, fields().vAno);
    if (answer.isEmpty())
        answer = tv::GetIKZQData()->LeModalidade_Candidatura(enif, fields().vAno - 1);
    if (const auto rec = tv::service::RecordReader::parse("LeModalidade_Candidatura", answer)) {
        if (const mainform::Modality *m = mainform::modalityOf(rec->text(u"tipocandidatura").left(1)))
            indicators().showModality(*m);
    }

    // 4. Work spaces, each row with the same year fallback; a row answered in neither year stays as it is.
    for (const mainform::WorkSpaceRow &ws : mainform::kWorkSpaceRows) {
        const QString tipo = QString::fromLatin1(ws.tipo);
        QString row = tv::GetIKZQData()->LeEspacos_Trabalho(enif, tipo, fields().vAno, ws.linha);
        if (row.isEmpty())
            row = tv::GetIKZQData()->LeEspacos_Trabalho(enif, tipo, fields().vAno - 1, ws.linha);
        const auto rec = tv::service::RecordReader::parse("LeEspacos_Trabalho", row);
        if (!rec)
            continue;
        mainform::showWorkSpace(form(), ws.linha, *rec);
    }

    // 5. The identification documents, into the entity's documents folder.
    const QString folder = documentsFolder();
    auto readDocument = [&](const QString &type, int row, int &year) {
        year = fields().vAno;
        QString doc = tv::GetIKZQData()->LeDocumentos(enif, type, fields().vAno, row);
        if (doc.isEmpty()) {
            year = fields().vAno - 1;
            doc = tv::GetIKZQData()->LeDocumentos(enif, type, fields().vAno - 1, row);
        }
        return tv::service::RecordReader::parse("LeDocumentos", doc);
    };
    auto singleDocument = [&](int list) {
        const QString type = mainform::documentTypeCode(list);
        int year = 0;
        const auto rec = readDocument(type, 0, year);
        auto &lb = get<tv::ListBox>(QStringLiteral("ListBox%1").arg(list));
        lb.clear();
        if (rec)
            downloadDocument(lb, folder, rec->text(u"nomeficheiro"), type, year);
    };
    singleDocument(1);
    advanceProgress();

    auto &statutes = get<tv::ListBox>(QStringLiteral("ListBox2"));
    statutes.clear();
    const QString t002 = mainform::documentTypeCode(2);
    for (int row = 0;; ++row) {
        int year = 0;
        const auto rec = readDocument(t002, row, year);
        if (rec)
            downloadDocument(statutes, folder, rec->text(u"nomeficheiro"), t002, year);
        advanceProgress();
        if (!rec)
            break;
    }

    singleDocument(3);

    // The server's texts follow the rule of a paste, as what the user types does.
    tv::takeInTexts(form());
}

void mainform::EntityLoad::MostraEntidades()
{
    tv::Form *list = tv::app().findForm(QStringLiteral("FEntidades"));
    if (!list)
        return;
    list->showModal();
    const QString nif = get<tv::Label>(QStringLiteral("LContribuinte")).text();
    // The evaluations follow an import of the entity in the header: closed without a pick, there is none.
    backOffice().importAvailable(false);
    if (nif.isEmpty())
        return;
    // The load clears the form first: the name of the entity it held goes too, also when the load fails.
    auto &entidade = get<tv::Label>(QStringLiteral("LEntidade"));
    entidade.setText(QString());
    LeEntidade(nif);
    entidade.setText(get<tv::Edit>(QStringLiteral("ENomeEntidade")).text());
    if (fields().cTipoEntidade == QLatin1String("E"))
        kinds().ComGestaoEquip();
    else
        kinds().SemGestaoEquip();
}
