#include "textmetrics.h"
#include "platform/text/environment.h"
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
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

// Tab stops every eight blanks of the font. Qt's own default (80 device pixels) is a different width on every
// device, so a tab measured on one would be drawn wider on another (a PDF writer) and push the words after it out
// of their box.
QTextOption tabOption(const QFont &font)
{
    QTextOption option;
    option.setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    return option;
}

// Lays the whole text out as one line at the origin.
QTextLine oneLine(QTextLayout &layout)
{
    QTextOption option = tabOption(layout.font());
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return line;
}

} // namespace

double textWidth(const QString &text, const Font &f)
{
    const QFont font = qfont(f);
    return textWidth(text, font, QFontMetricsF(font));
}

double textWidth(const QString &text, const QFont &font, const QFontMetricsF &fm)
{
    if (!text.contains(QLatin1Char('\t')))
        return fm.horizontalAdvance(text) / kUnitsPerMm;
    QTextLayout layout(text, font);
    const QTextLine line = oneLine(layout);
    return line.naturalTextWidth() / kUnitsPerMm;
}

void drawLine(QPainter &p, const QPointF &topLeft, const QString &text, const QFont &font, const QFontMetricsF &fm)
{
    if (!text.contains(QLatin1Char('\t'))) {
        p.drawText(QPointF(topLeft.x(), topLeft.y() + fm.ascent()), text);
        return;
    }
    QTextLayout layout(text, font);
    oneLine(layout);
    layout.draw(&p, topLeft);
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

QStringList wrapUncached(const QString &text, const Font &f, double widthMm, bool wordWrap)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    if (!wordWrap)
        return paragraphs;
    const QFont font = qfont(f);
    const double width = std::max(1.0, widthMm * kUnitsPerMm);
    QTextOption option = tabOption(font);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList out;
    for (const QString &p : paragraphs) {
        if (p.isEmpty()) {
            out << QString();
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
