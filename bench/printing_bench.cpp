// The printed application as a PDF file: both kinds, three years, every text at its limit, 6 or 12 files on each
// document and long lists (the prepared pages and the PDF writer together, as "Gravar PDF" runs them).
#include "../tests/mainform/printing/limits.h"
#include "mainform/TTabbedForm.h"
#include "mainform/printing/printing.h"
#include "platform/report/prepared.h"
#include "platform/report/report.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_ApplicationPdf(benchmark::State &state)
{
    const bool facility = state.range(0) == 1;
    const Fill fill = state.range(1) == 12 ? Fill::TwelveFiles : Fill::SixFiles;
    TTabbedForm form;
    form.vAno = 2026;
    form.cTipoEntidade = facility ? QStringLiteral("E") : QStringLiteral("N");
    fillApplication(form, 3, "RB1", fill);
    // "Gravar PDF" through the whole command: the values go into the report, the pages are built and written.
    tv::ScopedScriptedDialogs dialogs;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("candidatura.pdf"));
    for (auto _ : state) {
        dialogs.files.push_back(file);
        form.ImprimeClick(&form.get<tv::Component>(QStringLiteral("Img2")));
    }
    const int pages = form.printing().frxReport1().prepared().pageCount();
    const qint64 bytes = QFileInfo(file).size();
    if (pages == 0 || bytes == 0)
        state.SkipWithError("no PDF written");
    state.counters["pages"] = pages;
    state.counters["kB"] = double(bytes) / 1024;
}
BENCHMARK(BM_ApplicationPdf)
    ->ArgsProduct({{0, 1}, {6, 12}})
    ->ArgNames({"facility", "files"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    tv::env().setDecimalSeparator(QLatin1Char(','));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
