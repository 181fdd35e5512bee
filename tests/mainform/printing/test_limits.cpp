// The printed application with every text at its limit, as the pages are drawn: each text fits its box, nothing is
// drawn outside its box or over another text, and nothing is cut or lost, for both kinds and one to three years.
#include "../../report/pagecheck.h"
#include "fixture.h"
#include "limits.h"

namespace {

struct Case
{
    const char *kind;
    int years;
    const char *modality;
    Fill fill;
};

class PrintingLimitsTest : public PrintingTest
{
};

TEST_F(PrintingLimitsTest, EveryTextFitsItsBoxAndNothingIsLost)
{
    // clang-format off
    const Case cases[] = {
        {"N", 1, "RB2", Fill::Empty},       {"E", 3, "RB8", Fill::Empty},
        {"N", 1, "RB1", Fill::SixFiles},    {"N", 2, "RB3", Fill::TwelveFiles}, {"N", 3, "RB7", Fill::SixFiles},
        {"E", 1, "RB5", Fill::TwelveFiles}, {"E", 2, "RB6", Fill::SixFiles},    {"E", 3, "RB4", Fill::TwelveFiles},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.years) + " " + c.modality + " " +
                     std::to_string(int(c.fill)));
        form->cTipoEntidade = QString::fromLatin1(c.kind);
        const QHash<QString, QString> filled = fillApplication(*form, c.years, c.modality, c.fill);
        print("Image4");
        const tv::report::PreparedReport &out = report().prepared();
        // TV_REPORT_SAMPLES=folder keeps each case's pages as a PDF there, to be looked at.
        if (const QString samples = qEnvironmentVariable("TV_REPORT_SAMPLES"); !samples.isEmpty())
            out.writePdf(QDir(samples).filePath(QStringLiteral("%1-%2-%3-%4.pdf")
                                                    .arg(QString::fromLatin1(c.kind))
                                                    .arg(c.years)
                                                    .arg(QString::fromLatin1(c.modality))
                                                    .arg(int(c.fill))));
        const QStringList faults = pagecheck::faults(out);
        EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 20).join(QLatin1Char('\n')).toStdString();
        // Every filled text is printed whole, wherever its box took it.
        for (auto it = filled.begin(); it != filled.end(); ++it) {
            const tv::report::Object *o = report().findObject(it.key());
            if (!o->visible() || !o->band()->page()->visible())
                continue;
            EXPECT_EQ(pagecheck::squeezed(pagecheck::printedLines(out, it.key()).join(QString())),
                      pagecheck::squeezed(it.value()))
                << it.key().toStdString();
        }
        if (c.fill == Fill::Empty)
            continue;
        // Every row of the lists, whatever the paging.
        for (const char *cell : {"frxDBDesenvAnoAnt1EEvento", "frxDBParticipaPromovCM2EOutrasInformacoes",
                                 "frxDBAcoesAnoCand3EObjetivos", "frxDBOutros4ETipoApoio"}) {
            const QString all = pagecheck::squeezed(pagecheck::printedLines(out, u(cell)).join(QString()));
            for (int row = 1; row <= kListRows; ++row)
                EXPECT_TRUE(all.contains(pagecheck::squeezed(listText(row, 40)))) << cell << " row " << row;
        }
    }
}

// Every page either kind can print, for one to three years and each modality: no text over a text, no frame, shape
// or line through a text or a check box (the limits above fill the same pages with long texts).
TEST_F(PrintingLimitsTest, NoStrokeRunsThroughATextOrACheckBoxOnAnyPage)
{
    for (const char *kind : {"N", "E"})
        for (int years = 1; years <= 3; ++years)
            for (int modality = 1; modality <= 8; ++modality) {
                const std::string radio = "RB" + std::to_string(modality);
                SCOPED_TRACE(std::string(kind) + " " + std::to_string(years) + " " + radio);
                form->cTipoEntidade = QString::fromLatin1(kind);
                fillApplication(*form, years, radio.c_str(), Fill::Empty);
                print("Image4");
                const QStringList faults = pagecheck::faults(report().prepared());
                EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 20).join(QLatin1Char('\n')).toStdString();
            }
}

} // namespace
