// Immediate feedback on the entity's identification and contacts (the "!" marks of the tax number, the social
// security number, the IBAN, the e-mail address and the postal code; the postal defaults; the upper-case IBAN), the
// date of the last member count, and the occupation choice of the four work-space rows.
#include "mainform/identification/identification.h"
#include "mainform/validation/checks.h"

namespace mainform {

namespace {

// A "!" mark is hidden exactly while its field holds a text that passes the field's check.
void markRule(tv::Form &f, const char *mark, bool passes)
{
    f.get<tv::Label>(QString::fromLatin1(mark)).setVisible(!passes);
}

QString row(const char *name, int n)
{
    return QString::fromLatin1(name) + QString::number(n);
}

} // namespace

void Identification::showLent(int n)
{
    get<tv::CheckBox>(row("ECedidoCamara", n)).setVisible(true);
}

void Identification::hideLent(int n)
{
    auto &box = get<tv::CheckBox>(row("ECedidoCamara", n));
    box.setVisible(false);
    box.setChecked(false);
}

// Hides the caption and the three occupation radios of row n and clears the choice ("Arrendado", "Cedido",
// "Próprio" in this order; each uncheck runs the radio's change handler), then hides and unchecks the box.
void Identification::clearOccupation(int n)
{
    get<tv::Label>(row("LTipo", n)).setVisible(false);
    for (int k = 1; k <= 3; ++k) {
        auto &r = get<tv::RadioButton>(QStringLiteral("ETipoOcupacao%1%2").arg(n).arg(k));
        r.setVisible(false);
        r.setChecked(false);
    }
    hideLent(n);
}

void Identification::addressRule(int n)
{
    if (get<tv::Edit>(row("ETipo", n)).text().isEmpty()) {
        clearOccupation(n);
        return;
    }
    get<tv::Label>(row("LTipo", n)).setVisible(true);
    for (int k = 1; k <= 3; ++k)
        get<tv::RadioButton>(QStringLiteral("ETipoOcupacao%1%2").arg(n).arg(k)).setVisible(true);
}

void Identification::ENIFValidate(const QString &Text)
{
    markRule(form(), "ErroENIF", !Text.isEmpty() && ValidaNIF(Text));
}

void Identification::ENISSValidate(const QString &Text)
{
    markRule(form(), "ErroENISS", !Text.isEmpty() && ValidaNISS(Text));
}

void Identification::EIBANValidate(const QString &Text)
{
    markRule(form(), "ErroEIBAN", !Text.isEmpty() && ValidaIBAN(Text));
}

void Identification::EEmailValidate(const QString &Text)
{
    markRule(form(), "ErroEEmail", !Text.isEmpty() && ValidaEmail(Text));
}

// The same rule for a change of any of the three parts; the defaults "0000" and "000" count as complete parts.
void Identification::ECodigoPostalValidate()
{
    const bool complete = get<tv::Edit>(QStringLiteral("ECodigoPostal1")).text().size() > 3 &&
                          get<tv::Edit>(QStringLiteral("ECodigoPostal2")).text().size() >= 3 &&
                          !get<tv::Edit>(QStringLiteral("EDescricaoCodigoPostal")).text().isEmpty();
    get<tv::Label>(QStringLiteral("ErroECodigoPostal")).setVisible(!complete);
}

void Identification::ECodigoPostal1Exit()
{
    auto &e = get<tv::Edit>(QStringLiteral("ECodigoPostal1"));
    if (e.text().isEmpty())
        e.setText(QStringLiteral("0000"));
}

void Identification::ECodigoPostal2Exit()
{
    auto &e = get<tv::Edit>(QStringLiteral("ECodigoPostal2"));
    if (e.text().isEmpty())
        e.setText(QStringLiteral("000"));
}

void Identification::EIBANExit()
{
    auto &e = get<tv::Edit>(QStringLiteral("EIBAN"));
    e.setText(e.text().toUpper());
}

void Identification::TrataOutrosDate(tv::NumberBox &LNomeControle, tv::Label &LNome, tv::DateEdit &DNome)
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

void Identification::ENoSociosTyping()
{
    TrataOutrosDate(get<tv::NumberBox>(QStringLiteral("ENoSocios")), get<tv::Label>(QStringLiteral("Label19")),
                    get<tv::DateEdit>(QStringLiteral("EDataUltimaContagem")));
}

void Identification::TrataEspacosTrabalho()
{
    for (int n = 1; n <= 4; ++n)
        clearOccupation(n);
}

} // namespace mainform
