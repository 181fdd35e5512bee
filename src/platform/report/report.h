#pragma once
// The report engine: a report template is data (pages of bands holding named objects, in millimetres), the
// program fills its objects by name, shows or hides pages, bands and objects, and prepares it: the layout turns
// the visible pages into output pages (page header and footer on each, data bands repeated over a client dataset,
// texts that grow with their content and continue on further pages), which are then previewed, printed or
// written as PDF (prepared.h).
//
// The template is long-lived and mutable: whatever a print sets stays for the next print. Preparing never
// changes the template.
//
// Texts set on objects are printed literally. Only memos marked with expandMacros replace the built-in variables
// "[Page]" (the output page's number), "[TotalPages#]" (the number of output pages) and "[Date]" (the day the
// pages were built, short date format); other bracketed texts stay as they are.
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace tv {
class ClientDataSet;
}

namespace tv::report {

class Band;
class Page;
class Report;
class PreparedReport;

// The family every template uses unless it says otherwise (shipped with the program, so that layouts are the same
// on every machine).
inline const QString &defaultFontFamily()
{
    static const QString f = QStringLiteral("DejaVu Sans");
    return f;
}

struct Font
{
    QString family = defaultFontFamily();
    double size = 9; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = QColor(0, 0, 0);
};

// Frame lines around an object.
struct Frame
{
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 0.25; // mm
    QColor color = QColor(0, 0, 0);

    static Frame all(double width = 0.25)
    {
        Frame f;
        f.left = f.top = f.right = f.bottom = true;
        f.width = width;
        return f;
    }
    static Frame none() { return {}; }
    bool any() const { return left || top || right || bottom; }
};

enum class ObjectType { Memo, CheckBox, Shape, Line, Picture };

class Object
{
public:
    virtual ~Object() = default;
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;

    ObjectType type() const { return m_type; }
    const QString &name() const { return m_name; }
    void setName(const QString &name);

    // Geometry in millimetres, relative to the band's top left corner.
    const QRectF &bounds() const { return m_bounds; }
    void setBounds(const QRectF &r) { m_bounds = r; }
    double left() const { return m_bounds.left(); }
    double top() const { return m_bounds.top(); }
    double width() const { return m_bounds.width(); }
    double height() const { return m_bounds.height(); }
    // Moves the object vertically, keeping its height.
    void setTop(double mm) { m_bounds.moveTop(mm); }
    void setLeft(double mm) { m_bounds.moveLeft(mm); }
    void setHeight(double mm) { m_bounds.setHeight(mm); }

    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }

    Frame frame;
    QColor fill = QColor(0, 0, 0, 0); // transparent: no background

    Band *band() const { return m_band; }

protected:
    Object(ObjectType type, const QString &name, const QRectF &bounds) : m_type(type), m_name(name), m_bounds(bounds) {}

private:
    friend class Band;
    ObjectType m_type;
    QString m_name;
    QRectF m_bounds;
    bool m_visible = true;
    Band *m_band = nullptr;
};

// A text box. Lines are separated by CR LF (a lone LF also breaks a line).
class Memo : public Object
{
public:
    enum class Stretch {
        None,     // fixed size (see shrinkToFit)
        Grow,     // grows downwards with its text
        MaxHeight // grows with its text and then to the bottom of its band, so the cells of a row line up
    };

    Memo(const QString &name, const QRectF &bounds, const QString &text = {})
        : Object(ObjectType::Memo, name, bounds), m_text(text)
    {
    }
    const QString &text() const { return m_text; }
    void setText(const QString &t) { m_text = t; }
    QStringList lines() const;
    void setLines(const QStringList &lines);

