#pragma once
// The preview's exports read back by independent readers: Python's csv module and XML parser, and unrtf.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace exports {

// python3 and unrtf are installed (the failure names the one missing).
::testing::AssertionResult available();

// The rows of a CSV file (";" between cells, UTF-8 with its byte order mark) as csv.reader reads them.
std::optional<std::vector<QStringList>> csvRows(const QString &file);

// One cell of a spreadsheet row: its data type ("String", "Number"; empty for a cell without data) and text.
struct Cell
{
    QString type;
    QString text;
    bool operator==(const Cell &) const = default;
};
using Row = std::vector<Cell>;
// The rows of a spreadsheet (XML) document as ElementTree reads them, a cell placed by its index when it has one.
std::optional<std::vector<Row>> xmlRows(const QString &file);

// The text of an RTF document as `unrtf --text` prints it (its own header left out).
std::optional<QString> rtfText(const QString &file);

// The first row whose cells start with the given ones; nothing when there is none.
std::optional<QStringList> rowStarting(const std::vector<QStringList> &rows, const QStringList &start);
std::optional<Row> rowStarting(const std::vector<Row> &rows, const QStringList &start);

} // namespace exports
