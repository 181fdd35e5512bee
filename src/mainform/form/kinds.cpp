// The two application kinds (general: SemGestaoEquip; entities that manage a municipal cultural facility:
// ComGestaoEquip), the equipment row of the budget and the modality radios' handler.
#include "mainform/form/kinds.h"
#include "common/TSaveStateHelper.h"
#include "mainform/form/modalities.h"
#include "mainform/indicators/indicators.h"
#include "mainform/lists/lists.h"
#include "mainform/money/boxes.h"
#include "mainform/money/budget.h"
#include "mainform/money/moneyfields.h"
#include <QJsonObject>

namespace {

// The Portuguese captions contain accented letters, so they are read as UTF-8 rather than Latin-1.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// These are the values kept in m_formKind, where 0 means no kind laid out yet; restoreCaptions
// compares it with 2.
enum Kind { General = 1, Facility = 2 };

// The indicators that only the facility kind asks.
const char *const kFacilityRows[][4] = {
    {"LM4", "ECodigoM4", "LJM4", "EJustificacaoM4"},         {"LM6", "ECodigoM6", "LJM6", "EJustificacaoM6"},
    {"LT4", "ECodigoT4", "LJT4", "EJustificacaoT4"},         {"LT7", "ECodigoT7", "LJT7", "EJustificacaoT7"},
    {"LAPV5", "ECodigoAPV5", "LJAPV5", "EJustificacaoAPV5"}, {"LAPV6", "ECodigoAPV6", "LJAPV6", "EJustificacaoAPV6"},
};

// One criterion's caption under each kind. The letter is appended to "Eid", "EValor…0" and
// "EJustificacao" to reach that criterion's controls.
struct CriterionTexts
{
    char letter;
    const char *general;
    const char *facility;
};

// Only criteria a, e, f, g, h and i change their wording with the kind. Criteria j, k and l are
// shown or hidden by kindCriteria instead of being retitled.
const CriterionTexts kCriteria[] = {
    {'a',
     "a) Interesse público municipal do plano de atividades para o ano em curso e seu contributo para o "
     "desenvolvimento artístico-cultural do Município de Selvora",
     "a) Interesse público municipal do plano de atividades para o(s) ano(s) a que se refere a candidatura e seu "
     "contributo para o desenvolvimento artístico-cultural do Município de Selvora"},
    {'e', "e) Garantia de continuidade dos projetos", "e) Desenvolvimento de projetos de intervenção comunitária"},
    {'f',
     "f) Contributo para a criação de hábitos culturais assentes em ações pedagógicas com impacto nas comunidades "
     "envolventes",
     "f) Contributo para a criação de hábitos culturais assentes em ações pedagógicas"},
    {'g', "g) Apresentação de projetos inovadores", "g) Impacto nas comunidades envolventes"},
    {'h', "h) Capacidade de gerar receitas próprias e angariar financiamento e outros apoios",
     "h) Internacionalização de projetos artístico-culturais"},
    {'i', "i) Justificação da proposta orçamental em relação aos objetivos enunciados",
     "i) Programação do equipamento cultural municipal"},
};

// LT6's question under each kind. kindCounts copies it to the label with " *" and to the hints of
// ECodigoT6 and EJustificacaoT6, and restoreCaptions reads it back from that hint.
const char *const kT6General = "Número de entidades acolhidas e número de intercâmbios artísticos realizados";
const char *const kT6Facility =
    "Número de participantes no total das ações pedagógicas no ano anterior ao da candidatura";

// Rows of the type tabs that move with the kind: the controls of the row, Y of the general and the facility kind.
struct MovingRow
{
    // Every control of the row is moved by the same offset, taken from the first control's current
    // top, so the row keeps its internal layout.
    std::initializer_list<const char *> controls; // the first one is the row's question label
    int general;
    int facility;
};

// For example, LM5 sits at 288 in the general kind and 376 in the facility kind. Switching to
// facility moves LM5, ECodigoM5, LJM5 and EJustificacaoM5 down by 88.
const MovingRow kMovingRows[] = {
    {{"LM5", "ECodigoM5", "LJM5", "EJustificacaoM5"}, 288, 376},
    {{"LM7", "EIniciativasSM", "EIniciativasNM", "LJM7", "EJustificacaoM7"}, 376, 552},
    {{"LT5", "ECodigoT5", "LJT5", "EJustificacaoT5"}, 288, 376},
    {{"LT6", "ECodigoT6", "LJT6", "EJustificacaoT6"}, 376, 464},
    {{"LAPV7", "ECodigoAPV7", "LJAPV7", "EJustificacaoAPV7"}, 376, 552},
};

// Supports page: Y of the general kind; the facility kind moves them 32 higher (the parish councils' row is gone).
const std::pair<const char *, int> kSupportRows[] = {
    {"Label58", 240},           {"EMecenatoPatrocinios", 237},
    {"Label61", 272},           {"EOutros", 269},
    {"Label62", 304},           {"ETotal", 301},
    {"Label63", 128},           {"EDescricaoOutros", 144},
    {"Label64", 324},           {"EOutrosS", 324},
    {"EOutrosN", 324},          {"LEntidadesOutros4", 360},
    {"LTipoOutros4", 360},      {"Label65", 360},
    {"MEntidadesOutros4", 377}, {"MTipoOutros4", 377},
    {"BtAOutros4", 377},        {"BtUOutros4", 418},
    {"GOutros4", 460},          {"BtROutros4", 460},
};

// Equipment row of year 1 and the rows below it: Y with the row shown (the row hidden moves them 32 higher).
const std::pair<const char *, int> kExpenseRows[] = {
    {"Label137", 303},
    {"Label138", 335},
    {"Label237", 367},
    {"Label239", 399},
    {"Label129", 431},
    {"Label240", 463},
    {"Label139", 495},
    {"EDes_TransportesDeslocacoes1", 300},
    {"EDes_ArrendamentoInstalacoes1", 332},
    {"EDes_ManutencaoInstalacoes1", 364},
    {"EDes_Atividades1", 396},
    {"EDes_Publicidade1", 428},
    {"EDes_OutrasDespesas1", 460},
    {"EDes_Total1", 492},
};

// Only the top changes; moveTop keeps the control's height, left and width.
void setTop(tv::Component &c, int y)
{
    QRect r = c.geometry();
    r.moveTop(y);
    c.setGeometry(r);
}

} // namespace

