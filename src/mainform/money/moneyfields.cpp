// The money boxes' rules: the edit-start rule (Enter), the commit rule (Exit), the key filter and the point-to-comma
// swap, with one parsed amount per row of the table.
#include "mainform/money/moneyfields.h"
#include "mainform/money/boxes.h"
#include "mainform/money/budget.h"
#include "mainform/money/money.h"
#include "platform/text/conversion.h"
#include "platform/text/environment.h"
#include "platform/ui/guard.h"
#include <stdexcept>

namespace mainform {

namespace {

const MoneyBox &boxNamed(const QString &name)
{
    const MoneyBox *box = moneyBox(name);
    if (!box || !isInputBox(*box))
        throw std::logic_error("no money box " + name.toStdString());
    return *box;
}

// The parsed amounts are kept in their declaration order (the `declared` column), as the data files list them.
size_t slot(int row)
{
    return size_t(moneyBoxes()[size_t(row)].declared);
}

} // namespace

MoneyFields::MoneyFields(Concerns &c) : Concern(c), m_values(moneyBoxes().size(), 0.0) {}

void MoneyFields::bind()
{
    const tv::Component *previous = nullptr;
    for (const MoneyBox &box : moneyBoxes()) {
        if (box.role == MoneyRole::NoBox)
            continue;
        const QString name = QString::fromLatin1(box.name);
        Q_ASSERT_X(form().find(name), "MoneyFields::bind", "a row of the money table has no box in the form");
        auto &e = get<tv::Edit>(name);
        // The table lists the boxes in component order: restoring a state file sets them in that order.
        Q_ASSERT_X(!previous || previous->index() < e.index(), "MoneyFields::bind",
                   "the money table's order differs from the design's");
        previous = &e;
        if (!isInputBox(box))
            continue;
        e.OnEnter = [this, name](tv::Component &) { Enter(name); };
        e.OnExit = [this, name](tv::Component &) { Exit(name); };
        if (hasKeyFilter(box))
            e.OnKeyDown = [this](tv::Component &s, int &k, QChar &c, Qt::KeyboardModifiers m) {
                EValidacarateresKeyDown(&s, k, c, m);
            };
        // An amount brought with a minus sign is refused as each box refuses a bad amount.
        e.OnRefused = [this, &box](tv::Edit &, const QString &t) { refused(box, t); };
    }
}

double &MoneyFields::value(const QString &name)
{
    const int i = moneyBoxIndex(name);
    if (i < 0)
        throw std::logic_error("no parsed amount for " + name.toStdString());
    return m_values[slot(i)];
}

double MoneyFields::value(const QString &name) const
{
    return const_cast<MoneyFields *>(this)->value(name);
}

double *MoneyFields::varField(const QString &fieldName)
{
    if (!fieldName.startsWith(QLatin1String("Var")))
        return nullptr;
    const int i = moneyBoxIndex(QStringView(fieldName).mid(3));
    return i < 0 ? nullptr : &m_values[slot(i)];
}

const double *MoneyFields::varField(const QString &fieldName) const
{
    return const_cast<MoneyFields *>(this)->varField(fieldName);
}

void MoneyFields::clearInputValues()
{
    const auto &boxes = moneyBoxes();
    for (size_t i = 0; i < boxes.size(); ++i)
        if (isInputBox(boxes[i]))
            m_values[slot(int(i))] = 0;
}

QString MoneyFields::TrocaPontoVirg(const QString &Valor)
{
    return tv::money::pointToComma(Valor);
}

void MoneyFields::EValidacarateresKeyDown(tv::Component *, int &, QChar &KeyChar, Qt::KeyboardModifiers)
{
    // Keys without a character (navigation, deletion) pass; of the others only digits and the two separators.
    if (KeyChar.isNull())
        return;
    if ((KeyChar >= QLatin1Char('0') && KeyChar <= QLatin1Char('9')) || KeyChar == QLatin1Char(',') ||
        KeyChar == QLatin1Char('.'))
        return;
    tv::abort();
}

void MoneyFields::Enter(const QString &box)
{
    boxNamed(box);
    auto &e = get<tv::Edit>(box);
    if (e.text().isEmpty())
        e.setText(QStringLiteral("0"));
    e.setText(tv::money::withoutEuro(e.text()));
    e.setText(tv::money::withoutBlanks(e.text()));
    // A bad number is not handled here: the conversion error goes to the caller (the error box for the user).
    const double amount = tv::money::parse(e.text());
    e.setText(tv::money::editText(amount));
}

void MoneyFields::Exit(const QString &box)
{
    const MoneyBox &row = boxNamed(box);
    auto &e = get<tv::Edit>(box);
    double &amountValue = value(box);
    auto commit = [&] {
        if (e.text().isEmpty())
            e.setText(QStringLiteral("0"));
        if (tv::env().decimalSeparator() == QLatin1Char(','))
            e.setText(TrocaPontoVirg(e.text()));
        // Read as the edit-start rule reads it: without " €" and blanks, which only a paste brings (an amount
        // copied as this form or a spreadsheet shows it), so that a pasted amount counts as a typed one.
        const double amount = tv::money::parseShown(e.text());
        amountValue = amount;
        // Both texts raise the change event, so the bound total is recomputed with the new amount before the rule
        // returns; the display text is built from the amount, never re-read from the plain text.
        e.setText(tv::money::plainText(amount));
        try {
            e.setText(tv::money::displayText(amount));
        } catch (const std::exception &) {
            e.setText(tv::money::displayText(0));
        }
        if (box == QLatin1String("EOutros"))
            budget().TrataOutros_x(e, get<tv::Label>(QStringLiteral("Label63")),
                                   get<tv::Memo>(QStringLiteral("EDescricaoOutros")));
    };
    if (row.badAmount == BadAmount::ErrorBox) {
        commit();
        return;
    }
    try {
        commit();
    } catch (const std::exception &) {
        tv::abort();
    }
}

void MoneyFields::refused(const MoneyBox &box, const QString &text)
{
    // No amount is negative: the text is a bad amount, told as the box tells one when it is left with it.
    if (box.badAmount == BadAmount::SilentAbort)
        tv::abort();
    throw tv::ConversionError::notAFloat(text);
}

} // namespace mainform
