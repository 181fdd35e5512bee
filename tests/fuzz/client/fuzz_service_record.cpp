// The records the data service answers, read as the client reads them: through the operation table, every element
// the operation's row lists, with each of the reader's conversions. Any text is read or refused with the errors the
// callers catch (RecordError, ConversionError); what is read writes back to a record that reads the same.
//
// Input: one byte choosing the operation, then the answer's text in UTF-8.
#include "fuzz.h"

#include "platform/text/conversion.h"
#include "service/operations.h"
#include "service/records.h"

#include <cstdlib>
#include <vector>

namespace {

std::vector<const tv::service::OperationDef *> recordOperations()
{
    std::vector<const tv::service::OperationDef *> out;
    for (const tv::service::OperationDef &op : tv::service::operations(tv::service::Interface::Data))
        if (!op.recordFields.empty() && !op.recordRoot.empty())
            out.push_back(&op);
    return out;
}

const std::vector<const tv::service::OperationDef *> &ops()
{
    static const auto all = recordOperations();
    return all;
}

QString latin1(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

template <typename F> void tryRead(F &&read)
{
    try {
        read();
    } catch (const tv::ConversionError &) {
    } catch (const tv::xml::RecordError &) {
    }
}

} // namespace

TV_FUZZ_TARGET(service_record)
{
    if (size == 0 || ops().empty())
        return;
    const tv::service::OperationDef &op = *ops()[data[0] % ops().size()];
    const QString answer = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    std::optional<tv::service::RecordReader> rec;
    try {
        rec = tv::service::RecordReader::parse(op.name, answer);
    } catch (const tv::xml::RecordError &) {
        return;
    }
    if (!rec) {
        if (!answer.isEmpty())
            std::abort(); // only the empty answer means no record
        return;
    }
    for (std::string_view f : op.recordFields) {
        const QString name = latin1(f);
        (void)rec->has(name);
        tryRead([&] { (void)rec->text(name); });
        tryRead([&] { (void)rec->integer(name); });
        tryRead([&] { (void)rec->amount(name); });
        tryRead([&] { (void)rec->amountText(name, QLatin1Char(',')); });
        tryRead([&] { (void)rec->date(name); });
        tryRead([&] { (void)rec->dateTime(name); });
        tryRead([&] { (void)rec->yes(name); });
    }

    // The same fields written again read back as they were.
    const auto first = tv::xml::Record::parse(answer);
    tv::xml::RecordWriter writer(first->rootName());
    for (const auto &field : first->fields())
        if (!field.hasElements)
            writer.add(field.name, field.text);
    const auto again = tv::xml::Record::parse(writer.text());
    if (!again)
        std::abort();
    qsizetype i = 0;
    for (const auto &field : first->fields()) {
        if (field.hasElements)
            continue;
        if (i >= again->fields().size() || again->fields()[i].name != field.name ||
            again->fields()[i].text != field.text)
            std::abort();
        ++i;
    }
    // Dates the service writes read back as the same day.
    for (const auto &field : first->fields())
        if (const auto d = tv::xml::parseRecordDate(field.text);
            d && d->isValid() && d->year() >= 1 && d->year() <= 9999)
            if (tv::xml::parseRecordDate(tv::xml::formatRecordDate(*d)) != d)
                std::abort();
}

TV_FUZZ_SEEDS(service_record)
{
    std::vector<QByteArray> seeds;
    const auto &all = ops();
    for (std::size_t k = 0; k < all.size(); ++k) {
        const tv::service::OperationDef &op = *all[k];
        tv::service::RecordBuilder b(op.name);
        int n = 0;
        for (std::string_view f : op.recordFields) {
            // Texts in each of the formats the readers convert.
            switch (n++ % 5) {
            case 0:
                b.add(f, QStringLiteral("Associação \"Coral\" & <Banda>\r\nlinha 2"));
                break;
            case 1:
                b.add(f, qint64(123456789));
                break;
            case 2:
                b.add(f, tv::xml::formatRecordAmount(1500.75));
                break;
            case 3:
                b.add(f, tv::xml::formatRecordDate(QDate(2024, 2, 29)));
                break;
            default:
                b.add(f, tv::xml::formatRecordDateTime(QDateTime(QDate(2024, 3, 1), QTime(23, 59, 58))));
                break;
            }
        }
        seeds.push_back(QByteArray(1, char(k)) + b.xml().toUtf8());
    }
    return seeds;
}
