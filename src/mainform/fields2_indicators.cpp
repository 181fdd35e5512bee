// The modality indicators of the eight type tabs: a count or a yes/no answer shows its justification, each tab's
// "Máx. 2000 carateres" notice follows its shown justifications, and each tab has one character counter that
// speaks of the justification being edited.
#include "TTabbedForm.h"
#include "fields2_counters.h"
#include <QHash>
#include <iterator>

namespace {

// The type tabs in modality order: music, dance, folklore, theatre, cinema, visual arts, culture, others.
struct TypeTab
{
    // Read by noticeRule, which shows this label only while at least one of the tab's memos is
    // visible.
    const char *notice;
    // The remaining-characters label that all the tab's memos share: tabCounter writes it, and
    // tabCounterExit and TrataOutros blank it.
    const char *counter;
};

// Indexed by Tab, so the rows must stay in enum order; for example, kTabs[ET] is index 2,
// {"Label243", "LJustET"}.
const TypeTab kTabs[] = {
    {"Label154", "LJustM"},  {"Label76", "LJustDa"},   {"Label243", "LJustET"}, {"Label256", "LJustT"},
    {"Label271", "LJustCA"}, {"Label280", "LJustAPV"}, {"Label290", "LJustCR"}, {"Label296", "LJustOA"},
};

// The enumerators index kTabs and are also the x of TV_TAB_COUNTER, so each name must match the
// suffix of its tab's EJustificacao handlers.
enum Tab { M, Da, ET, T, CA, APV, CR, OA };

// One indicator: its count box (or the "Sim" radio of a question), its justification label and memo.
struct Indicator
{
    // The key of indicatorOf's lookup, so each name may appear only once: a second insert under
    // the same name replaces the first.
    const char *input;
    const char *label;
    const char *memo;
    Tab tab;
    // Selects TrataOutrosSN (radio checked) over TrataOutros (count) in TrataIndicadores; only the
    // four radio rows set it.
    bool question = false;
};

// clang-format off
const Indicator kIndicators[] = {
    {"ECodigoM1", "LJM1", "EJustificacaoM1", M}, {"ECodigoM2", "LJM2", "EJustificacaoM2", M},
    {"ECodigoM3", "LJM3", "EJustificacaoM3", M}, {"ECodigoM4", "LJM4", "EJustificacaoM4", M},
    {"ECodigoM5", "LJM5", "EJustificacaoM5", M}, {"ECodigoM6", "LJM6", "EJustificacaoM6", M},
    {"EIniciativasSM", "LJM7", "EJustificacaoM7", M, true},
    {"ECodigoD1", "LJD1", "EJustificacaoD1", Da}, {"ECodigoD2", "LJD2", "EJustificacaoD2", Da},
    {"ECodigoD3", "LJD3", "EJustificacaoD3", Da}, {"ECodigoD4", "LJD4", "EJustificacaoD4", Da},
    {"ECodigoD5", "LJD5", "EJustificacaoD5", Da},
    {"ECodigoET1", "Label244", "EJustificacaoET1", ET}, {"ECodigoET2", "Label242", "EJustificacaoET2", ET},
    {"ECodigoET3", "Label70", "EJustificacaoET3", ET}, {"ECodigoET4", "Label232", "EJustificacaoET4", ET},
    {"EFolclorSET", "Label231", "EJustificacaoET5", ET, true},
    {"EiniciatSET", "Label228", "EJustificacaoET6", ET, true},
    {"EMuseuSET", "Label247", "EJustificacaoET7", ET, true},
    {"ECodigoT1", "LJT1", "EJustificacaoT1", T}, {"ECodigoT2", "LJT2", "EJustificacaoT2", T},
    {"ECodigoT3", "LJT3", "EJustificacaoT3", T}, {"ECodigoT4", "LJT4", "EJustificacaoT4", T},
    {"ECodigoT5", "LJT5", "EJustificacaoT5", T}, {"ECodigoT6", "LJT6", "EJustificacaoT6", T},
    {"ECodigoT7", "LJT7", "EJustificacaoT7", T},
    {"ECodigoCA1", "Label272", "EJustificacaoCA1", CA}, {"ECodigoCA2", "Label270", "EJustificacaoCA2", CA},
    {"ECodigoCA3", "Label267", "EJustificacaoCA3", CA}, {"ECodigoCA4", "Label275", "EJustificacaoCA4", CA},
    {"ECodigoCA5", "Label277", "EJustificacaoCA5", CA}, {"ECodigoCA6", "Label283", "EJustificacaoCA6", CA},
    {"ECodigoCA7", "Label285", "EJustificacaoCA7", CA},
    {"ECodigoAPV1", "LJAPV1", "EJustificacaoAPV1", APV}, {"ECodigoAPV2", "LJAPV2", "EJustificacaoAPV2", APV},
    {"ECodigoAPV3", "LJAPV3", "EJustificacaoAPV3", APV}, {"ECodigoAPV4", "LJAPV4", "EJustificacaoAPV4", APV},
    {"ECodigoAPV5", "LJAPV5", "EJustificacaoAPV5", APV}, {"ECodigoAPV6", "LJAPV6", "EJustificacaoAPV6", APV},
    {"ECodigoAPV7", "LJAPV7", "EJustificacaoAPV7", APV},
    {"ECodigoCR1", "Label302", "EJustificacaoCR1", CR}, {"ECodigoCR2", "Label300", "EJustificacaoCR2", CR},
    {"ECodigoCR3", "Label297", "EJustificacaoCR3", CR}, {"ECodigoCR4", "Label305", "EJustificacaoCR4", CR},
    {"ECodigoCR5", "Label307", "EJustificacaoCR5", CR},
    {"ECodigoOA1", "Label315", "EJustificacaoOA1", OA}, {"ECodigoOA2", "Label313", "EJustificacaoOA2", OA},
    {"ECodigoOA3", "Label310", "EJustificacaoOA3", OA}, {"ECodigoOA4", "Label318", "EJustificacaoOA4", OA},
    {"ECodigoOA5", "Label72", "EJustificacaoOA5", OA},
};
// clang-format on

const char *const kCriteriaCounters[] = {
    "LJustAutoAvala", "LJustAutoAvalb", "LJustAutoAvalc", "LJustAutoAvald", "LJustAutoAvale", "LJustAutoAvalf",
    "LJustAutoAvalg", "LJustAutoAvalh", "LJustAutoAvali", "LJustAutoAvalj", "LJustAutoAvalk", "LJustAutoAvall",
};

QString l1(const char *s)
{
    return QString::fromLatin1(s);
}

const Indicator *indicatorOf(const QString &input)
{
    // Built once on first use; the stored pointers point into the static kIndicators array, so
    // they stay valid for the whole run.
    static const QHash<QString, const Indicator *> byInput = [] {
        QHash<QString, const Indicator *> h;
        for (const Indicator &ind : kIndicators)
            h.insert(l1(ind.input), &ind);
        return h;
    }();
    // Gives nullptr for a name that is not a row's input. countTyped and questionAnswered
    // dereference the result without a check, so their callers pass table names.
    return byInput.value(input, nullptr);
}

bool isCount(const QString &text)
{
    // Only an exact "0" or an empty text counts as no count: "3" gives true, and so would "00".
    return !text.isEmpty() && text != QLatin1String("0");
}

// Scans the whole table and keeps only the rows of the given tab. For example, if only
// EJustificacaoD3 is visible on the dance tab, Label76 is shown.
void noticeRule(TTabbedForm &f, Tab tab)
{
    bool shown = false;
    for (const Indicator &ind : kIndicators)
        if (ind.tab == tab && f.get<tv::Memo>(l1(ind.memo)).visible())
            shown = true;
    f.get<tv::Label>(l1(kTabs[tab].notice)).setVisible(shown);
}

// Typing a count only shows or hides its justification: a count briefly empty or "0" while the user retypes it
// must not erase the evidence already written. Leaving the box as "0" empties it (ECodigoExit).
void countTyped(TTabbedForm &f, const char *input)
{
    const Indicator *ind = indicatorOf(l1(input));
    const bool shown = isCount(f.get<tv::NumberBox>(l1(input)).text());
    // Only visibility changes here; the memo text stays, whatever the count.
    f.get<tv::Label>(l1(ind->label)).setVisible(shown);
    f.get<tv::Memo>(l1(ind->memo)).setVisible(shown);
    noticeRule(f, ind->tab);
}

void questionAnswered(TTabbedForm &f, const char *sim)
{
    const Indicator *ind = indicatorOf(l1(sim));
    // The justification follows the radio's checked state; noticeRule then reads the new
    // visibility.
    f.TrataOutrosSN(f.get<tv::RadioButton>(l1(sim)), f.get<tv::Label>(l1(ind->label)), f.get<tv::Memo>(l1(ind->memo)));
    noticeRule(f, ind->tab);
}

void tabCounter(TTabbedForm &f, Tab tab, tv::Component *sender)
{
    // A sender that is not a memo leaves the counter as it is; otherwise the counter shows
    // fields2::restam for a 2000-character limit and the memo's text.
    if (auto *m = dynamic_cast<tv::Memo *>(sender))
        f.get<tv::Label>(l1(kTabs[tab].counter)).setText(fields2::restam(2000, m->text()));
}

void tabCounterExit(TTabbedForm &f, Tab tab)
{
    // Blanking on exit keeps the shared counter from describing a memo that is no longer being
    // edited.
    f.get<tv::Label>(l1(kTabs[tab].counter)).setText(QString());
}

} // namespace

