// Layout of report templates: lookup by name, page visibility, page numbers, data bands, growing texts, paging.
#include "fixture.h"
#include "pagecheck.h"
#include "platform/report/textmetrics.h"

using namespace rt;

// Builds one band with two memos whose names differ only in ASCII case, a check box, and a memo
// whose name starts with a non-ASCII capital. It then checks lookup across the whole report:
// letters A to Z match in either case, the first object added wins among equal names, typed
// lookups skip other kinds, and get throws where find returns nullptr.
TEST_F(EngineTest, LookupIgnoresAsciiCaseAndTakesTheFirstMatch)
{
    Report r;
    Page &p1 = addStandardPage(r, QStringLiteral("Page1"), QStringLiteral("Um"));
    Band &b = p1.addBand(BandType::MasterData, QStringLiteral("Dados1"), 10);
    // Of the two memos whose names differ only in case, this one is added first, so every
    // case-folded lookup of the name must return it and not the later one.
    Memo &first = b.add<Memo>(QStringLiteral("ENomeEntidade"), QRectF(0, 0, 50, 5));
    // Added after the first memo only to show that a duplicate name does not replace the earlier
    // match.
    b.add<Memo>(QStringLiteral("enomeentidade"), QRectF(0, 5, 50, 5));
    CheckBox &box = b.add<CheckBox>(QStringLiteral("EOutrosS"), QRectF(60, 0, 4, 4));
    // Its name begins with É, whose lower case é lies outside ASCII, so it only matches a search
    // that spells that letter in the same case.
    b.add<Memo>(u("ÉNome"), QRectF(0, 0, 5, 5));

    EXPECT_EQ(r.findObject(QStringLiteral("ENOMEENTIDADE")), &first);
    // The check box is found through find<CheckBox> with its name all in lower case.
    EXPECT_EQ(r.find<CheckBox>(QStringLiteral("eoutross")), &box);
    EXPECT_EQ(r.find<Memo>(QStringLiteral("EOutrosS")), nullptr); // another kind
    EXPECT_EQ(r.findObject(QStringLiteral("Nada")), nullptr);
    EXPECT_EQ(r.findObject(u("éNOME")), nullptr); // only ASCII letters fold
    EXPECT_NE(r.findObject(u("ÉNOME")), nullptr);
    // get<T> is the throwing form of find<T>: a name that matches nothing is an error instead of
    // nullptr.
    EXPECT_THROW(r.get<Memo>(QStringLiteral("Nada")), std::runtime_error);
    // Objects added and renamed later are found too.
    first.setName(QStringLiteral("Outro"));
    // After the rename, an upper-case search for the new name finds the same object, so lookup
    // reads the names objects have now.
    EXPECT_EQ(r.findObject(QStringLiteral("OUTRO")), &first);
    // Index 0 holds a page numbered 0 that is not visible. The one template page added above is
    // reached at index 1 and is the only one pageCount counts, so index 2 is already past the end.
    EXPECT_EQ(r.page(0)->number(), 0);
    EXPECT_FALSE(r.page(0)->visible());
    EXPECT_EQ(r.pageCount(), 1);
    EXPECT_EQ(r.page(2), nullptr);
}

// Four standard pages with section titles 1 to 4. Hiding the second must drop it from the output
// and number the rest 1/3, 2/3 and 3/3.
TEST_F(EngineTest, HiddenPagesPrintNothingAndPageNumbersCountShownPages)
{
    Report r;
    for (int i = 1; i <= 4; ++i)
        addStandardPage(r, QStringLiteral("Page%1").arg(i), QStringLiteral("Secção %1").arg(i));
    // Template pages start at index 1, so index 2 is the second page added, Page2.
    r.page(2)->setVisible(false);

    const PreparedReport out = r.prepare();
    ASSERT_EQ(out.pageCount(), 3);
    // Prepared page i comes from template templates[i]. For example, prepared page 1, shown as
    // 2/3, is template 3 with title Secção 3.
    const int templates[] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out.pages()[size_t(i)].templatePage, templates[i]);
        const QString t = out.pageText(i);
        EXPECT_TRUE(t.contains(QStringLiteral("Secção %1").arg(templates[i]))) << t.toStdString();
        // Page numbers count shown pages only: the total is 3, not the 4 templates.
        EXPECT_TRUE(t.contains(QStringLiteral("%1/3").arg(i + 1))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("10/03/2026"))) << t.toStdString();
        // The standard page's number field is expected to be filled in, so no raw [Page] token may
        // reach the printed text.
        EXPECT_FALSE(t.contains(QStringLiteral("[Page]")));
    }
    // pagesOf(2) lists the prepared pages built from template 2, and a hidden template yields
    // none.
    EXPECT_TRUE(out.pagesOf(2).empty());

    // Showing it again brings it back: the template keeps what code sets.
    r.page(2)->setVisible(true);
    // Visibility is kept on the template between prepare calls, so a second prepare sees all four
    // pages again.
    EXPECT_EQ(r.prepare().pageCount(), 4);
}

