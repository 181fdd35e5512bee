/*
 * Reads report exports back through outside programs and turns what they print into Qt values for
 * the tests to compare. Each program runs as a child process through run, in a throwaway working
 * folder. CSV and spreadsheet XML go through inline Python scripts that print JSON, which python
 * parses into an array. RTF goes through unrtf, whose own header is cut off. rowStarting then
 * picks a row by its first cells, with one template serving both plain string rows and typed Cell
 * rows. A failing program records a gtest failure and yields nullopt, so callers only check the
 * optional.
 */
#include "exports.h"
#include "tests/support/testenv.h"
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace exports {

namespace {

// Opening with utf-8-sig keeps a leading byte order mark out of the first cell; the rows print as
// a JSON array of string arrays.
const char *const kCsv = R"(import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    print(json.dumps(list(csv.reader(f, delimiter=';'))))
)";

// A Cell with an Index attribute (1-based) is preceded by empty ['', ''] pairs so that it lands at
// that position: Index 4 after one cell pads two blanks. Each cell prints as [type, text], both
// empty when it has no Data.
const char *const kXml = R"(import json, sys, xml.etree.ElementTree as ET
S = '{urn:schemas-microsoft-com:office:spreadsheet}'
rows = []
for row in ET.parse(sys.argv[1]).getroot().iter(S + 'Row'):
    cells = []
    for cell in row.findall(S + 'Cell'):
        index = cell.get(S + 'Index')
        if index:
            cells += [['', '']] * (int(index) - 1 - len(cells))
        data = cell.find(S + 'Data')
        cells.append(['', ''] if data is None else [data.get(S + 'Type'), data.text or ''])
    rows.append(cells)
print(json.dumps(rows))
)";

// Twenty seconds at most; a timeout, a crash and a nonzero exit code all count as failure,
// reported with the program's standard error.
std::optional<QByteArray> run(const QString &program, const QStringList &args)
{
    // In a folder of its own: unrtf writes the pictures of a document into its working folder.
    const QTemporaryDir work;
    QProcess p;
    p.setWorkingDirectory(work.path());
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

std::optional<QJsonArray> python(const char *script, const QString &file)
{
    // The path is made absolute because the child runs in a temporary folder, where a relative
    // path would not resolve; the script reads it as sys.argv[1].
    const auto out = run(QStringLiteral("python3"),
                         {QStringLiteral("-c"), QString::fromUtf8(script), QFileInfo(file).absoluteFilePath()});
    if (!out)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*out, &error);
    // Anything but a top-level array fails, a parse error included.
    if (!doc.isArray()) {
        ADD_FAILURE() << "python3 answered " << error.errorString().toStdString();
        return std::nullopt;
    }
    return doc.array();
}

// Only the first start.size() cells are compared, through text, so longer rows can match and
// shorter ones are skipped. An empty start matches the first row.
template <class R, class C> std::optional<R> startingWith(const std::vector<R> &rows, const QStringList &start, C text)
{
    for (const R &r : rows) {
        if (qsizetype(r.size()) < start.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < start.size() && same; ++i)
            same = text(r[size_t(i)]) == start[i];
        if (same)
            return r;
    }
    return std::nullopt;
}

} // namespace

::testing::AssertionResult available()
{
    return tvtest::installed({QStringLiteral("python3"), QStringLiteral("unrtf")});
}

std::optional<std::vector<QStringList>> csvRows(const QString &file)
{
    const auto rows = python(kCsv, file);
    if (!rows)
        return std::nullopt;
    std::vector<QStringList> out;
    for (const QJsonValue &row : *rows) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        out.push_back(cells);
    }
    return out;
}

std::optional<std::vector<Row>> xmlRows(const QString &file)
{
    const auto rows = python(kXml, file);
    if (!rows)
        return std::nullopt;
    std::vector<Row> out;
    for (const QJsonValue &row : *rows) {
        Row cells;
        for (const QJsonValue &cell : row.toArray())
            cells.push_back({cell.toArray().at(0).toString(), cell.toArray().at(1).toString()});
        out.push_back(cells);
    }
    return out;
}

std::optional<QString> rtfText(const QString &file)
{
    const auto out = run(QStringLiteral("unrtf"), {QStringLiteral("--text"), QFileInfo(file).absoluteFilePath()});
    if (!out)
        return std::nullopt;
    // unrtf's text output is Latin-1, after a header of its own that ends in a line of dashes.
    QString text = QString::fromLatin1(*out);
    const qsizetype rule = text.indexOf(QStringLiteral("-----------------\n"));
    // 18 is the length of the rule searched for: 17 dashes and the newline. Without a rule the
    // whole output is returned.
    return rule < 0 ? text : text.mid(rule + 18);
}

std::optional<QStringList> rowStarting(const std::vector<QStringList> &rows, const QStringList &start)
{
    return startingWith(rows, start, [](const QString &c) { return c; });
}

std::optional<Row> rowStarting(const std::vector<Row> &rows, const QStringList &start)
{
    return startingWith(rows, start, [](const Cell &c) { return c.text; });
}

} // namespace exports
