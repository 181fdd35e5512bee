/*
 * Creates the main form's controls through the form's create call. Each helper sets the properties
 * its kind shares and returns the new control by reference, so the caller can set more. The
 * helpers build on one another: wrappedLabel and errorMark start from label, and moneyEdit starts
 * from edit. placeFields walks a Field table with a Flow passed by reference, so afterwards the
 * Flow's row position is where the caller's next controls go.
 */
#include "mainform/design/design.h"
#include "platform/text/environment.h"
#include "platform/text/signs.h"

namespace design {

const QString kDigits = QStringLiteral("0123456789");
// Digits, the separators, the euro sign and the blanks Portuguese formatting writes (space, no-break space, narrow
// no-break space), which the amount's reading drops.
const QString kMoneyFilter = QString::fromUtf8("0123456789., €\u00A0\u202F");
// Used as both the starting text and the prompt of the amount and total edits.
const QString kMoneyZero = QStringLiteral("0,00");
const QString kJustifique = QString::fromUtf8("Justifique, com evidências *");

// Only a final space-and-asterisk is cut: "Banco *" gives "Banco", while "Banco*" and an empty
// caption come back unchanged.
QString titleOf(const QString &caption)
{
    if (caption.endsWith(QStringLiteral(" *")))
        return caption.left(caption.size() - 2);
    return caption;
}

tv::Label &label(tv::Form &f, tv::Component *parent, const QString &name, const QString &text, const QRect &r)
{
    auto &l = f.create<tv::Label>(name, parent);
    l.setText(text);
    l.setGeometry(r);
    return l;
}

tv::Label &wrappedLabel(tv::Form &f, tv::Component *parent, const QString &name, const QString &text, const QRect &r)
{
    auto &l = label(f, parent, name, text, r);
    l.setWordWrap(true);
    // The first line stands at the top, level with the input beside it, however many lines the text takes.
    l.setTextAlign(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

tv::Label &errorMark(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r)
{
    auto &l = label(f, parent, name, QStringLiteral("!"), r);
    // Opaque red in ARGB. The mark is hidden from creation, so it shows only where other code
    // makes it visible.
    l.setFontColor(QColor::fromRgba(0xFFFF0000));
    l.setBold(true);
    l.setVisible(false);
    return l;
}

tv::Edit &edit(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r, int maxLength,
               const QString &filter)
{
    auto &e = f.create<tv::Edit>(name, parent);
    e.setGeometry(r);
    e.setMaxLength(maxLength);
    e.setFilterChar(filter);
    return e;
}

tv::Edit &moneyEdit(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r)
{
    auto &e = edit(f, parent, name, r, 14, kMoneyFilter);
    // No amount is negative: a dash, a minus sign or an accountant's parentheses refuse what brings them rather than
    // be dropped from it, and a paste is kept as it was pasted (but for its blanks and euro sign) or refused whole.
    e.setRefusedChars(tv::negativeMarks());
    e.setStrictPaste(true);
    // The limit is the user's, on the characters the amount keeps (not its blanks and euro sign): display texts
    // of large amounts set by code are longer than 14 characters, and so may a pasted one be.
    e.setMaxLengthAppliesToCode(false);
    // These are the filter's blanks and euro sign, so they can be entered but do not count against
    // the 14: "1 234 567,89 €" counts 10 characters.
    e.setUncountedChars(QStringLiteral(" \u20AC\u00A0\u202F"));
    e.setText(kMoneyZero);
    e.setTextPrompt(kMoneyZero);
    e.setTextAlign(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

tv::Edit &totalEdit(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r)
{
    // No limit or filter is passed, so edit's defaults of 0 and an empty filter apply; disabled,
    // so the user cannot type into it.
    auto &e = edit(f, parent, name, r);
    e.setText(kMoneyZero);
    e.setTextPrompt(kMoneyZero);
    e.setTextAlign(Qt::AlignRight | Qt::AlignVCenter);
    e.setEnabled(false);
    return e;
}

tv::Memo &memo(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r, int maxLength)
{
    auto &m = f.create<tv::Memo>(name, parent);
    m.setGeometry(r);
    m.setMaxLength(maxLength);
    m.setWordWrap(true);
    return m;
}

tv::NumberBox &numberBox(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r, int max)
{
    auto &n = f.create<tv::NumberBox>(name, parent);
    n.setGeometry(r);
    // Min 0 and no decimals give whole numbers from 0 up to max; a Field's limit arrives here as
    // max, such as 9999 for the number of members.
    n.setMin(0);
    n.setMax(max);
    n.setDecimalDigits(0);
    return n;
}

tv::DateEdit &dateEdit(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r)
{
    auto &d = f.create<tv::DateEdit>(name, parent);
    d.setGeometry(r);
    // Each date edit starts at the environment's today rather than at an empty date.
    d.setDate(tv::env().today());
    return d;
}

tv::RadioButton &radio(tv::Form &f, tv::Component *parent, const QString &name, const QString &text,
                       const QString &group, const QRect &r)
{
    auto &b = f.create<tv::RadioButton>(name, parent);
    b.setText(text);
    // Buttons with the same group name form one set; the entity pages give each set its own name,
    // such as GrpTipoOcupacao1 to GrpTipoOcupacao4.
    b.setGroupName(group);
    b.setGeometry(r);
    return b;
}

tv::Button &button(tv::Form &f, tv::Component *parent, const QString &name, const QString &text, const QRect &r)
{
    auto &b = f.create<tv::Button>(name, parent);
    b.setText(text);
    b.setGeometry(r);
    return b;
}

tv::Grid &grid(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r,
               const QVector<tv::GridColumn> &columns, bool columnsMovable)
{
    auto &g = f.create<tv::Grid>(name, parent);
    g.setGeometry(r);
    g.setColumns(columns);
    g.setColumnsMovable(columnsMovable);
    g.setReadOnly(true);
    return g;
}

tv::Container &panel(tv::Form &f, tv::Component *parent, const QString &className, const QString &name, const QRect &r,
                     tv::Align align)
{
    auto &p = f.create<tv::Container>(className, name, parent);
    p.setGeometry(r);
    p.setAlign(align);
    return p;
}

} // namespace design

namespace design {

// A field with a caption name starts a new row: the previous row is closed with flow.next at its
// tallest height, then the caption is placed. A field without a caption name joins the current row
// at its dx, raises the row height if it is taller, and reuses the last caption in its Placed
// entry. A heading gets a bold label 800 wide at the left edge and no input. For example, the
// contacts' three postal code fields share one row under "Código postal *".
std::vector<Placed> placeFields(tv::Form &f, tv::Component *box, const Field *begin, const Field *end, Flow &flow)
{
    std::vector<Placed> placed;
    tv::Label *caption = nullptr;
    int rowHeight = 0;
    bool first = true;
    for (const Field *fd = begin; fd != end; ++fd) {
        if (fd->captionName) {
            // The first row has nothing above it to close.
            if (!first)
                flow.next(rowHeight);
            first = false;
            rowHeight = fd->height;
            QRect r = fd->kind == Kind::Heading ? flow.at(16, 800, 21) : flow.caption();
            caption = &label(f, box, s(fd->captionName), s(fd->caption), r);
            if (fd->kind == Kind::Heading) {
                caption->setBold(true);
                placed.push_back({nullptr, caption});
                continue;
            }
        } else {
            rowHeight = std::max(rowHeight, fd->height);
        }
        const QString name = s(fd->name);
        const QRect r = flow.input(fd->width, fd->height, fd->dx);
        tv::Component *input = nullptr;
        switch (fd->kind) {
        case Kind::Edit:
            input = &edit(f, box, name, r, fd->limit, fd->filter ? s(fd->filter) : QString());
            break;
        case Kind::Number:
            input = &numberBox(f, box, name, r, fd->limit);
            break;
        case Kind::Date:
            input = &dateEdit(f, box, name, r);
            break;
        case Kind::Combo:
            input = &f.create<tv::ComboBox>(name, box);
            input->setGeometry(r);
            break;
        case Kind::Memo:
            input = &memo(f, box, name, r, fd->limit);
            break;
        case Kind::Heading:
            break;
        }
        // A given hint, even an empty one, is used as it stands; otherwise the caption's title is
        // used, so "NIF *" gives "NIF".
        const QString hint = fd->hint ? s(fd->hint) : titleOf(caption ? caption->text() : QString());
        input->setHint(hint);
        if (fd->mandatory)
            input->setTag(1);
        if (fd->mark)
            errorMark(f, box, s(fd->mark), {r.right() + 8, r.top(), 16, r.height()});
        placed.push_back({input, caption});
    }
    // Closes the last row, so the flow stands below the table. With an empty table it still moves
    // down 32, because next takes at least the row height of 22 plus the gap of 10.
    flow.next(rowHeight);
    return placed;
}

} // namespace design