// Neither the title's [Page] nor the memo's [Date] and [x] are replaced, and the markup and
// ampersand print as written, because these memos do not expand macros.
TEST_F(EngineTest, TextsAreLiteralUnlessTheMemoExpandsMacros)
{
    Report r;
    Page &p = addStandardPage(r, QStringLiteral("Page1"), QStringLiteral("[Page] no título"));
    Band &b = p.addBand(BandType::MasterData, QStringLiteral("Dados"), 10);
    b.add<Memo>(QStringLiteral("Valor"), QRectF(0, 0, 200, 6), u("<b>[Date]</b> & [x]"));
    const QString t = r.prepare().pageText(0);
    EXPECT_TRUE(t.contains(QStringLiteral("[Page] no título")));
    EXPECT_TRUE(t.contains(u("<b>[Date]</b> & [x]")));
}

// A hidden memo and a memo inside a hidden band are both left out of the prepared page, while
// their visible sibling A is kept.
TEST_F(EngineTest, HiddenObjectsAndBandsPrintNothing)
{
    Report r;
    Page &p = addStandardPage(r, QStringLiteral("Page1"), QStringLiteral("Um"));
    Band &b = p.addBand(BandType::MasterData, QStringLiteral("Dados"), 20);
    b.add<Memo>(QStringLiteral("A"), QRectF(0, 0, 50, 5), QStringLiteral("visível"));
    b.add<Memo>(QStringLiteral("B"), QRectF(0, 6, 50, 5), QStringLiteral("escondido")).setVisible(false);
    Band &c = p.addBand(BandType::MasterData, QStringLiteral("Mais"), 20);
    c.add<Memo>(QStringLiteral("C"), QRectF(0, 0, 50, 5), QStringLiteral("banda escondida"));
    c.setVisible(false);
    const PreparedPage page = r.prepare().pages().at(0);
    EXPECT_NE(page.item(QStringLiteral("A")), nullptr);
    EXPECT_EQ(page.item(QStringLiteral("B")), nullptr);
    EXPECT_EQ(page.item(QStringLiteral("C")), nullptr);
}

// The memo is moved after its band has grown, to check that it prints at its changed offset,
// measured from the band's top and not from its first position.
TEST_F(EngineTest, MovedObjectsPrintAtTheirNewTop)
{
    Report r;
    Page &p = addStandardPage(r, QStringLiteral("Page1"), QStringLiteral("Um"));
    Memo &m = p.bands().front()->add<Memo>(QStringLiteral("Mover"), QRectF(20, 30, 50, 5), QStringLiteral("x"));
    // The band is raised to 150 so the memo's new top of 76 plus its height of 5, that is 81,
    // still fits inside it.
    p.bands().front()->setHeight(150);
    m.setTop(76);
    const auto prepared = r.prepare();
    const DrawItem *d = prepared.pages().at(0).item(QStringLiteral("Mover"));
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d->rect.top(), 10 + 76); // the page's top margin, then the band's own offset
    // Left is the page's left margin of 10 plus the memo's own left of 20.
    EXPECT_DOUBLE_EQ(d->rect.left(), 10 + 20);
}

