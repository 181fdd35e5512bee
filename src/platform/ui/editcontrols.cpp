// The text inputs: single-line edits, memos, number boxes and date edits.
#include "controls.h"
#include "guard.h"
#include "platform/text/dates.h"
#include <algorithm>
#include <cmath>

namespace tv {

// ---- Edit

qsizetype countedLength(QStringView t, const QString &uncounted)
{
    // With no uncounted characters every character counts; otherwise "1 234 €" with blank and euro
    // uncounted counts 4.
    if (uncounted.isEmpty())
        return t.size();
    return std::count_if(t.begin(), t.end(), [&](QChar c) { return !uncounted.contains(c); });
}

qsizetype countedPrefix(QStringView t, const QString &uncounted, qsizetype room)
{
    // The loop stops on the first counted character past room, so uncounted characters before it
    // stay in. "1 234" with blank uncounted and room 3 ends at 4, giving "1 23"; "12 " with room 2
    // keeps all three.
    qsizetype counted = 0, end = 0;
    for (; end < t.size(); ++end)
        if (!uncounted.contains(t.at(end)) && ++counted > room)
            break;
    return end;
}

Edit::Edit(Form &owner, const QString &name, Component *parent, const QString &className)
    : Component(owner, className, name, parent)
{
}

QString Edit::filtered(const QString &t, bool applyLength) const
{
    QString out;
    if (m_filterChar.isEmpty()) {
        out = t;
    } else {
        out.reserve(t.size());
        for (QChar ch : t)
            if (m_filterChar.contains(ch))
                out.append(ch);
    }
    // The limit cuts what the filter kept and counts every character, uncounted ones included; a
    // limit of 0 or less means none.
    if (applyLength && m_maxLength > 0 && out.size() > m_maxLength)
        out.truncate(m_maxLength);
    return out;
}

void Edit::setText(const QString &t)
{
    QString v = filtered(t, m_maxLengthForCode);
    // Skips only when both the shown and the confirmed text equal v. If the user typed something
    // not yet confirmed, setting the confirmed text again still commits, which replaces the typing
    // and fires the handlers.
    if (v == m_text && v == m_confirmed)
        return;
    commit(v);
}

// Shown and confirmed text are set before OnValidate runs, so the handler reads the new text. A
// text it rewrites is filtered again and becomes the confirmed text. OnChange fires once either
// way.
void Edit::commit(const QString &t)
{
    m_text = t;
    m_confirmed = t;
    changed();
    if (OnValidate) {
        QString v = m_text;
        OnValidate(*this, v);
        if (v != m_text) {
            m_text = filtered(v, m_maxLengthForCode);
            m_confirmed = m_text;
            changed();
        }
    }
    fire(OnChange);
}

LineRule Edit::rule() const
{
    LineRule r;
    if (!m_filterChar.isEmpty())
        r.accepts = [this](QChar ch, const QString &, const QString &) { return m_filterChar.contains(ch); };
    r.limit = m_maxLength;
    r.uncounted = m_uncountedChars;
    r.refused = m_refusedChars;
    r.strictPaste = m_strictPaste;
    return r;
}

TextKept Edit::keeps(const TextChange &c) const
{
    return keepLineChange(m_text, c, rule());
}

TextKept Edit::userInput(const TextChange &c)
{
    QString held;
    const TextKept kept = keepLineChange(m_text, c, rule(), &held);
    // A refused change leaves m_text as it was; held is the text the change would have produced,
    // given to OnRefused, which may throw to the caller.
    if (kept.refused) {
        if (OnRefused)
            OnRefused(*this, held);
        return kept;
    }
    // A change that leaves the text as it is fires nothing.
    if (kept.text == m_text)
        return kept;
    m_text = kept.text;
    noteUserInput();
    changed();
    fire(OnTyping);
    return kept;
}

void Edit::userTyped(const QString &t)
{
    // The whole text is replaced as one change from 0 to its end. keeps() is asked first, so a
    // refused text never reaches userInput and OnRefused does not run.
    const TextChange whole{0, m_text.size(), t};
    if (!keeps(whole).refused)
        userInput(whole);
}

void Edit::userConfirm()
{
    // Commits only when the text differs from the last confirmed one, so Enter followed by leaving
    // fires OnValidate and OnChange once.
    if (m_text == m_confirmed)
        return;
    commit(m_text);
}

bool Edit::userKeyDown(int &key, QChar &keyChar, Qt::KeyboardModifiers shift)
{
    if (OnKeyDown)
        OnKeyDown(*this, key, keyChar, shift);
    // The key survives unless the handler both zeroed the key and nulled the character.
    return key != 0 || !keyChar.isNull();
}

void Edit::setPassword(bool p)
{
    m_password = p;
    changed();
}

void Edit::setTextPrompt(const QString &p)
{
    m_prompt = p;
    changed();
}

void Edit::setFontColor(const QColor &c)
{
    m_fontColor = c;
    changed();
}

void Edit::setTextAlign(Qt::Alignment a)
{
    m_textAlign = a;
    changed();
}

// ---- Memo

Memo::Memo(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TMemo"), name, parent)
{
}

QString Memo::normalise(const QString &t)
{
    // Most texts are already in this form: they are given back as they are, without a copy.
    bool normal = true;
    // This first pass only looks for a lone LF or a lone CR; a CR LF pair is stepped over as one.
    for (qsizetype i = 0; normal && i < t.size(); ++i) {
        if (t[i] == QLatin1Char('\n'))
            normal = false;
        else if (t[i] == QLatin1Char('\r') && i + 1 < t.size() && t[i + 1] == QLatin1Char('\n'))
            ++i; // CR LF as it stays
        else if (t[i] == QLatin1Char('\r'))
            normal = false;
    }
    if (normal)
        return t;
    QString out;
    out.reserve(t.size() + 8);
    // Each CR, with a following LF if there is one, and each lone LF become one CR LF: "a\rb\nc"
    // gives "a\r\nb\r\nc".
    for (qsizetype i = 0; i < t.size(); ++i) {
        QChar c = t[i];
        if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\r\n");
            if (i + 1 < t.size() && t[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

QStringList Memo::lines() const
{
    // An empty memo has no lines rather than one empty line; a text ending in CR LF gives an empty
    // last line.
    if (m_text.isEmpty())
        return {};
    QStringList l = m_text.split(QStringLiteral("\r\n"));
    return l;
}

void Memo::setLines(const QStringList &l)
{
    setText(l.join(QStringLiteral("\r\n")));
}

void Memo::apply(const QString &t, bool fromUser)
{
    QString v = normalise(t);
    // The limit counts each CR LF as two characters.
    if (m_maxLength > 0 && v.size() > m_maxLength)
        v.truncate(m_maxLength);
    if (v == m_text)
        return;
    m_text = v;
    // Code changes are confirmed at once and fire OnChange after OnChangeTracking. User changes
    // are confirmed only in leaving(), so leaving after a code change fires nothing.
    if (fromUser)
        noteUserInput();
    changed();
    fire(OnChangeTracking);
    if (!fromUser) {
        m_confirmed = m_text;
        fire(OnChange);
    }
}

void Memo::setText(const QString &t)
{
    apply(t, false);
}

TextKept Memo::keeps(const TextChange &c) const
{
    return keepMemoChange(m_text, c, m_maxLength);
}

TextKept Memo::userInput(const TextChange &c)
{
    const TextKept kept = keeps(c);
    apply(kept.text, true);
    return kept;
}

void Memo::userTyped(const QString &t)
{
    userInput({0, m_text.size(), t});
}

void Memo::leaving()
{
    // Confirmed catches up with the text, so a second leave without new typing is silent.
    if (m_text == m_confirmed)
        return;
    m_confirmed = m_text;
    fire(OnChange);
}

void Memo::setWordWrap(bool w)
{
    m_wordWrap = w;
    changed();
}

// ---- NumberBox

NumberBox::NumberBox(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TNumberBox"), name, parent), m_text(QStringLiteral("0"))
{
}

QString NumberBox::format(double v) const
{
    return QString::number(v, 'f', m_decimals);
}

void NumberBox::setValue(double v)
{
    setValue(v, true);
}

void NumberBox::setValue(double v, bool fromCode)
{
    // A value set by code makes typedText() null; the confirmation path passes false and keeps it.
    if (fromCode)
        forgetTyped();
    // The value is clamped, then rounded when there are no decimals. With range 0 to 10, 12.6
    // becomes 10 and 3.5 becomes 4.
    if (v < m_min)
        v = m_min;
    if (v > m_max)
        v = m_max;
    if (m_decimals == 0)
        v = std::round(v);
    QString t = format(v);
    // Value and text are both compared because userConfirm clears m_text to force a refresh when
    // the typed value equals the held one. OnChange still fires only when the value changes.
    if (v == m_value && t == m_text)
        return;
    bool valueChanged = v != m_value;
    m_value = v;
    m_text = t;
    m_typing = false;
    changed();
    if (valueChanged)
        fire(OnChange);
}

void NumberBox::setText(const QString &t)
{
    forgetTyped();
    if (t.trimmed().isEmpty()) {
        // An empty box stands for 0, so that what is read, saved and sent is what it shows.
        const bool valueChanged = m_value != 0;
        if (m_text.isEmpty() && !valueChanged)
            return;
        m_value = 0;
        m_text.clear();
        m_typing = false;
        changed();
        if (valueChanged)
            fire(OnChange);
        return;
    }
    bool ok = false;
    // A comma is read as the decimal point. An unparsable text leaves the value and text as they
    // were, without a handler.
    double v = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok)
        setValue(v);
}

TextKept NumberBox::keeps(const TextChange &c) const
{
    LineRule r;
    r.accepts = [this](QChar ch, const QString &left, const QString &right) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
            // No more digits than the largest value has: a longer number could never be the box's value.
            const auto digits = [](const QString &t) {
                return std::count_if(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
            };
            // With the default range 0 to 2147483647 and no decimals, room is 10, so a digit is
            // taken only while left and right together hold fewer than 10 digits.
            const int room = maxDigits() + std::max(m_decimals, 0);
            return (!left.isEmpty() || !right.startsWith(QLatin1Char('-'))) && digits(left) + digits(right) < room;
        }
        if (ch == QLatin1Char('-'))
            return left.isEmpty() && !right.startsWith(QLatin1Char('-')) && m_min < 0;
        const auto hasSeparator = [](const QString &t) {
            return t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('.'));
        };
        if (ch == QLatin1Char(',') || ch == QLatin1Char('.'))
            return m_decimals > 0 && !hasSeparator(left) && !hasSeparator(right);
        return false;
    };
    return keepLineChange(m_text, c, r);
}

TextKept NumberBox::userInput(const TextChange &c)
{
    const TextKept kept = keeps(c);
    userTyped(kept.text);
    return kept;
}

void NumberBox::userTyped(const QString &t)
{
    // The typed text is shown as it is; the value, the range and OnChange wait for userConfirm or
    // takeInQuietly.
    m_typing = true;
    m_typed = t;
    m_text = t;
    noteUserInput();
    fire(OnChangeTracking);
}

void NumberBox::userConfirm()
{
    if (!m_typing)
        return;
    m_typing = false;
    // Recorded before parsing, so typedText() keeps even a text that the range clamps or that
    // fails to parse.
    m_confirmedTyping = m_typed;
    bool ok = false;
    double v = QString(m_typed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (m_typed.trimmed().isEmpty()) {
        // A box left empty holds 0 and shows it.
        m_text.clear();
        // m_text was cleared, so setValue writes "0" as the shown text even when the value already
        // was 0.
        setValue(0, false);
        return;
    }
    if (!ok) {
        // An unparsable text falls back to the held value's text; no handler fires.
        m_text = format(m_value);
        changed();
        return;
    }
    m_text.clear(); // force the text to be set again even for the same value
    setValue(v, false);
}

int NumberBox::maxDigits() const
{
    // The width is the digit count of the integer part of the wider bound, sign excluded: a range
    // of -500 to 99 gives 3.
    const double widest = std::max(std::abs(m_min), std::abs(m_max));
    return int(QString::number(std::floor(widest), 'f', 0).size());
}

void NumberBox::takeInQuietly()
{
    if (!m_typing)
        return;
    // The value follows what is shown; the text, the range rule and the handlers wait for the confirmation.
    if (m_typed.trimmed().isEmpty()) {
        m_value = 0;
        return;
    }
    bool ok = false;
    const double v = QString(m_typed).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // This uses the same rounding and clamp as setValue, but m_text and m_typing stay as typed and
    // no handler fires. An unparsable text leaves the value as it was.
    if (ok)
        m_value = std::clamp(m_decimals == 0 ? std::round(v) : v, m_min, m_max);
}

// ---- DateEdit

DateEdit::DateEdit(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TDateEdit"), name, parent)
{
}

void DateEdit::setDate(const QDate &d)
{
    // Pending typing ends even when the date and text are unchanged. An invalid date shows an
    // empty text.
    m_typing = false;
    QString t = d.isValid() ? formatShortDate(d) : QString();
    if (d == m_date && t == m_text)
        return;
    m_date = d;
    m_text = t;
    changed();
    fire(OnChange);
}

void DateEdit::setText(const QString &t)
{
    // An empty text keeps m_date, so date() still answers the old date while isEmpty() is true.
    if (t.isEmpty()) {
        m_typing = false;
        if (m_text.isEmpty())
            return;
        m_text.clear();
        changed();
        fire(OnChange);
        return;
    }
    // A text that does not parse as a short date is ignored.
    if (auto d = parseShortDate(t))
        setDate(*d);
}

TextKept DateEdit::keeps(const TextChange &c) const
{
    LineRule r;
    r.accepts = [](QChar ch, const QString &, const QString &) {
        return ch.isDigit() || ch == QLatin1Char('/') || ch == QLatin1Char('-') || ch == QLatin1Char('.');
    };
    r.limit = 10;
    // Checked against shownText(), so while typing the change applies to the typed text, not the
    // date's text.
    return keepLineChange(shownText(), c, r);
}

TextKept DateEdit::userInput(const TextChange &c)
{
    const TextKept kept = keeps(c);
    userTyped(kept.text);
    return kept;
}

void DateEdit::userTyped(const QString &t)
{
    // m_text is left alone; the view reads m_typed through shownText() until the confirmation.
    m_typing = true;
    m_typed = t;
    noteUserInput();
}

void DateEdit::userConfirm()
{
    if (!m_typing)
        return;
    // Typing ends before the parse, so after a refused text the edit shows its date again.
    m_typing = false;
    const QString typed = m_typed.trimmed();
    // The view shows the edit's own text again whatever happens below (a date typed as digits gets its separators).
    changed();
    if (typed.isEmpty()) {
        setText(QString());
        return;
    }
    if (const auto d = parseTypedDate(typed)) {
        setDate(*d);
        return;
    }
    static const QString refused = QStringLiteral("'%1' não é uma data válida. Escreva o dia, o mês e o ano, por "
                                                  "exemplo 15/06/2025.");
    // The Error goes to the caller; the date and the text stay as they were.
    throw Error(refused.arg(typed));
}

void DateEdit::takeInQuietly()
{
    if (!m_typing)
        return;
    // A whole date, or an emptied edit, is what a timer reads; a date still being typed leaves the value as it was.
    const QString typed = m_typed.trimmed();
    // Unlike setText, this clears the text without firing OnChange and leaves m_typing set, so the
    // confirmation still runs later. A partial date changes nothing.
    if (typed.isEmpty()) {
        m_text.clear();
    } else if (const auto d = parseTypedDate(typed)) {
        m_date = *d;
        m_text = formatShortDate(*d);
    }
}

} // namespace tv