// Radios are tested in table order (M, D, E, T, A, P, C, O), and the first checked one wins. With
// no radio checked the result is an empty string.
QString mainform::Kinds::checkedModalityLetter() const
{
    for (const mainform::Modality *m = mainform::modalitiesBegin(); m != mainform::modalitiesEnd(); ++m)
        if (get<tv::RadioButton>(QString::fromLatin1(m->radio)).checked())
            return QString::fromLatin1(m->letter);
    return {};
}

// TbEnt5 is shown only for the facility kind and TbEnt3 only for the general kind. The four common
// tabs are made visible in both, so a switch never leaves them hidden.
void mainform::Kinds::kindTabs(bool facility)
{
    get<tv::TabItem>(QStringLiteral("TbEnt5")).setVisible(facility);
    get<tv::TabItem>(QStringLiteral("TbEnt3")).setVisible(!facility);
    for (const char *t : {"TbEnt2", "TbEnt4", "TbAtividades", "TbApoios"})
        get<tv::TabItem>(QString::fromLatin1(t)).setVisible(true);
    // The back office has no documents tab (its session face hides it), whatever kind it looks at.
    get<tv::TabItem>(QStringLiteral("TbDocs")).setVisible(fields().TipoUser < 2);
}

// Criteria j, k and l exist only in the facility kind. Each has a caption, justification, two
// labels, a maximum and 21 score boxes, all shown or hidden together. The six shared criteria are
// then given the wording of the kind.
void mainform::Kinds::kindCriteria(bool facility)
{
    for (const char x : {'j', 'k', 'l'}) {
        const QString l = QString(QLatin1Char(x));
        QStringList names = {QStringLiteral("Eid") + l, QStringLiteral("EJustificacao") + l,
                             QStringLiteral("LJust") + l, QStringLiteral("LJustAutoAval") + l,
                             QStringLiteral("LMax") + l};
        // Scores run from 0 to 20 inclusive, giving EValorj0 … EValorj20.
        for (int v = 0; v <= 20; ++v)
            names << QStringLiteral("EValor%1%2").arg(l).arg(v);
        for (const QString &n : names)
            get<tv::Component>(n).setVisible(facility);
    }
    for (const CriterionTexts &c : kCriteria) {
        const QString x = QString(QLatin1Char(c.letter));
        const QString text = u(facility ? c.facility : c.general);
        // The label carries the " *" mark; the hints of the score box 0 and of the justification
        // get the bare text.
        get<tv::Label>(QStringLiteral("Eid") + x).setText(text + QStringLiteral(" *"));
        get<tv::Component>(QStringLiteral("EValor") + x + QStringLiteral("0")).setHint(text);
        get<tv::Component>(QStringLiteral("EJustificacao") + x).setHint(text);
    }
}

