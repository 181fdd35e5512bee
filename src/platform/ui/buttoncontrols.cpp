// Labels, buttons, check boxes, radios, images and progress bars.
#include "controls.h"
#include "form.h"

namespace tv {

// ---- Label

Label::Label(Form &owner, const QString &name, Component *parent, const QString &className)
    : Component(owner, className, name, parent)
{
}

void Label::setText(const QString &t)
{
    // An unchanged text returns early without syncing the view; the other label setters sync on
    // every call, even with an equal value.
    if (m_text == t)
        return;
    m_text = t;
    changed();
}

void Label::setFontColor(const QColor &c)
{
    m_fontColor = c;
    changed();
}

void Label::setFontSize(int s)
{
    m_fontSize = s;
    changed();
}

void Label::setBold(bool b)
{
    m_bold = b;
    changed();
}

void Label::setElided(bool e)
{
    m_elided = e;
    changed();
}

void Label::setWordWrap(bool w)
{
    m_wordWrap = w;
    changed();
}

void Label::setTextAlign(Qt::Alignment a)
{
    m_textAlign = a;
    changed();
}

// ---- Button

Button::Button(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TButton"), name, parent)
{
}

void Button::setText(const QString &t)
{
    m_text = t;
    changed();
}

void Button::setFontColor(const QColor &c)
{
    m_fontColor = c;
    changed();
}

void Button::setDefault(bool d)
{
    m_default = d;
    changed();
}

void Button::click()
{
    // The handler runs first, and the modal result is passed to the owner only afterwards and only
    // when the owner is modal; a handler that throws means no modal result is set.
    fire(OnClick);
    if (m_modalResult != mrNone && owner().isModal())
        owner().setModalResult(m_modalResult);
}

// ---- CheckBox

CheckBox::CheckBox(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TCheckBox"), name, parent)
{
}

void CheckBox::setText(const QString &t)
{
    m_text = t;
    changed();
}

void CheckBox::setChecked(bool c)
{
    // Setting the current state again does nothing: there is no sync and no OnChange, so a handler
    // that sets the same state does not recurse.
    if (c == m_checked)
        return;
    m_checked = c;
    changed();
    fire(OnChange);
}

// ---- RadioButton

RadioButton::RadioButton(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TRadioButton"), name, parent)
{
}

void RadioButton::setText(const QString &t)
{
    m_text = t;
    changed();
}

bool RadioButton::sameGroup(const RadioButton &other) const
{
    // A radio never counts as its own group mate, which keeps the unchecking loop in setChecked
    // from touching this radio.
    if (&other == this)
        return false;
    // Once either radio has a group name, only equal names group them: for example "a" and "" do
    // not share a group, even under the same parent.
    if (!m_group.isEmpty() || !other.m_group.isEmpty())
        return m_group == other.m_group;
    // Two radios with no group names share a group when they sit under the same logical parent.
    return other.parent() == parent();
}

void RadioButton::setChecked(bool c)
{
    if (c == m_checked)
        return;
    m_checked = c;
    changed();
    // m_checked is already true here, so a handler of a radio unchecked below sees this one as
    // checked.
    if (c) {
        // The scan covers every component of the form, not only siblings, so named groups can span
        // containers; each radio that is unchecked is synced and fires its own OnChange before
        // this radio's OnChange.
        for (Component *comp : owner().components()) {
            auto *r = dynamic_cast<RadioButton *>(comp);
            if (r && r->m_checked && sameGroup(*r)) {
                r->m_checked = false;
                r->changed();
                r->fire(r->OnChange);
            }
        }
    }
    fire(OnChange);
}

// ---- Image

Image::Image(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TImage"), name, parent)
{
}

void Image::setPicture(const QString &resource)
{
    m_picture = resource;
    changed();
}

// ---- ProgressBar

ProgressBar::ProgressBar(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TProgressBar"), name, parent)
{
}

void ProgressBar::setValue(double v)
{
    // An equal value skips the sync; nothing here clamps the value to the range that setMin and
    // setMax set.
    if (v == m_value)
        return;
    m_value = v;
    changed();
}

void ProgressBar::setMin(double v)
{
    m_min = v;
    changed();
}

void ProgressBar::setMax(double v)
{
    m_max = v;
    changed();
}

} // namespace tv
