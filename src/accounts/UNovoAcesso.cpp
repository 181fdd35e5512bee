/*
 * Builds and drives the password-change dialog. The constructor lays out four caption/input/mark
 * rows, the message label and two buttons, then binds OK, Cancel and show to the handlers.
 * PrimeiroAcesso stores the user name and temporary password in m_entregue and shows the dialog
 * modally. FormShow takes that hand-over once, sets m_semSessao, drops any old m_pendente, and
 * fills or locks the inputs depending on whether the main form has a session. The OK handler
 * checks the old password through Login, which fills the l* fields, asks the data service for the
 * change, and signs in again with the new password. It then either leaves m_pendente for the main
 * form's sign-in command or opens the session in the main form.
 */
#include "UNovoAcesso.h"
#include "encrippwd.h"
#include "session.h"

#include "mainform/TTabbedForm.h"
#include "platform/ui/application.h"
#include "service/kzqdata.h"
#include "service/records.h"

#include <utility>

// Stays null until the form registry creates the dialog; ShowSignIn tests it before taking a
// pending entry.
TFNovoAcesso *FNovoAcesso = nullptr;

namespace {

// Counted in QString units (UTF-16 code units) and checked only when all four inputs are filled;
// the prompts and the error text state the same 6.
constexpr int kMinimoCarateres = 6;

void focusInput(tv::Component &c)
{
    // A disabled input (the user name of an open session) cannot take the focus.
    if (c.enabled())
        c.setFocus();
}

} // namespace