// The question label and count of each facility-only indicator follow the kind.
void mainform::Kinds::kindRows(bool facility)
{
    // The question and its count; the justification is shown by the count's rule (kindCounts), never at 0.
    for (const auto &row : kFacilityRows) {
        get<tv::Component>(QString::fromLatin1(row[0])).setVisible(facility);
        get<tv::Component>(QString::fromLatin1(row[1])).setVisible(facility);
        // Justifications are only ever hidden here, never shown. Showing them is left to
        // TrataOutros in kindCounts, which both kind methods run after this one.
        if (!facility) {
            get<tv::Component>(QString::fromLatin1(row[2])).setVisible(false);
            get<tv::Component>(QString::fromLatin1(row[3])).setVisible(false);
        }
    }
}

// Places the modality radios, the moving indicator rows and the supports page for the kind.
void mainform::Kinds::kindPositions(bool facility)
{
    // Modality radios: the general kind lists all eight; the facility kind music, theatre and visual arts.
    if (facility) {
        setTop(get<tv::Component>(QStringLiteral("RB1")), 55);
        setTop(get<tv::Component>(QStringLiteral("RB3")), 91);
        setTop(get<tv::Component>(QStringLiteral("RB5")), 127);
    } else {
        // The general kind stacks the eight radios 36 apart: RB1 at 55, RB8 at 91, and so on to
        // RB7 at 55 + 7×36 = 307. The facility kind puts RB1, RB3 and RB5 in the first three
        // slots.
        int y = 55;
        for (const char *rb : {"RB1", "RB8", "RB2", "RB3", "RB4", "RB5", "RB6", "RB7"}) {
            setTop(get<tv::Component>(QString::fromLatin1(rb)), y);
            y += 36;
        }
    }
    for (const MovingRow &row : kMovingRows) {
        auto &question = get<tv::Component>(QString::fromLatin1(*row.controls.begin()));
        // The offset is measured from the row's current position, so applying the same kind twice
        // moves nothing. For example, going from facility to general moves LT6 from 464 to 376, so
        // dy is −88.
        const int dy = (facility ? row.facility : row.general) - question.top();
        for (const char *c : row.controls) {
            auto &comp = get<tv::Component>(QString::fromLatin1(c));
            setTop(comp, comp.top() + dy);
        }
    }
    // Supports positions are absolute: ETotal goes to 301 for the general kind and to 301 − 32 =
    // 269 for the facility kind.
    for (const auto &[name, y] : kSupportRows)
        setTop(get<tv::Component>(QString::fromLatin1(name)), facility ? y - 32 : y);
}

