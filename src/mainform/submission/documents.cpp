// The attached documents of the submission run: each file of the fourteen lists is uploaded through the file
// transfer service and then recorded on the data service under the list's type code and base name.
#include "mainform/submission/submission.h"
#include "mainform/submission/util.h"

#include "mainform/form/modalities.h"
#include "mainform/printing/printing.h"
#include "mainform/shell/lifecycle.h"
#include "platform/soap/attachment.h"
#include "platform/text/environment.h"
#include "service/kzqdata.h"
#include "service/serviceerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace submission;

namespace {

struct DocumentList
{
    const char *type;
    const char *baseName; // ending in "_": every file of the list is sent, numbered from 0
};

const DocumentList kDocumentLists[] = {
    {"T001", "Número de Identificação Fiscal"},
    {"T002", "Estatutos da Associação e respetivas alterações_"},
    {"T003", "Escritura Pública de Constituição"},
    {"T004", "Relatório de atividades do ano anterior ao da candidatura"},
    {"T005", "Ata da aprovação do relatório de atividades do ano anterior"},
    {"T006", "Relatório de contas do ano anterior ao da candidatura"},
    {"T007", "Ata da aprovação do relatório de contas do ano anterior"},
    {"T008", "Cópia do parecer do conselho fiscal"},
    {"T009", "Plano de atividades e orçamento refere a candidatura_"},
    {"T010", "Certidão de não dívida às finanças ou autorização para consulta via internet"},
    {"T011", "Certidão de não dívida à segurança social ou autorização para consulta via internet"},
    {"T012", "Registo de públicos das atividades realizadas"},
    {"T013", "Declaração de compromisso de honra"},
    {"T014", "Outros documentos considerados relevantes_"},
};

// Position just after the last path separator of a local path (0 when it has none).
int nameStart(const QString &path)
{
    int sep = int(path.lastIndexOf(QLatin1Char('/')));
    if (QDir::separator() != QLatin1Char('/'))
        sep = qMax(sep, int(path.lastIndexOf(QDir::separator())));
    return sep + 1;
}

// The extension of the file-name part with its dot, as it stands ("" when there is none).
QString extensionOf(const QString &path)
{
    const QString name = path.mid(nameStart(path));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// The files of list 1 to 14 that a submission sends: every entry of the lists of several files, the first of
// the others.
QStringList filesToSend(const tv::Form &form, int list)
{
    const QStringList items = form.get<tv::ListBox>(QStringLiteral("ListBox%1").arg(list)).items();
    const bool every = QString::fromUtf8(kDocumentLists[list - 1].baseName).endsWith(QLatin1Char('_'));
    return every ? items : items.mid(0, 1);
}

// An amount of bytes in megabytes with one decimal, in the user's notation ("12,5").
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1)
        .replace(QLatin1Char('.'), tv::env().decimalSeparator());
}

// The server names a file it refuses by the name it was sent under, or by none when it refused the upload from
// its size alone: the user is told of it by the name of the file they picked.
QString namedAsPicked(QString text, const QString &sent, const QString &picked)
{
    const QString quoted = QLatin1Char('"') + picked + QLatin1Char('"');
    const QString sentQuoted = QLatin1Char('"') + sent + QLatin1Char('"');
    if (text.contains(sentQuoted))
        return text.replace(sentQuoted, quoted);
    const QString subject = QStringLiteral("O ficheiro");
    if (text.startsWith(subject + QStringLiteral(" excede ")))
        return text.insert(subject.size(), QLatin1Char(' ') + quoted);
    return text;
}

// One upload; false when the server did not store the file.
bool upload(const QString &name, const QString &nif, const QString &type, const tv::soap::Attachment &file, qint32 ano,
            const QString &picked)
{
    try {
        return tv::GetIKZQTransfData()->UploadFile(name, nif, type, file, ano);
    } catch (const tv::ServiceError &e) {
        if (e.kind() != tv::ServiceError::Kind::Fault)
            throw;
        throw tv::ServiceError(namedAsPicked(e.message(), name, picked), e.kind());
    }
}

} // namespace