// Every child component is created with no parent and kept as a reference member; text, geometry
// and events are set in the body.
TFNovoAcesso::TFNovoAcesso()
    : tv::Form(QStringLiteral("TFNovoAcesso"), QStringLiteral("FNovoAcesso")),
      Label1(create<tv::Label>(QStringLiteral("Label1"), nullptr)),
      EUser(create<tv::Edit>(QStringLiteral("EUser"), nullptr)),
      Label2(create<tv::Label>(QStringLiteral("Label2"), nullptr)),
      EPasswordAnt(create<tv::Edit>(QStringLiteral("EPasswordAnt"), nullptr)),
      Label3(create<tv::Label>(QStringLiteral("Label3"), nullptr)),
      EPasswordNova1(create<tv::Edit>(QStringLiteral("EPasswordNova1"), nullptr)),
      Label4(create<tv::Label>(QStringLiteral("Label4"), nullptr)),
      EPasswordNova2(create<tv::Edit>(QStringLiteral("EPasswordNova2"), nullptr)),
      ErroEUser(create<tv::Label>(QStringLiteral("ErroEUser"), nullptr)),
      ErroEPasswordAnt(create<tv::Label>(QStringLiteral("ErroEPasswordAnt"), nullptr)),
      ErroEPasswordNova1(create<tv::Label>(QStringLiteral("ErroEPasswordNova1"), nullptr)),
      ErroEPasswordNova2(create<tv::Label>(QStringLiteral("ErroEPasswordNova2"), nullptr)),
      LDadosInvalidos(create<tv::Label>(QStringLiteral("LDadosInvalidos"), nullptr)),
      BNovoAcessoOK(create<tv::Button>(QStringLiteral("BNovoAcessoOK"), nullptr)),
      BNovoAcessoCancela(create<tv::Button>(QStringLiteral("BNovoAcessoCancela"), nullptr)),
      XMLDocument1(create<tv::NonVisual>(QStringLiteral("TXMLDocument"), QStringLiteral("XMLDocument1"), nullptr))
{
    setCaption(QStringLiteral("Alterar acessos"));
    setClientSize(400, 260);
    setFixedSize(true);
    setStayOnTop(true);

    struct Row
    {
        tv::Label &caption;
        const char16_t *text;
        tv::Edit &input;
        tv::Label &mark;
    };
    // Each row pairs a caption with its text, its input and the red "!" mark beside it, so one
    // loop lays out all four.
    const Row rows[] = {
        {Label1, u"Utilizador:", EUser, ErroEUser},
        {Label2, u"Senha  antiga:", EPasswordAnt, ErroEPasswordAnt},
        {Label3, u"Nova senha:", EPasswordNova1, ErroEPasswordNova1},
        {Label4, u"Repita nova senha:", EPasswordNova2, ErroEPasswordNova2},
    };
    // Rows start at y 20 and step by 36, so the four rows sit at 20, 56, 92 and 128. The loop
    // leaves top at 164, which puts the message label at 168 (ending at 212) and the buttons at
    // 220 (ending at 250), inside the 260-high client area.
    int top = 20;
    for (const Row &r : rows) {
        r.caption.setText(QString::fromUtf16(r.text));
        r.caption.setGeometry(20, top + 2, 130, 21);
        r.input.setGeometry(156, top, 190, 24);
        r.mark.setText(QStringLiteral("!"));
        r.mark.setGeometry(352, top - 6, 24, 34);
        r.mark.setFontColor(QColor::fromRgba(accounts::kVermelho));
        r.mark.setFontSize(25);
        // Marks start hidden; only the OK handler's final branch shows them, and FormShow hides
        // them again.
        r.mark.setVisible(false);
        top += 36;
    }
    // The three password inputs are masked; the user name input is not.
    for (tv::Edit *e : {&EPasswordAnt, &EPasswordNova1, &EPasswordNova2})
        e->setPassword(true);
    EPasswordNova1.setTextPrompt(QStringLiteral("Min. 6 carateres"));
    EPasswordNova2.setTextPrompt(QStringLiteral("Min. 6 carateres"));

    LDadosInvalidos.setGeometry(8, top + 4, 384, 44);
    LDadosInvalidos.setFontColor(QColor::fromRgba(accounts::kVermelho));
    LDadosInvalidos.setTextAlign(Qt::AlignCenter);
    LDadosInvalidos.setWordWrap(true);
    LDadosInvalidos.setVisible(false);

    BNovoAcessoOK.setText(QStringLiteral("OK"));
    BNovoAcessoOK.setGeometry(90, top + 56, 100, 30);
    BNovoAcessoOK.setDefault(true);
    BNovoAcessoOK.setFontColor(QColor::fromRgba(accounts::kVerde));
    BNovoAcessoCancela.setText(QStringLiteral("Cancelar"));
    BNovoAcessoCancela.setCancel(true);
    BNovoAcessoCancela.setGeometry(210, top + 56, 100, 30);
    BNovoAcessoCancela.setFontColor(QColor::fromRgba(accounts::kVermelho));

    // Each event is routed to the member handler of this form.
    BNovoAcessoOK.OnClick = [this](tv::Component &s) { BNovoAcessoOKClick(s); };
    BNovoAcessoCancela.OnClick = [this](tv::Component &s) { BNovoAcessoCancelaClick(s); };
    OnShow = [this](tv::Form &f) { FormShow(f); };
}

// Forwards to accounts::encrippwd with the constants from the client settings, so every scrambled
// password sent from this dialog uses the same pair.
QString TFNovoAcesso::encrippwd(const QString &aencritar) const
{
    return accounts::encrippwd(aencritar);
}

// Sends the user name with the scrambled password and parses the answer as a "login" record. With
// no record, lUser and lPwd are emptied, which is the failure test the callers use; lnif and the
// entity fields keep their earlier values. On success, lPwd holds the record's own "password"
// field, not the typed text, and that value is later sent as the old password to Alteralogin.
void TFNovoAcesso::Login(const QString &User, const QString &Pwd)
{
    const auto login = tv::service::RecordReader::parse(
        "login", accounts::withDataService(
                     [&, scrambled = encrippwd(Pwd)](const tv::IKZQData &d) { return d.login(User, scrambled); }));
    if (!login) {
        lUser.clear();
        lPwd.clear();
        return;
    }
    const QString user = login->text(u"utilizador");
    const QString pwd = login->text(u"password");
    const QString nif = login->text(u"nif");
    // Both the name and the kind come back empty when the tax number has no entity record.
    const accounts::AccountEntity ent = accounts::ReadAccountEntity(nif);
    lUser = user;
    lPwd = pwd;
    lnif = nif;
    lnomeentidade = ent.nome;
    ltipoentidade = ent.tipo;
}

