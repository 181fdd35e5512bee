// List rows as a spreadsheet pastes them, with tabs between their words, and words longer than their cells: every
// word of every cell is printed whole and inside its cell, in the application's PDF and in the receipt, as the
// PDF reader finds the words.
#include "../../report/pagecheck.h"
#include "../../report/pdftools.h"
#include "fixture.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr double kPtPerMm = 72 / 25.4;

// The words the PDF shows inside each list cell of the prepared pages made from templatePage, against the cell's
// text; one line per fault.
QStringList cellFaults(const tv::report::PreparedReport &prepared, const QString &pdf, int templatePage,
                       const QString &cellPrefix)
{
    QStringList faults;
    int cells = 0;
    for (int index : prepared.pagesOf(templatePage)) {
        const auto words = pdftools::words(pdf, index + 1);
        if (!words) {
            faults << QStringLiteral("page %1: pdftotext failed").arg(index + 1);
            continue;
        }
        for (const tv::report::DrawItem &d : prepared.pages()[size_t(index)].items) {
            if (d.kind != tv::report::DrawItem::Kind::Text || !d.objectName.startsWith(cellPrefix) || d.text.isEmpty())
                continue;
            ++cells;
            const QRectF cell(d.rect.left() * kPtPerMm, d.rect.top() * kPtPerMm, d.rect.width() * kPtPerMm,
                              d.rect.height() * kPtPerMm);
            const std::vector<pdftools::Word> in = pagecheck::wordsIn(*words, cell);
            QString inside;
            for (const pdftools::Word &w : in) {
                inside += w.text;
                // Half a point of slack for the reader's rounding of glyph boxes.
                if (!cell.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.box))
                    faults << QStringLiteral("page %1, %2: \"%3\" passes its cell")
                                  .arg(index + 1)
                                  .arg(d.objectName, w.text);
            }
            if (pagecheck::squeezed(inside) != pagecheck::squeezed(d.text))
                faults << QStringLiteral("page %1, %2: printed \"%3\" for \"%4\"")
                              .arg(index + 1)
                              .arg(d.objectName, inside, d.text);
        }
    }
    if (cells == 0)
        faults << QStringLiteral("no cell of %1 on template page %2").arg(cellPrefix).arg(templatePage);
    return faults;
}

class PrintedCells : public PrintingTest
{
protected:
    void SetUp() override
    {
        PrintingTest::SetUp();
        ASSERT_TRUE(pdftools::available());
        signedIn("501234567", "Associação Musical e Recreativa São Tomé");
    }
};

} // namespace

