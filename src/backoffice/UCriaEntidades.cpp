/*
 * Builds the window that registers a new entity on the data service. OK reads the type from the
 * radio pair and requires name, tax number and e-mail. It then sends an entity block and, on
 * success, empties the fields with Clear for the next entry. Closing calls Clear too, so every
 * opening starts empty with type "N".
 */
#include "UCriaEntidades.h"
#include "backoffice.h"

#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "service/kzqdata.h"

TFCriaEntidades *FCriaEntidades = nullptr;

TFCriaEntidades::TFCriaEntidades()
    : tv::Form(QStringLiteral("TFCriaEntidades"), QStringLiteral("FCriaEntidades")),
      Label1(create<tv::Label>(QStringLiteral("Label1"), nullptr)),
      ENomeEntidade(create<tv::Edit>(QStringLiteral("ENomeEntidade"), nullptr)),
      Label2(create<tv::Label>(QStringLiteral("Label2"), nullptr)),
      ENIF(create<tv::Edit>(QStringLiteral("ENIF"), nullptr)),
      Label3(create<tv::Label>(QStringLiteral("Label3"), nullptr)),
      EEmail(create<tv::Edit>(QStringLiteral("EEmail"), nullptr)),
      GBTipo(create<tv::Container>(QStringLiteral("TGroupBox"), QStringLiteral("GBTipo"), nullptr)),
      LGBTipo(create<tv::Label>(QStringLiteral("LGBTipo"), &GBTipo)),
      RBN(create<tv::RadioButton>(QStringLiteral("RBN"), &GBTipo)),
      RBE(create<tv::RadioButton>(QStringLiteral("RBE"), &GBTipo)),
      Panel1(create<tv::Container>(QStringLiteral("TPanel"), QStringLiteral("Panel1"), nullptr)),
      BNovoAcessoCancela(create<tv::Button>(QStringLiteral("BNovoAcessoCancela"), &Panel1)),
      BNovoAcessoOK(create<tv::Button>(QStringLiteral("BNovoAcessoOK"), &Panel1))
{
    setCaption(QStringLiteral("Cria Entidades"));
    setClientSize(830, 290);
    setFixedSize(true);
    setStayOnTop(true);

    Label1.setText(QStringLiteral("Nome da entidade *"));
    Label1.setGeometry(24, 16, 300, 21);
    ENomeEntidade.setGeometry(24, 38, 780, 24);
    backoffice::StyleEntityName(ENomeEntidade);

    Label2.setText(QStringLiteral("NIF *"));
    Label2.setGeometry(24, 74, 120, 21);
    ENIF.setGeometry(24, 96, 140, 24);
    backoffice::StyleNIF(ENIF);

    Label3.setText(QStringLiteral("E-mail *"));
    Label3.setGeometry(190, 74, 300, 21);
    EEmail.setGeometry(190, 96, 614, 24);
    EEmail.setMaxLength(50);
    EEmail.setTag(1);
    EEmail.setHint(QStringLiteral("Email"));

    backoffice::LayOutEntityType(GBTipo, LGBTipo, RBN, RBE);
    backoffice::LayOutEntityBar(Panel1, BNovoAcessoCancela, BNovoAcessoOK);

    BNovoAcessoOK.OnClick = [this](tv::Component &s) { BNovoAcessoOKClick(s); };
    BNovoAcessoCancela.OnClick = [this](tv::Component &s) { BNovoAcessoCancelaClick(s); };
    OnShow = [this](tv::Form &f) { FormShow(f); };
    OnClose = [this](tv::Form &f, tv::CloseAction &a) { FormClose(f, a); };
}

// Resets the form to its starting state: empty texts and type "N" checked, with both radio buttons
// set explicitly.
void TFCriaEntidades::Clear()
{
    ENomeEntidade.setText(QString());
    ENIF.setText(QString());
    EEmail.setText(QString());
    RBN.setChecked(true);
    RBE.setChecked(false);
}

void TFCriaEntidades::BNovoAcessoOKClick(tv::Component &)
{
    // Only RBN decides: when it is not checked, the kind is "E".
    const QString kind = RBN.checked() ? QStringLiteral("N") : QStringLiteral("E");
    // A missing field returns without any message. The texts are tested as typed, without
    // trimming, so a field holding only spaces counts as filled.
    if (ENIF.text().isEmpty() || ENomeEntidade.text().isEmpty() || EEmail.text().isEmpty())
        return;

    // Only the name, the tax number, the e-mail and the type are known; the entity fills in the rest later.
    tv::EntityBlock e;
    e.NIF = ENIF.text();
    e.NomeEntidade = ENomeEntidade.text();
    e.Email = EEmail.text();
    e.TipoEntidade = kind;
    // The three dates the form does not ask for are all set to today's date.
    e.DataUltimaContagem = tv::env().today();
    e.DataConstituicao = tv::env().today();
    e.DataPublicacaoEstatutos = tv::env().today();
    // A failure of the call itself reaches the error box; the inputs stay as typed.
    const QString error = tv::GetIKZQData()->InserirEntidadeNova(e);
    if (!error.isEmpty()) {
        tv::dialogs().message(tv::MessageKind::Plain, QStringLiteral("Ocorreu um erro ao criar entidade: ") + error);
        return;
    }
    // Only success empties the form and puts the cursor back on the name, ready for the next
    // entity.
    Clear();
    ENomeEntidade.setFocus();
}

void TFCriaEntidades::BNovoAcessoCancelaClick(tv::Component &)
{
    backoffice::CloseWith(*this, tv::mrCancel);
}

void TFCriaEntidades::FormShow(tv::Form &)
{
    ENomeEntidade.setFocus();
}

void TFCriaEntidades::FormClose(tv::Form &, tv::CloseAction &)
{
    Clear();
}
