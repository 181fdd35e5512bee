// The printed evaluation grid as its pages are drawn: legends of any scale and descriptions at their limit print
// whole, nothing lies outside its box or over another text, the logo heads every page, the covered subtotal leaves
// no line behind.
#include "../report/exports.h"
#include "../report/pagecheck.h"
#include "../report/pdftools.h"
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "evaluation/evaluationreport.h"
#include "evaluation/grids.h"
#include "platform/report/prepared.h"
#include "platform/report/report.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

QString prose(int length)
{
    QString t;
    while (t.size() < length)
        t += u8("Qualidade artística e regularidade da programação cultural apresentada; ");
    return t.left(length).trimmed();
}

// A legend written a line per value of the scale: "0 - ..." to "<top> - ...".
QString scaleLegend(int top)
{
    QStringList lines;
    for (int v = 0; v <= top; ++v)
        lines << QStringLiteral("%1 - ").arg(v) + prose(60);
    return lines.join(QStringLiteral("\r\n"));
}

struct Case
{
    const char *modality; // TipoEntidade
    const char *kind;     // TipoCandidatura
    const char *code;     // the specific grid printed
    int scale;            // 10, 20, or 0 for a long legend in prose
};

TEST(EvaluationReport, LegendsAndDescriptionsPrintWholeInsideTheirBoxes)
{
    tv::ScopedEnvironment environment;
    tv::ScopedScriptedDialogs dialogs;
    QTemporaryDir folder; // the program's folder, without a logo of the municipality
    tv::env().setProgramFolder(folder.path());
    const Case cases[] = {{"M", "N", "AM", 10}, {"M", "E", "AM", 20}, {"T", "E", "AT", 0}, {"O", "N", "OA", 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.modality) + c.kind + " " + std::to_string(c.scale));
        TFAvaliacaoCandidaturas f;
        f.TipoEntidade = u8(c.modality);
        f.TipoCandidatura = u8(c.kind);
        f.LContribuinte.setText(QStringLiteral("501234567"));
        f.LEntidade.setText(prose(200));
        const QString legend = c.scale ? scaleLegend(c.scale) : prose(2000);
        QHash<QString, QString> printed;
        const QString variant = QString::fromLatin1(c.kind == std::string("E") ? "CGE" : "SGE");
        for (const eval::Grid *g : {&eval::generalGrid(), eval::specificGrid(u8(c.code), variant)}) {
            ASSERT_NE(g, nullptr);
            for (int i = 0; i < g->items; ++i) {
                const QChar l = eval::letter(i);
                f.get<tv::Label>(eval::descName(*g, l)).setText(prose(200));
                f.get<tv::Memo>(eval::legendName(*g, l)).setText(legend);
                if (f.get<tv::Component>(eval::groupBoxName(*g, l)).visible())
                    for (const QString &name : {eval::descName(*g, l), eval::legendName(*g, l)})
                        printed.insert(QStringLiteral("M_") + name,
                                       name == eval::legendName(*g, l) ? legend : prose(200));
            }
        }
        f.ImprimeClick(&f.Image13);
        ASSERT_EQ(dialogs.previews.size(), 1u);
        dialogs.previews.clear();
        const tv::report::PreparedReport &out = f.frxReport1.prepared();
        // The preview's own "Gravar PDF" and exports propose the grid's file name.
        EXPECT_EQ(out.fileName, u8("Grelha de avaliação da entidade 501234567"));
        // TV_REPORT_SAMPLES=folder keeps each case's pages as a PDF there, to be looked at.
        if (const QString samples = qEnvironmentVariable("TV_REPORT_SAMPLES"); !samples.isEmpty())
            out.writePdf(QDir(samples).filePath(
                QStringLiteral("grelha-%1%2-%3.pdf").arg(u8(c.modality), u8(c.kind)).arg(c.scale)));
        const QStringList faults = pagecheck::faults(out);
        EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 20).join(QLatin1Char('\n')).toStdString();
        // A covered subtotal is not in the PDF's text either; a shown one is.
        ASSERT_TRUE(pdftools::available());
        const QString pdf = folder.filePath(QStringLiteral("grelha.pdf"));
        ASSERT_TRUE(out.writePdf(pdf));
        const int page2 = out.pagesOf(2).back() + 1;
        EXPECT_EQ(pdftools::text(pdf, page2, page2).value_or(QString()).contains(u8("Subtotal")),
                  c.kind == std::string("N"));
        for (auto it = printed.begin(); it != printed.end(); ++it) {
            const tv::report::Object *o = f.frxReport1.findObject(it.key());
            if (!o->band()->page()->visible() || !o->band()->visible())
                continue;
            EXPECT_EQ(pagecheck::squeezed(pagecheck::printedLines(out, it.key()).join(QString())),
                      pagecheck::squeezed(it.value()))
                << it.key().toStdString();
        }
        for (const auto &page : out.pages()) {
            // Every page starts with the program's logo.
            bool logo = false;
            for (const tv::report::DrawItem &d : page.items)
                logo = logo || (d.kind == tv::report::DrawItem::Kind::Picture && !d.image.isNull());
            EXPECT_TRUE(logo) << "template page " << page.templatePage;
        }
        // Page 2's subtotal row shows for the general kind; for the other its cover hides it whole, and what is
        // hidden is not drawn at all (a PDF's text carries none of it), frame lines included.
        const tv::report::PreparedPage &subtotalPage = out.pages()[size_t(out.pagesOf(2).back())];
        const bool covered = subtotalPage.item(QStringLiteral("G_Totais_2_Pagina")) != nullptr;
        EXPECT_EQ(covered, f.TipoCandidatura == u8("E"));
        for (const char *cell : {"Subtotal2", "M_ECGA_TOT_FT_POND", "M_ECGA_TOT_PONT_POND"})
            EXPECT_EQ(subtotalPage.item(u8(cell)) == nullptr, covered) << cell;
    }
}

