/*
 * Implements the back-office dialog that changes an entity's e-mail address. "Lê" reads the entity
 * record for the typed tax number and copies its e-mail into the address input. OK sends the tax
 * number with the address to the data service; when no error text comes back, it empties both
 * inputs for the next entity. Showing the form also empties them, and Cancel closes it through the
 * shared back-office helper.
 */
#include "UAlteraEMail.h"
#include "backoffice.h"

#include "platform/ui/dialogs.h"
#include "service/kzqdata.h"
#include "service/records.h"

// Stays null until the form registry creates the dialog.
TFAlteraEMail *FAlteraEMail = nullptr;

namespace {
// The entity's own form holds 50 characters: a longer address would come back cut.
constexpr int kEmailMax = 50;
} // namespace

TFAlteraEMail::TFAlteraEMail()
    : tv::Form(QStringLiteral("TFAlteraEMail"), QStringLiteral("FAlteraEMail")),
      Label2(create<tv::Label>(QStringLiteral("Label2"), nullptr)),
      ENIF(create<tv::Edit>(QStringLiteral("ENIF"), nullptr)),
      Button1(create<tv::Button>(QStringLiteral("Button1"), nullptr)),
      Label1(create<tv::Label>(QStringLiteral("Label1"), nullptr)),
      EEMailEntidade(create<tv::Edit>(QStringLiteral("EEMailEntidade"), nullptr)),
      Panel1(create<tv::Container>(QStringLiteral("TPanel"), QStringLiteral("Panel1"), nullptr)),
      BNovoAcessoCancela(create<tv::Button>(QStringLiteral("BNovoAcessoCancela"), &Panel1)),
      BNovoAcessoOK(create<tv::Button>(QStringLiteral("BNovoAcessoOK"), &Panel1)),
      XMLDocument1(create<tv::NonVisual>(QStringLiteral("TXMLDocument"), QStringLiteral("XMLDocument1"), nullptr))
{
    setCaption(QStringLiteral("Altera Entidades"));
    setClientSize(420, 138);
    setFixedSize(true);
    setStayOnTop(true);

    Label2.setText(QStringLiteral("NIF *"));
    Label2.setGeometry(16, 8, 120, 19);
    ENIF.setGeometry(16, 26, 140, 24);
    backoffice::StyleNIF(ENIF);
    Button1.setText(QString::fromUtf8("Lê"));
    Button1.setGeometry(166, 24, 60, 28);

    Label1.setText(QStringLiteral("Email entidade *"));
    Label1.setGeometry(16, 52, 300, 19);
    EEMailEntidade.setGeometry(16, 70, 388, 24);
    EEMailEntidade.setMaxLength(kEmailMax);
    EEMailEntidade.setTag(1);
    EEMailEntidade.setHint(QStringLiteral("Email da entidade"));

    // The panel takes the bottom 44 pixels of the 138-high client area (y 94) and is aligned to
    // the bottom.
    Panel1.setGeometry(0, 138 - 44, 420, 44);
    Panel1.setAlign(tv::Align::Bottom);
    backoffice::StyleCancel(BNovoAcessoCancela);
    BNovoAcessoCancela.setGeometry(196, 7, 100, 30);
    backoffice::StyleOK(BNovoAcessoOK);
    BNovoAcessoOK.setGeometry(304, 7, 100, 30);

    Button1.OnClick = [this](tv::Component &s) { Button1Click(s); };
    BNovoAcessoOK.OnClick = [this](tv::Component &s) { BNovoAcessoOKClick(s); };
    BNovoAcessoCancela.OnClick = [this](tv::Component &s) { BNovoAcessoCancelaClick(s); };
    OnShow = [this](tv::Form &f) { FormShow(f); };
}

void TFAlteraEMail::Button1Click(tv::Component &)
{
    const auto entity = tv::service::RecordReader::parse("LeEntidade", tv::GetIKZQData()->LeEntidade(ENIF.text()));
    // When there is no record for the tax number, including an empty one, the dialog shows the
    // notice and returns the focus to the tax number. The address input keeps whatever it held.
    if (!entity) {
        tv::dialogs().message(tv::MessageKind::Plain, QString::fromUtf8("Essa entidade não existe!"));
        ENIF.setFocus();
        return;
    }
    EEMailEntidade.setText(entity->text(u"email"));
}

void TFAlteraEMail::BNovoAcessoOKClick(tv::Component &)
{
    // With an empty tax number, OK does nothing and shows nothing.
    if (ENIF.text().isEmpty())
        return;
    // The address goes as typed, also when empty: the service decides whether it is acceptable.
    const QString error = tv::GetIKZQData()->AlteraEMailEntidade(ENIF.text(), EEMailEntidade.text());
    // The service's error text follows the fixed prefix, and both inputs stay filled so they can
    // be corrected and sent again.
    if (!error.isEmpty()) {
        tv::dialogs().message(tv::MessageKind::Plain, QStringLiteral("Ocorreu um erro ao criar entidade: ") + error);
        return;
    }
    // After a successful change, the inputs are emptied and the focus returns to the tax number
    // for the next entity.
    ENIF.setText(QString());
    EEMailEntidade.setText(QString());
    ENIF.setFocus();
}

void TFAlteraEMail::BNovoAcessoCancelaClick(tv::Component &)
{
    // Closes with mrCancel through the shared helper; the inputs are emptied again on the next
    // showing.
    backoffice::CloseWith(*this, tv::mrCancel);
}

void TFAlteraEMail::FormShow(tv::Form &)
{
    // Each showing starts with both inputs empty.
    ENIF.setText(QString());
    EEMailEntidade.setText(QString());
    ENIF.setFocus();
}
