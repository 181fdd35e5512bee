// The dataset file, loaded as a data or recovery file's lists are: into each of the main form's datasets, with its
// own fields. Any bytes load or are refused with a reason and leave the dataset as it was; what loads saves again to
// a file that loads to the same records.
//
// Input: a dataset file; or "W" and a payload, which the target wraps in a header of the right length and the
// payload's SHA-256, so that changed bytes reach the reader of the fields and records behind the checksum.
#include "fuzz.h"

#include "mainform/design/datasets.h"
#include "platform/data/dataset.h"
#include "tests/support/fieldlessdataset.h"

#include <cstdlib>

TV_FUZZ_TARGET(dataset_file)
{
    QByteArray in = tv::fuzz::bytes(data, size);
    if (in.startsWith('W'))
        in = tvtest::wrappedDataSetFile(in.mid(1));
    for (const design::DataSetSchema &schema : design::mainFormDataSets()) {
        tv::ClientDataSet ds(QString::fromLatin1(schema.name), schema.fields);
        QString why;
        if (!ds.loadFromBytes(in, &why)) {
            if (why.isEmpty() || ds.recordCount() != 0)
                std::abort();
            continue;
        }
        tv::ClientDataSet again(QString::fromLatin1(schema.name), schema.fields);
        if (!again.loadFromBytes(ds.saveToBytes(), &why) || tvtest::dataSetRows(again) != tvtest::dataSetRows(ds))
            std::abort();
    }
}

TV_FUZZ_SEEDS(dataset_file)
{
    std::vector<QByteArray> seeds;
    for (const design::DataSetSchema &schema : design::mainFormDataSets()) {
        tv::ClientDataSet ds(QString::fromLatin1(schema.name), schema.fields);
        seeds.push_back(ds.saveToBytes());
        for (int r = 0; r < 3; ++r) {
            ds.append();
            for (const tv::FieldDef &f : schema.fields) {
                switch (f.type) {
                case tv::FieldType::AutoInc:
                    break;
                case tv::FieldType::SmallInt:
                    ds.setValue(f.name, 2024 + r);
                    break;
                case tv::FieldType::String:
                case tv::FieldType::WideMemo:
                    ds.setValue(f.name, QStringLiteral("Ação %1 \"coral\"\r\nlinha 😀").arg(r));
                    break;
                case tv::FieldType::Date:
                    ds.setValue(f.name, QDate(2023, 12, 31 - r));
                    break;
                case tv::FieldType::Currency:
                    ds.setValue(f.name, 1234.5678 - r);
                    break;
                }
            }
            ds.post();
        }
        seeds.push_back(ds.saveToBytes());
    }
    // The same files as payloads, for the target to wrap.
    for (std::size_t i = 0, n = seeds.size(); i < n; ++i)
        seeds.push_back('W' + seeds[i].mid(tvtest::kDataSetHeaderSize,
                                           seeds[i].size() - tvtest::kDataSetHeaderSize - tvtest::kDataSetHashSize));
    return seeds;
}