void TFNovoAcesso::FormShow(tv::Form &)
{
    TTabbedForm &main = accounts::MainForm();
    // std::exchange takes the first-access hand-over and empties the member in one step, so the
    // hand-over applies to this showing only; a later showing from the tools menu starts without
    // it.
    const std::optional<Entrada> entregue = std::exchange(m_entregue, std::nullopt);
    // True only when there is neither an open session nor a hand-over. It decides whether a
    // successful change leaves a pending entry instead of touching the main form's session.
    m_semSessao = !main.cSessaoIniciada && !entregue;
    // A pending entry from an earlier showing that was never taken is dropped here.
    m_pendente.reset();
    if (main.cSessaoIniciada) {
        // A back-office user (2 or 3) signed in with the user name; the header then holds the tax number of the
        // entity picked in the entity list, not the account.
        EUser.setText(main.TipoUser >= 2 ? main.User : main.get<tv::Label>(QStringLiteral("LContribuinte")).text());
        // The session's user name is locked, and focusInput will not try to focus this input
        // afterwards.
        EUser.setEnabled(false);
        EPasswordAnt.setText(QString());
        EPasswordAnt.setFocus();
    } else {
        EUser.setEnabled(true);
        EUser.setText(entregue ? entregue->user : QString());
        EPasswordAnt.setText(entregue ? entregue->pwd : QString());
        // With a hand-over the old password is already filled in, so the focus goes straight to
        // the new password.
        if (entregue)
            EPasswordNova1.setFocus();
        else
            EUser.setFocus();
    }
    // The new-password inputs, the message and every mark are reset on each showing, whichever
    // branch ran above.
    EPasswordNova1.setText(QString());
    EPasswordNova2.setText(QString());
    LDadosInvalidos.setText(QString());
    LDadosInvalidos.setVisible(false);
    for (tv::Label *m : {&ErroEUser, &ErroEPasswordAnt, &ErroEPasswordNova1, &ErroEPasswordNova2})
        m->setVisible(false);
}

int TFNovoAcesso::PrimeiroAcesso(const QString &User, const QString &Pwd)
{
    m_entregue = Entrada{User, Pwd};
    return showModal();
}

// Puts the text in the shared message label and moves the focus to the given input when it is
// enabled; the red marks are left as they are.
void TFNovoAcesso::showError(const QString &text, tv::Component &focus)
{
    LDadosInvalidos.setText(text);
    LDadosInvalidos.setVisible(true);
    focusInput(focus);
}

