#include "textmetrics.h"
#include "platform/text/environment.h"
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

namespace tv::report::metrics {

void ensureFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QStringList files = {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("DejaVuSans-Bold.ttf"),
                               QStringLiteral("DejaVuSans-Oblique.ttf"), QStringLiteral("DejaVuSans-BoldOblique.ttf")};
    const QStringList folders = {env().programFolder() + QStringLiteral("/fonts"),
                                 QStringLiteral("/usr/share/fonts/truetype/dejavu")};
    for (const QString &file : files)
        for (const QString &folder : folders) {
            const QString path = QDir(folder).filePath(file);
            if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
                break;
        }
}

QFont qfont(const Font &f)
{
    QFont q(f.family);
    q.setPixelSize(std::max(1, int(std::lround(f.size * kReferenceDpi / 72.0))));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(false);
    // No ligatures: a PDF's text then reads back letter by letter ("fi", not U+FB01).
    q.setStyleStrategy(QFont::PreferNoShaping);
    return q;
}

double lineHeight(const Font &f)
{
    return QFontMetricsF(qfont(f)).lineSpacing() / kUnitsPerMm;
}

double ascent(const Font &f)
{
    return QFontMetricsF(qfont(f)).ascent() / kUnitsPerMm;
}

namespace {

// Tab stops every eight blanks of the font, measured in the font itself: Qt's own default (80 device pixels) is a
// different width on every device. A tab reaches the next stop that leaves at least a blank before what follows
// (the stop after it when the next one is closer), as word processors do, so the words either side of a tab never
// run together. Texts are laid out with kerning and shaping off, so a line's advance is the sum of its pieces'.
struct Tabs
{
    explicit Tabs(const QFontMetricsF &fm) : blank(fm.horizontalAdvance(QLatin1Char(' '))), stop(8 * blank) {}
    double next(double x) const
    {
        double s = (std::floor(x / stop) + 1) * stop;
        if (s - x < blank)
            s += stop;
        return s;
    }
    double blank;
    double stop;
};

// The advance of a line, its tabs expanded; `draw` is called with each piece between tabs and its position.
template <typename Draw> double layOut(QStringView text, const QFontMetricsF &fm, Draw draw)
{
    const Tabs tabs(fm);
    double x = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype tab = text.indexOf(QLatin1Char('\t'), start);
        const QStringView piece = text.mid(start, (tab < 0 ? text.size() : tab) - start);
        if (!piece.isEmpty()) {
            draw(piece, x);
            x += fm.horizontalAdvance(piece.toString());
        }
        if (tab < 0)
            return x;
        x = tabs.next(x);
        start = tab + 1;
    }
}

double advance(QStringView text, const QFontMetricsF &fm)
{
    if (!text.contains(QLatin1Char('\t')))
        return fm.horizontalAdvance(text.toString());
    return layOut(text, fm, [](QStringView, double) {});
}

} // namespace

double textWidth(const QString &text, const Font &f)
{
    const QFont font = qfont(f);
    return textWidth(text, font, QFontMetricsF(font));
}

double textWidth(const QString &text, const QFont &font, const QFontMetricsF &fm)
{
    return advance(text, fm) / kUnitsPerMm;
}

void drawLine(QPainter &p, const QPointF &topLeft, const QString &text, const QFont &font, const QFontMetricsF &fm)
{
    const double baseline = topLeft.y() + fm.ascent();
    if (!text.contains(QLatin1Char('\t'))) {
        p.drawText(QPointF(topLeft.x(), baseline), text);
        return;
    }
    layOut(text, fm,
           [&](QStringView piece, double x) { p.drawText(QPointF(topLeft.x() + x, baseline), piece.toString()); });
}

namespace {

QStringList wrapUncached(const QString &text, const Font &f, double widthMm, bool wordWrap);

} // namespace

QStringList wrap(const QString &text, const Font &f, double widthMm, bool wordWrap)
{
    if (text.isEmpty())
        return {QString()};
    // The same template texts and cells are broken again on every page and every print: kept, within a bound.
    static QHash<QString, QStringList> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|")
                            .arg(f.family)
                            .arg(f.size)
                            .arg(int(f.bold) + 2 * int(f.italic))
                            .arg(qint64(std::llround(widthMm * 1000)))
                            .arg(int(wordWrap))
                            .arg(text.size()) +
                        text;
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() > 20000)
        cache.clear();
    QStringList lines = wrapUncached(text, f, widthMm, wordWrap);
    cache.insert(key, lines);
    return lines;
}

QList<bool> lineEnds(const QString &text, const QStringList &lines)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QList<bool> out;
    out.reserve(lines.size());
    qsizetype pos = 0;
    bool following = true;
    for (const QString &line : lines) {
        // A wrapped line keeps the blank it was wrapped at, so the lines of a paragraph add up to it.
        following = following && QStringView(t).mid(pos).startsWith(line);
        if (!following) {
            out << true;
            continue;
        }
        pos += line.size();
        const bool end = pos >= t.size() || t[pos] == QLatin1Char('\n');
        if (end && pos < t.size())
            ++pos;
        out << end;
    }
    return out;
}

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Breaks a paragraph that holds tabs as Qt breaks the others (after the blanks at a word's end, the blanks left
// hanging past the width; a word longer than the width anywhere, at a character boundary), measured with the
// tabs expanded as they are drawn.
QStringList wrapTabbed(const QString &p, const QFontMetricsF &fm, double width)
{
    QStringList out;
    qsizetype start = 0;
    while (start < p.size()) {
        const QStringView rest = QStringView(p).mid(start);
        qsizetype fit = 0; // the longest end that fits, at a break after blanks
        qsizetype end = 0;
        while (end < rest.size()) {
            qsizetype word = end;
            while (word < rest.size() && !isBlank(rest[word]))
                ++word;
            if (advance(rest.first(word), fm) > width)
                break;
            while (word < rest.size() && isBlank(rest[word]))
                ++word;
            end = fit = word;
        }
        if (fit == 0) {
            // The first word alone passes the width: as many characters of it as fit, at least one.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest.toString());
            qsizetype last = graphemes.toNextBoundary();
            for (qsizetype b = graphemes.toNextBoundary(); b > 0 && advance(rest.first(b), fm) <= width;
                 b = graphemes.toNextBoundary())
                last = b;
            fit = std::max<qsizetype>(1, last);
        }
        out << rest.first(fit).toString();
        start += fit;
    }
    return out;
}

QStringList wrapUncached(const QString &text, const Font &f, double widthMm, bool wordWrap)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    if (!wordWrap)
        return paragraphs;
    const QFont font = qfont(f);
    const QFontMetricsF fm(font);
    const double width = std::max(1.0, widthMm * kUnitsPerMm);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList out;
    for (const QString &p : paragraphs) {
        if (p.isEmpty()) {
            out << QString();
            continue;
        }
        if (p.contains(QLatin1Char('\t'))) {
            out << wrapTabbed(p, fm, width);
            continue;
        }
        QTextLayout layout(p, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out << p.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return out;
}

} // namespace

} // namespace tv::report::metrics
