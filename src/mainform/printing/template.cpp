// The application report template: 36 landscape A4 pages. Every page starts with the program title, the section
// and the subsection (the entity line on the right from page 2 on, a picture on page 1) over a rule, and ends with
// the footer text and the page number above a rule. The objects that print a control of the main form bear its
// name; the list cells are named "frxDB" + dataset + field; fixed texts, frames and rules are "Memo", "Shape" and
// "Line" + a number (the numbers the printing addresses are fixed, the rest are given from 1000 on).
#include "mainform/printing/template.h"
#include "platform/report/textmetrics.h"
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

using namespace tv::report;

namespace {

// Turns a UTF-8 literal into a QString. Every caption, section and name given as a narrow literal
// in this file goes through it, so accented characters in the source text keep their form.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A4 landscape is 297 mm wide; the 10 mm left and right margins set in page() leave 277 mm. Every
// full-width text, rule and list in this file ends at this x.
constexpr double kWidth = 277;      // printable width
// 210 mm page height minus both 10 mm margins gives 190 mm, minus the 7 mm page footer gives 183
// mm. page() uses it as the default header height, so a page built with the default keeps all its
// content inside its page header.
constexpr double kBodyHeight = 183; // printable height above the page footer
constexpr double kFooterHeight = 7;
// The rule under the titles is drawn at 19.5 mm, so 22 mm is the first free line below it. Pages
// that add body bands pass kTop or a few millimetres more as their header height.
constexpr double kTop = 22; // first line under the titles
const QColor kHeadFill(225, 225, 225);
// Initial text of every money box, replaced by the printed amount.
const QString kMoneyZero = QString::fromUtf8("0 €");
// Shared by the self-evaluation criteria and the modality indicators, above each justification
// box.
const char *const kJustifique = "Justifique, com evidências";

// The picture at the top of page 1, made once and kept in the template as PNG bytes.
QByteArray emblemPng()
{
    // 640x320 px is the 2:1 ratio of the 34x17 mm box the picture fills on page 1. The transparent
    // fill lets the page show through outside the strokes.
    QImage img(640, 320, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor wine(128, 20, 40);
    p.setPen(QPen(wine, 14));
    p.setBrush(Qt::NoBrush);
    // The rectangle is inset by 14 px, the pen width, so the rounded frame's stroke stays inside
    // the image.
    p.drawRoundedRect(QRectF(14, 14, 612, 292), 40, 40);
    QPainterPath arch;
    arch.moveTo(70, 250);
    // The two cubic curves meet at (320,160). The second mirrors the first about x = 320 (70↔570,
    // 150↔490, 250↔390), so the arch is symmetric.
    arch.cubicTo(150, 60, 250, 60, 320, 160);
    arch.cubicTo(390, 60, 490, 60, 570, 250);
    p.setPen(QPen(QColor(200, 150, 40), 18, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arch);
    p.setPen(QPen(wine, 10, Qt::SolidLine, Qt::RoundCap));
    // Five strokes at x = 140, 230, 320, 410 and 500 rise from y = 270 to y = 200 for even i and
    // to y = 180 for odd i.
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(140 + i * 90, 270), QPointF(140 + i * 90, 200 - (i % 2) * 20));
    // Painting must end before the image is encoded, or the saved PNG may lack the last strokes.
    p.end();
    QByteArray png;
    // The buffer writes into png, so save() leaves the encoded PNG bytes in the returned array.
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// Builds the report page by page. It keeps the report, the page made last by page(), and one
// counter per name prefix. Each helper adds one object to a band and returns it, so callers can
// set further properties in the same statement.
class Builder
{
public:
    explicit Builder(Report &r) : m_r(r) {}

    // A page with its page header (height `header`, all the page's fixed content) and its page footer.
    Band &page(int n, const char *section, const char *subsection, double header = kBodyHeight)
    {
        // Pages are named Page1 to Page36 from the number passed in, which also drives the band
        // names below.
        Page &p = m_r.addPage(QStringLiteral("Page%1").arg(n));
        p.setLandscapeA4();
        p.margins = QMarginsF(10, 10, 10, 10);
        // With the default height of 183 mm, the header fills the whole body area above the
        // footer. Pages with a list or rows pass a small height instead, and their bands follow
        // the header.
        Band &h = p.addBand(BandType::PageHeader, QStringLiteral("PageHeader%1").arg(n), header);
        text(h, {0, 0, 150, 6}, QStringLiteral("Tessaria Vavevide"), {}, 11, true);
        text(h, {0, 7, 200, 5}, s(section), {}, 9.5, true);
        // The subsection title is kept so that, from page 2 on, its measured width can place the
        // entity line.
        Memo &title = text(h, {0, 13, 150, 5}, s(subsection), {}, 9, true);
        if (n == 1) {
            // The picture is right-aligned: x = 277 − 34 = 243 mm, the full 17 mm height of the
            // title area.
            Picture &pic = h.add<Picture>(QStringLiteral("Picture1"), QRectF(kWidth - 34, 0, 34, 17));
            pic.setPng(emblemPng());
        } else {
            // The entity line stands right of the subsection title, from 75 mm on or after a long title, down to
            // the rule; a long name takes a smaller font and a second line there, so the NIF at its start shows.
            const double titleEnd = title.left() + title.padding + metrics::textWidth(title.text(), title.font) + 4;
            // ceil rounds the start up to a whole millimetre, and the 75 mm floor keeps short
            // titles from pulling the entity line further left.
            const double left = std::max(75.0, std::ceil(titleEnd));
            Memo &cab = h.add<Memo>(QStringLiteral("CabEntidade%1").arg(n), QRectF(left, 13, 270 - left, 6.3));
            cab.font.size = 9;
            cab.alignment = Qt::AlignRight | Qt::AlignTop;
            cab.shrinkToFit = true;
        }
        // Full-width rule at 19.5 mm, 0.4 wide, under the three title lines (0–6, 7–12, 13–18 mm).
        line(h, 19.5, 0.4);

        Band &f = p.addBand(BandType::PageFooter, QStringLiteral("PageFooter%1").arg(n), kFooterHeight);
        // The footer text is 226 mm wide and stops before the page number box at 242 mm. It keeps
        // to one line: word wrap is off and the font shrinks instead. Its macros are expanded at
        // print time.
        Memo &info = f.add<Memo>(QStringLiteral("Linfo%1").arg(n), QRectF(0, 0.5, 226, 5));
        info.font.size = 7;
        info.expandMacros = true;
        info.wordWrap = false;
        info.shrinkToFit = true;
        // The page number box takes the last 35 mm (242 to 277). Its [Page] and [TotalPages#]
        // macros are filled in at print time.
        Memo &num = text(f, {kWidth - 35, 0.5, 35, 5}, QStringLiteral("[Page]/[TotalPages#]"), {}, 7);
        num.expandMacros = true;
        num.alignment = Qt::AlignRight | Qt::AlignTop;
        // The footer rule at 6 mm stays inside the 7 mm footer band, under the 0.5–5.5 mm texts.
        line(f, 6, 0.25);
        // row() and currentPage() dereference this pointer. page() must therefore run before
        // either of them; until then it is null.
        m_page = &p;
        return h;
    }

    Page &currentPage() { return *m_page; }

    // A band of the current page's body printed once: it moves whole to the next page when it does not fit, or
    // is cut between two lines of its texts when `split`.
    Band &row(double height, bool split = false)
    {
        // The name takes the band count before this band is added, so each name is unique within
        // its page. On page 1 the header and footer already exist, so the first row is Row1_2 and
        // the next Row1_3.
        Band &b = m_page->addBand(BandType::MasterData,
                                  QStringLiteral("Row%1_%2").arg(m_page->number()).arg(m_page->bands().size()), height);
        // Without split, a row that does not fit moves whole to the next page. With split, it may
        // break between its text lines.
        b.allowSplit = split;
        return b;
    }

    // A fixed text; `name` empty: the next free "Memo" number.
    Memo &text(Band &b, const QRectF &r, const QString &t, const QString &name = {}, double size = 8, bool bold = false)
    {
        // An empty name takes the next auto-number for "Memo". A given name is used as is, and
        // nothing here checks it for duplicates.
        Memo &m = b.add<Memo>(name.isEmpty() ? next(QStringLiteral("Memo")) : name, r, t);
        m.font.size = size;
        m.font.bold = bold;
        return m;
    }
    // A null name pointer and an empty literal both become an empty QString, so both are
    // auto-numbered.
    Memo &text(Band &b, const QRectF &r, const char *t, const char *name = nullptr, double size = 8, bool bold = false)
    {
        return text(b, r, s(t), name ? s(name) : QString(), size, bold);
    }

    // A framed value box printing a control of the same name.
    Memo &value(Band &b, const QString &name, const QRectF &r, const QString &t = {},
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
    {
        // The name is the one the printing matches to the form control. The text defaults to
        // empty, with a 0.2 frame and 0.8 padding.
        Memo &m = b.add<Memo>(name, r, t);
        m.font.size = 8;
        m.frame = Frame::all(0.2);
        m.alignment = align;
        m.padding = 0.8;
        return m;
    }
    Memo &money(Band &b, const QString &name, const QRectF &r)
    {
        // Starts at kMoneyZero and right-aligned; numeric marks the value as a number for the
        // report.
        Memo &m = value(b, name, r, kMoneyZero, Qt::AlignRight | Qt::AlignVCenter);
        m.numeric = true;
        return m;
    }
    // A framed box for a count.
    Memo &count(Band &b, const QString &name, const QRectF &r)
    {
        // Starts at "0", centred both ways.
        Memo &m = value(b, name, r, QStringLiteral("0"), Qt::AlignHCenter | Qt::AlignVCenter);
        m.numeric = true;
        return m;
    }
    // A framed value box of a body row: it grows with its text, and the other boxes of its row grow with it.
    Memo &field(Band &b, const QString &name, const QRectF &r)
    {
        Memo &m = value(b, name, r);
        // MaxHeight: the box grows with its text, and every other MaxHeight box of the band takes
        // the same height. A row's boxes therefore stay level.
        m.stretch = Memo::Stretch::MaxHeight;
        return m;
    }
    // A framed box of a body row for a text of several lines; it grows with its text.
    Memo &longText(Band &b, const QString &name, const QRectF &r, double size = 8)
    {
        Memo &m = value(b, name, r, {}, Qt::AlignLeft | Qt::AlignTop);
        m.font.size = size;
        // Grow: only this box lengthens with its text; the band grows with it.
        m.stretch = Memo::Stretch::Grow;
        return m;
    }
    // A framed box of fixed size for a long text: its font shrinks to fit, its lines may take columns.
    Memo &box(Band &b, const QString &name, const QRectF &r, int columns = 3)
    {
        // The box keeps its size. Text that overflows shrinks its font and may flow into up to
        // `columns` columns, three unless the caller passes another count.
        Memo &m = value(b, name, r, {}, Qt::AlignLeft | Qt::AlignTop);
        m.shrinkToFit = true;
        m.maxColumns = columns;
        return m;
    }

    // A check box with a cross; `transparent` gives it the template's invisible check colour.
    CheckBox &check(Band &b, const QString &name, const QRectF &r, bool framed, bool transparent = false)
    {
        // The check box is added unframed. A frame is set only when asked; otherwise a Shape
        // placed under it supplies the visible square.
        CheckBox &c = b.add<CheckBox>(name, r);
        if (framed)
            c.frame = Frame::all(0.25);
        if (transparent)
            c.checkColor = QColor(0, 0, 0, 0);
        return c;
    }
    Shape &shape(Band &b, const QRectF &r, const QString &name = {})
    {
        // The same numbering as text(): an empty name takes the next "Shape" number. The frame
        // width is fixed at 0.25.
        Shape &sh = b.add<Shape>(name.isEmpty() ? next(QStringLiteral("Shape")) : name, r);
        sh.frame.width = 0.25;
        return sh;
    }
    Line &line(Band &b, double top, double width)
    {
        // A zero-height rectangle across the full 277 mm width at `top`, so the line is
        // horizontal. Rules are always auto-numbered.
        Line &l = b.add<Line>(next(QStringLiteral("Line")), QRectF(0, top, kWidth, 0));
        l.lineWidth = width;
        return l;
    }

    // A head cell of a list (grey, framed, centred).
    Memo &head(Band &b, const QRectF &r, const QString &t)
    {
        // Built through text(), so head cells take auto-numbered "Memo" names and are not
        // addressed by name.
        Memo &m = text(b, r, t, {}, 7.5, true);
        m.frame = Frame::all(0.2);
        m.fill = kHeadFill;
        m.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        m.shrinkToFit = true;
        return m;
    }
    // A cell of a list row: framed, growing with its text, as tall as the row's tallest cell.
    Memo &cell(Band &b, const QString &name, const QString &field, const QRectF &r, double size = 7.5)
    {
        // Bound to `field` of the band's dataset. MaxHeight keeps all cells of a list row the same
        // height as the tallest.
        Memo &m = b.add<Memo>(name, r);
        m.dataField = field;
        m.font.size = size;
        m.frame = Frame::all(0.2);
        m.stretch = Memo::Stretch::MaxHeight;
        m.padding = 0.8;
        return m;
    }

private:
    // A prefix's counter is 0 until its first use, then starts at 1000, and each prefix counts on
    // its own. The first "Memo" is Memo1000 and the next Memo1001, and Shape1000 can exist beside
    // them. The fixed names given in this file are all below 1000, so they never meet an
    // auto-number.
    QString next(const QString &prefix)
    {
        int &n = m_counters[prefix];
        if (n == 0)
            n = 1000;
        return prefix + QString::number(n++);
    }
    // A reference: the Builder must not outlive the report it fills.
    Report &m_r;
    Page *m_page = nullptr;
    QHash<QString, int> m_counters;
};

// ---- Pages 1 to 5: the entity's data ----

// Pages 1 to 3 and 36: the titles are the page header, the body a band a row, so that a value box grows with its
// text and the rows below move down, on to the next page when needed.
void identification(Builder &b)
{
    // A 24 mm header (kTop + 2) holds only the titles. Each field below is its own body band, so a
    // growing box pushes the rows under it down.
    b.page(1, "Dados da entidade", "Identificação", kTop + 2);
    // The layout columns: captions from 0, values at 90, and a second caption/value pair at 150
    // and 205 mm.
    constexpr double L = 90;   // value column
    constexpr double L2 = 150; // second pair's caption
    constexpr double V2 = 205; // second pair's value
    constexpr double step = 8;
    // Points at the band made by the last row() call. pair() adds to that band, so each pair()
    // must follow the row() it belongs to.
    Band *h = nullptr;
    // Each call opens a new band, 8 mm tall unless given: a 5 mm box leaves 3 mm before the next
    // row.
    auto row = [&](const char *caption, const char *name, double width, double height = 8) {
        h = &b.row(height);
        b.text(*h, {0, 0, L - 2, 5}, caption);
        b.field(*h, s(name), {L, 0, width, 5});
    };
    // The second pair's value box is the given width from 205 mm. kWidth − V2 (72 mm) reaches the
    // right edge.
    auto pair = [&](const char *caption, const char *name, double width) {
        b.text(*h, {L2, 0, V2 - L2 - 2, 5}, caption);
        b.field(*h, s(name), {V2, 0, width, 5});
    };
    row("Nome da entidade", "ENomeEntidade", kWidth - L);
    row("Natureza jurídica", "ENaturazaJuridica", kWidth - L);
    row("NIF", "ENIF", 30);
    pair("NISS", "ENISS", 35);
    row("IBAN", "EIBAN", 55);
    pair("Banco", "EBanco", kWidth - V2);
    row("Data de constituição", "EDataConstituicao", 25);
    pair("Data publicação dos estatutos", "EDataPublicacaoEstatutos", 25);
    row("Diário da República", "EDiarioRepublica", kWidth - L);
    row("Representante legal", "ERepresentanteLegal", 120);
    row("Cargo ocupado", "ECargoOcupado", 120);
    row("Nº de sócios", "ENoSocios", 25);
    pair("Data da última contagem", "EDataUltimaContagem", 25);
    row("Nº de trabalhadores  assalariados a tempo inteiro", "ENoTrabAssalTempoInteiro", 25);
    row("Nº de trabalhadores  assalariados a tempo parcial", "ENoTrabAssalTempoParcial", 25);
    // The site row is 10 mm (step + 2), 2 mm taller than the rows above it.
    row("Site", "ESite", 120, step + 2);
    // The heading of the reference lines is a bold text in its own band, with no value box.
    Band &refs = b.row(step);
    b.text(refs, {0, 0, L - 2, 5}, "Referência de valor", nullptr, 8, true);
    // Reference captions are indented 5 mm. The journal caption is optional, and "Outra(s)" passes
    // none.
    auto reference = [&](const char *caption, const char *journal, const char *name) {
        Band &r = b.row(step);
        b.text(r, {5, 0, 38, 5}, caption);
        if (journal)
            b.text(r, {44, 0, L - 46, 5}, journal);
        b.field(r, s(name), {L, 0, kWidth - L, 5});
    };
    reference("Utilidade pública:", "Diário da República", "EUtilidadePublicaDiarioRep");
    reference("Mérito cultural:", "Diário da República", "EMeritoVavevideDiarioRep");
    reference("Outra(s):", nullptr, "EOutrasReferencias");
}

void contacts(Builder &b)
{
    b.page(2, "Dados da entidade", "Contactos", kTop + 2);
    constexpr double L = 90;
    // Returns the new band so the caller can add one or more fields to it. The default height is 9
    // mm, one more than on page 1.
    auto row = [&](const char *caption, double height = 9, bool split = false) -> Band & {
        Band &r = b.row(height, split);
        b.text(r, {0, 0, L - 2, 5}, caption);
        return r;
    };
    b.field(row("Morada"), QStringLiteral("EMorada"), {L, 0, kWidth - L, 5});
    Band &postal = row("Código postal");
    b.field(postal, QStringLiteral("ECodigoPostal1"), {L, 0, 14, 5});
    // text() returns the Memo, so the centring is set in the same statement.
    b.text(postal, {L + 14, 0, 4, 5}, "-").alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    b.field(postal, QStringLiteral("ECodigoPostal2"), {L + 18, 0, 11, 5});
    // The postal code takes 14 mm, then a 4 mm dash, then 11 mm, ending at L + 29 (119 mm). The
    // description starts 3 mm later, at L + 32.
    b.field(postal, QStringLiteral("EDescricaoCodigoPostal"), {L + 32, 0, 60, 5});
    b.text(postal, {190, 0, 24, 5}, "Freguesia");
    b.field(postal, QStringLiteral("EFreg"), {215, 0, kWidth - 215, 5});
    Band &phones = row("Telefone");
    b.field(phones, QStringLiteral("ETelefone1"), {L, 0, 30, 5});
    b.field(phones, QStringLiteral("ETelefone2"), {L + 35, 0, 30, 5});
    b.field(row("Email"), QStringLiteral("EEmail"), {L, 0, 120, 5});
    b.field(row("Nome contacto"), QStringLiteral("ENomeContacto"), {L, 0, 120, 5});
    b.field(row("Cargo ocupado"), QStringLiteral("ECargoOcupadoContacto"), {L, 0, 120, 5});
    // The only row of this page that may split. Its 25 mm band and box grow with a long text and
    // can continue on the next page.
    b.longText(row("Outros contactos", 25, true), QStringLiteral("EOutrosContactos"), {L, 0, kWidth - L, 25});
}

void workSpaces(Builder &b)
{
    b.page(3, "Dados da entidade", "Espaços de trabalho", kTop + 2);
    // Indexed by n − 1 and k − 1 below, because the names the printing addresses count from 1.
    const char *const blocks[] = {"Sede", "Ensaios", "Armazém", "Outro"};
    const char *const occupations[] = {"Arrendado", "Cedido", "Próprio"};
    for (int n = 1; n <= 4; ++n) {
        // One 38 mm band per workspace block. Its three lines sit at 7, 15 and 23 mm.
        Band &h = b.row(38);
        b.text(h, {0, 0, 60, 5}, blocks[n - 1], nullptr, 8.5, true);
        b.text(h, {5, 7, 33, 5}, "Morada");
        // A growing box, but centred vertically like a single-line field.
        b.longText(h, QStringLiteral("ETipo%1").arg(n), {40, 7, kWidth - 40, 5}).alignment =
            Qt::AlignLeft | Qt::AlignVCenter;
        b.text(h, {5, 15, 33, 5}, "Tipo de ocupação");
        for (int k = 1; k <= 3; ++k) {
            // The three options sit at x = 42, 80 and 118 mm, 38 mm apart.
            const double x = 42 + (k - 1) * 38;
            // The name is built from block and option, e.g. ETipoOcupacao23 for the second block's
            // third option. These check boxes are framed and their cross is transparent.
            b.check(h, QStringLiteral("ETipoOcupacao%1%2").arg(n).arg(k), {x, 15.5, 4, 4}, true, true);
            b.text(h, {x + 5, 15, 30, 5}, occupations[k - 1]);
        }
        // Placed at the first option's x, one line lower.
        b.check(h, QStringLiteral("ECedidoCamara%1").arg(n), {42, 23.5, 4, 4}, true, true);
        b.text(h, {47, 23, 120, 5}, "É cedido pela Câmara Municipal de Selvora ?");
    }
}

// A page whose body is one long text of the memo dataset, under a head band.
void memoPage(Builder &b, int n, const char *section, const char *subsection, const QStringList &heads,
              const char *field)
{
    // The header holds only the titles, kTop tall.
    b.page(n, section, subsection, kTop);
    Page &p = b.currentPage();
    // 2 mm plus 7 mm per heading line: two headings give 16 mm. Line i sits at 1 + 7i, and only
    // the first is bold.
    Band &head = p.addBand(BandType::Header, QStringLiteral("Header%1").arg(n), 2 + 7 * double(heads.size()));
    // keepWithData keeps the headings from being left alone at a page end, away from the text.
    head.keepWithData = true;
    for (int i = 0; i < heads.size(); ++i)
        b.text(head, {0, 1 + 7.0 * i, kWidth, 6}, heads[i], {}, 8.5, i == 0);
    // One band on frxDBDCamposMemos. Its single memo is named dataset + field. Grow and allowSplit
    // let a long text lengthen and continue over following pages.
    Band &data = p.addBand(BandType::MasterData, QStringLiteral("MasterData%1").arg(n), 8);
    data.dataSet = QStringLiteral("frxDBDCamposMemos");
    data.allowSplit = true;
    Memo &m = data.add<Memo>(QStringLiteral("frxDBDCamposMemos") + s(field), QRectF(0, 0, kWidth, 8));
    m.dataField = s(field);
    m.font.size = 8.5;
    m.stretch = Memo::Stretch::Grow;
}

void years(Builder &b)
{
    // The default header height: the whole page is fixed content in the header.
    Band &h = b.page(5, "Dados da entidade", "Modalidade de candidatura");
    b.text(h, {0, kTop + 4, 150, 5}, "Modalidade a que se pretende candidatar ", nullptr, 8.5, true);
    const char *const options[] = {"1 ano", "2 anos", "3 anos"};
    for (int n = 1; n <= 3; ++n) {
        // y = kTop + 6 + 9n, so the options sit at 37, 46 and 55 mm.
        const double y = kTop + 6 + n * 9;
        // Unlike the workspace boxes, these crosses keep their visible colour.
        b.check(h, QStringLiteral("EAnosCandidatura%1").arg(n), {5, y + 0.5, 4, 4}, true);
        b.text(h, {11, y, 20, 5}, options[n - 1]);
        // Named Ano1 to Ano3, with "ano n" as initial text, so the printing can address each year
        // caption by name.
        b.text(h, {32, y, 60, 5}, QStringLiteral("ano %1").arg(n), QStringLiteral("Ano%1").arg(n));
    }
}

// ---- Pages 6 and 7: activities ----

struct Column
{
    const char *field;
    const char *head;
    double width;
};

void eventList(Builder &b, Page &p, const char *dataSet, const char *suffix, bool split)
{
    // The widths 10 + 75 + 22 + 60 = 167 leave kWidth − 167 = 110 mm for the last column, so the
    // list fills 277 mm.
    const Column cols[] = {{"ENumero", "", 10},
                           {"EEvento", "Evento", 75},
                           {"EData", "Data", 22},
                           {"ELocal", "Local", 60},
                           {"EOutrasInformacoes", "Outras", kWidth - 167}};
    // The suffix keeps the two lists on page 6 apart: Header6a/MasterData6a and
    // Header6b/MasterData6b.
    Band &head = p.addBand(BandType::Header, QStringLiteral("Header6") + s(suffix), 6);
    // The head row is repeated on each page the list runs onto and is kept together with its first
    // data row.
    head.reprintOnNewPage = true;
    head.keepWithData = true;
    Band &data = p.addBand(BandType::MasterData, QStringLiteral("MasterData6") + s(suffix), 10);
    data.dataSet = s(dataSet);
    data.allowSplit = split;
    double x = 0;
    for (const Column &c : cols) {
        b.head(head, {x, 0, c.width, 6}, s(c.head));
        // The cell name is dataset + field, e.g. frxDBDesenvAnoAnt1EEvento, and the cell is bound
        // to the field alone.
        b.cell(data, s(dataSet) + s(c.field), s(c.field), {x, 0, c.width, 6});
        x += c.width;
    }
    // The line of blanks that follows the last cell.
    b.text(data, {kWidth - cols[4].width, 6, cols[4].width, 4}, QStringLiteral("          "), {}, 7.5);
}

void activitiesPreviousYear(Builder &b)
{
    // A 30 mm header (kTop + 8) holds the titles and the instruction line at kTop + 1.
    Band &h = b.page(6, "Atividades", "Desenvolvidas no ano anterior", kTop + 8);
    b.text(h, {0, kTop + 1, kWidth, 5}, "Indique as principais ações desenvolvidas no ano anterior ao da candidatura",
           nullptr, 8.5, true);
    Page &p = b.currentPage();
    // The first list may split a row across pages; the second list does not.
    eventList(b, p, "frxDBDesenvAnoAnt1", "a", true);
    // The footer band follows the first list's data, so the participation count prints after its
    // last row and before the second list.
    Band &foot = p.addBand(BandType::Footer, QStringLiteral("Footer6"), 12);
    b.text(foot, {0, 3, 150, 6},
           "Número de participações em eventos promovidos pela Câmara Municipal de Selvora:", nullptr, 8.5, true)
        .alignment = Qt::AlignLeft | Qt::AlignVCenter;
    b.count(foot, QStringLiteral("ENumeroParticipacoes"), {152, 3, 20, 6});
    eventList(b, p, "frxDBParticipaPromovCM2", "b", false);
}

void actions(Builder &b)
{
    Band &h = b.page(7, "Atividades", "A desenvolver no ano da candidatura", kTop + 8);
    // The instruction keeps the fixed name Memo109.
    b.text(h, {0, kTop + 1, kWidth, 5},
           "Indique as principais ações a desenvolver no(s) ano(s) a que se refere a candidatura", "Memo109", 8.5,
           true);
    Page &p = b.currentPage();
    // The first nine widths add up to 231 mm, so the last column takes 277 − 231 = 46 mm.
    const Column cols[] = {{"EAno", "Ano", 12},
                           {"EAcoesDesenvolver", "Ações a Desenvolver", 30},
                           {"ECaracterizacao", "Caracterização", 30},
                           {"EObjetivos", "Objetivos", 30},
                           {"EPrazosFasesExecucao", "Prazos e fazes de\nexecução", 26},
                           {"EMeiosDivulgacaoPromocao", "Meios de divulgação/\npromoção", 27},
                           {"EOrcamento", "Orçamento", 22},
                           {"EPublicosDestinatarios", "Públicos destinatários", 27},
                           {"EParceriasIntercambios", "Parcerias/ intercâmbios", 27},
                           {"EOutrosElementosRelevantes", "Outros elementos\nrelevantes", kWidth - 231}};
    Band &head = p.addBand(BandType::Header, QStringLiteral("Header7"), 9);
    head.reprintOnNewPage = true;
    head.keepWithData = true;
    Band &data = p.addBand(BandType::MasterData, QStringLiteral("MasterData7"), 10);
    data.dataSet = QStringLiteral("frxDBAcoesAnoCand3");
    double x = 0;
    for (const Column &c : cols) {
        // head() sets 7.5 pt; this list's head cells are then set to 7 pt, in a 9 mm row that fits
        // the two-line headings.
        b.head(head, {x, 0, c.width, 9}, s(c.head)).font.size = 7;
        Memo &m = b.cell(data, QStringLiteral("frxDBAcoesAnoCand3") + s(c.field), s(c.field), {x, 0, c.width, 6}, 7);
        // The field is a const char*. Wrapping it in QByteArray compares the text itself, not the
        // pointer.
        if (QByteArray(c.field) == "EOrcamento") {
            m.alignment = Qt::AlignRight | Qt::AlignTop;
            m.numeric = true;
        }
        x += c.width;
    }
    // A full-width 4 mm blank text named MEspacos at y 6, making each data row 10 mm.
    b.text(data, {0, 6, kWidth, 4}, QStringLiteral("          "), QStringLiteral("MEspacos"), 7);
}

// ---- Pages 8 to 13: grounds, financing, other supports, budgets ----

void financing(Builder &b)
{
    // Page 8 is built by memoPage; this page is 9. It has the default header height, so all its
    // content is fixed.
    Band &h = b.page(9, "Apoio financeiro municipal à atividade permanente", "Orçamentos");
    b.text(h, {0, 30, 200, 5}, "Financiamentos recebidos no ano anterior ao da candidatura", nullptr, 8.5, true);
    b.text(h, {0, 40, 200, 5}, "Indique os apoios solicitados a outros organismos");
    struct Row
    {
        const char *caption;
        const char *memo;
        const char *edit;
        double top;
    };
    // The rows stand 10 mm apart, from 57 to 127 mm.
    const Row rows[] = {
        {"Fundos Europeus, resultantes de projetos aprovados no quadro comunitário vigente", nullptr, "EFundosEuropeus",
         57},
        {"Administração Central", nullptr, "EAdministracaoCentral", 67},
        {"Outras Câmaras Municipais da Região de Selvora", nullptr, "EOCamarasRS", 77},
        {"Outras Câmaras Municipais do país, exceto da Região de Selvora", nullptr, "EOCamarasExRS", 87},
        {"Junta(s) de Freguesia", "Memo22", "EJFreguesias", 97},
        {"Mecenato e patrocínios", "Memo197", "EMecenatoPatrocinios", 107},
        {"Outros(s)", "Memo203", "EOutros", 117},
        {"Total", "Memo201", "ETotal", 127},
    };
    for (const Row &r : rows) {
        // The first caption takes two lines from its amount's line down (its row is never moved): it starts where
        // the amount does, so that the exports see the two in one row.
        const bool twoLines = !r.memo && r.top <= 57;
        // Only the Total row's caption is bold.
        b.text(h, {0, r.top, 118, twoLines ? 9.0 : 5.0}, r.caption, r.memo, 8, QByteArray(r.edit) == "ETotal")
            .alignment = Qt::AlignLeft | (twoLines ? Qt::AlignTop : Qt::AlignVCenter);
        // Each amount is a 42 mm money box at x = 120, on the caption's line.
        b.money(h, s(r.edit), {120, r.top, 42, 5});
    }
    b.text(h, {180, 76, kWidth - 180, 5}, "Identificação de outro(s)", "Memo207");
    // A 40 mm box holding at most two columns, right of the amounts, under its caption at 76 mm.
    b.box(h, QStringLiteral("EDescricaoOutros"), {180, 82, kWidth - 180, 40}, 2);
    // 137 mm is 10 mm below the Total line at 127.
    constexpr double q = 137;
    b.text(h, {0, q, 130, 5}, "Apoios não financeiros recebidos no ano anterior ao da candidatura", "Memo205", 8, true);
    b.text(h, {135, q, 8, 5}, "Sim", "Memo209");
    // The check boxes are unframed. The shapes Shape20 and Shape21 under them, with the same
    // rectangles, draw their squares.
    b.shape(h, {144, q, 4, 4}, QStringLiteral("Shape20"));
    b.check(h, QStringLiteral("EOutrosS"), {144, q, 4, 4}, false);
    b.text(h, {152, q, 8, 5}, "Não", "Memo210");
    b.shape(h, {161, q, 4, 4}, QStringLiteral("Shape21"));
    b.check(h, QStringLiteral("EOutrosN"), {161, q, 4, 4}, false);
}

void otherSupports(Builder &b)
{
    // A 24 mm header for the titles; the list of other supports follows as bands.
    b.page(10, "Apoio financeiro municipal à atividade permanente", "Orçamentos", kTop + 2);
    Page &p = b.currentPage();
    // The head row repeats on each new page. Unlike the other lists, it is not kept with its data.
    Band &head = p.addBand(BandType::Header, QStringLiteral("Header10"), 6);
    head.reprintOnNewPage = true;
    Band &data = p.addBand(BandType::MasterData, QStringLiteral("MasterData10"), 6);
    data.dataSet = QStringLiteral("frxDBOutros4");
    b.head(head, {0, 0, 120, 6}, QStringLiteral("Entidade"));
    b.head(head, {120, 0, kWidth - 120, 6}, QStringLiteral("Tipo de apoio"));
    b.cell(data, QStringLiteral("frxDBOutros4EEntidade"), QStringLiteral("EEntidade"), {0, 0, 120, 6}, 8);
    b.cell(data, QStringLiteral("frxDBOutros4ETipoApoio"), QStringLiteral("ETipoApoio"), {120, 0, kWidth - 120, 6}, 8);
}

void budget(Builder &b, int year)
{
    // Years 1 to 3 become pages 11 to 13.
    const int n = 10 + year;
    Band &h = b.page(n, "Apoio financeiro municipal à atividade permanente", "Orçamentos");
    // Indexed by year − 1, so year must be 1, 2 or 3.
    const char *captionNames[] = {"Memo150", "Memo159", "Memo168"};
    b.text(h, {0, kTop + 2, kWidth, 5}, "Orçamento para o(s) ano(s) a que se refere a candidatura",
           captionNames[year - 1], 8.5, true);
    const QString k = QString::number(year);
    // Only the first year's page has the previous year's balance.
    if (year == 1) {
        b.text(h, {0, 33, 85, 5}, "Saldo do ano anterior").alignment = Qt::AlignLeft | Qt::AlignVCenter;
        b.money(h, QStringLiteral("ESld_AnoAnterior"), {88, 33, 45, 5});
    }
    // The text equals its own name (Ano1Orc…Ano3Orc) until the printing writes the year there.
    Memo &yr = b.text(h, {0, 42, kWidth, 5}, QStringLiteral("Ano%1Orc").arg(year), QStringLiteral("Ano%1Orc").arg(year),
                      9, true);
    yr.alignment = Qt::AlignHCenter | Qt::AlignTop;
    b.text(h, {0, 50, 133, 5}, "Receitas", nullptr, 8.5, true);
    b.text(h, {140, 50, 137, 5}, "Despesas", nullptr, 8.5, true);
    struct Row
    {
        const char *caption;
        const char *edit;
        // These fixed names are used only on page 11; on pages 12 and 13 the captions are
        // auto-numbered.
        const char *memo; // page 11 only
    };
    // The years differ only in the capitalisation of the third caption.
    const Row revenue[] = {
        {"Quotizações", "ERec_Quotizacoes", nullptr},
        {"Atividades a realizar", "ERec_IniciativasRealizadas", nullptr},
        {year == 1 ? "Arrendamento de instalações" : "Arrendamento de Instalações", "ERec_ArrendamentoInstalacoes",
         nullptr},
        {"Exploração de bares e similares", "ERec_ExploracaoBaresSimilares", nullptr},
        {"Subsídios", "ERec_Subsidios", nullptr},
        {"Patrocínios/donativos", "ERec_PatrociniosDonativos", nullptr},
        {"Outras receitas", "ERec_OutrasReceitas", nullptr},
        {"Total", "ERec_Total", nullptr},
    };
    const Row expense[] = {
        {"Filiação em outras organizações", "EDes_FiliacaoOutrasOrganizacoes", nullptr},
        {"Salários de trabalhadores a tempo inteiro", "EDes_SalariosTempoInteiro", nullptr},
        {"Salários de trabalhadores a tempo parcial", "EDes_SalariosTempoParcial", nullptr},
        {"Equipamento", "EDes_Equipamento", "Memo179"},
        {"Transportes/deslocações", "EDes_TransportesDeslocacoes", "Memo180"},
        {"Arrendamento de instalações", "EDes_ArrendamentoInstalacoes", "Memo181"},
        {"Manutenção de instalações", "EDes_ManutencaoInstalacoes", "Memo183"},
        {"Atividades a realizar", "EDes_Atividades", "Memo184"},
        {"Publicidade", "EDes_Publicidade", "Memo262"},
        {"Outras despesas", "EDes_OutrasDespesas", "Memo236"},
        {"Total", "EDes_Total", "Memo242"},
    };
    // Rows go down 10 mm from 60. The eight revenue rows end with Total at 130. The eleven expense
    // rows of year 1 end at 160; years 2 and 3 have ten, ending at 150.
    double y = 60;
    for (const Row &r : revenue) {
        const bool total = QByteArray(r.edit) == "ERec_Total";
        b.text(h, {0, y, 85, 5}, r.caption, nullptr, 8, total).alignment = Qt::AlignLeft | Qt::AlignVCenter;
        // Box names add the year to the field, e.g. ERec_Total2 on page 12.
        b.money(h, s(r.edit) + k, {88, y, 45, 5});
        y += 10;
    }
    y = 60;
    for (const Row &r : expense) {
        // For years 2 and 3, the equipment row is skipped without advancing y, so the rows below
        // it move up 10 mm.
        if (year > 1 && QByteArray(r.edit) == "EDes_Equipamento")
            continue;
        const bool total = QByteArray(r.edit) == "EDes_Total";
        b.text(h, {140, y, 90, 5}, r.caption, year == 1 ? r.memo : nullptr, 8, total).alignment =
            Qt::AlignLeft | Qt::AlignVCenter;
        b.money(h, s(r.edit) + k, {232, y, 45, 5});
        y += 10;
    }
}

// ---- Pages 14 to 19: self-evaluation ----

struct Criterion
{
    char letter;
    const char *text;
};

// Twelve criteria, a to l, taken two per page over pages 14 to 19.
const Criterion kCriteria[] = {
    {'a', "a) Interesse público municipal do plano de atividades para o(s) ano(s) a que se refere a candidatura e "
          "seu contributo para o desenvolvimento artístico-cultural do Município de Selvora"},
    {'b', "b) Consistência do projeto de comunicação"},
    {'c', "c) Apoio e participação em iniciativas promovidas pela Câmara Municipal de Selvora"},
    {'d', "d) Efetivação de parcerias"},
    {'e', "e) Desenvolvimento de projetos de intervenção comunitária"},
    {'f', "f) Contributo para a criação de hábitos culturais assentes em ações pedagógicas"},
    {'g', "g) Impacto nas comunidades envolventes"},
    {'h', "h) Internacionalização de projetos artístico-culturais"},
    {'i', "i) Programação do equipamento cultural municipal"},
    {'j', "j) Dinamização do equipamento com atividades culturais complementares à área artística principal"},
    {'k', "k) Capacidade de gerar receitas próprias e angariar financiamento e outros apoios para investir "
          "diretamente na sua atividade"},
    {'l', "l) Justificação da proposta orçamental em relação aos objetivos enunciados"},
};

void criterion(Builder &b, Band &h, const Criterion &c, double t)
{
    // The letter is the suffix of every name on the criterion, e.g. MTextoa, EValora5,
    // EJustificacaoa.
    const QString x = QString(QLatin1Char(c.letter));
    b.text(h, {0, t, kWidth, 9}, s(c.text), QStringLiteral("MTexto") + x, 8, true);
    // 21 choices, 0 to 20, with boxes at x = 5 + 12n: from 5 to 245 mm, the last ending at 249.
    for (int n = 0; n <= 20; ++n) {
        const double left = 5 + n * 12;
        // Criterion a's caption of 3 is an ordinary fixed text.
        const QString caption = (c.letter == 'a' && n == 3) ? QString() : QStringLiteral("MValor%1%2").arg(x).arg(n);
        // 8 mm wide from left − 2, so its centre is left + 2, the centre of the 4 mm box beneath.
        b.text(h, {left - 2, t + 10, 8, 4}, QString::number(n), caption, 7).alignment = Qt::AlignHCenter | Qt::AlignTop;
        // The shape draws the square; the unframed check box on the same rectangle draws the
        // cross.
        b.shape(h, {left, t + 14, 4, 4}, QStringLiteral("SValor%1%2").arg(x).arg(n));
        b.check(h, QStringLiteral("EValor%1%2").arg(x).arg(n), {left, t + 14, 4, 4}, false);
    }
    b.text(h, {0, t + 20, 100, 5}, s(kJustifique), QStringLiteral("MJustifique") + x);
    // The 33 mm box spans t + 25 to t + 58. The two criteria of a page, at 29 and 100, end at 87
    // and 158 mm.
    b.box(h, QStringLiteral("EJustificacao") + x, {0, t + 25, 258, 33});
}

void selfEvaluation(Builder &b)
{
    for (int i = 0; i < 6; ++i) {
        Band &h = b.page(14 + i, "Apoio financeiro municipal à atividade permanente", "Autoavaliação da entidade");
        b.text(h, {0, kTop, kWidth, 5},
               "Avalie, numa escala de 0 a 20, os seguintes aspetos, sendo que 0 significa \"muito mau\" e 20 "
               "significa \"muito bom\"");
        // Page 14 + i shows criteria 2i and 2i + 1.
        criterion(b, h, kCriteria[2 * i], 29);
        criterion(b, h, kCriteria[2 * i + 1], 100);
    }
}

// ---- Pages 20 to 35: modality indicators ----

const char *const kEventos = "Número de eventos organizados no ano anterior ao da candidatura";
const char *const kAtuacoes = "Número de atuações realizadas no ano anterior ao da candidatura";
const char *const kAcoesPedagogicas = "Número de ações pedagógicas promovidas no ano anterior ao da candidatura";
const char *const kParticipantes =
    "Número de participantes no total das ações pedagógicas no ano anterior ao da candidatura";
const char *const kPecas = "Número de peças novas introduzidas no repertório no ano anterior ao da candidatura";
const char *const kFrequentadores = "Média mensal de frequentadores do equipamento";
const char *const kEspectadores = "Média de espectadores, por sessão, no ano anterior ao da candidatura";
const char *const kEmergentes = "Número de projetos/criadores emergentes acolhidos";
const char *const kAtividadesCulturais =
    "Número de atividades culturais em que a entidade participou no ano anterior ao da candidatura";

// Entries in kModalities fill these fields in declaration order. A yes/no question must therefore
// give `yes` and `no` before any fixed name, passing nullptr for fields it skips.
struct Indicator
{
    const char *code; // suffix + number ("M1")
    const char *question;
    const char *yes = nullptr; // a yes/no question: its two check boxes
    const char *no = nullptr;
    // Fixed names the printing addresses: question, "Justifique", and for M7 the "Sim"/"Não" texts and frames.
    const char *questionMemo = nullptr;
    const char *justifyMemo = nullptr;
    const char *yesMemo = nullptr;
    const char *yesShape = nullptr;
    const char *noMemo = nullptr;
    const char *noShape = nullptr;
    const char *rightCaption = nullptr;
};

// Each modality has two pages, one per list: eight modalities give pages 20 to 35.
struct Modality
{
    const char *title;
    std::initializer_list<Indicator> first;
    std::initializer_list<Indicator> second;
};

// clang-format off
const Modality kModalities[] = {
    {"Associação de música",
     {{"M1", kEventos}, {"M2", kAtuacoes}, {"M3", kAcoesPedagogicas},
      {"M4", kParticipantes, nullptr, nullptr, "Memo114", "Memo116"}},
     {{"M5", kPecas}, {"M6", kFrequentadores, nullptr, nullptr, "Memo53", "Memo100"},
      {"M7", "Realiza iniciativas para promover o conhecimento e a interpretação da criação musical portuguesa, "
             "designadamente a de tradição selvorense, incluindo a criação/adaptação de obras a partir do "
             "património existente",
       "EIniciativasSM", "EIniciativasNM", "Memo80", "Memo102", "Memo454", "Shape165", "Memo455", "Shape166"}}},
    {"Associação de dança",
     {{"D1", kEventos}, {"D2", kAtuacoes}, {"D3", kAcoesPedagogicas},
      {"D4", "Número de coreografias novas introduzidas no ano anterior ao da candidatura"}},
     {{"D5", "Número de participações em eventos nacionais e/ou internacionais no ano anterior ao da candidatura"}}},
    {"Associação de etnografia e folclore",
     {{"ET1", kEventos}, {"ET2", kAtuacoes}, {"ET3", kAcoesPedagogicas}, {"ET4", kPecas}},
     {{"ET5", "Classificado como \"Grupo de Interesse Folclórico\"", "EFolclorSET", "EFolclorNET", nullptr, nullptr,
       nullptr, nullptr, nullptr, nullptr, "Entidade(s)"},
      {"ET6", "Realiza iniciativas que visam a promoção do conhecimento e preservação das tradições locais",
       "EiniciatSET", "EiniciatNET"},
      {"ET7", "Mantém organizado um espólio museológico", "EMuseuSET", "EMuseuNET"}}},
    {"Associação de teatro",
     {{"T1", kEventos}, {"T2", "Número de produções próprias levadas a cena no ano anterior ao da candidatura"},
      {"T3", "Número de espetáculos realizados no ano anterior ao da candidatura"},
      {"T4", kEspectadores, nullptr, nullptr, "Memo220", "Memo231"}},
     {{"T5", kAcoesPedagogicas}, {"T6", kParticipantes, nullptr, nullptr, "Memo247"},
      {"T7", kFrequentadores, nullptr, nullptr, "Memo274", "Memo280"}}},
    {"Associação de cinema e audiovisual",
     {{"CA1", kEventos}, {"CA2", "Número de sessões realizadas no ano anterior ao da candidatura"},
      {"CA3", kEspectadores}},
     {{"CA4", kAcoesPedagogicas}, {"CA5", "Número de produções apresentadas"},
      {"CA6", "Número de produções nacionais e/ou de países de língua oficial portuguesa"}, {"CA7", kEmergentes}}},
    {"Associação de artes plásticas e visuais",
     {{"APV1", kEventos}, {"APV2", "Número de exposições realizadas no ano anterior ao da candidatura"},
      {"APV3", "Média de visitantes no total das exposições realizadas no ano anterior ao da candidatura"},
      {"APV4", kAcoesPedagogicas}},
     {{"APV5", kParticipantes, nullptr, nullptr, "Memo318", "Memo356"},
      {"APV6", kFrequentadores, nullptr, nullptr, "Memo319", "Memo357"},
      {"APV7", kEmergentes, nullptr, nullptr, "Memo412", "Memo413"}}},
    {"Associação de cultura e recreio",
     {{"CR1", "Número de secções culturais"}, {"CR2", kEventos}, {"CR3", kAtividadesCulturais},
      {"CR4", kAcoesPedagogicas}},
     {{"CR5", "Média mensal de frequentadores, considerando todas as iniciativas realizadas"}}},
    {"Outra Associação cujas atividades evidenciam interesse cultural",
     {{"OA1", kEventos}, {"OA2", kAtividadesCulturais},
      {"OA3", "Número de espectadores, por sessão, nos eventos organizados no ano anterior ao da candidatura"},
      {"OA4", kAcoesPedagogicas}},
     {{"OA5", kEmergentes}}},
};
// clang-format on

QString nameOr(const char *fixed)
{
    // A null fixed name becomes empty, so text() and shape() auto-number the object.
    return fixed ? s(fixed) : QString();
}

void indicator(Builder &b, Band &h, const Indicator &in, double q)
{
    const QString code = s(in.code);
    Memo &question = b.text(h, {0, q, 170, 9}, s(in.question), nameOr(in.questionMemo));
    // A count: its number at 175 mm, "Justifique" on the right just above the box 6 mm below the question. A yes/no
    // question may take two lines: its box comes 10 mm below.
    const double justify = in.yes ? q + 5 : q + 1;
    if (in.yes) {
        b.text(h, {175, q, 8, 5}, "Sim", in.yesMemo);
        b.shape(h, {184, q, 4, 4}, nameOr(in.yesShape));
        // Like the criteria, the unframed check box sits on a shape of the same rectangle. Here
        // its cross is transparent as well.
        b.check(h, s(in.yes), {184, q, 4, 4}, false, true);
        b.text(h, {191, q, 8, 5}, "Não", in.noMemo);
        b.shape(h, {200, q, 4, 4}, nameOr(in.noShape));
        b.check(h, s(in.no), {200, q, 4, 4}, false, true);
        // Only ET5 has a caption right of its Sim/Não boxes.
        if (in.rightCaption)
            b.text(h, {215, q, 43, 5}, in.rightCaption).alignment = Qt::AlignRight | Qt::AlignTop;
    } else {
        // A count question keeps to one 5 mm line, level with its count box.
        question.setHeight(5);
        // Named ECodigo + code, e.g. ECodigoM1.
        b.count(h, QStringLiteral("ECodigo") + code, {175, q, 20, 5});
    }
    b.text(h, {200, justify, 58, 5}, s(kJustifique), nameOr(in.justifyMemo)).alignment = Qt::AlignRight | Qt::AlignTop;
    // The box is EJustificacao + code, 33 mm tall: a count's ends at q + 39 and a yes/no
    // question's at q + 43.
    b.box(h, QStringLiteral("EJustificacao") + code, {0, justify + 5, 258, 33});
}

void indicatorPages(Builder &b)
{
    // Incremented once per list: 8 modalities × 2 lists run from 20 to 35.
    int n = 20;
    for (const Modality &m : kModalities)
        for (const auto *list : {&m.first, &m.second}) {
            Band &h = b.page(n++, "Apoio financeiro municipal à atividade permanente", m.title);
            // The first question sits at 21 mm. Four counts go to 21, 62, 103 and 144, and the
            // last box ends at 144 + 39 = 183 mm, the body height.
            double q = 21;
            for (const Indicator &in : *list) {
                indicator(b, h, in, q);
                // A yes/no question's box starts 4 mm lower: the next question comes as much lower, clear of it.
                q += in.yes ? 45 : 41;
            }
        }
}

// ---- Page 36: documents ----

void documents(Builder &b)
{
    // A 23 mm header (kTop + 1) holds the titles; the fourteen document rows are bands below it.
    b.page(36, "Apoio financeiro municipal à atividade permanente", "Submissão documentos", kTop + 1);
    const char *const captions[] = {
        "Número de Identificação Fiscal",
        "Estatutos da Associação e respetivas alterações",
        "Escritura Pública de Constituição publicitada em Diário da República ou no Portal da Justiça, ou documento "
        "equivalente",
        "Relatório de atividades do ano anterior ao da candidatura",
        "Ata da aprovação do relatório de atividades do ano anterior ao da candidatura em Assembleia Geral",
        "Relatório de contas do ano anterior da candidatura",
        "Ata da aprovação do relatório de contas do ano anterior ao da candidatura em Assembleia Geral",
        "Cópia do parcer do conselho fiscal, relativo às contas do exercício do ano anterior",
        "Plano de atividades e orçamento para o(s) ano(s) a que se refere a candidatura",
        "Certidão de não dívida às finanças ou autorização para consulta via internet",
        "Certidão de não dívida à segurança social ou autorização para consulta via internet",
        "Registo de públicos das atividades realizadas",
        "Declaração de compromisso de honra",
        "Outros documentos considerados relevantes",
    };
    // The bound 14 matches the captions array, and each row's list box is ListBox1 to ListBox14.
    for (int i = 0; i < 14; ++i) {
        // A list of many files grows its row and may continue on the next page.
        Band &r = b.row(11.2, true);
        b.text(r, {0, 0, 118, 10.2}, captions[i], nullptr, 7.5).alignment = Qt::AlignLeft | Qt::AlignVCenter;
        // A growing box, so a long file list lengthens the row, which may split onto the next
        // page.
        b.longText(r, QStringLiteral("ListBox%1").arg(i + 1), {120, 0, kWidth - 120, 10.2}, 7.5);
    }
}

} // namespace

namespace printing {

std::unique_ptr<Report> buildApplicationReport()
{
    auto r = std::make_unique<Report>();
    // The report's name is frxReport1, the same name the main form uses for its application
    // report.
    r->name = QStringLiteral("frxReport1");
    // The Builder refers to *r and lives only inside this function. The calls below run in
    // page-number order, 1 to 36.
    Builder b(*r);
    identification(b);
    contacts(b);
    workSpaces(b);
    memoPage(b, 4, "Dados da entidade", "Historial da entidade", {s("Historial da entidade")}, "EHistorial");
    years(b);
    activitiesPreviousYear(b);
    actions(b);
    memoPage(b, 8, "Apoio financeiro municipal à atividade permanente", "Fundamentação",
             {s("Justificação do interesse público municipal da atividades a desenvolver e o seu contributo para o "
                "desenvolvimento artístico-cultural do Município"),
              s("Justificação da candidatura")},
             "EJustificacao");
    financing(b);
    otherSupports(b);
    for (int year = 1; year <= 3; ++year)
        budget(b, year);
    selfEvaluation(b);
    indicatorPages(b);
    documents(b);
    // The caller owns the returned report.
    return r;
}

} // namespace printing
