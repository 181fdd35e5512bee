// Documents page: the fourteen lists of attached files with their select and remove buttons.
#include "mainform/TTabbedForm.h"
#include "mainform/design/design.h"

using namespace design;

namespace {

struct DocumentList
{
    const char *caption;
    const char *captionText;
    bool mandatory;
};

const DocumentList kDocuments[] = {
    {"Label322", "Número de Identificação Fiscal *", true},
    {"Label323", "Estatutos da Associação e respetivas alterações *", true},
    {"Label325",
     "Escritura Pública de Constituição publicitada em Diário da República ou no Portal da Justiça, ou documento "
     "equivalente *",
     true},
    {"Label326", "Relatório de atividades do ano anterior ao da candidatura *", true},
    {"Label327", "Ata da aprovação do relatório de atividades do ano anterior ao da candidatura em Assembleia Geral *",
     true},
    {"Label329", "Relatório de contas do ano anterior ao da candidatura *", true},
    {"Label330", "Ata da aprovação do relatório de contas do ano anterior ao da candidatura em Assembleia Geral *",
     true},
    {"Label332", "Cópia do parecer do conselho fiscal, relativo às contas do exercício do ano anterior *", true},
    {"Label334", "Plano de atividades e orçamento para o(s) ano(s) a que se refere a candidatura *", true},
    {"Label336", "Certidão de não dívida às finanças ou autorização para consulta via internet *", true},
    {"Label337", "Certidão de não dívida à segurança social ou autorização para consulta via internet *", true},
    {"Label339", "Registo de públicos das atividades realizadas *", true},
    {"Label340", "Declaração de compromisso de honra *", true},
    {"Label341", "Outros documentos considerados relevantes", false},
};

constexpr int kFirstRow = 55;
constexpr int kRowStep = 48;
constexpr int kOneLine = 21;
constexpr int kSeveralLines = 61;

// Columns: the caption (two lines at most), the select button, the list, the remove button; the folder picture
// with its caption stands right of them, above nothing, so that no row runs under it.
constexpr int kCaptionLeft = 16;
constexpr int kCaptionWidth = 480;
constexpr int kSelectLeft = 506;
constexpr int kButtonWidth = 140;
constexpr int kListLeft = 656;
constexpr int kListWidth = 440;
constexpr int kRemoveLeft = 1106;
constexpr int kFolderLeft = 1266;

} // namespace

void TTabbedForm::designDocuments()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox19"));
    // The settings' total size and file types.
    label(*this, &box, QStringLiteral("Ltm"), QString(), {16, 6, 900, 21});
    label(*this, &box, QStringLiteral("Ltf"), QString(), {16, 27, 900, 21});
    auto &folder = create<tv::Image>(QStringLiteral("img1"), &box);
    folder.setPicture(QStringLiteral("AbrePasta.png"));
    folder.setGeometry(kFolderLeft, 4, 57, 57);
    folder.OnClick = on(&TTabbedForm::Image5aClick);
    label(*this, &box, QStringLiteral("lbl1"), QStringLiteral("Abrir pasta"), {kFolderLeft - 10, 64, 77, 21})
        .setTextAlign(Qt::AlignHCenter | Qt::AlignVCenter);

    for (int n = 1; n <= 14; ++n) {
        const DocumentList &doc = kDocuments[n - 1];
        const int y = documentRowTop(n, 1);
        auto &caption =
            wrappedLabel(*this, &box, s(doc.caption), s(doc.captionText), {kCaptionLeft, y, kCaptionWidth, 42});
        const int select = 2 * n + 7;
        // The buttons' clicks are bound by the document lists (DocumentLists::bind).
        button(*this, &box, QStringLiteral("Button%1").arg(select), QStringLiteral("Selecionar ficheiro"),
               {kSelectLeft, y, kButtonWidth, 25});
        auto &list = create<tv::ListBox>(QStringLiteral("ListBox%1").arg(n), &box);
        list.setGeometry(kListLeft, y, kListWidth, documentListHeight(n, 1));
        list.setHint(titleOf(caption.text()));
        if (doc.mandatory)
            list.setTag(1);
        linkCaption(list, caption);
        button(*this, &box, QStringLiteral("Button%1").arg(select + 1), QStringLiteral("Remover ficheiro"),
               {kRemoveLeft, y, kButtonWidth, 25});
    }
    // Hidden copies of the lists for the local data file.
    for (int n = 1; n <= 14; ++n) {
        auto &mirror = memo(*this, &box, QStringLiteral("Memo%1Es").arg(n), {16, 760, 100, 40}, 0);
        mirror.setVisible(false);
    }
    // Its filter comes from the service settings.
    create<tv::FileDialog>(QStringLiteral("TOpenDialog"), QStringLiteral("ODSubmissao"), &box);
}

namespace design {

QString documentCaptionName(int list)
{
    return s(kDocuments[list - 1].caption);
}

int documentListHeight(int list, int years)
{
    const bool several = list == 2 || list == 14 || (list == 9 && years > 1);
    return several ? kSeveralLines : kOneLine;
}

int documentRowTop(int list, int years)
{
    int y = kFirstRow + (list - 1) * kRowStep;
    if (list > 2)
        y += kSeveralLines - kOneLine; // below the statutes' list
    if (list > 9)
        y += years == 1 ? 0 : years == 2 ? 39 : 48; // below the activity plan's list
    return y;
}

} // namespace design
