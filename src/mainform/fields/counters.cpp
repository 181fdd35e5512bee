// The remaining-characters counters of the self-evaluation justifications and of the three long single memos
// (the application's justification, the entity's history, the other contacts), each in a label of its own.
#include "mainform/fields/counters.h"
#include "mainform/TTabbedForm.h"

namespace fields2 {

QString restam(int max, const QString &text)
{
    return QStringLiteral("Restam ") + QString::number(max - text.size()) + QStringLiteral(" carateres");
}

} // namespace fields2

namespace {

// While the memo is edited (and when it gains the focus) its counter tells what is left.
void counterFollows(TTabbedForm &f, const QString &memo, const QString &counter, int max)
{
    f.get<tv::Label>(counter).setText(fields2::restam(max, f.get<tv::Memo>(memo).text()));
}

// Leaving an empty memo blanks its counter; a memo with text keeps its last count.
void counterExit(TTabbedForm &f, const QString &memo, const QString &counter)
{
    if (f.get<tv::Memo>(memo).text().isEmpty())
        f.get<tv::Label>(counter).setText(QString());
}

} // namespace

#define TV_CRITERION_COUNTER(x)                                                                                        \
    void TTabbedForm::EJustificacao##x##ChangeTracking(tv::Component *)                                                \
    {                                                                                                                  \
        counterFollows(*this, QStringLiteral("EJustificacao" #x), QStringLiteral("LJustAutoAval" #x), 2000);           \
    }                                                                                                                  \
    void TTabbedForm::EJustificacao##x##Exit(tv::Component *)                                                          \
    {                                                                                                                  \
        counterExit(*this, QStringLiteral("EJustificacao" #x), QStringLiteral("LJustAutoAval" #x));                    \
    }
TV_MAIN_CRITERIA(TV_CRITERION_COUNTER)
#undef TV_CRITERION_COUNTER

void TTabbedForm::EJustificacaoChangeTracking(tv::Component *)
{
    counterFollows(*this, QStringLiteral("EJustificacao"), QStringLiteral("LJustificacao"), 5000);
}
void TTabbedForm::EJustificacaoExit(tv::Component *)
{
    counterExit(*this, QStringLiteral("EJustificacao"), QStringLiteral("LJustificacao"));
}
void TTabbedForm::EHistorialChangeTracking(tv::Component *)
{
    counterFollows(*this, QStringLiteral("EHistorial"), QStringLiteral("LHistorial"), 5000);
}
void TTabbedForm::EHistorialExit(tv::Component *)
{
    counterExit(*this, QStringLiteral("EHistorial"), QStringLiteral("LHistorial"));
}
void TTabbedForm::EOutrosContactosChangeTracking(tv::Component *)
{
    counterFollows(*this, QStringLiteral("EOutrosContactos"), QStringLiteral("LOutrosContactos"), 200);
}
void TTabbedForm::EOutrosContactosExit(tv::Component *)
{
    counterExit(*this, QStringLiteral("EOutrosContactos"), QStringLiteral("LOutrosContactos"));
}

void TTabbedForm::TrataAutoavaliacao()
{
    for (char c = 'a'; c <= 'l'; ++c) {
        const QString x(QLatin1Char{c});
        // Criteria j to l can be hidden by the application kind; a hidden criterion's counter is left alone.
        if (c >= 'j' && !get<tv::RadioButton>(QStringLiteral("EValor") + x + QStringLiteral("0")).visible())
            continue;
        const QString &text = get<tv::Memo>(QStringLiteral("EJustificacao") + x).text();
        get<tv::Label>(QStringLiteral("LJustAutoAval") + x)
            .setText(text.isEmpty() ? QString() : fields2::restam(2000, text));
    }
}
