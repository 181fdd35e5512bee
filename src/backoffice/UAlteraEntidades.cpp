/*
 * Implements the back-office dialog that changes an entity's kind. "Lê" reads the entity for the
 * typed tax number and shows its name and kind. OK sends the tax number with "N" or "E", taken
 * from the radio buttons. Clear resets the inputs and checks RBN; it runs after a successful
 * change and whenever the form closes, so each opening starts blank, while FormShow only sets the
 * focus. The name input is filled by the read but never sent.
 */
#include "UAlteraEntidades.h"
#include "backoffice.h"

#include "platform/ui/dialogs.h"
#include "service/kzqdata.h"
#include "service/records.h"

// Stays null until the form registry creates the dialog.
TFAlteraEntidades *FAlteraEntidades = nullptr;

TFAlteraEntidades::TFAlteraEntidades()
    : tv::Form(QStringLiteral("TFAlteraEntidades"), QStringLiteral("FAlteraEntidades")),
      Label2(create<tv::Label>(QStringLiteral("Label2"), nullptr)),
      ENIF(create<tv::Edit>(QStringLiteral("ENIF"), nullptr)),
      Button1(create<tv::Button>(QStringLiteral("Button1"), nullptr)),
      Label1(create<tv::Label>(QStringLiteral("Label1"), nullptr)),
      ENomeEntidade(create<tv::Edit>(QStringLiteral("ENomeEntidade"), nullptr)),
      GBTipo(create<tv::Container>(QStringLiteral("TGroupBox"), QStringLiteral("GBTipo"), nullptr)),
      LGBTipo(create<tv::Label>(QStringLiteral("LGBTipo"), &GBTipo)),
      RBN(create<tv::RadioButton>(QStringLiteral("RBN"), &GBTipo)),
      RBE(create<tv::RadioButton>(QStringLiteral("RBE"), &GBTipo)),
      Panel1(create<tv::Container>(QStringLiteral("TPanel"), QStringLiteral("Panel1"), nullptr)),
      BNovoAcessoCancela(create<tv::Button>(QStringLiteral("BNovoAcessoCancela"), &Panel1)),
      BNovoAcessoOK(create<tv::Button>(QStringLiteral("BNovoAcessoOK"), &Panel1)),
      XMLDocument1(create<tv::NonVisual>(QStringLiteral("TXMLDocument"), QStringLiteral("XMLDocument1"), nullptr))
{
    setCaption(QStringLiteral("Altera Entidades"));
    setClientSize(830, 290);
    setFixedSize(true);
    setStayOnTop(true);

    Label2.setText(QStringLiteral("NIF *"));
    Label2.setGeometry(24, 16, 120, 21);
    ENIF.setGeometry(24, 38, 140, 24);
    backoffice::StyleNIF(ENIF);
    Button1.setText(QString::fromUtf8("Lê"));
    Button1.setGeometry(176, 36, 60, 28);

    Label1.setText(QStringLiteral("Nome da entidade *"));
    Label1.setGeometry(24, 74, 300, 21);
    ENomeEntidade.setGeometry(24, 96, 780, 24);
    backoffice::StyleEntityName(ENomeEntidade);

    backoffice::LayOutEntityType(GBTipo, LGBTipo, RBN, RBE);
    backoffice::LayOutEntityBar(Panel1, BNovoAcessoCancela, BNovoAcessoOK);

    Button1.OnClick = [this](tv::Component &s) { Button1Click(s); };
    BNovoAcessoOK.OnClick = [this](tv::Component &s) { BNovoAcessoOKClick(s); };
    BNovoAcessoCancela.OnClick = [this](tv::Component &s) { BNovoAcessoCancelaClick(s); };
    OnShow = [this](tv::Form &f) { FormShow(f); };
    // The close handler empties the inputs, so values never carry over to the next opening.
    OnClose = [this](tv::Form &f, tv::CloseAction &a) { FormClose(f, a); };
}

// Leaves RBN checked, the same default that the read uses for any kind other than "E".
void TFAlteraEntidades::Clear()
{
    ENIF.setText(QString());
    ENomeEntidade.setText(QString());
    RBN.setChecked(true);
    RBE.setChecked(false);
}

void TFAlteraEntidades::Button1Click(tv::Component &)
{
    // Asked also for an empty tax number: the service's answer decides.
    const auto entity = tv::service::RecordReader::parse("LeEntidade", tv::GetIKZQData()->LeEntidade(ENIF.text()));
    // When there is no record, the notice shows and the focus returns to the tax number; the name
    // and radio buttons keep their earlier values.
    if (!entity) {
        tv::dialogs().message(tv::MessageKind::Plain, QString::fromUtf8("Essa entidade não existe!"));
        ENIF.setFocus();
        return;
    }
    ENomeEntidade.setText(entity->text(u"nomeentidade"));
    // Only an exact "E" checks RBE. For example, "e" or an empty kind checks RBN.
    if (entity->text(u"tipoentidade") == QLatin1String("E"))
        RBE.setChecked(true);
    else
        RBN.setChecked(true);
}

void TFAlteraEntidades::BNovoAcessoOKClick(tv::Component &)
{
    // With an empty tax number, OK does nothing and shows nothing.
    if (ENIF.text().isEmpty())
        return;
    // The checked radio goes, whether or not "Lê" ran for this tax number.
    const QString kind = RBN.checked() ? QStringLiteral("N") : QStringLiteral("E");
    const QString error = tv::GetIKZQData()->AlteraTipoEntidade(ENIF.text(), kind);
    // A non-empty answer means the change failed; the inputs stay so the change can be retried.
    if (!error.isEmpty()) {
        tv::dialogs().message(tv::MessageKind::Plain, QStringLiteral("Ocorreu um erro ao criar entidade: ") + error);
        return;
    }
    // After a successful change, the inputs are reset and the focus returns to the tax number for
    // the next entity.
    Clear();
    ENIF.setFocus();
}

void TFAlteraEntidades::BNovoAcessoCancelaClick(tv::Component &)
{
    // Closes with mrCancel through the shared helper, which also triggers FormClose's reset when
    // the close goes through OnClose.
    backoffice::CloseWith(*this, tv::mrCancel);
}

void TFAlteraEntidades::FormShow(tv::Form &)
{
    // Only the focus is set here, because the values were already reset by FormClose or by the
    // last successful change.
    ENIF.setFocus();
}

void TFAlteraEntidades::FormClose(tv::Form &, tv::CloseAction &)
{
    // Resets the inputs whatever the close action is; the action itself is left unchanged.
    Clear();
}
