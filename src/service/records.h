#pragma once
// The record answers of the data service, read and written through the operation table: the client's readers and
// the server's writers name the elements of an operation's record only as its table row does, so a rename on one
// side cannot leave the other reading a child that is no longer there.
//
// Client:
//     const auto rec = RecordReader::parse("LeEntidade", tv::GetIKZQData()->LeEntidade(nif)); // nullopt for ""
//     if (rec) nome = rec->text(u"nomeentidade");  // a name the row does not list: std::logic_error
// Server:
//     RecordBuilder r("LeEntidade");               // the row's root element ("entidade")
//     r.add("nif", nif).add("nomeentidade", nome)...;
//     QString answer = r.xml();                    // std::logic_error when an element the client reads is missing
#include "platform/xml/record.h"
#include "service/operations.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <string_view>

namespace tv::service {

// The data-service operation of that name that answers records (std::logic_error for any other).
const OperationDef &recordOperation(std::string_view operation);
// Whether the table lists the element for the operation's record (what the client reads, or what the server
// writes besides for clients that read another spelling).
bool readsElement(const OperationDef &op, QStringView name);

// Called with the message before a name the table does not list is thrown as std::logic_error, so that a test
// fails on it also where a caller swallows what the read throws.
using RecordMisuseHandler = void (*)(const std::string &message);
// Answers the handler it replaces.
RecordMisuseHandler setRecordMisuseHandler(RecordMisuseHandler handler);

class RecordReader
{
public:
    // The answer of that operation: std::nullopt for the empty text, xml::RecordError when it is not one record.
    static std::optional<RecordReader> parse(std::string_view operation, const QString &answer);

    const OperationDef &operation() const { return *m_op; }

    // As xml::Record's accessors; each name must be one of the operation's record elements (std::logic_error).
    bool has(QStringView name) const { return m_record.has(checked(name)); }
    QString text(QStringView name) const { return m_record.text(checked(name)); }
    qint32 integer(QStringView name) const { return m_record.integer(checked(name)); }
    double amount(QStringView name) const { return m_record.amount(checked(name)); }
    QString amountText(QStringView name, QChar decimalSeparator) const
    {
        return m_record.amountText(checked(name), decimalSeparator);
    }
    QDate date(QStringView name) const { return m_record.date(checked(name)); }
    QDateTime dateTime(QStringView name) const { return m_record.dateTime(checked(name)); }
    bool yes(QStringView name) const { return m_record.yes(checked(name)); }

private:
    RecordReader(const OperationDef &op, xml::Record record) : m_op(&op), m_record(std::move(record)) {}
    QStringView checked(QStringView name) const;

    const OperationDef *m_op;
    xml::Record m_record;
};

class RecordBuilder
{
public:
    explicit RecordBuilder(std::string_view operation);

    // In the order given; each name must be one of the operation's record elements (std::logic_error).
    RecordBuilder &add(std::string_view name, const QString &text);
    RecordBuilder &add(std::string_view name, qint64 value) { return add(name, QString::number(value)); }
    // The record's text; std::logic_error when an element the client reads was not added.
    QString xml() const;

private:
    const OperationDef &m_op;
    xml::RecordWriter m_writer;
    QSet<QString> m_added;
};

} // namespace tv::service