    Font font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    Stretch stretch = Stretch::None;
    // A fixed box never hides text silently: one whose text does not fit prints it smaller, down to minFontSize,
    // in up to maxColumns columns (a list of short lines fills the width); a text that fits in none of them, and
    // any text of a box that does not shrink, is cut after the last line that fits, which ends in "…".
    bool shrinkToFit = false;
    double minFontSize = 6;
    int maxColumns = 1;
    // Replaces "[Page]", "[TotalPages#]" and "[Date]" when the pages are built.
    bool expandMacros = false;
    // Field of the band's dataset printed in place of the text (empty: the text).
    QString dataField;
    // The text is a number as the program writes it (blanks or the group mark between thousands, the decimal mark
    // of the settings, an amount ending in " €"): the spreadsheet export gives it as a number.
    bool numeric = false;
    double padding = 0.5; // mm, inside the frame

private:
    QString m_text;
};

class CheckBox : public Object
{
public:
    enum class Style { Cross, Check };
    CheckBox(const QString &name, const QRectF &bounds) : Object(ObjectType::CheckBox, name, bounds) {}
    bool checked = false;
    // The colour of the mark; a transparent colour draws no mark even when checked.
    QColor checkColor = QColor(0, 0, 0);
    Style style = Style::Cross;
};

class Shape : public Object
{
public:
    enum class Kind { Rectangle, RoundRectangle, Ellipse };
    Shape(const QString &name, const QRectF &bounds, Kind kind = Kind::Rectangle)
        : Object(ObjectType::Shape, name, bounds), kind(kind)
    {
        frame = Frame::all();
    }
    Kind kind;
};

// A straight line from the top left to the bottom right corner of its bounds (a zero height draws a horizontal
// line, a zero width a vertical one).
class Line : public Object
{
public:
    Line(const QString &name, const QRectF &bounds) : Object(ObjectType::Line, name, bounds) {}
    double lineWidth = 0.25; // mm
    QColor color = QColor(0, 0, 0);
};

class Picture : public Object
{
public:
    Picture(const QString &name, const QRectF &bounds) : Object(ObjectType::Picture, name, bounds) {}
    // The picture as stored (PNG bytes); an empty or unreadable one draws nothing.
    const QByteArray &png() const { return m_png; }
    void setPng(const QByteArray &png);
    const QImage &image() const { return m_image; }
    bool keepAspectRatio = true;

private:
    QByteArray m_png;
    QImage m_image;
};

enum class BandType {
    PageHeader, // at the top of every output page made from its page
    PageFooter, // at the bottom of every output page made from its page
    Header,     // column heads of the data band that follows
    MasterData, // once per record of its dataset (once when it has none)
    Footer      // after the data band before it
};

class Band
{
public:
    Band(BandType type, const QString &name, double height) : m_type(type), m_name(name), m_height(height) {}
    Band(const Band &) = delete;
    Band &operator=(const Band &) = delete;

    BandType type() const { return m_type; }
    const QString &name() const { return m_name; }
    double height() const { return m_height; }
    void setHeight(double mm) { m_height = mm; }
    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    Page *page() const { return m_page; }

    // Master data: the report dataset it repeats over (empty: printed once).
    QString dataSet;
    // Master data: a record too tall for the rest of the page may be split there (a record taller than a whole
    // page is always split, so that nothing is lost).
    bool allowSplit = false;
    // Header: printed again at the top of each continuation page of its data.
    bool reprintOnNewPage = false;
    // Header: never left alone at the bottom of a page without the first record of its data.
    bool keepWithData = true;

    template <class T, class... Args> T &add(Args &&...args)
    {
        auto o = std::make_unique<T>(std::forward<Args>(args)...);
        T &ref = *o;
        adopt(std::move(o));
        return ref;
    }
    const std::vector<std::unique_ptr<Object>> &objects() const { return m_objects; }

private:
    friend class Page;
    void adopt(std::unique_ptr<Object> o);
    BandType m_type;
    QString m_name;
    double m_height;
    bool m_visible = true;
    Page *m_page = nullptr;
    std::vector<std::unique_ptr<Object>> m_objects;
};