TEST_F(PrintedCells, TabsAndLongWordsStayInsideTheirCells)
{
    // Rows of the previous year's activities (page 6), pasted from a spreadsheet.
    const QString long1 = u("Intercâmbiocomassociaçõesculturaisdaregiãoedopaís");
    const QString rows[][3] = {
        {u("Ação\tcom tab"), u("Largo\tdo\tPelourinho\t3"), u("Notas:\t\tcom\tvários\ttabs")},
        {u("\tAção que começa num tab"), u("Salão\t") + long1, long1 + u("\tfim")},
        {u("Concerto\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tde Natal"), u("Igreja Matriz"), QString()},
    };
    for (const auto &r : rows)
        addEvent("DSDesenvAnoAnt1", r[0], QDate(2025, 5, 1), r[1], r[2]);
    const QString file = dir.filePath(QStringLiteral("candidatura.pdf"));
    dialogs.files.push_back(file);
    print("Img2");
    ASSERT_TRUE(QFileInfo(file).isFile());
    QFile::remove(QStringLiteral(TV_BINARY_DIR "/printing_cells.pdf"));
    QFile::copy(file, QStringLiteral(TV_BINARY_DIR "/printing_cells.pdf"));
    const QStringList faults = cellFaults(report().prepared(), file, 6, QStringLiteral("frxDBDesenvAnoAnt1"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    // The receipt: an action (page 7) with tabs in its narrow cells.
    auto &actions = get<tv::DataSetComponent>("DSAcoesAnoCand3").dataSet();
    actions.append();
    actions.setValue(QStringLiteral("EAno"), 2026);
    actions.setValue(QStringLiteral("EAcoesDesenvolver"), u("Ação\tcom tab"));
    actions.setValue(QStringLiteral("ECaracterizacao"), u("Oficinas\tde\tverão\t") + long1);
    actions.setValue(QStringLiteral("EObjetivos"), u("a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl"));
    actions.setValue(QStringLiteral("EPublicosDestinatarios"), u("Crianças\te\tjovens\tdos\t6\taos\t16\tanos"));
    actions.setValue(QStringLiteral("EOrcamento"), 1500.5);
    actions.post();
    get<tv::Label>("LInfo").setText(
        u("Submissão com sucesso. Efetuada pelo utilizador: 501234567     10/03/2026 09:15:02"));
    form->Origem = 1;
    print("Img2");
    form->Origem = 0;
    const QString receipt = rcvpath() + u("501234567/501234567 - comprovativo de submissão para 2026.pdf");
    ASSERT_TRUE(QFileInfo(receipt).isFile());
    QStringList receiptFaults = cellFaults(report().prepared(), receipt, 7, QStringLiteral("frxDBAcoesAnoCand3"));
    receiptFaults << cellFaults(report().prepared(), receipt, 6, QStringLiteral("frxDBDesenvAnoAnt1"));
    EXPECT_TRUE(receiptFaults.isEmpty()) << receiptFaults.join(QLatin1Char('\n')).toStdString();
    // And the pages as drawn: nothing over anything else, nothing cut.
    const QStringList drawn = pagecheck::faults(report().prepared());
    EXPECT_TRUE(drawn.isEmpty()) << drawn.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PrintedCells, ATabAtAnyPositionLeavesAtLeastABlankBeforeTheNextWord)
{
    // A word growing by one narrow letter a row moves the tab after it through every position before its stop,
    // the ones just short of a stop included.
    auto &actions = get<tv::DataSetComponent>("DSAcoesAnoCand3").dataSet();
    for (int k = 0; k < 16; ++k) {
        const QString word = u("Ação") + QString(k, u'i');
        addEvent("DSDesenvAnoAnt1", word + u("\tcom tab"), QDate(2025, 5, 1), u("Sala\t") + QString(k, u'l') + u("\tB"),
                 QString(k, u'i') + u("\tx"));
        actions.append();
        actions.setValue(QStringLiteral("EAno"), 2026);
        actions.setValue(QStringLiteral("EAcoesDesenvolver"), word + u("\tcom tab"));
        actions.setValue(QStringLiteral("EObjetivos"), QString(k, u'i') + u("\ta\tb"));
        actions.setValue(QStringLiteral("EOrcamento"), 100 + k);
        actions.post();
    }
    const QString file = dir.filePath(QStringLiteral("candidatura.pdf"));
    dialogs.files.push_back(file);
    print("Img2");
    ASSERT_TRUE(QFileInfo(file).isFile());
    QStringList faults = pagecheck::wordFaults(report().prepared(), file, report().prepared().pagesOf(6),
                                               QStringLiteral("frxDBDesenvAnoAnt1"));
    faults << cellFaults(report().prepared(), file, 6, QStringLiteral("frxDBDesenvAnoAnt1"));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    get<tv::Label>("LInfo").setText(
        u("Submissão com sucesso. Efetuada pelo utilizador: 501234567     10/03/2026 09:15:02"));
    form->Origem = 1;
    print("Img2");
    form->Origem = 0;
    const QString receipt = rcvpath() + u("501234567/501234567 - comprovativo de submissão para 2026.pdf");
    ASSERT_TRUE(QFileInfo(receipt).isFile());
    QStringList receiptFaults = pagecheck::wordFaults(report().prepared(), receipt, report().prepared().pagesOf(7),
                                                      QStringLiteral("frxDBAcoesAnoCand3"));
    receiptFaults << cellFaults(report().prepared(), receipt, 7, QStringLiteral("frxDBAcoesAnoCand3"));
    EXPECT_TRUE(receiptFaults.isEmpty()) << receiptFaults.join(QLatin1Char('\n')).toStdString();
}