namespace {

// A page with a reprinted column head over a data band of rows, each row a number and a growing text.
Report &listReport(Report &r, const tv::ClientDataSet &ds, bool reprint, bool allowSplit, double textWidth = 200)
{
    // Each call adds a fresh standard page to r, so the report passed in is expected to be empty.
    Page &p = addStandardPage(r, QStringLiteral("Page1"), QStringLiteral("Lista"));
    // The head band is 6 high, matching its two framed cells. reprintOnNewPage decides whether it
    // repeats above rows that continue on a later page.
    Band &head = p.addBand(BandType::Header, QStringLiteral("Cabecalho"), 6);
    head.reprintOnNewPage = reprint;
    head.add<Memo>(QStringLiteral("HeadN"), QRectF(0, 0, 20, 6), QStringLiteral("Número")).frame = Frame::all();
    head.add<Memo>(QStringLiteral("HeadTexto"), QRectF(20, 0, textWidth, 6), QStringLiteral("Texto")).frame =
        Frame::all();
    Band &data = p.addBand(BandType::MasterData, QStringLiteral("Linhas"), 10);
    // The band names its data set in mixed case, while setDataSet below registers it in upper
    // case. The row checks rely on the binding matching either way.
    data.dataSet = QStringLiteral("frxDBRows");
    // When allowSplit is false, a row moves whole to the next page. When it is true, the row may
    // break between its text lines.
    data.allowSplit = allowSplit;
    Memo &n = data.add<Memo>(QStringLiteral("CellN"), QRectF(0, 0, 20, 6));
    n.dataField = QStringLiteral("N");
    // Both cells stretch to the tallest cell in their row, so a long text makes the number's frame
    // just as tall.
    n.stretch = Memo::Stretch::MaxHeight;
    n.frame = Frame::all();
    Memo &t = data.add<Memo>(QStringLiteral("CellTexto"), QRectF(20, 0, textWidth, 6));
    t.dataField = QStringLiteral("Texto");
    t.stretch = Memo::Stretch::MaxHeight;
    t.frame = Frame::all();
    // A memo holding only blanks, 4 mm high under the text cell. It draws nothing, but it keeps 4
    // mm of room below each row, and the growth test measures that room.
    data.add<Memo>(QStringLiteral("Spacer"), QRectF(20, 6, textWidth, 4), QStringLiteral("          "));
    r.setDataSet(QStringLiteral("FRXDBROWS"), &ds);
    return r;
}

// Gathers every line printed by objects with the given name, page by page and in draw order. A row
// split across pages therefore reads back as one continuous list.
QStringList cellTexts(const PreparedReport &out, const QString &cell)
{
    QStringList lines;
    for (const PreparedPage &p : out.pages())
        for (const DrawItem &d : p.items)
            if (d.objectName == cell)
                lines << d.lines;
    return lines;
}

} // namespace

// Runs the list three ways: 60 rows with the heads reprinted, 60 rows without, and no rows at all.
TEST_F(EngineTest, DataBandPrintsEveryRecordAndContinuesWithReprintedHeads)
{
    struct Case
    {
        bool reprint;
        int rows;
    };
    for (const Case c : {Case{true, 60}, Case{false, 60}, Case{true, 0}}) {
        SCOPED_TRACE(c.reprint);
        SCOPED_TRACE(c.rows);
        // rows() is expected to number its N field from 1 and to fill the Texto field from the
        // pattern, in record order.
        auto ds = rows(c.rows, QStringLiteral("linha %1"));
        Report r;
        listReport(r, *ds, c.reprint, false);
        const PreparedReport out = r.prepare();
        // Every record once, in order.
        QStringList numbers = cellTexts(out, QStringLiteral("CellN"));
        // This is an ASSERT because the loop below indexes numbers up to c.rows.
        ASSERT_EQ(numbers.size(), c.rows);
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ(numbers[i], QString::number(i + 1));
        // An empty data set still gives a single page, which carries the list's heads and no rows.
        if (c.rows == 0) {
            EXPECT_EQ(out.pageCount(), 1);
            EXPECT_NE(out.pages()[0].item(QStringLiteral("HeadN")), nullptr); // the heads of an empty list
            continue;
        }
        // Sixty rows of the 10 mm band need more than one page.
        ASSERT_GT(out.pageCount(), 1);
        for (int i = 0; i < out.pageCount(); ++i) {
            const PreparedPage &page = out.pages()[size_t(i)];
            const bool head = page.item(QStringLiteral("HeadN")) != nullptr;
            // The head shows on the first page always, and on later pages only when it is
            // reprinted.
            EXPECT_EQ(head, i == 0 || c.reprint) << i;
            EXPECT_NE(page.item(QStringLiteral("Page1Title")), nullptr) << "page header on every page";
            // Rows stay between the page header and the footer.
            const DrawItem *footer = page.item(QStringLiteral("LinfoPage1"));
            ASSERT_NE(footer, nullptr);
            for (const DrawItem &d : page.items)
                if (d.objectName == QStringLiteral("CellN")) {
                    // 25 is the 10 mm top margin plus the 15 mm page header. The 0.01 allows for
                    // rounding.
                    EXPECT_GE(d.rect.top(), 25 - 0.01);
                    EXPECT_LE(d.rect.bottom(), footer->rect.top() + 0.01);
                }
            // Each page prints its own i/total, where total is the prepared report's page count.
            EXPECT_TRUE(out.pageText(i).contains(QStringLiteral("%1/%2").arg(i + 1).arg(out.pageCount())));
        }
    }
}