class Page
{
public:
    Page(const QString &name, int number) : m_name(name), m_number(number) {}
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    const QString &name() const { return m_name; }
    // 0 for the data page, then 1, 2, ... in template order.
    int number() const { return m_number; }
    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }

    QSizeF paperSize = QSizeF(210, 297); // mm
    QMarginsF margins = QMarginsF(10, 10, 10, 10);
    void setLandscapeA4() { paperSize = QSizeF(297, 210); }
    void setPortraitA4() { paperSize = QSizeF(210, 297); }
    // The printable width between the side margins.
    double printableWidth() const { return paperSize.width() - margins.left() - margins.right(); }

    Band &addBand(BandType type, const QString &name, double height);
    const std::vector<std::unique_ptr<Band>> &bands() const { return m_bands; }
    Report *report() const { return m_report; }

private:
    friend class Report;
    QString m_name;
    int m_number;
    bool m_visible = true;
    Report *m_report = nullptr;
    std::vector<std::unique_ptr<Band>> m_bands;
};

// The PDF export filter: where the next export writes and what the file says about itself.
struct PdfExport
{
    QString fileName;
    // The filter never asks anything itself when this is off (the only mode this engine has; kept as a setting).
    bool showDialog = true;
    QString title;
    QString author = QStringLiteral("Tessaria Vavevide");
    QString subject;
};

class Report
{
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    QString name;

    // Page 0 is the data page (never printed); addPage appends page 1, 2, ...
    Page &addPage(const QString &name);
    // Page by number; nullptr when there is none.
    Page *page(int number) const;
    // Number of printable pages (the data page not counted).
    int pageCount() const { return int(m_pages.size()) - 1; }
    const std::vector<std::unique_ptr<Page>> &pages() const { return m_pages; }

    // The first object (in template order: pages, bands, objects) whose name equals the given one, ignoring the
    // case of ASCII letters; nullptr when there is none.
    Object *findObject(const QString &name) const;
    template <class T> T *find(const QString &name) const { return dynamic_cast<T *>(findObject(name)); }
    // As find, raising std::runtime_error naming the object when it is missing or of another kind.
    template <class T> T &get(const QString &name) const
    {
        T *o = find<T>(name);
        if (!o)
            missing(name);
        return *o;
    }
    // All objects in template order.
    std::vector<Object *> objects() const;
    Band *findBand(const QString &name) const;

    // Report datasets: the name a data band uses, and the client dataset it reads (not owned; nullptr unbinds).
    void setDataSet(const QString &name, const ClientDataSet *dataSet);
    const ClientDataSet *dataSet(const QString &name) const;
    // Text of a dataset field in a data band cell; the default is the dataset's own display text.
    using FieldText = std::function<QString(const ClientDataSet &ds, int row, int field)>;
    void setFieldText(FieldText f) { m_fieldText = std::move(f); }
    QString fieldText(const ClientDataSet &ds, int row, int field) const;

    // The PDF writer's document title and author.
    PdfExport pdf;

    // Builds the output pages afresh from the template as it stands now.
    PreparedReport prepare() const;

    // The report pack's three operations on the last prepared pages:
    // prepareReport builds the pages afresh and keeps them;
    void prepareReport();
    const PreparedReport &prepared() const;
    // showReport builds them afresh and opens the modal preview (through the dialog service), whose save and
    // exports propose fileName (empty: the title);
    void showReport(const QString &title = {}, const QString &fileName = {});
    // exportPdf writes the kept pages (built first when there are none) to filter.fileName. A file that cannot be
    // written shows the engine's error box and answers false; an existing file is replaced.
    bool exportPdf(const PdfExport &filter);
    // The same write without the box: false with the reason in `error`, the earlier file as it was.
    bool writePdf(const PdfExport &filter, QString *error);

private:
    friend class Page;
    friend class Band;
    friend class Object;
    [[noreturn]] static void missing(const QString &name);
    void invalidateIndex() { m_indexValid = false; }
    void rebuildIndex() const;

    std::vector<std::unique_ptr<Page>> m_pages;
    QHash<QString, const ClientDataSet *> m_dataSets;
    FieldText m_fieldText;
    mutable QHash<QString, Object *> m_index; // lower-case ASCII name -> first object
    mutable bool m_indexValid = false;
    std::unique_ptr<PreparedReport> m_prepared;
};

// Lower-cases ASCII letters only (the object lookup's rule).
QString asciiLower(const QString &s);

} // namespace tv::report
