// Immediate feedback on the entity's identification and contacts (the "!" marks of the tax number, the social
// security number, the IBAN, the e-mail address and the postal code; the postal defaults; the upper-case IBAN), the
// date of the last member count, and the occupation choice of the four work-space rows.
#include "mainform/TTabbedForm.h"

namespace {

// A "!" mark is hidden exactly while its field holds a text that passes the field's check.
void markRule(TTabbedForm &f, const char *mark, bool passes)
{
    f.get<tv::Label>(QString::fromLatin1(mark)).setVisible(!passes);
}

QString row(const char *name, int n)
{
    return QString::fromLatin1(name) + QString::number(n);
}

// Row n's "É cedido pela Câmara Municipal" box: shown while "Cedido" is chosen, unchecked whenever it is hidden.
void showLent(TTabbedForm &f, int n)
{
    f.get<tv::CheckBox>(row("ECedidoCamara", n)).setVisible(true);
}

void hideLent(TTabbedForm &f, int n)
{
    auto &box = f.get<tv::CheckBox>(row("ECedidoCamara", n));
    box.setVisible(false);
    box.setChecked(false);
}

// Hides the caption and the three occupation radios of row n and clears the choice ("Arrendado", "Cedido",
// "Próprio" in this order; each uncheck runs the radio's change handler), then hides and unchecks the box.
void clearOccupation(TTabbedForm &f, int n)
{
    f.get<tv::Label>(row("LTipo", n)).setVisible(false);
    for (int k = 1; k <= 3; ++k) {
        auto &r = f.get<tv::RadioButton>(QStringLiteral("ETipoOcupacao%1%2").arg(n).arg(k));
        r.setVisible(false);
        r.setChecked(false);
    }
    hideLent(f, n);
}

// An address shows the row's occupation choice as it stands; an empty address clears it at once.
void addressRule(TTabbedForm &f, int n)
{
    if (f.get<tv::Edit>(row("ETipo", n)).text().isEmpty()) {
        clearOccupation(f, n);
        return;
    }
    f.get<tv::Label>(row("LTipo", n)).setVisible(true);
    for (int k = 1; k <= 3; ++k)
        f.get<tv::RadioButton>(QStringLiteral("ETipoOcupacao%1%2").arg(n).arg(k)).setVisible(true);
}

} // namespace

void TTabbedForm::ENIFValidate(tv::Component *, QString &Text)
{
    markRule(*this, "ErroENIF", !Text.isEmpty() && ValidaNIF(Text));
}

void TTabbedForm::ENISSValidate(tv::Component *, QString &Text)
{
    markRule(*this, "ErroENISS", !Text.isEmpty() && ValidaNISS(Text));
}

void TTabbedForm::EIBANValidate(tv::Component *, QString &Text)
{
    markRule(*this, "ErroEIBAN", !Text.isEmpty() && ValidaIBAN(Text));
}

void TTabbedForm::EEmailValidate(tv::Component *, QString &Text)
{
    markRule(*this, "ErroEEmail", !Text.isEmpty() && ValidaEmail(Text));
}

// The same rule for a change of any of the three parts; the defaults "0000" and "000" count as complete parts.
void TTabbedForm::ECodigoPostalValidate(tv::Component *, QString &)
{
    const bool complete = get<tv::Edit>(QStringLiteral("ECodigoPostal1")).text().size() > 3 &&
                          get<tv::Edit>(QStringLiteral("ECodigoPostal2")).text().size() >= 3 &&
                          !get<tv::Edit>(QStringLiteral("EDescricaoCodigoPostal")).text().isEmpty();
    get<tv::Label>(QStringLiteral("ErroECodigoPostal")).setVisible(!complete);
}

void TTabbedForm::ECodigoPostal1Exit(tv::Component *)
{
    auto &e = get<tv::Edit>(QStringLiteral("ECodigoPostal1"));
    if (e.text().isEmpty())
        e.setText(QStringLiteral("0000"));
}

void TTabbedForm::ECodigoPostal2Exit(tv::Component *)
{
    auto &e = get<tv::Edit>(QStringLiteral("ECodigoPostal2"));
    if (e.text().isEmpty())
        e.setText(QStringLiteral("000"));
}

void TTabbedForm::EIBANExit(tv::Component *)
{
    auto &e = get<tv::Edit>(QStringLiteral("EIBAN"));
    e.setText(e.text().toUpper());
}

void TTabbedForm::TrataOutrosDate(tv::NumberBox &LNomeControle, tv::Label &LNome, tv::DateEdit &DNome)
{
    const QString &count = LNomeControle.text();
    if (!count.isEmpty() && count != QLatin1String("0")) {
        LNome.setVisible(true);
        DNome.setVisible(true);
        return;
    }
    LNome.setVisible(false);
    DNome.setVisible(false);
    DNome.setText(QString());
}

void TTabbedForm::ENoSociosTyping(tv::Component *)
{
    TrataOutrosDate(get<tv::NumberBox>(QStringLiteral("ENoSocios")), get<tv::Label>(QStringLiteral("Label19")),
                    get<tv::DateEdit>(QStringLiteral("EDataUltimaContagem")));
}

void TTabbedForm::TrataEspacosTrabalho()
{
    for (int n = 1; n <= 4; ++n)
        clearOccupation(*this, n);
}

void TTabbedForm::ETipo1Typing(tv::Component *)
{
    addressRule(*this, 1);
}
void TTabbedForm::ETipo2Typing(tv::Component *)
{
    addressRule(*this, 2);
}
void TTabbedForm::ETipo3Typing(tv::Component *)
{
    addressRule(*this, 3);
}
void TTabbedForm::ETipo4Typing(tv::Component *)
{
    addressRule(*this, 4);
}

// "Arrendado" and "Próprio" share one handler per row; "Cedido" has its own. When the choice moves, the old radio's
// handler runs before the new one's, so the box ends up visible exactly while "Cedido" is chosen.
void TTabbedForm::ETipoOcupacao1Change(tv::Component *)
{
    hideLent(*this, 1);
}
void TTabbedForm::ETipoOcupacao2Change(tv::Component *)
{
    hideLent(*this, 2);
}
void TTabbedForm::ETipoOcupacao3Change(tv::Component *)
{
    hideLent(*this, 3);
}
void TTabbedForm::ETipoOcupacao4Change(tv::Component *)
{
    hideLent(*this, 4);
}
void TTabbedForm::ETipoOcupacao12Change(tv::Component *)
{
    showLent(*this, 1);
}
void TTabbedForm::ETipoOcupacao22Change(tv::Component *)
{
    showLent(*this, 2);
}
void TTabbedForm::ETipoOcupacao32Change(tv::Component *)
{
    showLent(*this, 3);
}
void TTabbedForm::ETipoOcupacao42Change(tv::Component *)
{
    showLent(*this, 4);
}