// Row 1's text becomes 120 words in a 60 mm column, so it wraps over many lines, while row 2 stays
// short.
TEST_F(EngineTest, GrowingCellsSetTheRowHeightAndMoveWhatIsBelow)
{
    auto ds = rows(2, QStringLiteral("curto %1"));
    ds->first();
    // The first record is put into edit mode, changed and posted before the report reads the data
    // set.
    ds->edit();
    ds->setValue(QStringLiteral("Texto"), QString(QStringLiteral("palavra ")).repeated(120));
    ds->post();
    Report r;
    listReport(r, *ds, true, false, 60);
    const PreparedPage page = r.prepare().pages().at(0);
    std::vector<const DrawItem *> n, t;
    for (const DrawItem &d : page.items) {
        if (d.objectName == QStringLiteral("CellN"))
            n.push_back(&d);
        if (d.objectName == QStringLiteral("CellTexto"))
            t.push_back(&d);
        EXPECT_NE(d.objectName, QStringLiteral("Spacer")); // a line of blanks only holds room
    }
    ASSERT_EQ(n.size(), 2u);
    ASSERT_EQ(t.size(), 2u);
    // More than five lines, and a height above 18 mm (three times the 6 mm cell), show that the
    // cell really grew.
    EXPECT_GT(t[0]->lines.size(), 5);
    EXPECT_GT(t[0]->rect.height(), 6 * 3);
    // The number cell takes the row's height; the spacer's room comes under the grown text, the next row after it.
    EXPECT_DOUBLE_EQ(n[0]->rect.height(), t[0]->rect.height());
    // The next row starts the spacer's 4 mm below the grown text. The spacer therefore moved down
    // with the text instead of staying at its offset of 6.
    EXPECT_NEAR(n[1]->rect.top(), t[0]->rect.bottom() + 4, 0.01);
    EXPECT_DOUBLE_EQ(t[1]->rect.height(), 6); // a short row keeps the band's height
}

TEST_F(EngineTest, RowsMoveWholeOrSplitBetweenLines)
{
    // Rows of ~20 lines: two fit on a page, the third does not.
    const QString longText = QStringLiteral("registo %1 ") + QString(QStringLiteral("texto comprido ")).repeated(30);
    // The same six long rows are paged twice: once moving whole, once splitting between lines.
    for (bool allowSplit : {false, true}) {
        SCOPED_TRACE(allowSplit);
        auto ds = rows(6, longText);
        Report r;
        // A text cell 40 wide makes each row wrap to many lines.
        listReport(r, *ds, true, allowSplit, 40);
        const PreparedReport out = r.prepare();
        // No line lost or repeated, whatever the paging.
        QStringList printed = cellTexts(out, QStringLiteral("CellTexto"));
        QStringList expected;
        for (int i = 1; i <= 6; ++i)
            expected << tv::report::metrics::wrap(longText.arg(i), Font(), 40 - 1, true);
        EXPECT_EQ(printed, expected);
        // Numbers: each row's number once when rows move whole; a split row repeats its (empty) continuation.
        int numberCells = 0;
        for (const PreparedPage &p : out.pages())
            for (const DrawItem &d : p.items)
                if (d.objectName == QStringLiteral("CellN"))
                    ++numberCells;
        if (allowSplit)
            EXPECT_GT(numberCells, 6);
        else
            EXPECT_EQ(numberCells, 6);
        if (allowSplit) {
            // A split row fills the page down to its own gap (the spacer's 4 mm) above the footer, and the next
            // page starts with its continuation's text, never with an empty band.
            const PreparedPage &p = out.pages()[0];
            double lowest = 0;
            for (const DrawItem &d : p.items)
                if (d.objectName == QStringLiteral("CellTexto"))
                    lowest = std::max(lowest, d.rect.bottom());
            const double footerTop = p.item(QStringLiteral("LinfoPage1"))->rect.top();
            // The lowest text on page 1 must end no closer than 4 mm to the footer, and less than
            // 5 mm above that gap. With the footer at 195, for example, the lowest bottom lies in
            // (186, 191].
            EXPECT_LE(lowest, footerTop - 4 + 0.01);
            EXPECT_GT(lowest, footerTop - 4 - 5);
            // From the second page on, the topmost text cell must hold lines. An empty cell first
            // would mean a band printed with nothing in it.
            for (size_t i = 1; i < out.pages().size(); ++i) {
                const DrawItem *first = nullptr;
                for (const DrawItem &d : out.pages()[i].items)
                    if (d.objectName == QStringLiteral("CellTexto") && (!first || d.rect.top() < first->rect.top()))
                        first = &d;
                ASSERT_NE(first, nullptr);
                EXPECT_FALSE(first->lines.isEmpty()) << "page " << i + 1;
            }
        }
    }
}

