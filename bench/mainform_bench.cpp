// Building the main form's design: every component with its properties, handlers, grids and datasets.
#include "mainform/TTabbedForm.h"

#include "bench_main.h"
#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_ConstructMainForm(benchmark::State &state)
{
    for (auto _ : state) {
        TTabbedForm form;
        benchmark::DoNotOptimize(form.componentCount());
    }
}
BENCHMARK(BM_ConstructMainForm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The timers of the form need the application's event dispatcher.
    return runBenchmarks<QCoreApplication>(argc, argv);
}
