// The evaluation report: its template, generated from the grid table, and the printing command of the
// evaluation grid form.
#include "evaluationreport.h"

#include "UAvaliacaoCandidaturas.h"
#include "grids.h"
#include "platform/report/report.h"
#include "platform/text/environment.h"
#include "platform/text/trim.h"
#include "platform/ui/dialogs.h"

#include <QFile>
#include <QImage>

#include <algorithm>

namespace eval {

namespace {

using tv::report::Band;
using tv::report::BandType;
using tv::report::Memo;
using tv::report::Page;

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// 22 grid pages as the form's printed grid always had, then the dance grid's page, then the final classification.
constexpr int kPages = 24;
const QColor kGrey(217, 217, 217);
constexpr double kWidth = 190; // printable width of A4 with 10 mm margins
constexpr double kItemHeight = 38;

// A grid's pages in the template: the grid, its first page, and the letters of each of its pages.
struct GridPages
{
    const Grid *grid;
    int first;
    int split; // items on the first page (the rest go on the second one)
    bool twoPages;
};

std::vector<GridPages> gridPages()
{
    auto sp = [](const char *code, const char *variant) {
        return specificGrid(QString::fromLatin1(code), QString::fromLatin1(variant));
    };
    return {
        {&generalGrid(), 1, 5, true}, // pages 1 and 2 (k and l on page 3, below)
        {sp("AM", "SGE"), 4, 5, true},   {sp("AM", "CGE"), 6, 5, true},   {sp("EF", "SGE"), 8, 5, true},
        {sp("AT", "SGE"), 10, 5, true},  {sp("AT", "CGE"), 12, 5, true},  {sp("CA", "SGE"), 14, 5, true},
        {sp("PV", "SGE"), 16, 5, true},  {sp("PV", "CGE"), 18, 5, true},  {sp("CR", "SGE"), 20, 5, true},
        {sp("OA", "SGE"), 22, 5, false}, {sp("AD", "SGE"), 23, 5, false},
    };
}

Memo &text(Band &b, const QString &name, const QRectF &r, const QString &t, double size = 8, bool bold = false,
           Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    Memo &m = b.add<Memo>(name, r, t);
    m.font.size = size;
    m.font.bold = bold;
    m.alignment = align;
    return m;
}

Memo &cell(Band &b, const QString &name, const QRectF &r, const QString &t, bool grey = false, bool bold = false)
{
    Memo &m = text(b, name, r, t, 8, bold, Qt::AlignCenter);
    m.frame = tv::report::Frame::all();
    m.shrinkToFit = true;
    if (grey)
        m.fill = kGrey;
    return m;
}

// A framed box for a score, a weight or a total.
Memo &number(Band &b, const QString &name, const QRectF &r, bool bold = false)
{
    Memo &m = cell(b, name, r, QStringLiteral("0"), false, bold);
    m.numeric = true;
    return m;
}

// The page header: the logo, the municipality, the page number, the headings. The grid follows in bands (its
// column heads, a band per item, the subtotal), so that an item with a long description or legend grows and the
// items below it move on, to a continuation page under the same heads when needed.
constexpr double kHeaderHeight = 59;

Page &gridPage(tv::report::Report &report, int n)
{
    Page &p = report.addPage(QStringLiteral("Page%1").arg(n));
    p.setPortraitA4();
    Band &b = p.addBand(BandType::PageHeader, QStringLiteral("PageHeader%1").arg(n), kHeaderHeight);
    b.add<tv::report::Picture>(QStringLiteral("Logo%1").arg(n), QRectF(70, 0, 50, 20));
    text(b, QStringLiteral("Municipio%1").arg(n), QRectF(0, 21, kWidth, 6), u8("CÂMARA MUNICIPAL DE SELVORA"), 10, true,
         Qt::AlignCenter);
    Memo &page = text(b, QStringLiteral("Pagina%1").arg(n), QRectF(160, 0, 30, 5),
                      QStringLiteral("[Page]/[TotalPages#]"), 8, false, Qt::AlignRight | Qt::AlignVCenter);
    page.expandMacros = true;
    if (n == 1) {
        text(b, QStringLiteral("Titulo1"), QRectF(0, 28, kWidth, 9),
             u8("GRELHA DE AVALIAÇÃO DAS CANDIDATURAS AO APOIO FINANCEIRO MUNICIPAL AO TESSARIA VAVEVIDE"), 9, true,
             Qt::AlignCenter)
            .wordWrap = true;
        text(b, QStringLiteral("M_Desc_Mapa"), QRectF(0, 38, kWidth, 7), QString(), 8, true, Qt::AlignCenter)
            .shrinkToFit = true;
    }
    text(b, QStringLiteral("M_LIdentAssoc_%1").arg(n), QRectF(0, 45, kWidth, 6), QString(), 9, true, Qt::AlignCenter)
        .shrinkToFit = true;
    // "NOME: " + an entity name of up to 200 characters + the NIF: two smaller lines at most.
    text(b, QStringLiteral("M_Lnome_nif_%1").arg(n), QRectF(0, 51, kWidth, 7), QString(), 8, false, Qt::AlignCenter)
        .shrinkToFit = true;
    return p;
}

void gridHeader(Page &page, bool general, int n)
{
    Band &b = page.addBand(BandType::Header, QStringLiteral("Cabecalho%1").arg(n), 16);
    b.reprintOnNewPage = true;
    const QString p = QStringLiteral("Cab%1_").arg(n);
    cell(b, p + QStringLiteral("Grupo"), QRectF(0, 0, 110, 15),
         general ? u8("CRITÉRIOS GERAIS DE AVALIAÇÃO") : u8("CRITÉRIOS ESPECÍFICOS DE AVALIAÇÃO"), true, true);
    cell(b, p + QStringLiteral("Avaliacao"), QRectF(110, 0, 40, 5), u8("Avaliação"), true, true);
    cell(b, p + QStringLiteral("Escala"), QRectF(110, 5, 20, 10), u8("Escala de avaliação"), true);
    cell(b, p + QStringLiteral("Pontuacao"), QRectF(130, 5, 20, 10), u8("Pontuação atribuida"), true);
    cell(b, p + QStringLiteral("Ponderacao"), QRectF(150, 0, 40, 5), u8("Ponderação"), true, true);
    cell(b, p + QStringLiteral("Fator"), QRectF(150, 5, 20, 10), u8("Fator de ponderação\r\n(%)"), true);
    cell(b, p + QStringLiteral("PontPond"), QRectF(170, 5, 20, 10), u8("Pontuação após ponderação"), true);
}

// The band of one item: its line of description and four values (fixed boxes; a description at its limit of 200
// characters fits), then the caption and the legend, which grows with its lines.
void itemBlock(Page &page, const Grid &g, QChar l)
{
    Band &b = page.addBand(BandType::MasterData, itemBandName(page.number(), l), kItemHeight);
    Memo &desc = cell(b, QStringLiteral("M_") + descName(g, l), QRectF(0, 0, 110, 14), QString());
    desc.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    number(b, QStringLiteral("M_") + scaleName(g, l), QRectF(110, 0, 20, 14));
    number(b, QStringLiteral("M_") + pointsName(g, l), QRectF(130, 0, 20, 14));
    number(b, QStringLiteral("M_") + weightName(g, l), QRectF(150, 0, 20, 14));
    number(b, QStringLiteral("M_") + scoreName(g, l), QRectF(170, 0, 20, 14));
    text(b, QStringLiteral("EscCap_%1_%2").arg(page.number()).arg(l), QRectF(0, 15, 35, 5), u8("Escala de avaliação :"),
         7, true);
    Memo &legend = text(b, QStringLiteral("M_") + legendName(g, l), QRectF(35, 15, 155, 21), QString(), 7);
    legend.alignment = Qt::AlignLeft | Qt::AlignTop;
    legend.stretch = Memo::Stretch::Grow;
}

void subtotal(Page &page, const QString &weight, const QString &score, int n)
{
    Band &b = page.addBand(BandType::MasterData, QStringLiteral("Subtotal%1").arg(n), 10);
    cell(b, QStringLiteral("Subtotal%1").arg(n), QRectF(0, 2, 150, 7),
         u8("Subtotal: Pontuação final dos critérios gerais após ponderação"), true, true)
        .alignment = Qt::AlignRight | Qt::AlignVCenter;
    number(b, weight, QRectF(150, 2, 20, 7), true);
    number(b, score, QRectF(170, 2, 20, 7), true);
    if (n == 2) {
        // Lies over the row, frame lines included, when page 3 carries the subtotal.
        auto &cover = b.add<tv::report::Shape>(QStringLiteral("G_Totais_2_Pagina"), QRectF(-1, 0, kWidth + 2, 10));
        cover.fill = QColor(255, 255, 255);
        cover.frame = tv::report::Frame::none();
    }
}

void finalPage(Page &page)
{
    Band &b = page.addBand(BandType::MasterData, QStringLiteral("ClassificacaoFinal"), 60);
    text(b, QStringLiteral("CF_Titulo"), QRectF(0, 5, kWidth, 8), u8("CLASSIFICAÇÃO FINAL"), 10, true, Qt::AlignCenter);
    cell(b, QStringLiteral("CF_Cab1"), QRectF(20, 17, 90, 8), u8("CRITÉRIOS"), true, true);
    cell(b, QStringLiteral("CF_Cab2"), QRectF(110, 17, 30, 8), u8("PONDERAÇÃO"), true, true);
    cell(b, QStringLiteral("CF_Cab3"), QRectF(140, 17, 30, 8), u8("TOTAL"), true, true);
    struct Row
    {
        const char *caption;
        const char *weight;
        const char *score;
    };
    const Row rows[] = {{"Critérios gerais", "M_CF_TOT_CG_FT_POND", "M_CF_TOT_CG_PONT_POND"},
                        {"Critérios específicos", "M_CF_TOT_CE_FT_POND", "M_CF_TOT_CE_PONT_POND"},
                        {"Classificação final", "M_CF_TOTFINAL_CE_FT_POND", "M_CF_TOTFINAL_CE_PONT_POND"}};
    double top = 25;
    int n = 0;
    for (const Row &r : rows) {
        ++n;
        cell(b, QStringLiteral("CF_Linha%1").arg(n), QRectF(20, top, 90, 8), u8(r.caption), false, n == 3).alignment =
            Qt::AlignLeft | Qt::AlignVCenter;
        number(b, QString::fromLatin1(r.weight), QRectF(110, top, 30, 8), n == 3);
        number(b, QString::fromLatin1(r.score), QRectF(140, top, 30, 8), n == 3);
        top += 8;
    }
}

} // namespace

void buildEvaluationReport(tv::report::Report &report)
{
    report.name = QStringLiteral("frxReport1");
    std::vector<Page *> pages;
    for (int n = 1; n <= kPages; ++n)
        pages.push_back(&gridPage(report, n));
    auto page = [&](int n) -> Page & { return *pages[std::size_t(n - 1)]; };

    for (const GridPages &gp : gridPages()) {
        const Grid &g = *gp.grid;
        gridHeader(page(gp.first), g.general, gp.first);
        if (gp.twoPages)
            gridHeader(page(gp.first + 1), g.general, gp.first + 1);
        // Only the items the grid has: rows without an item would print empty descriptions and zeros.
        const int onThisGrid = g.general ? 10 : g.items;
        for (int i = 0; i < onThisGrid; ++i)
            itemBlock(page(gp.first + (i >= gp.split ? 1 : 0)), g, letter(i));
        const int last = gp.twoPages ? gp.first + 1 : gp.first;
        if (g.general) {
            subtotal(page(2), QStringLiteral("M_ECGA_TOT_FT_POND"), QStringLiteral("M_ECGA_TOT_PONT_POND"), 2);
            gridHeader(page(3), true, 3);
            itemBlock(page(3), g, letter(10));
            itemBlock(page(3), g, letter(11));
            subtotal(page(3), QStringLiteral("M_ECGA_TOT_FT_POND_3"), QStringLiteral("M_ECGA_TOT_PONT_POND_3"), 3);
        } else if (last == 5) {
            subtotal(page(5), QStringLiteral("M_ECGA_TOT_FT_POND_5"), QStringLiteral("M_ECGA_TOT_PONT_POND_5"), 5);
        } else {
            subtotal(page(last), QStringLiteral("M_") + totalWeightName(g), QStringLiteral("M_") + totalScoreName(g),
                     last);
        }
    }
    finalPage(page(kPages));
}

QString itemBandName(int page, QChar letter)
{
    return QStringLiteral("Item%1_%2").arg(page).arg(letter);
}

QByteArray logoPng()
{
    // The municipality's own file beside the program, else the plain logo the program carries.
    for (const QString &path :
         {tv::env().programFolder() + QStringLiteral("/Logo.png"), QStringLiteral(":/evaluation/Logo.png")}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            if (QByteArray png = file.readAll(); !QImage::fromData(png, "PNG").isNull())
                return png;
    }
    return {};
}

QList<int> evaluationPages(const QString &modalityLetter, const QString &entityKind)
{
    const bool cge = entityKind == QLatin1String("E");
    QList<int> pages{1, 2};
    if (cge)
        pages << 3;
    const Modality *m = modalityByLetter(modalityLetter);
    if (m) {
        for (const GridPages &gp : gridPages()) {
            if (gp.grid->general || gp.grid->code != m->code ||
                gp.grid->variant != (cge ? QLatin1String("CGE") : QLatin1String("SGE")))
                continue;
            pages << gp.first;
            if (gp.twoPages)
                pages << gp.first + 1;
        }
    }
    pages << kPages;
    return pages;
}

} // namespace eval