void mainform::Kinds::kindCounts(bool facility)
{
    // The six counts that only the facility kind asks are reset when the kind changes; applying the facility kind
    // again (a sign-in after opening a file) keeps what the user wrote. The general kind hides them, so there they
    // are always 0 (a file of the other kind brings them back). The justification rule runs in every case: the
    // rows may just have been shown.
    const int kind = facility ? Facility : General;
    for (const auto &row : kFacilityRows) {
        auto &count = get<tv::NumberBox>(QString::fromLatin1(row[1]));
        // The old m_formKind must still be in place here, because the reset depends on whether the
        // kind has changed. That is why it is updated only after the loop.
        if (kind != m_formKind || !facility)
            count.setText(QStringLiteral("0"));
        indicators().TrataOutros(count, get<tv::Label>(QString::fromLatin1(row[2])),
                                 get<tv::Memo>(QString::fromLatin1(row[3])));
    }
    m_formKind = kind;
    const QString t6 = u(facility ? kT6Facility : kT6General);
    get<tv::Label>(QStringLiteral("LT6")).setText(t6 + QStringLiteral(" *"));
    get<tv::Component>(QStringLiteral("ECodigoT6")).setHint(t6);
    get<tv::Component>(QStringLiteral("EJustificacaoT6")).setHint(t6);
    get<tv::Label>(QStringLiteral("Label328")).setText(facility ? u("Máx. 15 registos") : u("Máx. 10 registos"));
    // The row limit of the lists matches the caption of Label328 just set: 15 rows for facility,
    // 10 for general.
    lists().vLinhas = facility ? 15 : 10;
}

// Without a session the title is blank, even though applyKind then lays out the facility kind.
void mainform::Kinds::kindTitle(bool facility)
{
    auto &title = get<tv::Label>(QStringLiteral("LTipoCandidatura"));
    if (!fields().cSessaoIniciada)
        title.setText(QString());
    else
        title.setText(facility ? u("Entidade com gestão de equipamentos") : u("Tessaria Vavevide Geral"));
}

// Only a started session whose entity kind is not "E" gets the general layout. No session, or kind
// "E", gets the facility layout.
void mainform::Kinds::applyKind()
{
    if (fields().cSessaoIniciada && fields().cTipoEntidade != QLatin1String("E"))
        SemGestaoEquip();
    else
        ComGestaoEquip();
}

// Edits a state read from a file so that it fits the layout applyKind would choose. Values are
// written in the file's own shape, {"data": value}, the same shape read back below.
void mainform::Kinds::fitStateToKind(tv::FormStateFile &state) const
{
    // The helper only replaces members the file already has; it never adds one.
    auto set = [&](const QString &name, const QJsonValue &value) {
        if (state.members.contains(name))
            state.members[name] = QJsonObject{{QStringLiteral("data"), value}};
    };
    // This is the same test applyKind uses, so the state is trimmed to the layout that will
    // actually be shown.
    const bool facility = !(fields().cSessaoIniciada && fields().cTipoEntidade != QLatin1String("E"));
    if (!facility) {
        // One year; the facility counts are not asked; the budget of years 2 and 3 is not kept.
        set(QStringLiteral("EAnosCandidatura1"), true);
        set(QStringLiteral("EAnosCandidatura2"), false);
        set(QStringLiteral("EAnosCandidatura3"), false);
        for (const auto &row : kFacilityRows) {
            set(QString::fromLatin1(row[1]), 0);
            set(QString::fromLatin1(row[3]), QString());
        }
        // Budget edits whose names end in 2 or 3 are removed from the state outright, not set to
        // 0.
        for (const QString &name : mainform::budgetMoneyEdits())
            if (name.endsWith(QLatin1Char('2')) || name.endsWith(QLatin1Char('3')))
                state.members.remove(name);
    } else {
        // A modality the kind does not offer: music, as the kind's rule takes it, with none of the other's
        // indicators.
        bool hidden = false;
        // For the facility kind, any modality other than RB1, RB3 or RB5 that the file has checked
        // is unchecked. Its indicators are cleared too: yes/no radios false, counts 0,
        // justifications empty.
        for (const mainform::Modality *m = mainform::modalitiesBegin(); m != mainform::modalitiesEnd(); ++m) {
            const QString radio = QString::fromLatin1(m->radio);
            if (radio == QLatin1String("RB1") || radio == QLatin1String("RB3") || radio == QLatin1String("RB5"))
                continue;
            if (!state.members.value(radio).toObject().value(QStringLiteral("data")).toBool())
                continue;
            hidden = true;
            set(radio, false);
            for (const auto &row : m->indicators) {
                if (row.yesNo()) {
                    set(QString::fromLatin1(row.input), false);
                    set(QString::fromLatin1(row.no), false);
                } else {
                    set(QString::fromLatin1(row.input), 0);
                }
                set(QString::fromLatin1(row.memo), QString());
            }
        }
        if (hidden) {
            for (const char *rb : {"RB1", "RB3", "RB5"})
                set(QString::fromLatin1(rb), false);
            // RB1 is written directly, not through set, so the file gets it as checked even if it
            // had no RB1 member.
            state.members[QStringLiteral("RB1")] = QJsonObject{{QStringLiteral("data"), true}};
        }
    }
    // Without the equipment row its expense is not kept.
    if (fields().cTipoEntidade != QLatin1String("N"))
        state.members.remove(QStringLiteral("EDes_Equipamento1"));
}