void TTabbedForm::TrataOutros(tv::NumberBox &LNomeControle, tv::Label &LNome, tv::Memo &MNome)
{
    // With a count, the label and memo are shown and the memo's text is left alone.
    if (isCount(LNomeControle.text())) {
        LNome.setVisible(true);
        MNome.setVisible(true);
        return;
    }
    LNome.setVisible(false);
    MNome.setVisible(false);
    // Unlike TrataOutrosSN, a missing count discards the written justification.
    MNome.setText(QString());
    // Last, so that the counter the emptied memo just updated is blanked as well.
    for (const TypeTab &tab : kTabs)
        get<tv::Label>(l1(tab.counter)).setText(QString());
    // The twelve self-evaluation counters, LJustAutoAvala to LJustAutoAvall, are blanked along
    // with the eight tab counters.
    for (const char *c : kCriteriaCounters)
        get<tv::Label>(l1(c)).setText(QString());
}

// A "no" answer only hides the memo; its text survives and shows again when the radio is checked.
void TTabbedForm::TrataOutrosSN(tv::RadioButton &LNomeControle, tv::Label &LNome, tv::Memo &MNome)
{
    const bool shown = LNomeControle.checked();
    LNome.setVisible(shown);
    MNome.setVisible(shown);
}

// Each TrataLabel method is named after its tab's notice label in kTabs and reapplies that tab's
// notice rule.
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

