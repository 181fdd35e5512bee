// The main window's views: one refit of the scroll boxes after a kind change moves and shows or hides hundreds of
// controls (the layout rule runs outside the timing; what is timed is the event-loop turn that refits the pages).
#include "mainform/TTabbedForm.h"
#include "platform/qt/qtviews.h"
#include "platform/ui/dialogs.h"

#include "bench_main.h"
#include "mainform/form/kinds.h"
#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

void BM_RefitAfterKindChange(benchmark::State &state)
{
    tv::ScopedScriptedDialogs dialogs;
    TTabbedForm form;
    tv::QtViewFactory views;
    views.attach(form);
    QWidget *window = tv::windowOf(form);
    window->resize(1366, 768);
    window->show();
    QApplication::processEvents();
    bool facility = false;
    for (auto _ : state) {
        state.PauseTiming();
        facility = !facility;
        if (facility)
            form.kinds().ComGestaoEquip();
        else
            form.kinds().SemGestaoEquip();
        state.ResumeTiming();
        QApplication::processEvents();
    }
    delete window;
}
BENCHMARK(BM_RefitAfterKindChange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
