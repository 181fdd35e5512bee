#include "UCaixaConfirma.h"
#include <QFontMetrics>
#include <QGuiApplication>

TFCaixaConfirma *FCaixaConfirma = nullptr;

namespace {
constexpr int kNormalHeight = 121;
constexpr int kNormalTextHeight = 65;
constexpr int kLongHeight = 200;
constexpr int kLongTextHeight = 144;

// The height a question takes, wrapped at the given width in the font the box draws it with (0 without a screen
// to draw on).
int questionHeight(const QString &question, int width)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 0;
    const QFontMetrics fm(QGuiApplication::font());
    const QString text = QString(question).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text).height();
}
} // namespace

TFCaixaConfirma::TFCaixaConfirma()
    : tv::Form(QStringLiteral("TFCaixaConfirma"), QStringLiteral("FCaixaConfirma")),
      Panel1(create<tv::Container>(QStringLiteral("TPanel"), QStringLiteral("Panel1"), nullptr)),
      BSim(create<tv::Button>(QStringLiteral("BSim"), &Panel1)),
      BNao(create<tv::Button>(QStringLiteral("BNao"), &Panel1)),
      Panel2(create<tv::Container>(QStringLiteral("TPanel"), QStringLiteral("Panel2"), nullptr)),
      Image1(create<tv::Image>(QStringLiteral("Image1"), &Panel2)),
      LTexto(create<tv::Label>(QStringLiteral("LTexto"), &Panel2))
{
    setCaption(QStringLiteral("Aviso"));
    setClientSize(411, kNormalHeight);
    setFixedSize(true);
    setNoBorderIcons(true);
    setStayOnTop(true);
    setEscapeCloses(true); // and a close answers "Não" (below)

    Panel1.setAlign(tv::Align::Bottom);
    Panel1.setGeometry(0, 80, 411, 41);
    BSim.setGeometry(226, 10, 80, 22);
    BSim.setText(QStringLiteral("Sim"));
    BSim.setDefault(true);
    BSim.setModalResult(tv::mrYes);
    BSim.OnClick = [this](tv::Component &s) { BSimClick(s); };
    BNao.setGeometry(314, 10, 80, 22);
    BNao.setText(QStringLiteral("Não"));
    BNao.OnClick = [this](tv::Component &s) { BNaoClick(s); };

    Panel2.setAlign(tv::Align::Client);
    Panel2.setGeometry(0, 0, 411, 80);
    Image1.setGeometry(8, 16, 48, 48);
    Image1.setPicture(QStringLiteral("warning"));
    LTexto.setGeometry(64, 9, 337, kNormalTextHeight);
    LTexto.setWordWrap(true);
    LTexto.setTextAlign(Qt::AlignLeft | Qt::AlignTop);

    OnShow = [this](tv::Form &) { m_answered = false; };
    // Closed by any other means than its two buttons, the box answers "Não".
    OnClose = [this](tv::Form &, tv::CloseAction &) {
        if (!m_answered && m_vSim)
            *m_vSim = false;
    };
}

void TFCaixaConfirma::answer(bool yes)
{
    m_answered = true;
    if (m_vSim)
        *m_vSim = yes;
}

void TFCaixaConfirma::BSimClick(tv::Component &)
{
    answer(true);
    close();
}

void TFCaixaConfirma::BNaoClick(tv::Component &)
{
    answer(false);
    close();
}

bool TFCaixaConfirma::Ask(const QString &question, bool enlarged)
{
    BSim.setFocus();
    LTexto.setText(question);
    // The long close question has its taller box; any question longer than its box makes the box as tall as the
    // question needs, so that no line is lost.
    const int textHeight =
        std::max(enlarged ? kLongTextHeight : kNormalTextHeight, questionHeight(question, LTexto.width()));
    const bool grown = textHeight != kNormalTextHeight;
    if (grown) {
        setClientHeight(kNormalHeight - kNormalTextHeight + textHeight);
        LTexto.setHeight(textHeight);
    }
    struct Restore
    {
        TFCaixaConfirma &f;
        bool on;
        ~Restore()
        {
            if (on) {
                f.setClientHeight(kNormalHeight);
                f.LTexto.setHeight(kNormalTextHeight);
            }
        }
    } restore{*this, grown};
    showModal();
    return m_vSim ? *m_vSim : m_answered && modalResult() == tv::mrYes;
}