// ---------------------------------------------------------------------------------------------------------------
// The printing command of the evaluation grid form.

void TFAvaliacaoCandidaturas::ImprimeClick(tv::Component *Sender)
{
    using tv::report::Memo;
    // 1. Clean the texts in place (the form keeps the cleaned texts): brackets become parentheses, edits are
    // trimmed, legends are trimmed at their ends and lose their blank lines. Descriptions are cleaned like the edits.
    for (tv::Component *c : components()) {
        try {
            if (auto *e = dynamic_cast<tv::Edit *>(c))
                e->setText(tv::cleanedLine(e->text()));
            else if (auto *l = dynamic_cast<tv::Label *>(c); l && l->name().contains(QLatin1String("_Desc_")))
                l->setText(tv::cleanedLine(l->text()));
        } catch (const std::exception &) {
        }
    }
    try {
        for (tv::Component *c : components())
            if (auto *m = dynamic_cast<tv::Memo *>(c))
                m->setText(tv::cleanedMemo(m->text()));
    } catch (const std::exception &) {
    }

    // The logo, read at every print so that the municipality's file replaces the program's own at once.
    const QByteArray png = eval::logoPng();
    for (int n = 1; n <= frxReport1.pageCount(); ++n)
        if (auto *p = frxReport1.find<tv::report::Picture>(QStringLiteral("Logo%1").arg(n)))
            p->setPng(png);

    // 2. Headings of every page.
    frxReport1.get<Memo>(QStringLiteral("M_Desc_Mapa")).setText(LCabMapa.text());
    for (int n = 1; n <= frxReport1.pageCount(); ++n) {
        frxReport1.get<Memo>(QStringLiteral("M_LIdentAssoc_%1").arg(n)).setText(LIdentAssoc.text());
        frxReport1.get<Memo>(QStringLiteral("M_Lnome_nif_%1").arg(n))
            .setText(QStringLiteral("NOME: ") + LEntidade.text() + QStringLiteral(" NIF: ") + LContribuinte.text());
    }

    // 3. Every label, edit, memo and number box into the object named after it.
    for (tv::Component *c : components()) {
        try {
            QString t;
            if (auto *l = dynamic_cast<tv::Label *>(c))
                t = l->text();
            else if (auto *e = dynamic_cast<tv::Edit *>(c))
                t = e->text();
            else if (auto *m = dynamic_cast<tv::Memo *>(c))
                t = m->text();
            else if (auto *b = dynamic_cast<tv::NumberBox *>(c))
                t = b->text();
            else
                continue;
            if (auto *o = frxReport1.find<Memo>(QStringLiteral("M_") + c->name()))
                o->setText(t);
        } catch (const std::exception &) {
        }
    }

    // 4. The totals printed under other names.
    frxReport1.get<Memo>(QStringLiteral("M_ECGA_TOT_FT_POND_3"))
        .setText(get<tv::Edit>(QStringLiteral("ECGA_TOT_FT_POND")).text());
    frxReport1.get<Memo>(QStringLiteral("M_ECGA_TOT_PONT_POND_3"))
        .setText(get<tv::Edit>(QStringLiteral("ECGA_TOT_PONT_POND")).text());
    frxReport1.get<Memo>(QStringLiteral("M_ECGA_TOT_FT_POND_5"))
        .setText(get<tv::Edit>(QStringLiteral("ECEA_AM_TOT_FT_POND")).text());
    frxReport1.get<Memo>(QStringLiteral("M_ECGA_TOT_PONT_POND_5"))
        .setText(get<tv::Edit>(QStringLiteral("ECEA_AM_TOT_PONT_POND")).text());

    // 5. The pages of the evaluated grids; page 3 carries the general subtotal for entities with a facility.
    const QList<int> pages = eval::evaluationPages(TipoEntidade, TipoCandidatura);
    for (int n = 1; n <= frxReport1.pageCount(); ++n)
        frxReport1.page(n)->setVisible(pages.contains(n));
    frxReport1.get<tv::report::Shape>(QStringLiteral("G_Totais_2_Pagina")).setVisible(pages.contains(3));
    // Page 2's row j prints only when the form shows general item j (entities with a facility).
    const eval::Grid &ga = eval::generalGrid();
    frxReport1.findBand(eval::itemBandName(2, u'j'))
        ->setVisible(get<tv::Component>(eval::groupBoxName(ga, u'j')).visible());

    // 6. Preview or PDF.
    if (Sender && Sender->name() == QLatin1String("Image13")) {
        frxReport1.showReport(caption(), QStringLiteral("Grelha de avaliação da entidade ") + LContribuinte.text());
        return;
    }
    SDGrava.setDefaultExt(QStringLiteral(".pdf"));
    SDGrava.setFilter(QStringLiteral("pdf|*.pdf"));
    SDGrava.setOverwritePrompt(true);
    SDGrava.setFileName(QStringLiteral("Grelha de avaliação da entidade ") + LContribuinte.text());
    if (!SDGrava.execute() || SDGrava.fileName().isEmpty())
        return;
    tv::report::PdfExport filter = frxReport1.pdf;
    filter.fileName = SDGrava.fileName();
    filter.showDialog = false;
    frxReport1.pdf = filter;
    frxReport1.prepareReport();
    if (frxReport1.exportPdf(filter))
        tv::dialogs().message(tv::MessageKind::Plain, QString::fromUtf8("Criação do documento efetuada."));
}
