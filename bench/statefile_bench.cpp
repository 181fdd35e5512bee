// Save and restore of a form-state file on a form the size of the main form: 1,100 components of the usual kinds
// and five datasets filled to their row limits with texts of full length.
#include "common/TSaveStateHelper.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/form.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tv;

namespace {

// Returns exactly n characters made by repeating the tail of the sample sentence that starts at
// offset (seed * 7) % 40, cut to length; n of zero gives an empty string. For example, seed 3
// starts each repeat at offset 21, so the same n with another seed usually gives different text.
QString text(int n, int seed)
{
    static const QString words = QStringLiteral("Associação cultural e recreativa de Selvora, atividades de música, "
                                                "dança, teatro e formação artística; participação em eventos. ");
    QString t;
    t.reserve(n);
    // Every pass appends the same tail, never the whole sentence, so the loop ends once the size
    // reaches n and the truncate drops the overshoot.
    while (t.size() < n)
        t += words.mid((seed * 7) % 40);
    t.truncate(n);
    return t;
}

// A form built once in the constructor and refilled by fill(), so one object serves both the save
// and the load benchmarks.
struct BigForm : Form
{
    // Kept in creation order; fill() pairs each entry with the row limit at the same index, so the
    // order here and the limits array must agree.
    QList<DataSetComponent *> dataSets;

    BigForm() : Form(QStringLiteral("TTabbedForm"), QStringLiteral("TabbedForm"))
    {
        auto &tc = create<TabControl>(QStringLiteral("TC1"), nullptr);
        int n = 1;
        // One counter shared by every prefix, so names never repeat across kinds: the first page
        // gives Tb1, ScrollBox2, then EValor3 to EValor14.
        auto name = [&n](const char *prefix) { return QString::fromLatin1(prefix) + QString::number(n++); };
        // 24 pages, each: tab item, scroll box and 43 controls of mixed kinds.
        for (int page = 0; page < 24; ++page) {
            auto &tab = create<TabItem>(name("Tb"), &tc);
            auto &box = create<ScrollBox>(name("ScrollBox"), &tab);
            // i / 4 puts each page's twelve radio buttons in three groups of four, G<page>_0 to
            // G<page>_2.
            for (int i = 0; i < 12; ++i)
                create<RadioButton>(name("EValor"), &box).setGroupName(QStringLiteral("G%1_%2").arg(page).arg(i / 4));
            for (int i = 0; i < 10; ++i)
                create<Label>(name("Label"), &box);
            for (int i = 0; i < 10; ++i)
                create<Edit>(name("E"), &box).setMaxLength(200);
            for (int i = 0; i < 3; ++i)
                create<Memo>(name("EJustificacao"), &box);
            for (int i = 0; i < 2; ++i)
                create<NumberBox>(name("ECodigo"), &box);
            create<CheckBox>(name("ECedido"), &box);
            create<DateEdit>(name("EData"), &box);
            create<ListBox>(name("ListBox"), &box);
            create<Button>(name("Button"), &box);
            create<Image>(name("Image"), &box);
            create<ComboBox>(name("ComboBox"), &box);
        }
        // If every create adds one component, 24 pages of 45 plus TC1 and PB make 1,082, so the
        // loop below adds eleven labels.
        create<ProgressBar>(QStringLiteral("PB"), nullptr);
        // Labels up to 1,095 components; the five datasets make 1,100.
        while (componentCount() < 1093)
            create<Label>(name("Label"), nullptr);
        create<Timer>(QStringLiteral("Timer1"), nullptr).setTimerEnabled(false);
        create<FileDialog>(QStringLiteral("TSaveDialog"), QStringLiteral("SDGrava"), nullptr);
        // Shared field layout of the first two datasets; the third uses the longer actions layout.
        const QList<FieldDef> list = {
            FieldDef::autoInc(QStringLiteral("ENumero")), FieldDef::string(QStringLiteral("EEvento"), 100),
            FieldDef::date(QStringLiteral("EData")), FieldDef::string(QStringLiteral("ELocal"), 100),
            FieldDef::string(QStringLiteral("EOutrasInformacoes"), 500)};
        const QList<FieldDef> actions = {FieldDef::autoInc(QStringLiteral("ENumero")),
                                         FieldDef::smallInt(QStringLiteral("EAno")),
                                         FieldDef::string(QStringLiteral("EAcoesDesenvolver"), 100),
                                         FieldDef::string(QStringLiteral("ECaracterizacao"), 500),
                                         FieldDef::string(QStringLiteral("EObjetivos"), 500),
                                         FieldDef::string(QStringLiteral("EPrazosFasesExecucao"), 200),
                                         FieldDef::string(QStringLiteral("EMeiosDivulgacaoPromocao"), 250),
                                         FieldDef::currency(QStringLiteral("EOrcamento")),
                                         FieldDef::string(QStringLiteral("EPublicosDestinatarios"), 500),
                                         FieldDef::string(QStringLiteral("EParceriasIntercambios"), 250),
                                         FieldDef::string(QStringLiteral("EOutrosElementosRelevantes"), 500)};
        dataSets << &create<DataSetComponent>(QStringLiteral("DSDesenvAnoAnt1"), nullptr, list)
                 << &create<DataSetComponent>(QStringLiteral("DSParticipaPromovCM2"), nullptr, list)
                 << &create<DataSetComponent>(QStringLiteral("DSAcoesAnoCand3"), nullptr, actions)
                 << &create<DataSetComponent>(QStringLiteral("DSOutros4"), nullptr,
                                              QList<FieldDef>{FieldDef::autoInc(QStringLiteral("ELinha")),
                                                              FieldDef::string(QStringLiteral("EEntidade"), 100),
                                                              FieldDef::string(QStringLiteral("ETipoApoio"), 200)})
                 << &create<DataSetComponent>(QStringLiteral("DSCamposMemos"), nullptr,
                                              QList<FieldDef>{FieldDef::wideMemo(QStringLiteral("EHistorial")),
                                                              FieldDef::wideMemo(QStringLiteral("EJustificacao"))});
    }