// The preview's exports of an evaluation, read back by independent readers: the scores, weights and totals as
// numbers in the spreadsheet, an empty description as an empty cell before its values, a legend's lines as its
// text has them.
TEST(EvaluationReport, ExportsHoldTheValuesAsNumbersAndTheLegendsLines)
{
    ASSERT_TRUE(exports::available());
    tv::ScopedEnvironment environment;
    tv::ScopedScriptedDialogs dialogs;
    QTemporaryDir folder;
    tv::env().setProgramFolder(folder.path());
    TFAvaliacaoCandidaturas f;
    f.TipoEntidade = u8("M");
    f.TipoCandidatura = u8("N");
    f.LContribuinte.setText(QStringLiteral("501234567"));
    f.LEntidade.setText(u8("Associação Um"));
    const eval::Grid &g = eval::generalGrid();
    const QString legend = u8("0 - nada; a regularidade da programação cultural não se comprova com os documentos "
                              "entregues nem com o plano de atividades\r\n5 - muito");
    f.get<tv::Label>(eval::descName(g, u'a')).setText(u8("Qualidade artística"));
    f.get<tv::Memo>(eval::legendName(g, u'a')).setText(legend);
    f.get<tv::Label>(eval::descName(g, u'b')).setText(QString());
    f.get<tv::NumberBox>(eval::pointsName(g, u'a')).setValue(3);
    f.get<tv::NumberBox>(eval::pointsName(g, u'b')).setValue(4);
    f.get<tv::Edit>(eval::weightName(g, u'a')).setText(QStringLiteral("20%"));
    f.ImprimeClick(&f.Image13);
    const tv::report::PreparedReport &out = f.frxReport1.prepared();
    const QString xmlFile = folder.filePath(QStringLiteral("g.xml"));
    const QString csvFile = folder.filePath(QStringLiteral("g.csv"));
    const QString rtfFile = folder.filePath(QStringLiteral("g.rtf"));
    ASSERT_TRUE(out.write(tv::report::PreparedReport::Format::Xml, xmlFile));
    ASSERT_TRUE(out.write(tv::report::PreparedReport::Format::Csv, csvFile));
    ASSERT_TRUE(out.write(tv::report::PreparedReport::Format::Rtf, rtfFile));
    const auto xml = exports::xmlRows(xmlFile);
    const auto csv = exports::csvRows(csvFile);
    const auto rtf = exports::rtfText(rtfFile);
    ASSERT_TRUE(xml && csv && rtf);

    // Item a: its description, then scale, points, weight and score, each a number as the form shows it.
    auto number = [](const QString &shown) {
        QString t = shown;
        const bool percent = t.endsWith(u'%');
        if (percent)
            t.chop(1);
        const double v = t.replace(u',', u'.').toDouble();
        return QString::number(percent ? v / 100 : v, 'g', 15);
    };
    const auto a = exports::rowStarting(*xml, {u8("Qualidade artística")});
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 5u);
    const QString values[] = {f.get<tv::NumberBox>(eval::pointsName(g, u'a')).text(),
                              f.get<tv::Edit>(eval::weightName(g, u'a')).text(),
                              f.get<tv::Edit>(eval::scoreName(g, u'a')).text()};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((*a)[size_t(i + 2)], (exports::Cell{u8("Number"), number(values[i])})) << values[i].toStdString();
    EXPECT_EQ((*a)[3].text, QStringLiteral("0.2"));
    // Item b has no description: an empty first cell, its points still in their column.
    const auto b = std::find_if(xml->begin(), xml->end(), [](const exports::Row &r) {
        return r.size() == 5 && r[0] == exports::Cell{} && r[2] == exports::Cell{u8("Number"), QStringLiteral("4")};
    });
    EXPECT_NE(b, xml->end());
    EXPECT_TRUE(exports::rowStarting(*csv, {QString(), f.get<tv::Label>(eval::scaleName(g, u'b')).text(), u8("4")}));
    // The legend's two lines, as the text has them.
    const QString joined = QString(legend).replace(u8("\r\n"), u8("\n"));
    EXPECT_TRUE(exports::rowStarting(*xml, {u8("Escala de avaliação :"), joined}));
    EXPECT_TRUE(exports::rowStarting(*csv, {u8("Escala de avaliação :"), joined}));
    EXPECT_TRUE(rtf->contains(u8("5 - muito")));
    // The subtotal of page 2 (the general kind shows it): its totals as numbers.
    const auto subtotal =
        exports::rowStarting(*xml, {u8("Subtotal: Pontuação final dos critérios gerais após ponderação")});
    ASSERT_TRUE(subtotal);
    ASSERT_EQ(subtotal->size(), 3u);
    EXPECT_EQ((*subtotal)[1].type, u8("Number"));
    EXPECT_EQ((*subtotal)[2].type, u8("Number"));
}

