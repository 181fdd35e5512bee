// The form-state file as "Abrir dados" reads it: the JSON file and the dataset files of its folder, read and checked
// against a small form with a component of every kind, then applied to it through the components' setters. Any
// files are read or refused with a reason, never anything else; what is applied saves again to a set that restores
// the same form.
//
// Input: the JSON file, then the dataset files of DSOutros4 and DSCamposMemos, each after the mark "#ds#" (a file
// that is not there is a dataset file the folder lacks).
#include "fuzz.h"

#include <QRegularExpression>

#include "common/TSaveStateHelper.h"
#include "statefile/fixture_form.h"
#include "tests/support/fieldlessdataset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

const QByteArray kMark = QByteArrayLiteral("#ds#");
const char *const kDataSets[] = {"DSOutros4", "DSCamposMemos"};

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort(); // the fuzzer's own temporary folder
}

// A state's texts without the line breaks they end in (as JSON writes them).
QString withoutFinalBreaks(const QByteArray &json)
{
    static const QRegularExpression finalBreaks(QStringLiteral(R"(((\\r)?\\n)+")"));
    return QString::fromUtf8(json).replace(finalBreaks, QStringLiteral("\""));
}

} // namespace

TV_FUZZ_TARGET(state_file)
{
    const QByteArray in = tv::fuzz::bytes(data, size);
    QList<QByteArray> pieces;
    for (qsizetype from = 0;;) {
        const qsizetype at = in.indexOf(kMark, from);
        pieces << in.mid(from, at < 0 ? -1 : at - from);
        if (at < 0 || pieces.size() > 2)
            break;
        from = at + kMark.size();
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    const QString path = dir.filePath(QStringLiteral("p.dat"));
    write(path, pieces.front());
    if (pieces.size() > 1) {
        QDir().mkpath(dir.filePath(QStringLiteral("p")));
        for (int k = 1; k < pieces.size(); ++k)
            write(dir.filePath(QStringLiteral("p/%1.dat").arg(QLatin1String(kDataSets[k - 1]))), pieces[k]);
    }

    sftest::FixtureForm form;
    const QByteArray before = tv::FormStateJson(form);
    tv::FormStateFile state;
    const tv::StateFileResult read = tv::ReadFormState(form, path, state);
    if (!read) {
        if (read.error.isEmpty() || tv::FormStateJson(form) != before)
            std::abort();
        return;
    }
    (void)tv::ApplyFormState(form, state);

    // What is saved reads back as it was saved. A memo is stored as its lines, without a final line break, so its
    // text comes back without the line breaks it ended in.
    const QString again = dir.filePath(QStringLiteral("q.dat"));
    if (!tv::SaveFormState(form, again))
        std::abort();
    sftest::FixtureForm back;
    if (!tv::LoadFormState(back, again) ||
        withoutFinalBreaks(tv::FormStateJson(back)) != withoutFinalBreaks(tv::FormStateJson(form)) ||
        tvtest::dataSetRows(back.DSOutros4->dataSet()) != tvtest::dataSetRows(form.DSOutros4->dataSet()) ||
        tvtest::dataSetRows(back.DSCamposMemos->dataSet()) != tvtest::dataSetRows(form.DSCamposMemos->dataSet()))
        std::abort();
}

TV_FUZZ_SEEDS(state_file)
{
    auto input = [](sftest::FixtureForm &form) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.dat"));
        QByteArray out;
        if (!tv::SaveFormState(form, path))
            return out;
        QFile json(path);
        json.open(QIODevice::ReadOnly);
        out = json.readAll();
        for (const char *name : kDataSets) {
            QFile ds(dir.filePath(QStringLiteral("p/%1.dat").arg(QLatin1String(name))));
            ds.open(QIODevice::ReadOnly);
            out += kMark + ds.readAll();
        }
        return out;
    };
    sftest::FixtureForm empty;
    sftest::FixtureForm filled;
    filled.fill();
    const QByteArray full = input(filled);
    return {input(empty), full, full.left(full.indexOf(kMark)), full.left(full.lastIndexOf(kMark))};
}
