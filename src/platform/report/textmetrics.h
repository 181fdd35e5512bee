#pragma once
// Text measurement shared by the layout and the painting: fonts in pixels of a fixed 1200-dpi reference, without
// hinting, so that line breaks do not depend on the device a report is drawn on.
#include "report.h"
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QStringList>

class QPainter;

namespace tv::report::metrics {

inline constexpr double kReferenceDpi = 1200;
inline constexpr double kUnitsPerMm = kReferenceDpi / 25.4;

// Registers the shipped fonts once (beside the program in "fonts", or the system's copy of the same files).
void ensureFonts();

QFont qfont(const Font &f);
// Distance between two baselines, and the ascent, in mm.
double lineHeight(const Font &f);
double ascent(const Font &f);
// The advance of one line of text, a tab reaching the next tab stop (every eight blanks from the line's start),
// as drawLine draws it.
double textWidth(const QString &text, const Font &f);
// The same for a font already made, with its metrics (for many lines in one font).
double textWidth(const QString &text, const QFont &font, const QFontMetricsF &fm);
// Draws one line of text with its top left corner at topLeft (in the painter's units, the reference's), its tabs
// expanded as textWidth measures them.
void drawLine(QPainter &p, const QPointF &topLeft, const QString &text, const QFont &font, const QFontMetricsF &fm);
// Breaks a text into lines: at its own line breaks, and, with wordWrap, where a line would pass the width (at a
// word boundary, or anywhere in a word longer than the width).
QStringList wrap(const QString &text, const Font &f, double widthMm, bool wordWrap);
// For lines that follow a text from its start (as wrap made them, possibly the last one cut short): whether each
// ends where the text breaks its line or ends, rather than where it was wrapped.
QList<bool> lineEnds(const QString &text, const QStringList &lines);

} // namespace tv::report::metrics