// Reapplies every row from the current inputs, so a count row that is empty or "0" also loses its
// memo text.
void TTabbedForm::TrataIndicadores()
{
    for (const Indicator &ind : kIndicators) {
        auto &label = get<tv::Label>(l1(ind.label));
        auto &memo = get<tv::Memo>(l1(ind.memo));
        if (ind.question)
            TrataOutrosSN(get<tv::RadioButton>(l1(ind.input)), label, memo);
        else
            TrataOutros(get<tv::NumberBox>(l1(ind.input)), label, memo);
    }
    // Runs after the loop because noticeRule reads the memo visibility that the loop has just set.
    TrataLabel154();
    TrataLabel76();
    TrataLabel243();
    TrataLabel256();
    TrataLabel271();
    TrataLabel280();
    TrataLabel290();
    TrataLabel296();
}

// #n turns each name of TV_MAIN_INDICATOR_COUNTS into the row to look up; for example,
// ECodigoM1Typing calls countTyped(*this, "ECodigoM1"). Each listed name must therefore be a count
// input of kIndicators.
#define TV_COUNT_TYPING(n)                                                                                             \
    void TTabbedForm::n##Typing(tv::Component *)                                                                       \
    {                                                                                                                  \
        countTyped(*this, #n);                                                                                         \
    }
TV_MAIN_INDICATOR_COUNTS(TV_COUNT_TYPING)
#undef TV_COUNT_TYPING

void TTabbedForm::ECodigoExit(tv::Component *Sender)
{
    // A sender that is not a number box is ignored.
    auto *count = dynamic_cast<tv::NumberBox *>(Sender);
    if (!count)
        return;
    // A box left empty becomes "0", so the check below treats it as a count left at zero: ""
    // becomes "0", and the justification is hidden and emptied.
    if (count->text().isEmpty())
        count->setText(QStringLiteral("0"));
    // A count left at zero: its justification goes now, not while the count was being retyped.
    const Indicator *ind = indicatorOf(count->name());
    // Null means the sender's name is not in the table. A nonzero count returns here, so the
    // justification keeps the visibility that countTyped gave it.
    if (!ind || isCount(count->text()))
        return;
    // TrataOutros checks the count again, but here it always takes its clearing branch.
    TrataOutros(*count, get<tv::Label>(l1(ind->label)), get<tv::Memo>(l1(ind->memo)));
    noticeRule(*this, ind->tab);
}

// Each Change handler passes the name of its "Sim" radio, not its own prefix; EIniciativasMChange
// uses EIniciativasSM. These four calls match the four question rows of kIndicators.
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

// x is a Tab enumerator, so each tab gets one ChangeTracking and one Exit handler. For example,
// EJustificacaoETChangeTracking writes LJustET.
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
