#include "pdftools.h"
#include "tests/support/testenv.h"
#include <QFileInfo>
#include <QProcess>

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
    for (const QString &line : out->split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return std::nullopt;
}

int pages(const QString &pdf)
{
    const auto v = info(pdf, QStringLiteral("Pages"));
    return v ? v->toInt() : -1;
}

QString renderPng(const QString &pdf, int page, const QString &outBase, int dpi)
{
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
