// The modality indicators of the eight type tabs: a count or a yes/no answer shows its justification, each tab's
// "Máx. 2000 carateres" notice follows its shown justifications, and each tab has one character counter that
// speaks of the justification being edited.
#include "mainform/indicators/indicators.h"
#include "mainform/counters/counters.h"
#include "mainform/form/modalities.h"

namespace mainform {

namespace {

// The type tabs in modality order (the order of the shared modality table): music, dance, folklore, theatre,
// cinema, visual arts, culture, others.
enum Tab { M, Da, ET, T, CA, APV, CR, OA };

const Modality &modalityOfTab(Tab tab)
{
    return modalitiesBegin()[tab];
}

const char *const kCriteriaCounters[] = {
    "LJustAutoAvala", "LJustAutoAvalb", "LJustAutoAvalc", "LJustAutoAvald", "LJustAutoAvale", "LJustAutoAvalf",
    "LJustAutoAvalg", "LJustAutoAvalh", "LJustAutoAvali", "LJustAutoAvalj", "LJustAutoAvalk", "LJustAutoAvall",
};

QString l1(const char *s)
{
    return QString::fromLatin1(s);
}

bool isCount(const QString &text)
{
    return !text.isEmpty() && text != QLatin1String("0");
}

} // namespace

void Indicators::bind()
{
    for (const Modality *m = modalitiesBegin(); m != modalitiesEnd(); ++m) {
        for (const IndicatorRow &row : m->indicators) {
            const QString input = l1(row.input);
            Q_ASSERT_X(form().find(input) && form().find(l1(row.memo)), "Indicators::bind",
                       "an indicator of the modality table is not in the form");
            // Typing a count shows or hides its justification; a question has the change handler of its radios.
            if (!row.yesNo())
                get<tv::NumberBox>(input).OnChangeTracking = [this, input](tv::Component &) { countTyped(input); };
            auto &memo = get<tv::Memo>(l1(row.memo));
            memo.OnChangeTracking = [this, m](tv::Component &sender) { tabCounter(*m, sender); };
            memo.OnEnter = memo.OnChangeTracking;
            memo.OnExit = [this, m](tv::Component &) { tabCounterExit(*m); };
        }
    }
}

void Indicators::noticeRule(const Modality &m)
{
    bool shown = false;
    for (const IndicatorRow &ind : m.indicators)
        if (get<tv::Memo>(l1(ind.memo)).visible())
            shown = true;
    get<tv::Label>(l1(m.notice)).setVisible(shown);
}

// Typing a count only shows or hides its justification: a count briefly empty or "0" while the user retypes it
// must not erase the evidence already written. Leaving the box as "0" empties it (ECodigoExit).
void Indicators::countTyped(const QString &input)
{
    const auto ind = indicatorOfInput(input);
    Q_ASSERT_X(ind, "Indicators::countTyped", "a count box the modality table does not hold");
    const bool shown = isCount(get<tv::NumberBox>(input).text());
    get<tv::Label>(l1(ind.row->justification)).setVisible(shown);
    get<tv::Memo>(l1(ind.row->memo)).setVisible(shown);
    noticeRule(*ind.modality);
}

void Indicators::questionAnswered(const QString &sim)
{
    const auto ind = indicatorOfInput(sim);
    Q_ASSERT_X(ind, "Indicators::questionAnswered", "a question the modality table does not hold");
    TrataOutrosSN(get<tv::RadioButton>(sim), get<tv::Label>(l1(ind.row->justification)),
                  get<tv::Memo>(l1(ind.row->memo)));
    noticeRule(*ind.modality);
}

void Indicators::tabCounter(const Modality &m, tv::Component &sender)
{
    if (auto *memo = dynamic_cast<tv::Memo *>(&sender))
        get<tv::Label>(l1(m.counter)).setText(restam(2000, memo->text()));
}

void Indicators::tabCounterExit(const Modality &m)
{
    get<tv::Label>(l1(m.counter)).setText(QString());
}

void Indicators::indicatorRule(const IndicatorRow &row)
{
    auto &label = get<tv::Label>(l1(row.justification));
    auto &memo = get<tv::Memo>(l1(row.memo));
    if (row.yesNo())
        TrataOutrosSN(get<tv::RadioButton>(l1(row.input)), label, memo);
    else
        TrataOutros(get<tv::NumberBox>(l1(row.input)), label, memo);
}

void Indicators::showModality(const Modality &chosen)
{
    get<tv::RadioButton>(l1(chosen.radio)).setChecked(true);
    for (const Modality *m = modalitiesBegin(); m != modalitiesEnd(); ++m)
        get<tv::TabItem>(l1(m->tab)).setVisible(m == &chosen);
}

void Indicators::TrataOutros(tv::NumberBox &LNomeControle, tv::Label &LNome, tv::Memo &MNome)
{
    if (isCount(LNomeControle.text())) {
        LNome.setVisible(true);
        MNome.setVisible(true);
        return;
    }
    LNome.setVisible(false);
    MNome.setVisible(false);
    MNome.setText(QString());
    // Last, so that the counter the emptied memo just updated is blanked as well.
    for (const Modality *m = modalitiesBegin(); m != modalitiesEnd(); ++m)
        get<tv::Label>(l1(m->counter)).setText(QString());
    for (const char *c : kCriteriaCounters)
        get<tv::Label>(l1(c)).setText(QString());
}

void Indicators::TrataOutrosSN(tv::RadioButton &LNomeControle, tv::Label &LNome, tv::Memo &MNome)
{
    const bool shown = LNomeControle.checked();
    LNome.setVisible(shown);
    MNome.setVisible(shown);
}

void Indicators::TrataLabel154()
{
    noticeRule(modalityOfTab(M));
}
void Indicators::TrataLabel76()
{
    noticeRule(modalityOfTab(Da));
}
void Indicators::TrataLabel243()
{
    noticeRule(modalityOfTab(ET));
}
void Indicators::TrataLabel256()
{
    noticeRule(modalityOfTab(T));
}
void Indicators::TrataLabel271()
{
    noticeRule(modalityOfTab(CA));
}
void Indicators::TrataLabel280()
{
    noticeRule(modalityOfTab(APV));
}
void Indicators::TrataLabel290()
{
    noticeRule(modalityOfTab(CR));
}
void Indicators::TrataLabel296()
{
    noticeRule(modalityOfTab(OA));
}

void Indicators::applyIndicatorRules()
{
    forEachIndicator([this](const Modality &, const IndicatorRow &ind) { indicatorRule(ind); });
    TrataLabel154();
    TrataLabel76();
    TrataLabel243();
    TrataLabel256();
    TrataLabel271();
    TrataLabel280();
    TrataLabel290();
    TrataLabel296();
}

void Indicators::ECodigoExit(tv::Component *Sender)
{
    auto *count = dynamic_cast<tv::NumberBox *>(Sender);
    if (!count)
        return;
    if (count->text().isEmpty())
        count->setText(QStringLiteral("0"));
    // A count left at zero: its justification goes now, not while the count was being retyped.
    const auto ind = indicatorOfInput(count->name());
    if (!ind || isCount(count->text()))
        return;
    TrataOutros(*count, get<tv::Label>(l1(ind.row->justification)), get<tv::Memo>(l1(ind.row->memo)));
    noticeRule(*ind.modality);
}

} // namespace mainform
