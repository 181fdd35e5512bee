#pragma once
// The main of a benchmark program: the Qt application the measured code needs (a GUI one on the offscreen platform
// unless the environment names another), then Google Benchmark over the program's arguments.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <type_traits>

template <class App> int runBenchmarks(int argc, char **argv)
{
    if constexpr (!std::is_same_v<App, QCoreApplication>) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    App app(argc, argv);
    // What the measured sign-ins keep in the user's application data (device tokens) goes to Qt's test
    // locations, never to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
