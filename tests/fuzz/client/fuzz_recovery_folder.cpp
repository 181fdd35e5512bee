// The working folder as the program reads it at start-up after a run that did not end: the running marker, the
// recovery file and the main form's dataset files in its folder, read and checked against a headless form with the
// main form's datasets, applied to it, and, when anything of it could not be read, the whole set moved aside under
// a name of its own so that the next auto-save cannot write over it. Whatever the folder holds, the start goes on:
// the set is read or refused with a reason, and a set moved aside holds the very bytes that were there, leaving the
// recovery file's place free.
//
// Input: recover.dat, then the dataset files DSDesenvAnoAnt1, DSParticipaPromovCM2, DSAcoesAnoCand3, DSOutros4 and
// DSCamposMemos of the folder "recover", each after the mark "#ds#" (a file that is not there is one the folder
// lacks).
#include "fuzz.h"

#include "common/TSaveStateHelper.h"
#include "mainform/design/datasets.h"
#include "platform/ui/controls.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/form.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

const QByteArray kMark = QByteArrayLiteral("#ds#");

// The main form's datasets behind a few of its controls, in its component order (controls first).
struct RecoveredForm : tv::Form
{
    RecoveredForm() : tv::Form(QStringLiteral("TTabbedForm"), QStringLiteral("TabbedForm"))
    {
        using namespace tv;
        auto *tab = &create<TabControl>(QStringLiteral("TC1"), nullptr);
        auto *page = &create<TabItem>(QStringLiteral("TbEnt1"), tab);
        create<Edit>(QStringLiteral("ENomeEntidade"), page).setMaxLength(150);
        auto &nif = create<Edit>(QStringLiteral("ENIF"), page);
        nif.setFilterChar(QStringLiteral("0123456789"));
        nif.setMaxLength(9);
        create<Edit>(QStringLiteral("EAdministracaoCentral"), page).setMaxLength(14);
        create<Memo>(QStringLiteral("EHistorial"), page).setMaxLength(2000);
        create<DateEdit>(QStringLiteral("EDataConstituicao"), page);
        create<NumberBox>(QStringLiteral("ENoSocios"), page);
        create<RadioButton>(QStringLiteral("RB1"), page).setGroupName(QStringLiteral("Modalidade"));
        create<RadioButton>(QStringLiteral("RB2"), page).setGroupName(QStringLiteral("Modalidade"));
        create<Label>(QStringLiteral("LContribuinte"), nullptr);
        for (const design::DataSetSchema &d : design::mainFormDataSets())
            create<DataSetComponent>(QString::fromLatin1(d.name), nullptr, d.fields);
    }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort(); // the fuzzer's own temporary folder
}

} // namespace

TV_FUZZ_TARGET(recovery_folder)
{
    const QByteArray in = tv::fuzz::bytes(data, size);
    const auto &schemas = design::mainFormDataSets();
    QList<QByteArray> pieces;
    for (qsizetype from = 0;;) {
        const qsizetype at = in.indexOf(kMark, from);
        pieces << in.mid(from, at < 0 ? -1 : at - from);
        if (at < 0 || pieces.size() > qsizetype(schemas.size()))
            break;
        from = at + kMark.size();
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    const QString recovery = dir.filePath(QStringLiteral("recover.dat"));
    write(dir.filePath(QStringLiteral("0.rcv")), QByteArray());
    write(recovery, pieces.front());
    if (pieces.size() > 1)
        QDir().mkpath(dir.filePath(QStringLiteral("recover")));
    for (int k = 1; k < pieces.size(); ++k)
        write(dir.filePath(QStringLiteral("recover/%1.dat").arg(QLatin1String(schemas[k - 1].name))), pieces[k]);

    RecoveredForm form;
    tv::FormStateFile state;
    const tv::StateFileResult read = tv::ReadFormState(form, recovery, state);
    if (read) {
        (void)tv::ApplyFormState(form, state);
        if (state.damagedDataSets.isEmpty())
            return;
    } else if (read.error.isEmpty()) {
        std::abort();
    }

    // Something could not be read: the set goes aside whole, and the recovery file's place is free.
    const QString aside = tv::KeepStateFileAside(recovery, QStringLiteral("recover-danificado-20250510-140509"));
    if (aside != dir.filePath(QStringLiteral("recover-danificado-20250510-140509.dat")) || QFile::exists(recovery) ||
        QFileInfo::exists(dir.filePath(QStringLiteral("recover"))) || readAll(aside) != pieces.front())
        std::abort();
    for (int k = 1; k < pieces.size(); ++k)
        if (readAll(dir.filePath(
                QStringLiteral("recover-danificado-20250510-140509/%1.dat").arg(QLatin1String(schemas[k - 1].name)))) !=
            pieces[k])
            std::abort();
}

TV_FUZZ_SEEDS(recovery_folder)
{
    auto input = [](RecoveredForm &form) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("recover.dat"));
        QByteArray out;
        if (!tv::SaveFormState(form, path))
            return out;
        out = readAll(path);
        for (const design::DataSetSchema &d : design::mainFormDataSets())
            out += kMark + readAll(dir.filePath(QStringLiteral("recover/%1.dat").arg(QLatin1String(d.name))));
        return out;
    };
    RecoveredForm empty;
    RecoveredForm filled;
    filled.get<tv::Edit>(QStringLiteral("ENomeEntidade")).setText(QStringLiteral("Associação Cultural \"Coral\""));
    filled.get<tv::Edit>(QStringLiteral("ENIF")).setText(QStringLiteral("501234567"));
    filled.get<tv::Edit>(QStringLiteral("EAdministracaoCentral")).setText(QStringLiteral("1500,75"));
    filled.get<tv::Memo>(QStringLiteral("EHistorial")).setText(QStringLiteral("Fundada em 1920.\r\nSegunda linha."));
    filled.get<tv::DateEdit>(QStringLiteral("EDataConstituicao")).setDate(QDate(2019, 3, 6));
    filled.get<tv::RadioButton>(QStringLiteral("RB2")).setChecked(true);
    auto &outros = filled.get<tv::DataSetComponent>(QStringLiteral("DSOutros4")).dataSet();
    for (const char *e : {"Fundação A", "Instituto B"}) {
        outros.append();
        outros.setValue(QStringLiteral("EEntidade"), QString::fromUtf8(e));
        outros.setValue(QStringLiteral("ETipoApoio"), QStringLiteral("Financeiro"));
        outros.post();
    }
    const QByteArray full = input(filled);
    return {input(empty), full, full.left(full.indexOf(kMark)), full.left(full.lastIndexOf(kMark))};
}
