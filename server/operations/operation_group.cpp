/*
 * Routes maps each operation's qualified name to its table row and handler. add checks every
 * handler against the Data and Transf operation tables. checkComplete, called once all groups have
 * added theirs, confirms that each served row has a handler and that being served and having an
 * access level agree. OperationGroup's helpers turn request parameters into checked values,
 * throwing Fault or Refusal when they fail.
 */
#include "server/operations/operation_group.h"
#include "server/endpoint/formats.h"

#include <cassert>
#include <string>

namespace kzq {

using tv::service::AccessLevel;
using tv::service::Interface;
using tv::service::OperationDef;

namespace {

// This is a linear search by name, Data before Transf, and the first match wins; it returns
// nullptr when no row has the name.
const OperationDef *tableRow(std::string_view name)
{
    for (Interface iface : {Interface::Data, Interface::Transf})
        for (const OperationDef &op : tv::service::operations(iface))
            if (op.name == name)
                return &op;
    return nullptr;
}

} // namespace

// It throws logic_error for an unknown or unserved operation, an empty handler, or a second
// handler. The key is the row's qname, the same key find is given.
void Routes::add(std::string_view operation, Handler handler)
{
    const OperationDef *op = tableRow(operation);
    const std::string name(operation);
    if (!op)
        throw std::logic_error("a handler for " + name + ", which the operation table does not have");
    if (op->neverCalled || op->access == AccessLevel::None)
        throw std::logic_error("a handler for " + name + ", which the operation table does not serve");
    if (!handler)
        throw std::logic_error("an empty handler for " + name);
    const QString key = op->qname();
    if (m_routes.contains(key))
        throw std::logic_error("two handlers for " + name);
    // The dispatcher answers a refusal of a Boolean operation as false, and the endpoint writes each answer by the
    // row's wire type: a row's kind and its wire type agree.
    assert((op->kind == tv::service::ResultKind::Boolean) == (op->resultType == tv::soap::ValueType::Boolean));
    assert((op->kind == tv::service::ResultKind::File) == (op->resultType == tv::soap::ValueType::Attachment));
    m_routes.insert(key, Route{op, std::move(handler)});
}

const Routes::Route *Routes::find(const QString &operation) const
{
    const auto it = m_routes.constFind(operation);
    if (it == m_routes.constEnd())
        return nullptr;
    // add() took only served rows, under their own name.
    assert(it->op && it->op->qname() == operation && it->handler);
    return &*it;
}

// Rows are checked in table order, and the first inconsistency throws with the operation's name. A
// served row with no handler means some group never called add for it.
void Routes::checkComplete() const
{
    for (Interface iface : {Interface::Data, Interface::Transf})
        for (const OperationDef &op : tv::service::operations(iface)) {
            const std::string name(op.name);
            const bool served = !op.neverCalled;
            if (served && op.access == AccessLevel::None)
                throw std::logic_error(name + " is served but has no access level in the operation table");
            if (!served && op.access != AccessLevel::None)
                throw std::logic_error(name + " is not served but has an access level in the operation table");
            if (served && !m_routes.contains(op.qname()))
                throw std::logic_error(name + " is served but no group has a handler for it");
        }
}

// A forbidden XML character is a Fault, while excess length is a Refusal whose text names the
// field and limit. A negative maxLength turns off the length check.
QString OperationGroup::text(const Params &p, const char *name, int maxLength)
{
    const QString t = p.str(name);
    if (hasForbiddenXmlChars(t))
        throw Fault(QStringLiteral("Carateres inválidos no parâmetro ") + QString::fromLatin1(name));
    if (maxLength >= 0 && t.size() > maxLength)
        throw Refusal(
            QStringLiteral("Erro: o campo %1 excede %2 carateres.").arg(QString::fromLatin1(name)).arg(maxLength));
    return t;
}

// A value that cannot be read, or a negative one when nonNegative is set, is refused with the
// field's name.
qint64 OperationGroup::money(const Params &p, const char *name, bool nonNegative)
{
    // Read from the digits as written, never through a double: a total past fifteen digits keeps its cents.
    const auto cents = toCents(QStringView(p.realText(name)));
    if (!cents || (nonNegative && *cents < 0))
        throw Refusal(QStringLiteral("Erro: valor inválido no campo %1.").arg(QString::fromLatin1(name)));
    return *cents;
}

// The configured multiplier and addend are used, so the result depends on this server's
// configuration.
QString OperationGroup::scrambled(const QString &plain) const
{
    return scramblePassword(plain, m_config.scrambleMultiplier, m_config.scrambleAddend);
}

} // namespace kzq