    // Every value differs between two seeds, so a restore changes every control.
    void fill(int seed)
    {
        // One-based position in components(), mixed with the seed so that neighbouring controls of
        // one kind get different values.
        int i = 0;
        for (Component *c : components()) {
            ++i;
            if (auto *e = dynamic_cast<Edit *>(c))
                e->setText(text(20 + (i + seed) % 60, i + seed));
            else if (auto *m = dynamic_cast<Memo *>(c))
                m->setText(text(1500, i + seed) + QStringLiteral("\r\n") + text(400, seed));
            else if (auto *l = dynamic_cast<Label *>(c))
                l->setText(text(30, i + seed));
            else if (auto *r = dynamic_cast<RadioButton *>(c))
                r->setChecked((i + seed) % 4 == 0);
            else if (auto *b = dynamic_cast<CheckBox *>(c))
                b->setChecked(seed % 2);
            else if (auto *nb = dynamic_cast<NumberBox *>(c))
                nb->setValue(i + seed);
            else if (auto *d = dynamic_cast<DateEdit *>(c))
                d->setDate(QDate(2024, 1, 1).addDays(i + seed));
            else if (auto *t = dynamic_cast<TabItem *>(c))
                t->setText(text(25, i + seed));
        }
        // Rows per dataset, in the order of dataSets; each run of fill() replaces the rows, so
        // refilling never adds to them.
        const int limits[] = {10, 10, 15, 5, 1};
        for (int k = 0; k < dataSets.size(); ++k) {
            ClientDataSet &ds = dataSets[k]->dataSet();
            // Clearing first lets fill(1) after fill(0) leave exactly the limit of rows instead of
            // twice as many.
            ds.emptyDataSet();
            for (int r = 0; r < limits[k]; ++r) {
                ds.append();
                // String fields get text of exactly their declared size, so every row stores
                // full-length values.
                for (int f = 0; f < ds.fieldCount(); ++f) {
                    const FieldDef &def = ds.fieldDefs().at(f);
                    switch (def.type) {
                    case FieldType::String:
                        ds.setValue(f, text(def.size, r + seed));
                        break;
                    case FieldType::WideMemo:
                        ds.setValue(f, text(5000, r + seed));
                        break;
                    case FieldType::Date:
                        ds.setValue(f, QDate(2023, 1, 1).addDays(r + seed));
                        break;
                    case FieldType::Currency:
                        ds.setValue(f, 1234.56 + r + seed);
                        break;
                    case FieldType::SmallInt:
                        ds.setValue(f, 2024 + seed);
                        break;
                    // Left unset so the dataset numbers the row itself.
                    case FieldType::AutoInc:
                        break;
                    }
                }
                // Each row is posted before the next append.
                ds.post();
            }
        }
    }
};

// Times only the write of the file; the form is filled once beforehand and every iteration
// overwrites the same path.
void BM_SaveFormState(benchmark::State &state)
{
    QTemporaryDir dir;
    BigForm form;
    form.fill(0);
    const QString path = dir.filePath(QStringLiteral("recover.dat"));
    for (auto _ : state) {
        const StateFileResult r = SaveFormState(form, path);
        if (!r.ok)
            state.SkipWithError(r.error.toStdString().c_str());
    }
    // Set after the loop, so the JSON size is measured on the same filled form and outside the
    // timing.
    state.counters["components"] = form.componentCount();
    state.counters["json_bytes"] = double(FormStateJson(form).size());
}

// Times loads that alternate between two saved states, each one differing from the state the form
// is in.
void BM_LoadFormState(benchmark::State &state)
{
    QTemporaryDir dir;
    BigForm form;
    const QString a = dir.filePath(QStringLiteral("a.dat")), b = dir.filePath(QStringLiteral("b.dat"));
    // b is saved with seed 1 and a with seed 0, and the form is left in the seed 0 state, so the
    // first load, from b, changes every value, the next from a changes them back, and so on.
    form.fill(1);
    SaveFormState(form, b);
    form.fill(0);
    SaveFormState(form, a);
    bool flip = false;
    // Alternate between two files so that every load changes every value.
    for (auto _ : state) {
        const StateFileResult r = LoadFormState(form, flip ? a : b);
        flip = !flip;
        if (!r.ok)
            state.SkipWithError(r.error.toStdString().c_str());
    }
}

// Nine repetitions, with only the aggregate rows, such as mean and median, printed.
BENCHMARK(BM_SaveFormState)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadFormState)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

// The application object is made before benchmark setup and outlives every run, so forms and files
// are created while it exists.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library did not consume ends the program with status 1 before
    // anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
