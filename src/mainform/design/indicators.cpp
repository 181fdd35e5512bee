// The eight type tabs: the indicators of each modality, a count or a yes/no question with its justification.
#include "mainform/TTabbedForm.h"
#include "mainform/design/design.h"

using namespace design;

namespace {

using Method = void (TTabbedForm::*)(tv::Component *);

// Builds the eight modality tabs of indicators from the constant table kTypeTabs. Each TypeTab
// names an existing scroll box and lists its Indicator rows. designIndicatorTabs walks every row
// and places a question label, then either a count box or a Sim/Não radio pair, then a
// justification label and memo, moving one row down each time. A row is a count when its no field
// is nullptr and a yes/no question otherwise. A question takes its radio group and change handler
// from its tab, chosen by its order among that tab's questions. The scroll boxes are fetched by
// name, so designTabs must have created them first.
struct Indicator
{
    // Also the widget name from which a question's title falls back, since mandatory() is called
    // with the title on this box or on both radios.
    const char *input;        // the count box, or the "Sim" radio of a question
    const char *no;           // the "Não" radio of a question; nullptr for a count
    const char *question;     // question label
    // Shown as the question label's text and, unless title is set, passed through titleOf to give
    // the field title used for mandatory() and the memo hint.
    const char *questionText; // ends in " *"
    // Name of the label above the memo; its caption is justText or kJustifique.
    const char *justification;
    // Name of the justification memo, created 2000 wide in the same sense as the tab's "Máx. 2000
    // carateres" notice.
    const char *memo;
    const char *memoTitle;          // nullptr: the count's field title
    const char *title = nullptr;    // nullptr: the question without " *"
    const char *justText = nullptr; // nullptr: "Justifique, com evidências *"
    // When true the memo gets tag 1; the three etnografia questions pass false, so their memos are
    // created without that tag.
    bool memoMandatory = true;
};

struct TypeTab
{
    // Must match a scroll box created by designTabs, e.g. ScrollBox13 under TbApoios5.
    const char *scrollBox;
    // Hidden label placed at the top of the justification column.
    const char *notice;
    // Empty label to the right of the notice, at kJustLeft + 220 = 980.
    const char *counter;
    const char *group; // group of the yes/no questions' radios, numbered from the first
    // Indexed by the tab's running question count, not by row, so a tab may hold at most three
    // yes/no questions; unlisted entries are value-initialised to null, and tabs without questions
    // never read them.
    Method questionHandlers[3];
    // Rows are laid out in this order, one kRowStep apart.
    std::initializer_list<Indicator> indicators;
};

// Question texts shared by several tabs; each ends in " *", which titleOf removes for the field
// title.
const char *const kEventos = "Número de eventos organizados no ano anterior ao da candidatura *";
const char *const kAcoesPedagogicas = "Número de ações pedagógicas promovidas no ano anterior ao da candidatura *";
const char *const kParticipantes =
    "Número de participantes no total das ações pedagógicas no ano anterior ao da candidatura *";
const char *const kFrequentadores = "Média mensal de frequentadores do equipamento *";
const char *const kEspectadores = "Média de espectadores, por sessão, no ano anterior ao da candidatura *";
const char *const kEmergentes = "Número de projetos/criadores emergentes acolhidos *";

// clang-format off
const TypeTab kTypeTabs[] = {
    {"ScrollBox12", "Label154", "LJustM", "GrpIniciativasM", {&TTabbedForm::EIniciativasMChange},
     {
         {"ECodigoM1", nullptr, "LM1", kEventos, "LJM1", "EJustificacaoM1",
          "Justificação para número de eventos organizados no ano anterior ao da candidatura"},
         {"ECodigoM2", nullptr, "LM2", "Número de atuações realizadas no ano anterior ao da candidatura *", "LJM2",
          "EJustificacaoM2", "Justificação para número de atuações realizadas no ano anterior ao da candidatura"},
         {"ECodigoM3", nullptr, "LM3", kAcoesPedagogicas, "LJM3", "EJustificacaoM3",
          "Justificação para número de ações pedagógicas promovidas no ano anterior ao da candidatura"},
         {"ECodigoM4", nullptr, "LM4", kParticipantes, "LJM4", "EJustificacaoM4",
          "Justificação para número de participantes no total das ações pedagógicas no ano anterior ao da "
          "candidatura"},
         {"ECodigoM5", nullptr, "LM5",
          "Número de peças novas introduzidas no repertório no ano anterior ao da candidatura *", "LJM5",
          "EJustificacaoM5",
          "Justificação para número de peças novas introduzidas no repertório no ano anterior ao da candidatura"},
         {"ECodigoM6", nullptr, "LM6", kFrequentadores, "LJM6", "EJustificacaoM6",
          "Justificação para média mensal de frequentadores do equipamento"},
         {"EIniciativasSM", "EIniciativasNM", "LM7",
          "Realiza iniciativas para promover o conhecimento e a interpretação da criação musical portuguesa, "
          "designadamente a de tradição selvorense, incluindo a criação/adaptação de obras a partir do património "
          "existente *",
          "LJM7", "EJustificacaoM7",
          "Justificação para realização de iniciativas para promover o conhecimento e a interpretação da criação "
          "musical portuguesa, designadamente a de tradição selvorense, incluindo a criação/adaptação de obras a "
          "partir do património existente"},
     }},
    {"ScrollBox22", "Label76", "LJustDa", nullptr, {},
     {
         {"ECodigoD1", nullptr, "LD1", kEventos, "LJD1", "EJustificacaoD1", nullptr},
         {"ECodigoD2", nullptr, "LD2", "Número de atuações realizadas no ano anterior ao da candidatura *", "LJD2",
          "EJustificacaoD2", nullptr},
         {"ECodigoD3", nullptr, "LD3", kAcoesPedagogicas, "LJD3", "EJustificacaoD3", nullptr},
         {"ECodigoD4", nullptr, "LD4", "Número de coreografias novas introduzidas no ano anterior ao da candidatura *",
          "LJD4", "EJustificacaoD4", nullptr},
         {"ECodigoD5", nullptr, "LD5",
          "Número de participações em eventos nacionais e/ou internacionais no ano anterior ao da  candidatura *",
          "LJD5", "EJustificacaoD5", nullptr},
     }},
    {"ScrollBox13", "Label243", "LJustET", nullptr,
     {&TTabbedForm::EFolclorETChange, &TTabbedForm::EiniciatETChange, &TTabbedForm::EMuseuETChange},
     {
         {"ECodigoET1", nullptr, "Label245", kEventos, "Label244", "EJustificacaoET1",
          "Justificação para número de eventos organizados no ano anterior ao da candidatura"},
         {"ECodigoET2", nullptr, "Label234", "Número de atuações realizadas no ano anterior ao da candidatura *",
          "Label242", "EJustificacaoET2", nullptr},
         {"ECodigoET3", nullptr, "Label68", kAcoesPedagogicas, "Label70", "EJustificacaoET3", nullptr},
         {"ECodigoET4", nullptr, "Label233",
          "Número de peças novas introduzidas no repertório no ano anterior ao da candidatura *", "Label232",
          "EJustificacaoET4", "Justificação para número de peças introduzidas no repertório no último ano",
          "Número de peças introduzidas no repertório no último ano"},
         // The quotation of this question is not closed.
         {"EFolclorSET", "EFolclorNET", "Label230", "Classificado como \"Grupo de Interesse Folclórico *", "Label231",
          "EJustificacaoET5", "Justificação para classificado como \"Grupo de Interesse Folclórico", nullptr,
          "Entidade(s)", false},
         {"EiniciatSET", "EiniciatNET", "Label229",
          "Realiza iniciativas que visam a promoção do conhecimento e preservação das tradições locais *", "Label228",
          "EJustificacaoET6",
          "Justificação para realiza iniciativas que visam a promoção do conhecimento e preservação das tradições "
          "locais",
          nullptr, "Justifique, com evidências", false},
         {"EMuseuSET", "EMuseuNET", "Label246", "Mantém organizado um espólio museológico *", "Label247",
          "EJustificacaoET7", "Justificação para mantém organizado um espólio museológico", nullptr,
          "Justifique, com evidências", false},
     }},
    {"ScrollBox14", "Label256", "LJustT", nullptr, {},
     {
         {"ECodigoT1", nullptr, "LT1", kEventos, "LJT1", "EJustificacaoT1", nullptr},
         {"ECodigoT2", nullptr, "LT2", "Número de produções próprias levadas a cena no ano anterior ao da candidatura *",
          "LJT2", "EJustificacaoT2", nullptr},
         {"ECodigoT3", nullptr, "LT3", "Número de espetáculos realizados no ano anterior ao da candidatura *", "LJT3",
          "EJustificacaoT3", nullptr},
         {"ECodigoT4", nullptr, "LT4", kEspectadores, "LJT4", "EJustificacaoT4", nullptr},
         {"ECodigoT5", nullptr, "LT5", kAcoesPedagogicas, "LJT5", "EJustificacaoT5", nullptr},
         {"ECodigoT6", nullptr, "LT6", kParticipantes, "LJT6", "EJustificacaoT6", nullptr},
         {"ECodigoT7", nullptr, "LT7", kFrequentadores, "LJT7", "EJustificacaoT7", nullptr},
     }},
    {"ScrollBox15", "Label271", "LJustCA", nullptr, {},
     {
         {"ECodigoCA1", nullptr, "Label273", kEventos, "Label272", "EJustificacaoCA1", nullptr},
         {"ECodigoCA2", nullptr, "Label269", "Número de sessões realizadas no ano anterior ao da candidatura *",
          "Label270", "EJustificacaoCA2", nullptr},
         {"ECodigoCA3", nullptr, "Label268", kEspectadores, "Label267", "EJustificacaoCA3", nullptr},
         {"ECodigoCA4", nullptr, "Label274", kAcoesPedagogicas, "Label275", "EJustificacaoCA4", nullptr},
         {"ECodigoCA5", nullptr, "Label276", "Número de produções apresentadas *", "Label277", "EJustificacaoCA5",
          nullptr},
         {"ECodigoCA6", nullptr, "Label282",
          "Número de produções nacionais e/ou de países de língua oficial portuguesa *", "Label283",
          "EJustificacaoCA6", nullptr},
         {"ECodigoCA7", nullptr, "Label284", kEmergentes, "Label285", "EJustificacaoCA7", nullptr},
     }},
    {"ScrollBox16", "Label280", "LJustAPV", nullptr, {},
     {
         {"ECodigoAPV1", nullptr, "LAPV1", kEventos, "LJAPV1", "EJustificacaoAPV1",
          "Justificação para número de eventos organizados no ano anterior ao da candidatura"},
         {"ECodigoAPV2", nullptr, "LAPV2", "Número de exposições realizadas no ano anterior ao da candidatura *",
          "LJAPV2", "EJustificacaoAPV2", nullptr},
         {"ECodigoAPV3", nullptr, "LAPV3",
          "Média de visitantes no total das exposições realizadas no ano anterior ao da candidatura *", "LJAPV3",
          "EJustificacaoAPV3", nullptr},
         {"ECodigoAPV4", nullptr, "LAPV4", kAcoesPedagogicas, "LJAPV4", "EJustificacaoAPV4", nullptr},
         {"ECodigoAPV5", nullptr, "LAPV5", kParticipantes, "LJAPV5", "EJustificacaoAPV5", nullptr},
         {"ECodigoAPV6", nullptr, "LAPV6", kFrequentadores, "LJAPV6", "EJustificacaoAPV6", nullptr},
         {"ECodigoAPV7", nullptr, "LAPV7", kEmergentes, "LJAPV7", "EJustificacaoAPV7", nullptr},
     }},
    {"ScrollBox17", "Label290", "LJustCR", nullptr, {},
     {
         {"ECodigoCR1", nullptr, "Label303", " Número de secções culturais *", "Label302", "EJustificacaoCR1",
          "Justificação para número de secções culturais"},
         {"ECodigoCR2", nullptr, "Label299", kEventos, "Label300", "EJustificacaoCR2", nullptr},
         {"ECodigoCR3", nullptr, "Label298",
          "Número de atividades culturais em que a entidade participou no ano anterior ao da candidatura *",
          "Label297", "EJustificacaoCR3", nullptr},
         {"ECodigoCR4", nullptr, "Label304", kAcoesPedagogicas, "Label305", "EJustificacaoCR4", nullptr},
         {"ECodigoCR5", nullptr, "Label306",
          "Média mensal de frequentadores, considerando todas as iniciativas realizadas *", "Label307",
          "EJustificacaoCR5", nullptr},
     }},
    {"ScrollBox18", "Label296", "LJustOA", nullptr, {},
     {
         {"ECodigoOA1", nullptr, "Label316", kEventos, "Label315", "EJustificacaoOA1", nullptr},
         {"ECodigoOA2", nullptr, "Label312",
          "Número de atividades culturais em que a entidde participou no ano anterior ao da candidatura *",
          "Label313", "EJustificacaoOA2", nullptr},
         {"ECodigoOA3", nullptr, "Label311",
          "Número de espectadores, por sessão, nos eventos organizados no ano anterior ao da candidatura *",
          "Label310", "EJustificacaoOA3", nullptr},
         {"ECodigoOA4", nullptr, "Label317", kAcoesPedagogicas, "Label318", "EJustificacaoOA4", nullptr},
         {"ECodigoOA5", nullptr, "Label71", kEmergentes, "Label72", "EJustificacaoOA5", nullptr},
     }},
};

// clang-format on

// Rows of 88: the facility kind's positions, every indicator shown.
constexpr int kFirstRow = 24;
// A row's tallest parts are the 80-high question label and the memo, which ends at y + 18 + 62 = y
// + 80, leaving an 8-pixel gap. Rows start at 24, 112, 200, …, so the seventh row sits at 24 + 6 ×
// 88 = 552.
constexpr int kRowStep = 88;
// Left edge of the justification column; the count box (620–720) and the second radio (690–754)
// both end before it.
constexpr int kJustLeft = 760;

} // namespace

