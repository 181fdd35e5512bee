/*
 * Runs the poppler-utils command-line tools as child processes and parses what they print. run
 * returns standard output as UTF-8, or nullopt on a timeout of 60 seconds, a crash or a nonzero
 * exit, without recording a test failure, so each caller decides how to report it. text and words
 * call pdftotext, info and pages call pdfinfo, and renderPng calls pdftoppm.
 */
#include "pdftools.h"
#include "tests/support/testenv.h"
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace pdftools {

namespace {

std::optional<QString> run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

::testing::AssertionResult available()
{
    return tvtest::installed({QStringLiteral("pdftotext"), QStringLiteral("pdfinfo"), QStringLiteral("pdftoppm")});
}

std::optional<QString> text(const QString &pdf, int firstPage, int lastPage)
{
    QStringList args{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // Zero or a negative number leaves that bound off, so the defaults read every page; "-" sends
    // the text to standard output.
    if (firstPage > 0)
        args << QStringLiteral("-f") << QString::number(firstPage);
    if (lastPage > 0)
        args << QStringLiteral("-l") << QString::number(lastPage);
    args << pdf << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
}

std::optional<QString> info(const QString &pdf, const QString &key)
{
    const auto out = run(QStringLiteral("pdfinfo"), {pdf});
    if (!out)
        return std::nullopt;
    // The first line beginning with "key:" gives the value, trimmed: "Pages:    3" yields "3".
    for (const QString &line : out->split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return std::nullopt;
}

int pages(const QString &pdf)
{
    const auto v = info(pdf, QStringLiteral("Pages"));
    // -1 when pdfinfo failed or printed no Pages line; a value that is not a number gives 0.
    return v ? v->toInt() : -1;
}

std::optional<std::vector<Word>> words(const QString &pdf, int page)
{
    const auto out =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    if (!out)
        return std::nullopt;
    // Compiled once; captures xMin, yMin, xMax, yMax and the word's text, in that order.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re"));
    std::vector<Word> found;
    for (auto it = word.globalMatch(*out); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        // &amp; is replaced last, so "&amp;lt;" turns into "&lt;" and not into "<".
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        // Width and height are the max coordinates minus the min ones.
        found.push_back({text, QRectF(x0, y0, m.captured(3).toDouble() - x0, m.captured(4).toDouble() - y0)});
    }
    return found;
}

QString renderPng(const QString &pdf, int page, const QString &outBase, int dpi)
{
    // With -singlefile pdftoppm names the file outBase.png, with no page number added, so its path
    // is known beforehand; the result is empty when the tool failed or no file appeared.
    const auto out =
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                         QString::number(page), QStringLiteral("-singlefile"), pdf, outBase});
    if (!out)
        return {};
    const QString png = outBase + QStringLiteral(".png");
    return QFileInfo::exists(png) ? png : QString();
}

} // namespace pdftools
