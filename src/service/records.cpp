/*
 * Checks record element names against the operation table at run time. A reader or builder first
 * finds its data-service row through recordOperation. Every element name is then compared with
 * that row's lists before the xml::Record or xml::RecordWriter is touched. Any mismatch goes
 * through misuse, which calls the installed handler and then throws std::logic_error.
 */
#include "service/records.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace tv::service {

namespace {

// Read and swapped atomically; nullptr leaves only the throw, and a handler that returns does not
// prevent it.
std::atomic<RecordMisuseHandler> g_misuse{nullptr};

[[noreturn]] void misuse(const std::string &message)
{
    if (const RecordMisuseHandler h = g_misuse.load())
        h(message);
    throw std::logic_error(message);
}

QLatin1StringView latin1(std::string_view s)
{
    return QLatin1StringView(s.data(), qsizetype(s.size()));
}

bool listed(std::span<const std::string_view> names, QStringView name)
{
    for (std::string_view n : names)
        if (latin1(n) == name)
            return true;
    return false;
}

[[noreturn]] void notAnElement(const OperationDef &op, QStringView name)
{
    misuse(std::string(op.name) + " answers no record element \"" + name.toString().toStdString() + "\"");
}

} // namespace

RecordMisuseHandler setRecordMisuseHandler(RecordMisuseHandler handler)
{
    return g_misuse.exchange(handler);
}

const OperationDef &recordOperation(std::string_view operation)
{
    const OperationDef *found = nullptr;
    // Only the data service is searched, and the loop does not stop at a match, so when two rows
    // share a name the later one is taken.
    for (const OperationDef &op : operations(Interface::Data))
        if (op.name == operation)
            found = &op;
    if (!found)
        misuse("unknown service operation: " + std::string(operation));
    const OperationDef &op = *found;
    // A row counts as answering a record only when it has both read elements and a root.
    if (op.recordFields.empty() || op.recordRoot.empty())
        misuse("service operation answers no record: " + std::string(operation));
    return op;
}

bool readsElement(const OperationDef &op, QStringView name)
{
    return listed(op.recordFields, name) || listed(op.recordAlso, name);
}

std::optional<RecordReader> RecordReader::parse(std::string_view operation, const QString &answer)
{
    // The lookup comes before parsing, so an unknown operation throws even for an empty answer.
    const OperationDef &op = recordOperation(operation);
    auto record = xml::Record::parse(answer);
    if (!record)
        return std::nullopt;
    return RecordReader(op, std::move(*record));
}

QStringView RecordReader::checked(QStringView name) const
{
    // Only recordFields is accepted here, so recordAlso elements can be written but not read.
    if (!listed(m_op->recordFields, name))
        notAnElement(*m_op, name);
    return name;
}

RecordBuilder::RecordBuilder(std::string_view operation)
    : m_op(recordOperation(operation)), m_writer(QString(latin1(m_op.recordRoot)))
{
}

RecordBuilder &RecordBuilder::add(std::string_view name, const QString &text)
{
    const QString n = latin1(name);
    if (!readsElement(m_op, n))
        notAnElement(m_op, n);
    m_writer.add(n, text);
    m_added.insert(n);
    return *this;
}

QString RecordBuilder::xml() const
{
    for (std::string_view f : m_op.recordFields)
        if (!m_added.contains(latin1(f)))
            misuse(std::string(m_op.name) + " record written without \"" + std::string(f) + "\"");
    return m_writer.text();
}

} // namespace tv::service