// Lays out the general kind. kindRows runs before kindCounts so that TrataOutros applies its rule
// to rows already shown or hidden. EquipamentoVisivelSN runs before the budget calls so that the
// equipment expense is already settled when they run.
void mainform::Kinds::SemGestaoEquip()
{
    kindTabs(false);
    for (const char *rb : {"RB1", "RB8", "RB2", "RB3", "RB4", "RB5", "RB6", "RB7"})
        get<tv::Component>(QString::fromLatin1(rb)).setVisible(true);
    get<tv::Component>(QStringLiteral("Label67")).setVisible(true);
    get<tv::Component>(QStringLiteral("EJFreguesias")).setVisible(true);
    kindCriteria(false);
    kindRows(false);
    // With one year only, the year column of GAcoesAnoCand3 and its year label and field are
    // hidden. In the facility kind, lists().GAcoesAnoCand3AnoVisivelSN decides this instead.
    auto &grid = get<tv::Grid>(QStringLiteral("GAcoesAnoCand3"));
    grid.setColumnVisible(QStringLiteral("EAno"), false);
    get<tv::Component>(QStringLiteral("LAcoesAnoCand3Ano")).setVisible(false);
    get<tv::Component>(QStringLiteral("DAcoesAnoCand3Ano")).setVisible(false);
    kindPositions(false);
    kindCounts(false);
    EquipamentoVisivelSN();
    // The general kind always applies for one year.
    get<tv::RadioButton>(QStringLiteral("EAnosCandidatura1")).setChecked(true);
    // This runs right after the one-year radio has been checked, and is given 1.
    budget().TrataCompOrcamentos(1);
    lists().TrataApoioRecAnosAnt();
    kindTitle(false);
}

// Lays out the facility kind. Radios not offered are hidden, but their checked state is not
// touched here; only the rule below may check RB1.
void mainform::Kinds::ComGestaoEquip()
{
    kindTabs(true);
    for (const char *rb : {"RB1", "RB3", "RB5"})
        get<tv::Component>(QString::fromLatin1(rb)).setVisible(true);
    for (const char *rb : {"RB8", "RB2", "RB4", "RB6", "RB7"})
        get<tv::Component>(QString::fromLatin1(rb)).setVisible(false);
    get<tv::Component>(QStringLiteral("Label67")).setVisible(false);
    get<tv::Component>(QStringLiteral("EJFreguesias")).setVisible(false);
    kindCriteria(true);
    kindRows(true);
    kindPositions(true);
    kindCounts(true);
    // With a number of years chosen and none of the kind's modalities, music is taken.
    const bool years = get<tv::RadioButton>(QStringLiteral("EAnosCandidatura1")).checked() ||
                       get<tv::RadioButton>(QStringLiteral("EAnosCandidatura2")).checked() ||
                       get<tv::RadioButton>(QStringLiteral("EAnosCandidatura3")).checked();
    const bool offered = get<tv::RadioButton>(QStringLiteral("RB1")).checked() ||
                         get<tv::RadioButton>(QStringLiteral("RB3")).checked() ||
                         get<tv::RadioButton>(QStringLiteral("RB5")).checked();
    // For example, a form with two years chosen and RB4 checked gets RB1 checked. A form with no
    // year chosen keeps its modality, even an empty one.
    if (years && !offered)
        get<tv::RadioButton>(QStringLiteral("RB1")).setChecked(true);
    lists().GAcoesAnoCand3AnoVisivelSN();
    EquipamentoVisivelSN();
    lists().TrataApoioRecAnosAnt();
    kindTitle(true);
}

