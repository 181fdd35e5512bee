// The modality indicators of the eight type tabs: a count or a yes/no answer shows its justification, each tab's
// "Máx. 2000 carateres" notice follows its shown justifications, and each tab has one character counter that
// speaks of the justification being edited.
#include "mainform/TTabbedForm.h"
#include "mainform/fields/counters.h"
#include "mainform/form/modalities.h"

namespace {

using mainform::IndicatorRow;
using mainform::Modality;

// The type tabs in modality order (the order of the shared modality table): music, dance, folklore, theatre,
// cinema, visual arts, culture, others.
enum Tab { M, Da, ET, T, CA, APV, CR, OA };

const Modality &modalityOfTab(Tab tab)
{
    return mainform::modalitiesBegin()[tab];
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

void noticeRule(TTabbedForm &f, const Modality &m)
{
    bool shown = false;
    for (const IndicatorRow &ind : m.indicators)
        if (f.get<tv::Memo>(l1(ind.memo)).visible())
            shown = true;
    f.get<tv::Label>(l1(m.notice)).setVisible(shown);
}

void noticeRule(TTabbedForm &f, Tab tab)
{
    noticeRule(f, modalityOfTab(tab));
}

// Typing a count only shows or hides its justification: a count briefly empty or "0" while the user retypes it
// must not erase the evidence already written. Leaving the box as "0" empties it (ECodigoExit).
void countTyped(TTabbedForm &f, const char *input)
{
    const auto ind = mainform::indicatorOfInput(l1(input));
    const bool shown = isCount(f.get<tv::NumberBox>(l1(input)).text());
    f.get<tv::Label>(l1(ind.row->justification)).setVisible(shown);
    f.get<tv::Memo>(l1(ind.row->memo)).setVisible(shown);
    noticeRule(f, *ind.modality);
}

void questionAnswered(TTabbedForm &f, const char *sim)
{
    const auto ind = mainform::indicatorOfInput(l1(sim));
    f.TrataOutrosSN(f.get<tv::RadioButton>(l1(sim)), f.get<tv::Label>(l1(ind.row->justification)),
                    f.get<tv::Memo>(l1(ind.row->memo)));
    noticeRule(f, *ind.modality);
}

void tabCounter(TTabbedForm &f, Tab tab, tv::Component *sender)
{
    if (auto *m = dynamic_cast<tv::Memo *>(sender))
        f.get<tv::Label>(l1(modalityOfTab(tab).counter)).setText(fields2::restam(2000, m->text()));
}

void tabCounterExit(TTabbedForm &f, Tab tab)
{
    f.get<tv::Label>(l1(modalityOfTab(tab).counter)).setText(QString());
}

} // namespace

void TTabbedForm::TrataOutros(tv::NumberBox &LNomeControle, tv::Label &LNome, tv::Memo &MNome)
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
    for (const Modality *m = mainform::modalitiesBegin(); m != mainform::modalitiesEnd(); ++m)
        get<tv::Label>(l1(m->counter)).setText(QString());
    for (const char *c : kCriteriaCounters)
        get<tv::Label>(l1(c)).setText(QString());
}

void TTabbedForm::TrataOutrosSN(tv::RadioButton &LNomeControle, tv::Label &LNome, tv::Memo &MNome)
{
    const bool shown = LNomeControle.checked();
    LNome.setVisible(shown);
    MNome.setVisible(shown);
}

void TTabbedForm::TrataLabel154()
{
    noticeRule(*this, M);
}
void TTabbedForm::TrataLabel76()
{
    noticeRule(*this, Da);
}
void TTabbedForm::TrataLabel243()
{
    noticeRule(*this, ET);
}
void TTabbedForm::TrataLabel256()
{
    noticeRule(*this, T);
}
void TTabbedForm::TrataLabel271()
{
    noticeRule(*this, CA);
}
void TTabbedForm::TrataLabel280()
{
    noticeRule(*this, APV);
}
void TTabbedForm::TrataLabel290()
{
    noticeRule(*this, CR);
}
void TTabbedForm::TrataLabel296()
{
    noticeRule(*this, OA);
}

void TTabbedForm::TrataIndicadores()
{
    mainform::forEachIndicator(
        [this](const Modality &, const IndicatorRow &ind) { mainform::trataIndicador(*this, ind); });
    TrataLabel154();
    TrataLabel76();
    TrataLabel243();
    TrataLabel256();
    TrataLabel271();
    TrataLabel280();
    TrataLabel290();
    TrataLabel296();
}

#define TV_COUNT_TYPING(n)                                                                                             \
    void TTabbedForm::n##Typing(tv::Component *)                                                                       \
    {                                                                                                                  \
        countTyped(*this, #n);                                                                                         \
    }
TV_MAIN_INDICATOR_COUNTS(TV_COUNT_TYPING)
#undef TV_COUNT_TYPING

void TTabbedForm::ECodigoExit(tv::Component *Sender)
{
    auto *count = dynamic_cast<tv::NumberBox *>(Sender);
    if (!count)
        return;
    if (count->text().isEmpty())
        count->setText(QStringLiteral("0"));
    // A count left at zero: its justification goes now, not while the count was being retyped.
    const auto ind = mainform::indicatorOfInput(count->name());
    if (!ind || isCount(count->text()))
        return;
    TrataOutros(*count, get<tv::Label>(l1(ind.row->justification)), get<tv::Memo>(l1(ind.row->memo)));
    noticeRule(*this, *ind.modality);
}

void TTabbedForm::EIniciativasMChange(tv::Component *)
{
    questionAnswered(*this, "EIniciativasSM");
}
void TTabbedForm::EFolclorETChange(tv::Component *)
{
    questionAnswered(*this, "EFolclorSET");
}
void TTabbedForm::EiniciatETChange(tv::Component *)
{
    questionAnswered(*this, "EiniciatSET");
}
void TTabbedForm::EMuseuETChange(tv::Component *)
{
    questionAnswered(*this, "EMuseuSET");
}

#define TV_TAB_COUNTER(x)                                                                                              \
    void TTabbedForm::EJustificacao##x##ChangeTracking(tv::Component *Sender)                                          \
    {                                                                                                                  \
        tabCounter(*this, x, Sender);                                                                                  \
    }                                                                                                                  \
    void TTabbedForm::EJustificacao##x##Exit(tv::Component *)                                                          \
    {                                                                                                                  \
        tabCounterExit(*this, x);                                                                                      \
    }
TV_MAIN_INDICATOR_TABS(TV_TAB_COUNTER)
#undef TV_TAB_COUNTER
