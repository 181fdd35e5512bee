// The libFuzzer entry of a target built on its own (scripts/fuzz): the program holds exactly one target.
// TV_FUZZ_SEED_DIR names a folder to write the target's seeds into before fuzzing starts.
#include "fuzz.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {
tv::fuzz::Entry g_entry = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv); // some readers use Qt's text and font services
    const std::vector<tv::fuzz::Target> all = tv::fuzz::targets();
    if (all.size() != 1) {
        std::fprintf(stderr, "a fuzz program holds one target, this one holds %zu\n", all.size());
        std::abort();
    }
    g_entry = all.front().entry;
    const QString seedDir = qEnvironmentVariable("TV_FUZZ_SEED_DIR");
    if (!seedDir.isEmpty() && all.front().seeds) {
        QDir().mkpath(seedDir);
        int n = 0;
        for (const QByteArray &seed : all.front().seeds()) {
            QFile f(QDir(seedDir).filePath(QStringLiteral("seed-%1").arg(n++)));
            if (f.open(QIODevice::WriteOnly))
                f.write(seed);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    g_entry(data, size);
    return 0;
}
