// The views of labels, buttons, check boxes, radios, images and progress bars.
#include "busy.h"
#include "pictures.h"
#include "platform/ui/controls.h"
#include "viewbase.h"
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace tv::views {

namespace {

class ClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // Called on a left-button release inside the label; when empty, clicks do nothing.
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Releasing outside the label cancels the click, as with a button: pressing on it and
        // dragging away calls nothing.
        if (e->button() == Qt::LeftButton && onClick && rect().contains(e->position().toPoint()))
            onClick();
    }
};

class LabelView : public View
{
public:
    LabelView(Label &c, ClickLabel *w) : View(c, w), m_l(c), m_q(w)
    {
        w->onClick = [this]() { user([this]() { m_l.userClick(); }); };
    }
    void update() override
    {
        m_q->setWordWrap(m_l.wordWrap());
        m_q->setAlignment(m_l.textAlign());
        applyColor(m_q, QPalette::WindowText, m_l.fontColor());
        QFont f = m_q->font();
        if (m_l.fontSize() > 0)
            f.setPixelSize(m_l.fontSize() * 4 / 3);
        f.setBold(m_l.bold());
        m_q->setFont(f);
        const QString text = display(m_l.text());
        if (m_l.elided() && !m_l.wordWrap()) {
            // The room leaves out the margin on both sides: a label 100 wide with margin 4 elides
            // its text to 92 pixels.
            const int room = m_l.width() - 2 * m_q->margin();
            const QString shown = m_q->fontMetrics().elidedText(text, Qt::ElideRight, room);
            m_q->setText(shown);
            // The tooltip carries the full text only when it was cut; otherwise it is cleared.
            m_q->setToolTip(shown == text ? QString() : text);
        } else {
            m_q->setText(text);
        }
    }

private:
    Label &m_l;
    ClickLabel *m_q;
};

class RadioView : public View
{
public:
    RadioView(RadioButton &c, QRadioButton *w) : View(c, w), m_r(c), m_q(w)
    {
        // Qt's own exclusivity would uncheck sibling radios by itself. Here each radio's checked
        // state comes only from its component.
        w->setAutoExclusive(false);
        watchPress(w);
        QObject::connect(w, &QRadioButton::clicked, [this]() {
            const bool pressed = !pressRefused();
            // Qt has already toggled the widget when clicked is emitted, so a refused or read-only
            // click puts back the component's state.
            if (!pressed || m_r.readOnly() || refusedClick(m_q)) {
                m_q->setChecked(m_r.checked());
                return;
            }
            user([this]() {
                m_r.userClick();
                if (m_r.OnClick)
                    m_r.OnClick(m_r);
            });
            // After the handlers run, the widget shows whatever state the component ended with,
            // which may differ from Qt's toggle.
            m_q->setChecked(m_r.checked());
        });
    }
    void update() override
    {
        m_q->setText(m_r.text());
        m_q->setChecked(m_r.checked());
    }

private:
    RadioButton &m_r;
    QRadioButton *m_q;
};

class CheckView : public View
{
public:
    CheckView(CheckBox &c, QCheckBox *w) : View(c, w), m_k(c), m_q(w)
    {
        watchPress(w);
        QObject::connect(w, &QCheckBox::clicked, [this]() {
            const bool pressed = !pressRefused();
            if (pressed && !m_k.readOnly() && !refusedClick(m_q))
                user([this]() { m_k.userToggle(); });
            // Qt toggled the box already, so this makes it match the component in every case. For
            // example, a read-only box clicked to checked shows unchecked again.
            m_q->setChecked(m_k.checked());
        });
    }
    void update() override
    {
        m_q->setText(m_k.text());
        m_q->setChecked(m_k.checked());
    }

private:
    CheckBox &m_k;
    QCheckBox *m_q;
};

class ButtonView : public View
{
public:
    ButtonView(Button &c, QPushButton *w) : View(c, w), m_b(c), m_q(w)
    {
        // Without this, Qt can make a focused button the default one. Here only the component's
        // isDefault decides, in update.
        w->setAutoDefault(false);
        watchPress(w);
        QObject::connect(w, &QPushButton::clicked, [this]() {
            const bool pressed = !pressRefused();
            if (pressed && !refusedClick(m_q))
                user([this]() { m_b.userClick(); });
        });
    }
    void update() override
    {
        m_q->setText(m_b.text());
        m_q->setDefault(m_b.isDefault());
        applyColor(m_q, QPalette::ButtonText, m_b.fontColor());
    }

private:
    Button &m_b;
    QPushButton *m_q;
};

class ImageView : public View
{
public:
    ImageView(Image &c, ClickLabel *w) : View(c, w), m_i(c), m_q(w)
    {
        w->setAlignment(Qt::AlignCenter);
        w->setCursor(Qt::PointingHandCursor);
        // An image covers whatever lies beneath it (two pictures sharing a toolbar place show only the upper one).
        w->setAutoFillBackground(true);
        w->onClick = [this]() {
            // Clicks on an image whose component is disabled are dropped.
            if (m_i.enabled())
                user([this]() { m_i.userClick(); });
        };
    }
    void update() override
    {
        // Drawn again only when the picture or its place changes, not at every change of the image's state. A
        // picture larger than its place shows whole, made smaller.
        const QSize place = m_i.geometry().size();
        // The same picture name and the same place size mean nothing to redraw, so other state
        // changes cost nothing.
        if (m_shown && m_i.picture() == m_picture && place == m_place)
            return;
        m_shown = true;
        m_picture = m_i.picture();
        m_place = place;
        QPixmap p = pictureFor(m_picture, m_q);
        // Pictures are only ever shrunk: a 200x100 picture in a 50x50 place becomes 50x25, while a
        // 30x30 one stays as it is.
        if (!p.isNull() && !place.isEmpty() && (p.width() > place.width() || p.height() > place.height()))
            p = p.scaled(place, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // A null pixmap leaves the previously shown pixmap in place.
        if (!p.isNull())
            m_q->setPixmap(p);
    }

private:
    Image &m_i;
    ClickLabel *m_q;
    QString m_picture;
    QSize m_place;
    bool m_shown = false;
};

class ProgressView : public View
{
public:
    ProgressView(ProgressBar &c, QProgressBar *w) : View(c, w), m_p(c), m_q(w) {}
    void update() override
    {
        // min, max and value are cut to int, so any fractional part is dropped.
        m_q->setRange(int(m_p.min()), int(m_p.max()));
        m_q->setValue(int(m_p.value()));
        m_q->setTextVisible(false);
    }

private:
    ProgressBar &m_p;
    QProgressBar *m_q;
};

} // namespace

QWidget *createButtonView(Component &c, QWidget *host, ViewSet &set)
{
    // The first matching type wins, so a component that derives from more than one of these types
    // gets the earlier view. Any other component gets nullptr.
    if (auto *x = dynamic_cast<Label *>(&c))
        return set.add<LabelView>(*x, new ClickLabel(host));
    if (auto *x = dynamic_cast<RadioButton *>(&c))
        return set.add<RadioView>(*x, new QRadioButton(host));
    if (auto *x = dynamic_cast<CheckBox *>(&c))
        return set.add<CheckView>(*x, new QCheckBox(host));
    if (auto *x = dynamic_cast<Button *>(&c))
        return set.add<ButtonView>(*x, new QPushButton(host));
    if (auto *x = dynamic_cast<Image *>(&c))
        return set.add<ImageView>(*x, new ClickLabel(host));
    if (auto *x = dynamic_cast<ProgressBar *>(&c))
        return set.add<ProgressView>(*x, new QProgressBar(host));
    return nullptr;
}

} // namespace tv::views
