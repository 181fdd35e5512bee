// Every fuzz target replayed over its seeds and over the inputs kept in its corpus folder.
#include "fuzz.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const tv::fuzz::Target &t : tv::fuzz::targets())
        names.emplace_back(t.name);
    return names;
}

tv::fuzz::Target target(const std::string &name)
{
    for (const tv::fuzz::Target &t : tv::fuzz::targets())
        if (name == t.name)
            return t;
    return {};
}

void run(const tv::fuzz::Target &t, const QByteArray &input)
{
    // A copy of its own, so a read past the end is one past this allocation, as under the fuzzer.
    std::vector<std::uint8_t> copy(input.begin(), input.end());
    t.entry(copy.data(), copy.size());
}

class Corpus : public ::testing::TestWithParam<std::string>
{
};

TEST_P(Corpus, ReplaysSeedsAndKeptInputs)
{
    const tv::fuzz::Target t = target(GetParam());
    ASSERT_TRUE(t.entry);
    int inputs = 0;
    if (t.seeds) {
        for (const QByteArray &seed : t.seeds()) {
            SCOPED_TRACE("seed " + std::to_string(inputs));
            run(t, seed);
            ++inputs;
        }
    }
    const QDir dir(QStringLiteral(TV_FUZZ_CORPUS "/") + QString::fromStdString(GetParam()));
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        SCOPED_TRACE(file.toStdString());
        run(t, f.readAll());
        ++inputs;
    }
    EXPECT_GT(inputs, 0) << "a target with neither seeds nor kept inputs replays nothing";
}

INSTANTIATE_TEST_SUITE_P(Targets, Corpus, ::testing::ValuesIn(targetNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

} // namespace
