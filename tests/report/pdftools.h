#pragma once
// The PDF tools of poppler-utils, used to read back what the engine wrote.
#include <QRectF>
#include <QString>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace pdftools {

// pdftotext, pdfinfo and pdftoppm are installed (the failure names the one missing).
::testing::AssertionResult available();
// The text of a PDF (pdftotext -layout), or nothing when the tool failed.
std::optional<QString> text(const QString &pdf, int firstPage = 0, int lastPage = 0);
// A value of pdfinfo's output ("Pages", "Page size", "Title", ...).
std::optional<QString> info(const QString &pdf, const QString &key);
int pages(const QString &pdf);
// One word of a page as pdftotext -bbox reads it: its text and its box in points from the page's top left corner.
struct Word
{
    QString text;
    QRectF box;
};
// The words of one page (1-based), or nothing when the tool failed.
std::optional<std::vector<Word>> words(const QString &pdf, int page);
// Renders one page (1-based) to a PNG with pdftoppm; the path of the PNG, or empty.
QString renderPng(const QString &pdf, int page, const QString &outBase, int dpi = 60);

} // namespace pdftools