// One pass per tab: the header labels first, then one row per indicator. For count rows the
// question counter stays unchanged, so it only numbers yes/no rows.
void TTabbedForm::designIndicatorTabs()
{
    // The yes/no questions are numbered E5, E6, E7 in their group names.
    const char *const etGroups[] = {"GrpFolclorET", "GrpIniciatET", "GrpMuseuET"};
    for (const TypeTab &tab : kTypeTabs) {
        // Fetches a scroll box made by designTabs; this method must run after it.
        auto &box = get<tv::ScrollBox>(s(tab.scrollBox));
        // Created hidden; the row widgets below do not change it.
        auto &notice = label(*this, &box, s(tab.notice), s("Máx. 2000 carateres"), {kJustLeft, 2, 200, 21});
        notice.setVisible(false);
        label(*this, &box, s(tab.counter), QString(), {kJustLeft + 220, 2, 260, 21});

        int y = kFirstRow;
        // Index of the next yes/no question within this tab, into questionHandlers and etGroups.
        int question = 0;
        for (const Indicator &ind : tab.indicators) {
            const QString questionText = s(ind.questionText);
            // An explicit title wins; e.g. ECodigoET4 uses "Número de peças introduzidas no
            // repertório no último ano" instead of the stripped question text.
            const QString title = ind.title ? s(ind.title) : titleOf(questionText);
            // Spans 590 × 80 so long questions wrap and stop before the input column at 620.
            auto &q = wrappedLabel(*this, &box, s(ind.question), questionText, {16, y, 590, 80});
            if (!ind.no) {
                // Every count box gets 9999 as its last argument.
                auto &count = numberBox(*this, &box, s(ind.input), {620, y, 100, 22}, 9999);
                mandatory(count, title);
                // All count boxes of all tabs share the same exit handler.
                count.OnExit = on(&TTabbedForm::ECodigoExit);
                linkCaption(count, q);
            } else {
                // The music tab's question uses GrpIniciativasM; on the ET tab, EFolclor (question
                // 0) goes to GrpFolclorET, EIniciat (1) to GrpIniciatET and EMuseu (2) to
                // GrpMuseuET.
                const QString group = tab.group ? s(tab.group) : s(etGroups[question]);
                // Both radios of the question share this handler; on the music tab it is
                // EIniciativasMChange at index 0.
                const Method handler = tab.questionHandlers[question];
                // The input field doubles as the "Sim" radio's name, paired here with the no
                // field's "Não" radio.
                const std::pair<const char *, const char *> answers[] = {{ind.input, "Sim"}, {ind.no, "Não"}};
                int x = 620;
                for (const auto &[name, text] : answers) {
                    // Both radios go into the same group, so choosing one clears the other.
                    auto &r = radio(*this, &box, s(name), s(text), group, {x, y, 64, 22});
                    mandatory(r, title);
                    r.OnChange = on(handler);
                    linkCaption(r, q);
                    // Radios are 64 wide at 620 and 690, leaving a 6-pixel gap.
                    x += 70;
                }
                // Counted only here, so ET's questions at rows 5–7 still get indices 0–2.
                ++question;
            }
            // E.g. EFolclorSET shows "Entidade(s)" here; other rows without justText show
            // kJustifique.
            auto &jl = label(*this, &box, s(ind.justification), ind.justText ? s(ind.justText) : kJustifique,
                             {kJustLeft, y, 540, 17});
            auto &m = memo(*this, &box, s(ind.memo), {kJustLeft, y + 18, 540, 62}, 2000);
            // The hint is memoTitle when given, otherwise the same title passed to mandatory() for
            // the row's input.
            m.setHint(ind.memoTitle ? s(ind.memoTitle) : title);
            // The memo's mandatory marking is this tag, set here instead of a mandatory() call,
            // unlike the count box and radios.
            if (ind.memoMandatory)
                m.setTag(1);
            linkCaption(m, jl);
            y += kRowStep;
        }
    }
}
