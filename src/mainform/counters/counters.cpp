// The remaining-characters counters of the self-evaluation justifications and of the three long single memos
// (the application's justification, the entity's history, the other contacts), each in a label of its own.
#include "mainform/counters/counters.h"

namespace mainform {

QString restam(int max, const QString &text)
{
    return QStringLiteral("Restam ") + QString::number(max - text.size()) + QStringLiteral(" carateres");
}

namespace {

// The twelve self-evaluation criteria, a to l: their justification EJustificacao<x> counts in LJustAutoAval<x>.
constexpr char kFirstCriterion = 'a';
constexpr char kLastCriterion = 'l';
constexpr int kCriterionMax = 2000;

} // namespace

void Counters::bind()
{
    for (char c = kFirstCriterion; c <= kLastCriterion; ++c) {
        const QString memo = QStringLiteral("EJustificacao") + QLatin1Char(c);
        const QString counter = QStringLiteral("LJustAutoAval") + QLatin1Char(c);
        Q_ASSERT_X(form().find(memo) && form().find(counter), "Counters::bind",
                   "a criterion's justification or counter is not in the form");
        auto &m = get<tv::Memo>(memo);
        m.OnChangeTracking = [this, memo, counter](tv::Component &) { counterFollows(memo, counter, kCriterionMax); };
        m.OnEnter = m.OnChangeTracking;
        m.OnExit = [this, memo, counter](tv::Component &) { counterExit(memo, counter); };
    }
}

void Counters::counterFollows(const QString &memo, const QString &counter, int max)
{
    get<tv::Label>(counter).setText(restam(max, get<tv::Memo>(memo).text()));
}

void Counters::counterExit(const QString &memo, const QString &counter)
{
    if (get<tv::Memo>(memo).text().isEmpty())
        get<tv::Label>(counter).setText(QString());
}

void Counters::EJustificacaoChangeTracking()
{
    counterFollows(QStringLiteral("EJustificacao"), QStringLiteral("LJustificacao"), 5000);
}

void Counters::EJustificacaoExit()
{
    counterExit(QStringLiteral("EJustificacao"), QStringLiteral("LJustificacao"));
}

void Counters::EHistorialChangeTracking()
{
    counterFollows(QStringLiteral("EHistorial"), QStringLiteral("LHistorial"), 5000);
}

void Counters::EHistorialExit()
{
    counterExit(QStringLiteral("EHistorial"), QStringLiteral("LHistorial"));
}

void Counters::EOutrosContactosChangeTracking()
{
    counterFollows(QStringLiteral("EOutrosContactos"), QStringLiteral("LOutrosContactos"), 200);
}

void Counters::EOutrosContactosExit()
{
    counterExit(QStringLiteral("EOutrosContactos"), QStringLiteral("LOutrosContactos"));
}

void Counters::TrataAutoavaliacao()
{
    for (char c = 'a'; c <= 'l'; ++c) {
        const QString x(QLatin1Char{c});
        // Criteria j to l can be hidden by the application kind; a hidden criterion's counter is left alone.
        if (c >= 'j' && !get<tv::RadioButton>(QStringLiteral("EValor") + x + QStringLiteral("0")).visible())
            continue;
        const QString &text = get<tv::Memo>(QStringLiteral("EJustificacao") + x).text();
        get<tv::Label>(QStringLiteral("LJustAutoAval") + x).setText(text.isEmpty() ? QString() : restam(2000, text));
    }
}

} // namespace mainform