// The equipment row is shown only when the entity kind is "N".
void mainform::Kinds::EquipamentoVisivelSN()
{
    const bool shown = fields().cTipoEntidade == QLatin1String("N");
    get<tv::Component>(QStringLiteral("Label50")).setVisible(shown);
    auto &equipment = get<tv::Edit>(QStringLiteral("EDes_Equipamento1"));
    equipment.setVisible(shown);
    if (!shown) {
        // The hidden expense is no longer counted, in its value as in its text.
        equipment.setText(QStringLiteral("0"));
        // The money store keeps its own value apart from the edit's text, so both are zeroed
        // before yearTotal is run for year 1.
        money().value(QStringLiteral("EDes_Equipamento1")) = 0;
        budget().yearTotal(1, false);
    }
    // Hiding the row lifts the rows below it by 32; for example, Label137 moves from 303 to 271.
    for (const auto &[name, y] : kExpenseRows)
        setTop(get<tv::Component>(QString::fromLatin1(name)), shown ? y : y - 32);
}

// Any change of modality radio clears every modality's answers, the newly chosen one included.
// Yes/no radios are unchecked and counts set to 0, and every tab and notice is hidden. Then only
// the tab of the checked radio is shown again.
void mainform::Kinds::RBChange()
{
    using mainform::Modality;
    for (const Modality *m = mainform::modalitiesBegin(); m != mainform::modalitiesEnd(); ++m) {
        get<tv::TabItem>(QString::fromLatin1(m->tab)).setVisible(false);
        for (const auto &row : m->indicators) {
            if (row.yesNo()) {
                get<tv::RadioButton>(QString::fromLatin1(row.input)).setChecked(false);
                get<tv::RadioButton>(QString::fromLatin1(row.no)).setChecked(false);
            } else {
                get<tv::NumberBox>(QString::fromLatin1(row.input)).setText(QStringLiteral("0"));
            }
        }
        // The rule runs only after every row of the modality has been reset, so it sees the
        // cleared values.
        for (const auto &row : m->indicators)
            indicators().indicatorRule(row);
        get<tv::Component>(QString::fromLatin1(m->notice)).setVisible(false);
    }
    for (const Modality *m = mainform::modalitiesBegin(); m != mainform::modalitiesEnd(); ++m)
        if (get<tv::RadioButton>(QString::fromLatin1(m->radio)).checked())
            get<tv::TabItem>(QString::fromLatin1(m->tab)).setVisible(true);
}

// Uses the kind last laid out (m_formKind), not the session, so captions brought by a file are
// replaced with those of the current layout. Positions, counts and visibility are left as they
// are.
void mainform::Kinds::restoreCaptions()
{
    if (m_formKind == 0)
        return;
    const bool facility = m_formKind == 2;
    kindCriteria(facility);
    // ECodigoT6's hint still holds the T6 text that kindCounts set for this kind, so the label is
    // rebuilt from it.
    const QString t6 = get<tv::Component>(QStringLiteral("ECodigoT6")).hint();
    get<tv::Label>(QStringLiteral("LT6")).setText(t6 + QStringLiteral(" *"));
    get<tv::Label>(QStringLiteral("Label328"))
        .setText(facility ? QString::fromUtf8("Máx. 15 registos") : QString::fromUtf8("Máx. 10 registos"));
    kindTitle(facility);
}
