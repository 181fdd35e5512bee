// The 58 amount edits of the main form: the edit-start rule (Enter), the commit rule (Exit), the key filter and
// the point-to-comma swap. Each edit keeps its parsed amount in the field Var + its name.
#include "mainform/TTabbedForm.h"
#include "mainform/fields/money.h"
#include "platform/text/conversion.h"
#include "platform/text/environment.h"
#include "platform/ui/guard.h"
#include <QHash>
#include <QSet>

namespace {

// Edits whose commit ends with the silent abort on a bad number; the others let the conversion error reach the
// error box.
const QSet<QString> &silentMoneyEdits()
{
    static const QSet<QString> names = {
        QStringLiteral("ESld_AnoAnterior"),
        QStringLiteral("ERec_Quotizacoes1"),
        QStringLiteral("ERec_IniciativasRealizadas1"),
        QStringLiteral("ERec_ArrendamentoInstalacoes1"),
        QStringLiteral("ERec_ExploracaoBaresSimilares1"),
        QStringLiteral("ERec_Subsidios1"),
        QStringLiteral("ERec_PatrociniosDonativos1"),
        QStringLiteral("ERec_OutrasReceitas1"),
        QStringLiteral("EDes_FiliacaoOutrasOrganizacoes1"),
        QStringLiteral("EDes_SalariosTempoInteiro1"),
        QStringLiteral("EDes_SalariosTempoParcial1"),
        QStringLiteral("EDes_Equipamento1"),
        QStringLiteral("EDes_Publicidade1"),
        QStringLiteral("EFundosEuropeus"),
        QStringLiteral("EOCamarasRS"),
        QStringLiteral("EOCamarasExRS"),
        QStringLiteral("EJFreguesias"),
        QStringLiteral("EMecenatoPatrocinios"),
        QStringLiteral("EOutros"),
    };
    return names;
}

} // namespace

double &TTabbedForm::moneyVar(const QString &editName)
{
    static const QHash<QString, double TTabbedForm::*> fields = [] {
        QHash<QString, double TTabbedForm::*> t;
#define TV_MONEY_VAR_ENTRY(n) t.insert(QStringLiteral(#n), &TTabbedForm::Var##n);
        TV_MAIN_VAR_FIELDS(TV_MONEY_VAR_ENTRY)
#undef TV_MONEY_VAR_ENTRY
        return t;
    }();
    auto it = fields.constFind(editName);
    if (it == fields.cend())
        throw std::logic_error("no parsed amount for " + editName.toStdString());
    return this->*(*it);
}

QString TTabbedForm::TrocaPontoVirg(const QString &Valor)
{
    return tv::money::pointToComma(Valor);
}

void TTabbedForm::EValidacarateresKeyDown(tv::Component *, int &, QChar &KeyChar, Qt::KeyboardModifiers)
{
    // Keys without a character (navigation, deletion) pass; of the others only digits and the two separators.
    if (KeyChar.isNull())
        return;
    if ((KeyChar >= QLatin1Char('0') && KeyChar <= QLatin1Char('9')) || KeyChar == QLatin1Char(',') ||
        KeyChar == QLatin1Char('.'))
        return;
    tv::abort();
}

void TTabbedForm::moneyEnter(const QString &editName)
{
    auto &e = get<tv::Edit>(editName);
    if (e.text().isEmpty())
        e.setText(QStringLiteral("0"));
    e.setText(tv::money::withoutEuro(e.text()));
    e.setText(tv::money::withoutBlanks(e.text()));
    // A bad number is not handled here: the conversion error goes to the caller (the error box for the user).
    const double amount = tv::money::parse(e.text());
    e.setText(tv::money::editText(amount));
}

void TTabbedForm::moneyExit(const QString &editName)
{
    auto &e = get<tv::Edit>(editName);
    double &value = moneyVar(editName);
    auto commit = [&] {
        if (e.text().isEmpty())
            e.setText(QStringLiteral("0"));
        if (tv::env().decimalSeparator() == QLatin1Char(','))
            e.setText(TrocaPontoVirg(e.text()));
        // Read as the edit-start rule reads it: without " €" and blanks, which only a paste brings (an amount
        // copied as this form or a spreadsheet shows it), so that a pasted amount counts as a typed one.
        const double amount = tv::money::parseShown(e.text());
        value = amount;
        // Both texts raise the change event, so the bound total is recomputed with the new amount before the rule
        // returns; the display text is built from the amount, never re-read from the plain text.
        e.setText(tv::money::plainText(amount));
        try {
            e.setText(tv::money::displayText(amount));
        } catch (const std::exception &) {
            e.setText(tv::money::displayText(0));
        }
        if (editName == QLatin1String("EOutros"))
            TrataOutros_x(e, get<tv::Label>(QStringLiteral("Label63")),
                          get<tv::Memo>(QStringLiteral("EDescricaoOutros")));
    };
    if (!silentMoneyEdits().contains(editName)) {
        commit();
        return;
    }
    try {
        commit();
    } catch (const std::exception &) {
        tv::abort();
    }
}

void TTabbedForm::moneyRefused(const QString &editName, const QString &text)
{
    // No amount is negative: the text is a bad amount, told as the box tells one when it is left with it.
    if (silentMoneyEdits().contains(editName))
        tv::abort();
    throw tv::ConversionError::notAFloat(text);
}

#define TV_DEFINE_MONEY_HANDLERS(n)                                                                                    \
    void TTabbedForm::n##Enter(tv::Component *)                                                                        \
    {                                                                                                                  \
        moneyEnter(QStringLiteral(#n));                                                                                \
    }                                                                                                                  \
    void TTabbedForm::n##Exit(tv::Component *)                                                                         \
    {                                                                                                                  \
        moneyExit(QStringLiteral(#n));                                                                                 \
    }
TV_MAIN_MONEY_EDITS(TV_DEFINE_MONEY_HANDLERS)
#undef TV_DEFINE_MONEY_HANDLERS