// One record of 900 repeated phrases is far taller than a page. Even with allowSplit false it must
// break, and it must lose no text.
TEST_F(EngineTest, ARecordTallerThanAPageIsSplitEvenWithoutPermission)
{
    auto ds = rows(1, QStringLiteral("%1 ") + QString(QStringLiteral("historial da entidade ")).repeated(900));
    Report r;
    listReport(r, *ds, false, false, 200);
    const PreparedReport out = r.prepare();
    EXPECT_GE(out.pageCount(), 2);
    const QStringList printed = cellTexts(out, QStringLiteral("CellTexto"));
    // Spaces are removed on both sides because wrapping may drop or move them; all other
    // characters must match. textAt(0, 1) reads row 0's second field, the text.
    EXPECT_EQ(printed.join(QString()).remove(QLatin1Char(' ')), QString(ds->textAt(0, 1)).remove(QLatin1Char(' ')));
}

// A 258 by 33 box given a long text must lower its font below 9 pt, but not below 5, until the
// lines fit. A short text in another shrinkable box stays at 9.
TEST_F(EngineTest, FixedBoxesShrinkTheirTextToFit)
{
    Report r;
    Page &p = addStandardPage(r, QStringLiteral("Page1"), QStringLiteral("Um"));
    Band &b = p.addBand(BandType::MasterData, QStringLiteral("Dados"), 40);
    Memo &box = b.add<Memo>(QStringLiteral("EJustificacaoM1"), QRectF(0, 0, 258, 33));
    box.shrinkToFit = true;
    box.frame = Frame::all();
    Memo &plain = b.add<Memo>(QStringLiteral("Plain"), QRectF(0, 0, 20, 5), QStringLiteral("curto"));
    plain.shrinkToFit = true;
    // 153 copies of a 13-character word make 1989 characters, so left(2000) keeps them all.
    const QString text = QString(QStringLiteral("justificação ")).repeated(153).left(2000);
    box.setText(text);
    const PreparedPage page = r.prepare().pages().at(0);
    const DrawItem *d = page.item(QStringLiteral("EJustificacaoM1"));
    ASSERT_NE(d, nullptr);
    EXPECT_LT(d->font.size, 9);
    EXPECT_GE(d->font.size, 5);
    // The number of lines times the line height, plus the padding at top and bottom, must fit the
    // box's 33 mm.
    EXPECT_LE(d->lines.size() * d->lineHeight + 2 * d->padding, 33 + 0.01);
    EXPECT_EQ(d->lines.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
    EXPECT_DOUBLE_EQ(d->rect.height(), 33); // the box keeps its size
    // The short text already fits at 9 pt, so shrinking leaves its size unchanged.
    EXPECT_DOUBLE_EQ(page.item(QStringLiteral("Plain"))->font.size, 9);
}

// A 160 mm filler pushes the head and its first 12 mm row near the footer. The head must not print
// alone at the foot of page 1: it moves with its first row to page 2.
TEST_F(EngineTest, HeadsKeepWithTheirFirstRow)
{
    auto ds = rows(3, QStringLiteral("linha %1"));
    Report r;
    Page &p = addStandardPage(r, QStringLiteral("Page1"), QStringLiteral("Lista"));
    // Fill the page almost to the footer.
    Band &filler = p.addBand(BandType::MasterData, QStringLiteral("Filler"), 160);
    filler.add<Memo>(QStringLiteral("Filler"), QRectF(0, 0, 10, 5), QStringLiteral("x"));
    Band &head = p.addBand(BandType::Header, QStringLiteral("Cab"), 6);
    head.add<Memo>(QStringLiteral("Head"), QRectF(0, 0, 50, 6), QStringLiteral("Evento"));
    Band &data = p.addBand(BandType::MasterData, QStringLiteral("Linhas"), 12);
    data.dataSet = QStringLiteral("rows");
    data.add<Memo>(QStringLiteral("Cell"), QRectF(0, 0, 50, 12)).dataField = QStringLiteral("Texto");
    r.setDataSet(QStringLiteral("rows"), ds.get());
    const PreparedReport out = r.prepare();
    ASSERT_EQ(out.pageCount(), 2);
    EXPECT_EQ(out.pages()[0].item(QStringLiteral("Head")), nullptr);
    EXPECT_NE(out.pages()[1].item(QStringLiteral("Head")), nullptr);
}

// A fixed box never hides text silently: it shrinks, takes columns, and only past its smallest font is it cut, with
// "…" at the cut.
TEST_F(EngineTest, FixedBoxesShrinkTakeColumnsAndMarkACut)
{
    // 25 numbered short lines joined with CR LF make a list taller than the 33 mm box at 8 pt in a
    // single column.
    QStringList shortLines;
    for (int i = 1; i <= 25; ++i)
        shortLines << QStringLiteral("%1. evento cultural na sede da associação").arg(i);
    const QString list = shortLines.join(QStringLiteral("\r\n"));
    // Two copies of the phrase, trimmed. The no-wrap cases expect this line to be too wide for an
    // 80 mm box at 8 pt.
    const QString longLine = QString(QStringLiteral("Associação Cultural e Recreativa ")).repeated(2).trimmed();
    struct Case
    {
        const char *what;
        QRectF box;
        QString text;
        bool shrink;
        int columns;
        bool wordWrap;
        // expected
        bool smaller;
        int columnsUsed;
        bool cut;
    };
    // Each row gives the box, the text, shrinkToFit, maxColumns and wordWrap, then the expected
    // result: whether the font ends below 8 pt, how many columns are used, and whether the text is
    // cut with the mark.
    const Case cases[] = {
        {"a list in a wide box takes columns at its own size", {0, 0, 258, 33}, list, true, 3, true, false, 3, false},
        {"a list without columns shrinks to 6 pt and is cut", {0, 0, 258, 33}, list, true, 1, true, true, 1, true},
        {"prose shrinks until it fits", {0, 0, 120, 12}, longLine.repeated(5), true, 3, true, true, 1, false},
        {"a box that may not shrink is cut", {0, 0, 120, 5}, longLine.repeated(5), false, 1, true, false, 1, true},
        {"a line without wrap shrinks onto its line", {0, 0, 80, 5}, longLine, true, 1, false, true, 1, false},
        {"a line without wrap that may not shrink ends in the mark",
         {0, 0, 80, 5},
         longLine,
         false,
         1,
         false,
         false,
         1,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Report r;
        Page &p = addStandardPage(r, QStringLiteral("Page1"), QStringLiteral("Um"));
        Band &b = p.addBand(BandType::MasterData, QStringLiteral("Dados"), 40);
        Memo &m = b.add<Memo>(QStringLiteral("Caixa"), c.box, c.text);
        m.font.size = 8;
        m.frame = Frame::all();
        m.shrinkToFit = c.shrink;
        m.maxColumns = c.columns;
        m.wordWrap = c.wordWrap;
        const PreparedReport out = r.prepare();
        const DrawItem *d = out.pages().at(0).item(QStringLiteral("Caixa"));
        ASSERT_NE(d, nullptr);
        EXPECT_DOUBLE_EQ(d->rect.height(), c.box.height()); // the box keeps its size
        EXPECT_EQ(d->font.size < 8, c.smaller) << d->font.size;
        // 6 pt is the floor in every case, including those that end cut.
        EXPECT_GE(d->font.size, 6);
        EXPECT_EQ(d->columns, c.columnsUsed);
        EXPECT_EQ(d->truncated, c.cut);
        const QString printed = d->lines.join(QString()).remove(QLatin1Char(' '));
        // The source text without spaces or line breaks, so it can be compared with the printed
        // lines wherever they wrap.
        const QString whole =
            QString(c.text).remove(QLatin1Char(' ')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (c.cut) {
            EXPECT_TRUE(d->lines.back().endsWith(QChar(0x2026))) << d->lines.back().toStdString();
            // chopped(1) drops the ellipsis, so what is printed before it must be a prefix of the
            // whole text.
            EXPECT_TRUE(whole.startsWith(printed.chopped(1)));
        } else {
            EXPECT_EQ(printed, whole);
        }
        // Whatever the case, the lines drawn stay inside the box.
        QStringList faults = pagecheck::faults(out);
        // The expected cuts report a fault ending in "text cut". Any other fault, such as a line
        // drawn outside its box, fails the case.
        faults.removeIf([](const QString &f) { return f.endsWith(QStringLiteral("text cut")); });
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
}