TEST(EvaluationReport, TheMunicipalitysLogoBesideTheProgramReplacesTheProgramsOwn)
{
    tv::ScopedEnvironment environment;
    QTemporaryDir folder;
    tv::env().setProgramFolder(folder.path());
    const QImage own = QImage::fromData(eval::logoPng(), "PNG");
    ASSERT_FALSE(own.isNull());
    EXPECT_GT(own.width(), own.height()); // the shield beside "Município de Selvora"
    QImage theirs(40, 40, QImage::Format_RGB32);
    theirs.fill(QColor(200, 30, 30));
    ASSERT_TRUE(theirs.save(QDir(folder.path()).filePath(QStringLiteral("Logo.png"))));
    const QImage replaced = QImage::fromData(eval::logoPng(), "PNG");
    EXPECT_EQ(replaced.size(), QSize(40, 40));
    EXPECT_EQ(replaced.pixelColor(5, 5), QColor(200, 30, 30));
}

} // namespace

TEST(EvaluationReport, ATabAtAnyPositionOfALegendLeavesAtLeastABlankBeforeTheNextWord)
{
    ASSERT_TRUE(pdftools::available());
    tv::ScopedEnvironment environment;
    tv::ScopedScriptedDialogs dialogs;
    QTemporaryDir folder;
    tv::env().setProgramFolder(folder.path());
    TFAvaliacaoCandidaturas f;
    f.TipoEntidade = u8("M");
    f.TipoCandidatura = u8("N");
    f.LContribuinte.setText(QStringLiteral("501234567"));
    f.LEntidade.setText(u8("Associação Um"));
    // Each line's first word one narrow letter longer than the one before: the tab after it passes through every
    // position before its stop, the ones just short of a stop included.
    const eval::Grid &g = eval::generalGrid();
    QStringList lines;
    for (int k = 0; k < 16; ++k)
        lines << u8("Nível") + QString(k, u'i') + u8("\tcom tab");
    f.get<tv::Memo>(eval::legendName(g, u'a')).setText(lines.join(QStringLiteral("\r\n")));
    f.get<tv::Label>(eval::descName(g, u'a')).setText(u8("Qualidade\tartística"));
    f.ImprimeClick(&f.Image13);
    const tv::report::PreparedReport &out = f.frxReport1.prepared();
    const QString pdf = folder.filePath(QStringLiteral("grelha.pdf"));
    ASSERT_TRUE(out.writePdf(pdf));
    std::vector<int> pages(out.pages().size());
    for (size_t i = 0; i < pages.size(); ++i)
        pages[i] = int(i);
    QStringList faults = pagecheck::wordFaults(out, pdf, pages, QStringLiteral("M_") + eval::legendName(g, u'a'));
    faults << pagecheck::wordFaults(out, pdf, pages, QStringLiteral("M_") + eval::descName(g, u'a'));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(pagecheck::printedLines(out, QStringLiteral("M_") + eval::legendName(g, u'a')).size(), 16);
}