namespace submission {

QString documentName(int list, int position, const QString &localPath)
{
    const QString base = QString::fromUtf8(kDocumentLists[list - 1].baseName);
    const bool numbered = base.endsWith(QLatin1Char('_'));
    return base + (numbered ? QString::number(position) : QString()) + extensionOf(localPath);
}

} // namespace submission

void mainform::Submission::submitDocuments(qint32 ano)
{
    const QString nif = get<tv::Edit>(QStringLiteral("ENIF")).text();
    tv::soap::Attachment afile;
    for (int list = 1; list <= 14; ++list) {
        auto &lb = get<tv::ListBox>(QStringLiteral("ListBox%1").arg(list));
        const QString type = QString::fromLatin1(kDocumentLists[list - 1].type);
        const bool every = QString::fromUtf8(kDocumentLists[list - 1].baseName).endsWith(QLatin1Char('_'));
        const QStringList files = filesToSend(form(), list);
        for (int i = 0; i < files.size(); ++i) {
            lb.setItemIndex(i);
            const QString path = files.at(i);
            afile = tv::soap::Attachment::fromFile(path);
            const QString name = documentName(list, i, path);
            if (!upload(name, nif, type, afile, ano, path.mid(nameStart(path))))
                throw tv::Error(QStringLiteral("Erro ao gravar: ") + path.mid(nameStart(path)));
            written(
                tv::GetIKZQData()->InserirDocumentos(nif, type, name, path.left(nameStart(path)), ano, every ? i : 0));
        }
        submissionProgress();
    }
}

QStringList mainform::Submission::attachmentsOverLimits() const
{
    QStringList over;
    qint64 total = 0;
    for (int list = 1; list <= 14; ++list) {
        for (const QString &path : filesToSend(form(), list)) {
            const qint64 size = QFileInfo(path).size();
            total += size;
            if (size > mainform::kMaxDocumentBytes)
                over << QString::fromUtf8("O ficheiro \"%1\" tem %2 Mb; cada ficheiro pode ter até %3 Mb.")
                            .arg(path.mid(nameStart(path)), megabytes(size), megabytes(mainform::kMaxDocumentBytes));
        }
    }
    const int others = get<tv::ListBox>(QStringLiteral("ListBox14")).count();
    if (fields().NumMaxAnexos > 1 && others > fields().NumMaxAnexos)
        over << QString::fromUtf8("A lista \"Outros documentos considerados relevantes\" tem %1 ficheiros; o máximo "
                                  "é %2.")
                    .arg(others)
                    .arg(fields().NumMaxAnexos);
    if (fields().TamanhoMaxAnexosMb > 0 && total > qint64(fields().TamanhoMaxAnexosMb) * 1024 * 1024)
        over << QString::fromUtf8("Os ficheiros a enviar somam %1 Mb; o total permitido é %2 Mb.")
                    .arg(megabytes(total))
                    .arg(fields().TamanhoMaxAnexosMb);
    return over;
}

QString mainform::Submission::submitReceipt()
{
    const QString name = get<tv::Label>(QStringLiteral("LContribuinte")).text() +
                         QString::fromUtf8(" - comprovativo de submissão para ") + QString::number(fields().vAno) +
                         QStringLiteral(".pdf");
    const QString nif = get<tv::Edit>(QStringLiteral("ENIF")).text();
    const QString path = lifecycle().workingFolder() + nif + QDir::separator() + name;

    // The printing puts the new receipt in place only when written whole, else it ends the command with the
    // reason: a receipt left by an earlier submission is never sent for this one.
    fields().Origem = 1;
    struct ResetOrigem
    {
        qint32 &origem;
        ~ResetOrigem() { origem = 0; }
    } resetOrigem{fields().Origem};
    printing().ImprimeClick(&get<tv::Component>(QStringLiteral("Img2")));
    fields().Origem = 0;

    const auto receipt = tv::soap::Attachment::fromFile(path);
    if (!upload(name, nif, QStringLiteral("T099"), receipt, fields().vAno, name))
        throw tv::Error(QStringLiteral("Erro ao gravar: ") + name);
    written(tv::GetIKZQData()->InserirDocumentos(nif, QStringLiteral("T099"), name, lifecycle().workingFolder(),
                                                 fields().vAno, 0));
    return name;
}