void TFNovoAcesso::BNovoAcessoOKClick(tv::Component &)
{
    const QString user = EUser.text();
    const QString antiga = EPasswordAnt.text();
    const QString nova1 = EPasswordNova1.text();
    const QString nova2 = EPasswordNova2.text();

    // The current password is checked first, even while a new one is missing.
    if (!user.isEmpty() && !antiga.isEmpty()) {
        Login(user, antiga);
        // A failed check ends the handler with the focus on the user name. When the user name or
        // the old password is empty, this check is skipped and the final branch reports the empty
        // inputs instead.
        if (lUser.isEmpty() || lPwd.isEmpty()) {
            showError(QStringLiteral("Utilizador/Senha inválida!"), EUser);
            return;
        }
    }

    // Only with all four inputs filled does the change go ahead; otherwise control falls through
    // to the marks at the end.
    if (!user.isEmpty() && !antiga.isEmpty() && !nova1.isEmpty() && !nova2.isEmpty()) {
        // Every input is filled: no mark stays beside one.
        for (tv::Label *m : {&ErroEUser, &ErroEPasswordAnt, &ErroEPasswordNova1, &ErroEPasswordNova2})
            m->setVisible(false);
        // The mismatch is checked before the length. For example, "abc" and "abd" report the
        // mismatch, while "abc" typed twice reports the length.
        if (nova1 != nova2) {
            showError(QStringLiteral("Confirmação da nova senha é diferente"), EPasswordNova2);
            return;
        }
        if (nova1.size() < kMinimoCarateres) {
            showError(QStringLiteral("Nova senha tem deve ter pelo menos 6 carateres!"), EPasswordNova1);
            return;
        }
        LDadosInvalidos.setVisible(false);
        // The change is sent with lUser and lPwd from the Login just done, together with the new
        // password scrambled. Any non-empty answer is taken as the refusal text and shown as it
        // is.
        const QString recusa = accounts::withDataService(
            [&, nova = encrippwd(nova1)](const tv::IKZQData &d) { return d.Alteralogin(lUser, lPwd, nova); });
        // A change the service refused must not look done: signing in again with a "new" password equal to the
        // one in force would otherwise open the session over the unchanged (possibly temporary) password.
        if (!recusa.isEmpty()) {
            showError(recusa, EPasswordNova1);
            return;
        }
        // Signing in with the new password confirms the change and refills the l* fields that the
        // session opening below reads.
        Login(user, nova1);
        if (lUser.isEmpty() || lPwd.isEmpty()) {
            showError(QStringLiteral("Utilizador/Senha inválida!"), EUser);
            return;
        }
        LDadosInvalidos.setText(QString());
        LDadosInvalidos.setVisible(false);

        TTabbedForm &main = accounts::MainForm();
        // There are three outcomes. A signed-out showing from the tools menu leaves a pending
        // entry. A back-office session (TipoUser 2 or more) only flips the flag and the button.
        // Any other case (a first access, or a session with TipoUser below 2) writes the header
        // from the last Login.
        if (m_semSessao) {
            // Opening the session here would skip the sign-in's checks (period, tax number), its account kind,
            // face and layout: the sign-in command does all of it with these.
            m_pendente = Entrada{user, nova1};
        } else if (main.cSessaoIniciada && main.TipoUser >= 2) {
            // A back-office session keeps the entity picked in the entity list in its header.
            accounts::MarkSessionOpen(main);
        } else {
            accounts::ShowSessionOpen(main, lnif, lnomeentidade, ltipoentidade);
        }
        // Closing the tools menu while it is not shown has no effect.
        if (tv::Form *ferramentas = tv::app().findForm(QStringLiteral("FFerramentas"));
            ferramentas && ferramentas->visible())
            ferramentas->close();
        // The dialog closes the way it was opened: a modal showing returns mrOk to the caller of
        // showModal.
        if (isModal())
            setModalResult(tv::mrOk);
        else
            close();
        return;
    }

    // Each mark shows for an empty input. The new-password marks also show when both are filled
    // but differ, which can only happen here when the user name or old password is missing. For
    // example, nova1 "abcdef" with nova2 empty marks only the second.
    ErroEUser.setVisible(user.isEmpty());
    ErroEPasswordAnt.setVisible(antiga.isEmpty());
    ErroEPasswordNova1.setVisible(nova1.isEmpty() || (!nova2.isEmpty() && nova1 != nova2));
    ErroEPasswordNova2.setVisible(nova2.isEmpty() || (!nova1.isEmpty() && nova1 != nova2));
    // The focus goes to the first new-password input whichever inputs are marked.
    showError(QStringLiteral("Corriga os campos assinalados!"), EPasswordNova1);
}

// Nothing is sent. A modal showing returns mrCancel, and m_pendente is left as it is until the
// next showing.
void TFNovoAcesso::BNovoAcessoCancelaClick(tv::Component &)
{
    if (isModal())
        setModalResult(tv::mrCancel);
    else
        close();
}
