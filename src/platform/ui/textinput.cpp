#include "textinput.h"
#include "controls.h"
#include "platform/text/usertext.h"
#include <algorithm>
#include <cassert>

namespace tv {

namespace {

bool isBreak(QChar ch)
{
    return ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::LineSeparator ||
           ch == QChar::ParagraphSeparator;
}

// The characters of t outside `dropped`.
QString without(const QString &t, const QString &dropped)
{
    if (dropped.isEmpty())
        return t;
    QString out;
    out.reserve(t.size());
    for (QChar ch : t)
        if (!dropped.contains(ch))
            out += ch;
    return out;
}

// The range a change replaces, within the text it is made to.
std::pair<qsizetype, qsizetype> span(const QString &text, const TextChange &c)
{
    const qsizetype from = std::clamp<qsizetype>(c.from, 0, text.size());
    return {from, std::clamp<qsizetype>(c.to, from, text.size())};
}

// What a change keeps, its cursor within its text: the views put their cursor where it says.
TextKept within(TextKept k)
{
    assert(k.cursor >= 0 && k.cursor <= k.text.size());
    return k;
}

} // namespace

TextKept keepLineChange(const QString &text, const TextChange &change, const LineRule &rule, QString *held)
{
    // Plain variables rather than a structured binding: clang before 16 lets no lambda capture a binding.
    const auto range = span(text, change);
    const qsizetype from = range.first, to = range.second;
    const QString &brought = change.text;
    const qsizetype cursor = change.cursor < 0 ? from + brought.size() : change.cursor;
    QString line = brought;
    while (!line.isEmpty() && isBreak(line.back()))
        line.chop(1);
    const QString taken = userText(line, false);
    const QString right = text.mid(to);
    const auto refuse = [&]() {
        if (held)
            *held = text.left(from) + taken + right;
        return within({text, std::min(cursor, text.size()), true});
    };
    if (!rule.refused.isEmpty() &&
        std::any_of(taken.begin(), taken.end(), [&](QChar ch) { return rule.refused.contains(ch); }))
        return refuse();
    QString left = text.left(from);
    for (QChar ch : taken)
        if (!rule.accepts || rule.accepts(ch, left, right))
            left += ch;
    QString kept = left.mid(from);
    if (rule.strictPaste && change.kind == TextChange::Pasted && kept.size() != taken.size() &&
        without(kept, rule.uncounted) != without(taken, rule.uncounted))
        return refuse();
    if (rule.limit > 0) {
        const qsizetype room = std::max<qsizetype>(rule.limit, countedLength(text, rule.uncounted)) -
                               countedLength(QStringView(text).left(from), rule.uncounted) -
                               countedLength(right, rule.uncounted);
        kept.truncate(countedPrefix(kept, rule.uncounted, room));
    }
    if (kept == brought)
        return within({text.left(from) + kept + right, cursor, false});
    // The cursor at or past the end of what was brought moves back by what was dropped; within it, it stays
    // inside what was kept.
    const qsizetype dropped = brought.size() - kept.size();
    qsizetype at = cursor;
    if (cursor >= from + brought.size())
        at = cursor - dropped;
    else if (cursor > from + kept.size())
        at = from + kept.size();
    return within({text.left(from) + kept + right, at, false});
}

TextKept keepMemoChange(const QString &text, const TextChange &change, int limit)
{
    // Plain variables rather than a structured binding: clang before 16 lets no lambda capture a binding.
    const auto range = span(text, change);
    const qsizetype from = range.first, to = range.second;
    QString kept = Memo::normalise(userText(change.text, true));
    const QString left = text.left(from);
    const QString right = text.mid(to);
    if (limit > 0) {
        const qsizetype room = std::max<qsizetype>(limit - left.size() - right.size(), 0);
        if (kept.size() > room) {
            kept.truncate(room);
            if (kept.endsWith(QLatin1Char('\r')))
                kept.chop(1); // a line break goes whole or not at all
        }
    }
    QString all = left + kept + right;
    if (limit > 0 && all.size() > limit) {
        // Nothing brought is left to cut (code set the text beyond the limit): the end goes, as the memo keeps it.
        all.truncate(limit);
        if (all.endsWith(QLatin1Char('\r')))
            all.chop(1);
    }
    return within({all, std::min(from + kept.size(), all.size()), false});
}

} // namespace tv
