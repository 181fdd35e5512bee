#pragma once
// Helpers of the main form's design tables: the common control kinds created with their design properties, and a
// row-flow layout for the pages whose positions are free (caption at the left, input beside it, row after row).
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include <QRect>
#include <algorithm>
#include <vector>

namespace design {

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The field title of an input whose caption carries the mandatory mark: the caption without its final " *".
QString titleOf(const QString &caption);

// Filters and texts shared by many controls.
extern const QString kDigits;
extern const QString kMoneyFilter;
extern const QString kMoneyZero;
extern const QString kJustifique; // "Justifique, com evidências *"

tv::Label &label(tv::Form &f, tv::Component *parent, const QString &name, const QString &text, const QRect &r);
// A caption that may run over several lines.
tv::Label &wrappedLabel(tv::Form &f, tv::Component *parent, const QString &name, const QString &text, const QRect &r);
// A hidden red "!" beside an input whose check fails.
tv::Label &errorMark(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r);
tv::Edit &edit(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r, int maxLength = 0,
               const QString &filter = {});
// Amount edit: 14 characters typed at most, the money characters only, "0,00" as text and prompt, right-aligned.
tv::Edit &moneyEdit(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r);
// Total of amounts: disabled, no limit and no filter, "0,00", right-aligned.
tv::Edit &totalEdit(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r);
tv::Memo &memo(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r, int maxLength);
// Whole numbers from 0 up to max.
tv::NumberBox &numberBox(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r, int max);
tv::DateEdit &dateEdit(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r);
tv::RadioButton &radio(tv::Form &f, tv::Component *parent, const QString &name, const QString &text,
                       const QString &group, const QRect &r);
tv::Button &button(tv::Form &f, tv::Component *parent, const QString &name, const QString &text, const QRect &r);
// A list grid: read-only from its creation (rows change only through the row editors), columns as given.
tv::Grid &grid(tv::Form &f, tv::Component *parent, const QString &name, const QRect &r,
               const QVector<tv::GridColumn> &columns, bool columnsMovable = true);
tv::Container &panel(tv::Form &f, tv::Component *parent, const QString &className, const QString &name, const QRect &r,
                     tv::Align align = tv::Align::None);

// The documents page: the top of the row of document list n (1 to 14) and the list's height for an application of
// the given number of years. Rows are 48 apart; a list that takes several files shows three of them (the statutes'
// and the other documents' always, the activity plan's for two or three years) and moves the rows below it down.
int documentRowTop(int list, int years);
int documentListHeight(int list, int years);
// The caption label of document list n.
QString documentCaptionName(int list);

// The mandatory mark (Tag 1) and the field title.
inline void mandatory(tv::Component &c, const QString &hint)
{
    c.setTag(1);
    c.setHint(hint);
}

// Rows down a page: the caption at captionLeft, the input at inputLeft on the same line.
class Flow
{
public:
    static constexpr int kGap = 10;
    static constexpr int kRow = 22;

    explicit Flow(int top = 16, int captionLeft = 16, int captionWidth = 430, int inputLeft = 460)
        : m_y(top), m_captionLeft(captionLeft), m_captionWidth(captionWidth), m_inputLeft(inputLeft)
    {
    }
    int y() const { return m_y; }
    void skip(int dy) { m_y += dy; }
    // The caption's place on the current row (3 lower than the input, so that the texts line up).
    QRect caption(int height = 21) const { return {m_captionLeft, m_y + 3, m_captionWidth, height}; }
    // The input's place on the current row; dx moves it right of the input column.
    QRect input(int width, int height = kRow, int dx = 0) const { return {m_inputLeft + dx, m_y, width, height}; }
    // Anything else on the current row.
    QRect at(int left, int width, int height = kRow) const { return {left, m_y, width, height}; }
    // Goes to the next row below something of the given height.
    void next(int height = kRow) { m_y += std::max(height, kRow) + kGap; }

private:
    int m_y;
    int m_captionLeft;
    int m_captionWidth;
    int m_inputLeft;
};

} // namespace design

namespace design {

// One input of a page laid out by Flow: its caption label, kind, limits, mandatory mark and field title.
enum class Kind { Heading, Edit, Number, Date, Combo, Memo };

struct Field
{
    Kind kind;
    const char *name;        // the input (for a heading: the label)
    const char *captionName; // nullptr: on the previous row, under the previous caption
    const char *caption = nullptr;
    int limit = 0; // edits and memos: maximum length; number boxes: upper bound
    const char *filter = nullptr;
    bool mandatory = false;
    const char *hint = nullptr; // nullptr: the caption without " *"; "" for none
    const char *mark = nullptr; // hidden "!" placed right of the input
    int width = 400;
    int height = Flow::kRow;
    int dx = 0; // on the previous row: offset from the input column
};

struct Placed
{
    tv::Component *input = nullptr;
    tv::Label *caption = nullptr;
};

// Creates the fields in table order, caption before input and the mark after it.
std::vector<Placed> placeFields(tv::Form &f, tv::Component *box, const Field *begin, const Field *end, Flow &flow);

} // namespace design
