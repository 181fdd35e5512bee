/*
 * Builds and runs the evaluation form for funding applications: one general grid and several
 * specific grids, each a tab of lettered items, plus a tab with the final classification. The
 * constructor lays out every control in code. FormShow reads the settings' scale and then each
 * item through LeGrelhas, while the year label decides between an editable view and a read-only
 * one. ForcaCalculos turns the points into weighted scores and totals. Shared state links these
 * steps: m_numbers keeps the unrounded value behind each computed box, m_weightTotals and
 * m_scoreTotals keep each grid's totals for the final tab, and m_loadFailed blocks saving after an
 * incomplete read. FormClose may save through saveScores and always ends with RepoeCampos, so the
 * next opening starts from the initial texts.
 */
#include "UAvaliacaoCandidaturas.h"

#include "UConfGrelhasAvaliacao.h"
#include "common/UCaixaConfirma.h"
#include "evaluationreport.h"
#include "grids.h"
#include "numbers.h"
#include "platform/report/report.h"
#include "platform/text/conversion.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"
#include "service/records.h"

TFAvaliacaoCandidaturas *FAvaliacaoCandidaturas = nullptr;

namespace {

// Every caption and message literal here holds accented Portuguese text, so each goes through this
// UTF-8 conversion before it reaches a control.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Vertical pitch of the item group boxes: item i sits at 4 + i × 118 and is 112 high, so item c (i
// = 2) starts at 240.
constexpr int kItemHeight = 118;
// Width of each grid tab's header, scroll box and footer; group boxes are 24 narrower (956) so the
// scroll bar does not cover them.
constexpr int kGridWidth = 980;
// The form fits a 1366×768 screen with its title bar and a task bar: 680 high, as wide as the grids and their
// scroll bar.
constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 680;
// The tab control starts below this header and takes the rest of the client height: 680 − 92 =
// 588.
constexpr int kHeaderHeight = 92;
// The municipality's logo on the right of the header, in the proportions of its picture; the titles end before it.
constexpr QRect kLogo(kClientWidth - 162, 12, 150, 67);
constexpr int kTitleLeft = 252; // after the commands' captions
// The titles run from 252 to 8 pixels before the logo: logo left 1024 − 162 = 862, so the width is
// 862 − 8 − 252 = 602.
constexpr int kTitleWidth = kLogo.left() - 8 - kTitleLeft;
// A points box accepts this much before the scale is known (as declared) and in the read-only view, where the
// points are shown as saved.
constexpr double kDeclaredMaximum = 99;
// The largest 32-bit signed integer, set as the maximum of every points box in the read-only view
// so that no saved value is clamped.
constexpr double kUnclamped = 2147483647;

const char kGeneralCaption[] = "CRITÉRIOS GERAIS DE AVALIAÇÃO";
const char kSpecificCaption[] = "CRITÉRIOS ESPECÍFICOS DE AVALIAÇÃO";
// Thrown by scale() whenever vEscala is not an integer or is below 1; no grid can be computed
// without it.
const char kNoScale[] = "Não é possível calcular a avaliação: a escala de avaliação das configurações tem de ser um "
                        "número inteiro igual ou superior a 1";
// Followed by the first error LeGrelhas caught; FormShow shows it once, after the form is filled.
const char kNotRead[] = "Não foi possível ler a avaliação guardada desta entidade: ";
// saveScores throws this whenever m_loadFailed is set, so the reset values of an unread item never
// overwrite a saved evaluation.
const char kNotSaved[] = "A avaliação não foi lida por completo do servidor e por isso não pode ser guardada";

} // namespace

// m_report is created before frxReport1 is bound to it, and the evaluation report is built only
// after build(), once every component exists.
TFAvaliacaoCandidaturas::TFAvaliacaoCandidaturas()
    : tv::Form(QStringLiteral("TFAvaliacaoCandidaturas"), QStringLiteral("FAvaliacaoCandidaturas")),
      m_report(std::make_unique<tv::report::Report>()),
      ToolBar1(create<tv::Container>(QStringLiteral("TToolBar"), QStringLiteral("ToolBar1"), nullptr)),
      TabControl2(create<tv::TabControl>(QStringLiteral("TabControl2"), nullptr)),
      Label6(create<tv::Label>(QStringLiteral("Label6"), &ToolBar1)),
      LCabMapa(create<tv::Label>(QStringLiteral("LCabMapa"), &ToolBar1)),
      LIdentAssoc(create<tv::Label>(QStringLiteral("LIdentAssoc"), &ToolBar1)),
      LRefEntidade(create<tv::Label>(QStringLiteral("LRefEntidade"), &ToolBar1)),
      LANO1(create<tv::Label>(QStringLiteral("LANO1"), &ToolBar1)),
      LContribuinte(create<tv::Label>(QStringLiteral("LContribuinte"), &ToolBar1)),
      LEntidade(create<tv::Label>(QStringLiteral("LEntidade"), &ToolBar1)),
      LTipoCandidatura(create<tv::Label>(QStringLiteral("LTipoCandidatura"), &ToolBar1)),
      Image13(create<tv::Image>(QStringLiteral("Image13"), &ToolBar1)),
      Img2(create<tv::Image>(QStringLiteral("Img2"), &ToolBar1)),
      Image1(create<tv::Image>(QStringLiteral("Image1"), &ToolBar1)),
      Image17(create<tv::Image>(QStringLiteral("Image17"), &ToolBar1)),
      SDGrava(create<tv::FileDialog>(QStringLiteral("TSaveDialog"), QStringLiteral("SDGrava"), nullptr)),
      frxReport1(*m_report)
{
    setCaption(u8("Grelha de avaliação"));
    build();
    eval::buildEvaluationReport(frxReport1);
    OnShow = [this](tv::Form &f) { FormShow(f); };
    OnClose = [this](tv::Form &f, tv::CloseAction &a) { FormClose(f, a); };
}

TFAvaliacaoCandidaturas::~TFAvaliacaoCandidaturas() = default;

// ---------------------------------------------------------------------------------------------------------------
// Design

void TFAvaliacaoCandidaturas::build()
{
    setClientSize(kClientWidth, kClientHeight);

    // Header with the titles, the commands on the left.
    auto &bar = ToolBar1;
    bar.setAlign(tv::Align::Top);
    bar.setGeometry(0, 0, kClientWidth, kHeaderHeight);
    Label6.setGeometry(kTitleLeft, 4, kTitleWidth, 20);
    Label6.setBold(true);
    Label6.setText(u8("GRELHA DE AVALIAÇÃO DAS CANDIDATURAS AO APOIO FINANCEIRO MUNICIPAL AO TESSARIA VAVEVIDE"));
    Label6.setFontSize(8);
    // The map's title names the years and the kind in full: it takes a second line when it needs one. An entity's
    // name may be longer than the header's room (the whole of it in the tool tip).
    LCabMapa.setGeometry(kTitleLeft, 24, kTitleWidth, 32);
    LCabMapa.setWordWrap(true);
    LCabMapa.setTextAlign(Qt::AlignLeft | Qt::AlignTop);
    LIdentAssoc.setGeometry(kTitleLeft, 56, kTitleWidth, 18);
    LRefEntidade.setGeometry(kTitleLeft, 74, kTitleWidth, 18);
    LRefEntidade.setElided(true);
    // These hidden labels only carry data: LANO1 holds the year compared in FormShow, and
    // LContribuinte holds the taxpayer number used to read and save items.
    for (tv::Label *l : {&LANO1, &LContribuinte, &LEntidade, &LTipoCandidatura}) {
        l->setGeometry(0, 0, 10, 10);
        l->setVisible(false);
    }
    struct Command
    {
        tv::Image *image;
        const char *caption;
        const char *picture;
    };
    // Four commands, left to right, 64 pixels apart (x = 12, 76, 140, 204). Each caption is
    // centred under its picture, from 11 pixels to its left.
    const Command commands[] = {{&Image13, "Imprimir", "Imprimir.png"},
                                {&Img2, "Gravar PDF", "PDF.png"},
                                {&Image1, "Guardar", "Gravar.png"},
                                {&Image17, "Sair", "Sair.png"}};
    int x = 12;
    int n = 0;
    for (const Command &c : commands) {
        c.image->setGeometry(x, 8, 40, 40);
        c.image->setPicture(QString::fromLatin1(c.picture));
        // Captions are named LCmd1 to LCmd4 in command order.
        auto &caption = create<tv::Label>(QStringLiteral("LCmd") + QString::number(++n), &bar);
        // As the main window's toolbar captions: small, centred under the picture, as wide as the place.
        caption.setGeometry(x - 11, 50, 62, 16);
        caption.setText(u8(c.caption));
        caption.setFontSize(7);
        caption.setTextAlign(Qt::AlignHCenter | Qt::AlignVCenter);
        x += 64;
    }
    auto &logo = create<tv::Image>(QStringLiteral("ImageLogo"), &bar);
    logo.setGeometry(kLogo);
    logo.setPicture(QStringLiteral("Logo.png"));
    // Printing and PDF share one handler; each passes its own image as the sender.
    Image13.OnClick = [this](tv::Component &s) { ImprimeClick(&s); };
    Img2.OnClick = [this](tv::Component &s) { ImprimeClick(&s); };
    Image1.OnClick = [this](tv::Component &s) { GravaClick(&s); };
    Image17.OnClick = [this](tv::Component &s) { Image17Click(&s); };

    TabControl2.setGeometry(0, kHeaderHeight, kClientWidth, kClientHeight - kHeaderHeight);
    TabControl2.setAlign(tv::Align::Client);
    // One tab per grid, in the order of eval::grids(); that position is the grid index used by
    // computeGrid, pointsExit and the totals arrays.
    for (const eval::Grid &g : eval::grids()) {
        auto &tab = create<tv::TabItem>(g.tab, &TabControl2);
        tab.setText(u8(g.general ? kGeneralCaption : kSpecificCaption));
        buildGrid(g, tab);
    }
    // The final tab comes after every grid tab.
    auto &final = create<tv::TabItem>(QStringLiteral("TBCF"), &TabControl2);
    final.setText(u8("CLASSIFICAÇÃO FINAL"));
    buildFinalTab(final);
    TabControl2.setTabIndex(0);
}

void TFAvaliacaoCandidaturas::buildGrid(const eval::Grid &g, tv::TabItem &tab)
{
    // Suffix shared by the names of this grid's header captions, scroll box and subtotal label:
    // "GA" for the general grid, else code_variant.
    const QString id = g.general ? QStringLiteral("GA") : g.code + QLatin1Char('_') + g.variant;
    auto &header = create<tv::Container>(QStringLiteral("TPanel"), eval::headerPanelName(g), &tab);
    header.setAlign(tv::Align::Top);
    header.setGeometry(0, 0, kGridWidth, 56);
    struct Caption
    {
        const char *text;
        int left, top, width;
    };
    // Captions at top 2 are group titles one line high (18); the others get 34 pixels for two
    // wrapped lines.
    const Caption captions[] = {{"Avaliação", 560, 2, 200},
                                {"Escala de avaliação", 560, 20, 100},
                                {"Pontuação atribuida", 660, 20, 100},
                                {"Ponderação", 770, 2, 200},
                                {"Fator de ponderação (%)", 770, 20, 100},
                                {"Pontuação após ponderação", 870, 20, 110}};
    int n = 0;
    for (const Caption &c : captions) {
        auto &l = create<tv::Label>(QStringLiteral("LCab_%1_%2").arg(id).arg(++n), &header);
        l.setGeometry(c.left, c.top, c.width, c.top == 2 ? 18 : 34);
        l.setWordWrap(true);
        l.setText(u8(c.text));
    }

    auto &box = create<tv::ScrollBox>(QStringLiteral("SB_") + id, &tab);
    box.setAlign(tv::Align::Client);
    box.setGeometry(0, 56, kGridWidth, 484);
    for (int i = 0; i < g.items; ++i) {
        const QChar l = eval::letter(i);
        auto &group = create<tv::Container>(QStringLiteral("TGroupBox"), eval::groupBoxName(g, l), &box);
        group.setGeometry(4, 4 + i * kItemHeight, kGridWidth - 24, kItemHeight - 6);

        auto &desc = create<tv::Label>(eval::descName(g, l), &group);
        desc.setGeometry(8, 4, 540, 40);
        desc.setWordWrap(true);
        desc.setText(QString(l) + QLatin1Char(')'));

        // The fixed caption in front of the scale; general items h and k carry the design's names.
        QString captionName = QStringLiteral("LEscCap_%1_%2").arg(id, QString(l));
        if (g.general && l == u'h')
            captionName = QStringLiteral("Label50");
        else if (g.general && l == u'k')
            captionName = QStringLiteral("Label59");
        auto &scaleCaption = create<tv::Label>(captionName, &group);
        // Wide enough for the cumulative scale's caption that items h and k take.
        scaleCaption.setGeometry(8, 46, 400, 16);
        scaleCaption.setText(u8("Escala de avaliação:"));

        auto &scale = create<tv::Label>(eval::scaleName(g, l), &group);
        scale.setGeometry(560, 4, 90, 20);
        // Tag 1 marks the controls FormShow and SoLeituraGrelhasAvaliacao act on. For scale
        // labels, FormShow writes "0-N" into them and the read-only view takes the saved scale
        // from them.
        scale.setTag(1);
        scale.setText(QStringLiteral("0-0"));

        auto &legend = create<tv::Memo>(eval::legendName(g, l), &group);
        legend.setGeometry(8, 64, 940, 42);
        legend.setWordWrap(true);
        legend.setText(QStringLiteral("-"));
        legend.setReadOnly(l != u'd'); // item d's legend is typed by the evaluator

        auto &button = create<tv::Image>(eval::buttonName(g, l), &group);
        button.setGeometry(520, 4, 24, 24);
        button.setTag(1);
        button.setPicture(QStringLiteral("options"));
        // B_AlineClick reads the item from fixed positions of this button's name, so buttonName
        // must keep the criterion at positions 2 to 4 and the letter at position 12.
        button.OnClick = [this](tv::Component &s) { B_AlineClick(&s); };

        auto &points = create<TPointsBox>(eval::pointsName(g, l), &group);
        points.setGeometry(660, 4, 80, 22);
        points.setTag(1);
        // Whole points from 0; the maximum stays at 99 until FormShow sets it to the scale, or
        // lifts it for the read-only view.
        points.setDecimalDigits(0);
        points.setMin(0);
        points.setMax(kDeclaredMaximum);
        points.setHint(u8("Pontuação atribuida"));
        // The grid's position in eval::grids(); this holds because g refers to an element of that
        // list (build passes it by reference), and it is captured so the exit handler recomputes
        // only this grid.
        const int gridIndex = int(&g - eval::grids().data());
        points.OnExit = [this, gridIndex](tv::Component &s) { pointsExit(gridIndex, &s); };

        // The per-item weight has tag 1, so FormataCamposValores leaves its text exactly as the
        // settings or the saved item gave it.
        auto &weight = create<tv::Edit>(eval::weightName(g, l), &group);
        weight.setGeometry(770, 4, 80, 22);
        weight.setTag(1);
        weight.setReadOnly(true);
        weight.setFilterChar(QStringLiteral("0123456789., %"));
        weight.setMaxLength(14);
        weight.setMaxLengthAppliesToCode(false); // the limit is the user's; computed texts are longer
        weight.setHint(u8("Fator de ponderação (%)"));
        weight.setText(QStringLiteral("0"));

        // No tag (0): FormataCamposValores shows this score with one decimal.
        auto &score = create<tv::Edit>(eval::scoreName(g, l), &group);
        score.setGeometry(870, 4, 80, 22);
        score.setReadOnly(true);
        score.setFilterChar(QStringLiteral("0123456789., "));
        score.setMaxLength(14);
        score.setMaxLengthAppliesToCode(false); // the limit is the user's; computed texts are longer
        score.setHint(u8("Pontuação após ponderação"));
        score.setText(QStringLiteral("0.0"));
    }

    auto &footer = create<tv::Container>(QStringLiteral("TPanel"), eval::footerPanelName(g), &tab);
    footer.setAlign(tv::Align::Bottom);
    footer.setGeometry(0, 540, kGridWidth, 40);
    auto &subtotal = create<tv::Label>(QStringLiteral("LSubtotal_") + id, &footer);
    subtotal.setGeometry(8, 10, 600, 18);
    subtotal.setText(g.general ? u8("Subtotal: Pontuação final dos critérios gerais após ponderação")
                               : u8("Subtotal: Pontuação final dos critérios específicos após ponderação"));
    auto &totalWeight = create<tv::Edit>(eval::totalWeightName(g), &footer);
    totalWeight.setGeometry(770, 8, 80, 22);
    // Tag 2: FormataCamposValores shows this total as a whole number followed by "%".
    totalWeight.setTag(2);
    totalWeight.setReadOnly(true);
    totalWeight.setMaxLength(14);
    totalWeight.setMaxLengthAppliesToCode(false); // the limit is the user's; computed texts are longer
    totalWeight.setText(QStringLiteral("0%"));
    auto &totalScore = create<tv::Edit>(eval::totalScoreName(g), &footer);
    totalScore.setGeometry(870, 8, 80, 22);
    totalScore.setReadOnly(true);
    totalScore.setMaxLength(14);
    totalScore.setMaxLengthAppliesToCode(false); // the limit is the user's; computed texts are longer
    totalScore.setText(QStringLiteral("0.0"));
}

void TFAvaliacaoCandidaturas::buildFinalTab(tv::TabItem &tab)
{
    auto heading = [&](const char *name, const char *text, int left, int top) {
        auto &l = create<tv::Label>(QString::fromLatin1(name), &tab);
        l.setGeometry(left, top, 260, 20);
        l.setBold(true);
        l.setText(u8(text));
    };
    heading("LCF_Criterios", "CRITÉRIOS", 40, 20);
    heading("LCF_Ponderacao", "PONDERAÇÃO", 340, 20);
    heading("LCF_Total", "TOTAL", 500, 20);
    struct Row
    {
        const char *caption;
        const char *weight;
        const char *score;
    };
    // These component names are also looked up by Calcula_TBCF and RepoeCampos; renaming one here
    // breaks both.
    const Row rows[] = {{"Critérios gerais", "CF_TOT_CG_FT_POND", "CF_TOT_CG_PONT_POND"},
                        {"Critérios específicos", "CF_TOT_CE_FT_POND", "CF_TOT_CE_PONT_POND"},
                        {"Classificação final", "CF_TOTFINAL_CE_FT_POND", "CF_TOTFINAL_CE_PONT_POND"}};
    int top = 50;
    int n = 0;
    for (const Row &r : rows) {
        auto &l = create<tv::Label>(QStringLiteral("LCF_Linha%1").arg(++n), &tab);
        l.setGeometry(40, top, 260, 22);
        l.setText(u8(r.caption));
        auto &w = create<tv::Edit>(QString::fromLatin1(r.weight), &tab);
        w.setGeometry(340, top, 120, 22);
        // Tag 2: formatted as a whole percentage, like the grid totals of weights.
        w.setTag(2);
        w.setReadOnly(true);
        w.setMaxLength(14);
        w.setMaxLengthAppliesToCode(false); // the limit is the user's; computed texts are longer
        w.setText(QStringLiteral("0%"));
        auto &s = create<tv::Edit>(QString::fromLatin1(r.score), &tab);
        s.setGeometry(500, top, 120, 22);
        s.setReadOnly(true);
        s.setMaxLength(14);
        s.setMaxLengthAppliesToCode(false); // the limit is the user's; computed texts are longer
        s.setText(QStringLiteral("0.0"));
        top += 30;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Scoring and display

int TFAvaliacaoCandidaturas::scale() const
{
    // scale() parses vEscala on each call, so a change of vEscala (FormShow, read-only view) takes
    // effect at the next computation; "5" gives 5, while "0", "-2" or "abc" throw kNoScale.
    int n = 0;
    try {
        n = eval::parseInteger(vEscala);
    } catch (const tv::ConversionError &) {
        throw tv::Error(u8(kNoScale));
    }
    if (n < 1)
        throw tv::Error(u8(kNoScale));
    return n;
}

// An item counts in its grid's totals only while the form shows it: general items j to l are hidden for entities
// without a facility, and only the entity's own specific grid is shown.
bool TFAvaliacaoCandidaturas::counted(const eval::Grid &g, int item) const
{
    // A hidden specific tab excludes all its items; the general tab is never excluded for its
    // tab's visibility, only item by item through its group boxes.
    if (!get<tv::TabItem>(g.tab).visible() && !g.general)
        return false;
    return get<tv::Component>(eval::groupBoxName(g, eval::letter(item))).visible();
}

void TFAvaliacaoCandidaturas::setNumber(tv::Edit &e, double v)
{
    // The unrounded value is kept per box so that FormataCamposValores rounds the exact number and
    // not the text it was shown as.
    e.setText(eval::generalText(v));
    m_numbers.insert(&e, v);
}

void TFAvaliacaoCandidaturas::computeGrid(int grid)
{
    // Each item's score is points × weight / scale: with scale 5, 4 points and weight 20, the
    // score is 4 × 20 / 5 = 16.
    const eval::Grid &g = eval::grids().at(std::size_t(grid));
    // Read first: an unusable scale throws here, before any box of the grid changes.
    const double n = scale();
    double weights = 0;
    double scores = 0;
    for (int i = 0; i < g.items; ++i) {
        const QChar l = eval::letter(i);
        const double weight = eval::parseNumber(get<tv::Edit>(eval::weightName(g, l)).text());
        const double points = get<TPointsBox>(eval::pointsName(g, l)).value();
        const double score = points * weight / n;
        // Every item's score box is written, hidden or not; only counted items reach the totals.
        setNumber(get<tv::Edit>(eval::scoreName(g, l)), score);
        if (counted(g, i)) {
            weights += weight;
            scores += score;
        }
    }
    // Unrounded totals kept for Calcula_TBCF.
    m_weightTotals[std::size_t(grid)] = weights;
    m_scoreTotals[std::size_t(grid)] = scores;
    setNumber(get<tv::Edit>(eval::totalWeightName(g)), weights);
    setNumber(get<tv::Edit>(eval::totalScoreName(g)), scores);
}

void TFAvaliacaoCandidaturas::Calcula_TBCGA()
{
    computeGrid(0);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_AM_SGE()
{
    computeGrid(1);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_AM_CGE()
{
    computeGrid(2);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_AD_SGE()
{
    computeGrid(3);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_EF_SGE()
{
    computeGrid(4);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_AT_SGE()
{
    computeGrid(5);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_AT_CGE()
{
    computeGrid(6);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_CA_SGE()
{
    computeGrid(7);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_PV_SGE()
{
    computeGrid(8);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_PV_CGE()
{
    computeGrid(9);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_CR_SGE()
{
    computeGrid(10);
}
void TFAvaliacaoCandidaturas::Calcula_TBCEA_OA_SGE()
{
    computeGrid(11);
}

// The final rows add the unrounded totals of the grids (never their rounded texts), the specific ones of the
// grids the form shows.
void TFAvaliacaoCandidaturas::Calcula_TBCF()
{
    // Grid 0 is the general grid; every later index is a specific one.
    const double cgWeight = m_weightTotals[0];
    const double cgScore = m_scoreTotals[0];
    double ceWeight = 0;
    double ceScore = 0;
    for (std::size_t i = 1; i < eval::grids().size(); ++i) {
        if (!get<tv::TabItem>(eval::grids()[i].tab).visible())
            continue;
        ceWeight += m_weightTotals[i];
        ceScore += m_scoreTotals[i];
    }
    // m_final is the sum of the general and visible specific scores, the same number the last
    // final box shows.
    m_final = cgScore + ceScore;
    setNumber(get<tv::Edit>(QStringLiteral("CF_TOT_CG_FT_POND")), cgWeight);
    setNumber(get<tv::Edit>(QStringLiteral("CF_TOT_CG_PONT_POND")), cgScore);
    setNumber(get<tv::Edit>(QStringLiteral("CF_TOT_CE_FT_POND")), ceWeight);
    setNumber(get<tv::Edit>(QStringLiteral("CF_TOT_CE_PONT_POND")), ceScore);
    setNumber(get<tv::Edit>(QStringLiteral("CF_TOTFINAL_CE_FT_POND")), cgWeight + ceWeight);
    setNumber(get<tv::Edit>(QStringLiteral("CF_TOTFINAL_CE_PONT_POND")), m_final);
}

void TFAvaliacaoCandidaturas::ForcaCalculos()
{
    // All grids must be computed before Calcula_TBCF, which only reads the totals they store;
    // formatting comes last, once every number is set.
    Calcula_TBCGA();
    Calcula_TBCEA_AM_SGE();
    Calcula_TBCEA_AM_CGE();
    Calcula_TBCEA_AD_SGE();
    Calcula_TBCEA_EF_SGE();
    Calcula_TBCEA_AT_SGE();
    Calcula_TBCEA_AT_CGE();
    Calcula_TBCEA_CA_SGE();
    Calcula_TBCEA_PV_SGE();
    Calcula_TBCEA_PV_CGE();
    Calcula_TBCEA_CR_SGE();
    Calcula_TBCEA_OA_SGE();
    Calcula_TBCF();
    FormataCamposValores();
}

void TFAvaliacaoCandidaturas::FormataCamposValores()
{
    for (tv::Component *c : components()) {
        try {
            if (auto *e = dynamic_cast<tv::Edit *>(c)) {
                // Per-item weights and points carry tag 1 and are skipped here; score boxes (tag
                // 0) and percentage totals (tag 2) are reformatted.
                if (e->tag() != 0 && e->tag() != 2)
                    continue;
                // The number behind the box while it still shows it, else the text as it stands.
                const auto it = m_numbers.constFind(e);
                // The stored number is used only while the box still shows its generalText;
                // otherwise the current text is parsed (for instance after RepoeCampos or a change
                // of text).
                const double v = it != m_numbers.constEnd() && e->text() == eval::generalText(*it)
                                     ? *it
                                     : eval::parseNumber(e->text());
                // Tag 0 gives one decimal; tag 2 gives a whole number and a percent sign: a weight
                // total of 60 becomes "60%".
                e->setText(e->tag() == 0 ? eval::fixedText(v, 1) : eval::fixedText(v, 0) + QLatin1Char('%'));
            } else if (auto *p = dynamic_cast<TPointsBox *>(c)) {
                // Points boxes with text are shown as whole numbers; empty ones stay empty.
                if (p->tag() == 1 && !p->text().isEmpty())
                    p->setText(eval::fixedText(p->value(), 0));
            }
        } catch (const std::exception &) {
            // A text that does not convert stays as it is.
        }
    }
}

void TFAvaliacaoCandidaturas::RepoeCampos()
{
    // The zero score follows the environment's decimal separator, "0,0" or "0.0", as computed
    // texts would.
    const QString zero =
        tv::env().decimalSeparator() == QLatin1Char(',') ? QStringLiteral("0,0") : QStringLiteral("0.0");
    // Stale numbers are dropped first, so no reset box is formatted from the previous opening's
    // values.
    m_numbers.clear();
    for (const eval::Grid &g : eval::grids()) {
        for (int i = 0; i < g.items; ++i) {
            const QChar l = eval::letter(i);
            get<tv::Label>(eval::descName(g, l)).setText(QString(l) + QLatin1Char(')'));
            get<tv::Label>(eval::scaleName(g, l)).setText(QStringLiteral("0-0"));
            get<tv::Memo>(eval::legendName(g, l)).setText(QStringLiteral("-"));
            auto &points = get<TPointsBox>(eval::pointsName(g, l));
            points.setText(QStringLiteral("0"));
            // The pending exit text is cleared too, so pointsExit does not read a value from
            // before the reset.
            points.clearExit();
            get<tv::Edit>(eval::weightName(g, l)).setText(QStringLiteral("0"));
            get<tv::Edit>(eval::scoreName(g, l)).setText(zero);
        }
        get<tv::Edit>(eval::totalWeightName(g)).setText(QStringLiteral("0%"));
        get<tv::Edit>(eval::totalScoreName(g)).setText(zero);
    }
    for (const char *w : {"CF_TOT_CG_FT_POND", "CF_TOT_CE_FT_POND", "CF_TOTFINAL_CE_FT_POND"})
        get<tv::Edit>(QString::fromLatin1(w)).setText(QStringLiteral("0%"));
    for (const char *s : {"CF_TOT_CG_PONT_POND", "CF_TOT_CE_PONT_POND", "CF_TOTFINAL_CE_PONT_POND"})
        get<tv::Edit>(QString::fromLatin1(s)).setText(zero);
    // The totals are zeroed with the boxes, so Calcula_TBCF cannot add a previous opening's
    // totals.
    m_weightTotals.fill(0);
    m_scoreTotals.fill(0);
    m_final = 0;
}

// The points rule, shared by the points boxes of one grid.
void TFAvaliacaoCandidaturas::pointsExit(int grid, tv::Component *Sender)
{
    auto *box = dynamic_cast<TPointsBox *>(Sender);
    // A read-only box returns before any check or computation.
    if (!box || box->readOnly())
        return; // a read-only box keeps its saved points
    // The text is taken and cleared before scale() may throw below.
    const QString typed = box->textAtExit().trimmed();
    box->clearExit();
    if (typed.isEmpty()) {
        // An emptied box counts as 0 points.
        box->setText(QStringLiteral("0"));
    } else {
        bool ok = false;
        const qlonglong p = typed.toLongLong(&ok);
        // Points above the scale are refused: the box shows 0 and the item scores 0 at once.
        if ((ok && p > scale()) || box->value() > scale())
            box->setValue(0);
    }
    // Only this grid is recomputed, then the final tab and formatting, so the totals follow each
    // exit at once.
    computeGrid(grid);
    Calcula_TBCF();
    FormataCamposValores();
}

// Each of these handlers forwards to pointsExit with its grid's position in eval::grids(): 0 for
// the general grid, 1 to 11 for the specific ones in list order.
void TFAvaliacaoCandidaturas::ECGPontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(0, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_AM_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(1, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_AM_CGE_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(2, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_AD_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(3, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_EF_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(4, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_AT_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(5, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_AT_CGE_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(6, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_CA_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(7, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_PV_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(8, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_PV_CGE_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(9, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_CR_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(10, Sender);
}
void TFAvaliacaoCandidaturas::ECEA_OA_PontAtrib_AlinieExit(tv::Component *Sender)
{
    pointsExit(11, Sender);
}

// ---------------------------------------------------------------------------------------------------------------
// Loading and saving

void TFAvaliacaoCandidaturas::SoLeituraGrelhasAvaliacao(bool Sim)
{
    // Tag 1 number boxes become read-only and tag 1 images (the item option buttons) are hidden in
    // the read-only view, and come back in the editable one.
    for (tv::Component *c : components()) {
        if (c->tag() != 1)
            continue;
        if (dynamic_cast<tv::NumberBox *>(c))
            c->setReadOnly(Sim);
        else if (dynamic_cast<tv::Image *>(c))
            c->setVisible(!Sim);
    }
}

void TFAvaliacaoCandidaturas::FormShow(tv::Form &)
{
    // The date comes from tv::env(), so the editable year follows the environment's today.
    const QDate today = tv::env().today();
    ano = quint16(today.year());
    mes = quint16(today.month());
    dia = quint16(today.day());
    // Load errors and unrounded numbers from a previous opening are dropped before anything is
    // read.
    m_loadFailed = false;
    m_loadError.clear();
    m_numbers.clear();

    // Only the current year's evaluation can be edited; any other year opens read-only.
    m_editable = eval::parseInteger(LANO1.text()) == ano;
    if (m_editable) {
        SoLeituraGrelhasAvaliacao(false);
        // When the settings answer does not parse, vEscala keeps its previous value and the check
        // below decides.
        const QString answer = tv::GetIKZQData()->leConfiguracoes();
        if (const auto r = tv::service::RecordReader::parse("leConfiguracoes", answer)) {
            vEscala = r->text(u"escala_avaliacao");
            // Scale labels show "0-N" and tag 1 number boxes take N as their maximum; a
            // non-integer scale leaves the maximum unchanged.
            for (tv::Component *c : components()) {
                if (c->tag() != 1)
                    continue;
                if (auto *l = dynamic_cast<tv::Label *>(c)) {
                    l->setText(QStringLiteral("0-") + vEscala);
                } else if (auto *p = dynamic_cast<tv::NumberBox *>(c)) {
                    try {
                        p->setMax(eval::parseInteger(vEscala));
                    } catch (const std::exception &) {
                    }
                }
            }
        }
        // Throws kNoScale before any item is read.
        scale(); // no evaluation without a usable scale
    } else {
        SoLeituraGrelhasAvaliacao(true);
        // The read-only view shows the points as they were saved, whatever the scale is now.
        for (tv::Component *c : components())
            if (auto *p = dynamic_cast<TPointsBox *>(c))
                p->setMax(kUnclamped);
    }

    // The key prefixes depend on the entity and application types; saveScores writes items back
    // under the same prefixes.
    vChaveCGA = eval::keyPrefix(QStringLiteral("CGA"), vChaveTpEntidade, vChaveTpCandidatura);
    vChaveCEA = eval::keyPrefix(QStringLiteral("CEA"), vChaveTpEntidade, vChaveTpCandidatura);
    try {
        // The letters A to L and A to H are tried; LeGrelhas skips any letter beyond the number of
        // items its grid has.
        vChave = vChaveCGA;
        for (char c = 'A'; c <= 'L'; ++c)
            LeGrelhas(QString(QLatin1Char(c)));
        vChave = vChaveCEA;
        for (char c = 'A'; c <= 'H'; ++c)
            LeGrelhas(QString(QLatin1Char(c)));
    } catch (const tv::SessionEnded &) {
        // The form does not open: what the first items wrote must not reach the next opening.
        RepoeCampos();
        throw;
    }

    // In the read-only view, the first scale label holding "0-N" with N ≥ 1 gives the scale:
    // "0-10" gives "10".
    if (!m_editable) {
        // The scale the evaluation was saved with ("0-N" in its items), else the one of the settings.
        QString saved;
        for (tv::Component *c : components()) {
            auto *l = dynamic_cast<tv::Label *>(c);
            if (!l || l->tag() != 1 || !l->text().startsWith(QLatin1String("0-")))
                continue;
            const QString n = l->text().mid(2);
            try {
                if (eval::parseInteger(n) >= 1) {
                    saved = n;
                    break;
                }
            } catch (const std::exception &) {
            }
        }
        if (!saved.isEmpty()) {
            vEscala = saved;
        } else if (const auto r =
                       tv::service::RecordReader::parse("leConfiguracoes", tv::GetIKZQData()->leConfiguracoes())) {
            vEscala = r->text(u"escala_avaliacao");
        }
    }

    // A computation error (an unusable scale) resets the boxes before leaving, as a session end
    // does.
    try {
        ForcaCalculos();
    } catch (...) {
        RepoeCampos();
        throw;
    }
    FormataCamposValores();
    // Baseline that HasUnsavedScores compares the points with.
    m_savedPoints = currentPoints();
    get<tv::Component>(QStringLiteral("ECGPontAtrib_AlinieA")).setFocus();
    // Only the first load error is shown, once, after the form is complete.
    if (m_loadFailed)
        tv::dialogs().message(tv::MessageKind::Plain, u8(kNotRead) + m_loadError);
}

void TFAvaliacaoCandidaturas::LeGrelhas(const QString &Alinea)
{
    // The item key is the grid prefix followed by the letter, such as vChaveCGA + "A".
    const QString key = vChave + Alinea;
    try {
        const QString saved =
            tv::GetIKZQData()->LeGrelhas_Avaliacao(LContribuinte.text(), key, eval::parseInteger(LANO1.text()));
        const auto item = tv::service::RecordReader::parse("LeGrelhas_Avaliacao", saved);
        QString config;
        // The current settings of the item are read only in the editable view; the read-only view
        // uses only what was saved.
        if (m_editable)
            config = tv::GetIKZQData()->LeConfig_Grelhas_Avaliacao(key);
        const auto conf = tv::service::RecordReader::parse("LeConfig_Grelhas_Avaliacao", config);

        // A letter the grid does not have (or a variant without a specific grid) is skipped silently.
        const eval::Grid *g = eval::gridOfKey(vChave);
        const QChar l = Alinea.isEmpty() ? QChar() : Alinea[0].toLower();
        // The letter is lowercased and checked against the grid: for a grid of 5 items, "H" gives
        // 'h' − 'a' = 7 ≥ 5 and is skipped.
        if (!g || l < u'a' || l.unicode() - u'a' >= g->items)
            return;
        auto &desc = get<tv::Label>(eval::descName(*g, l));
        auto &scaleLabel = get<tv::Label>(eval::scaleName(*g, l));
        auto &legend = get<tv::Memo>(eval::legendName(*g, l));
        auto &points = get<TPointsBox>(eval::pointsName(*g, l));
        auto &weight = get<tv::Edit>(eval::weightName(*g, l));
        // When editable, the points come from the saved item, while the description, weight and
        // legend come from the current settings; the scale label keeps the "0-N" FormShow wrote.
        if (m_editable) {
            if (item)
                points.setText(item->text(u"pont_atrib"));
            if (conf) {
                desc.setText(conf->text(u"desc_alinea"));
                weight.setText(conf->text(u"fator_ponderacao"));
                legend.setText(conf->text(u"legenda"));
            }
        } else if (item) {
            desc.setText(item->text(u"desc_alinea"));
            scaleLabel.setText(item->text(u"escala_avaliacao"));
            weight.setText(item->text(u"fator_ponderacao"));
            legend.setText(item->text(u"legenda"));
            points.setText(item->text(u"pont_atrib"));
        }
    } catch (const tv::SessionEnded &) {
        throw; // not an unreadable item: the opening ends
    } catch (const std::exception &e) {
        // The item stays at its reset values; the evaluation as a whole is then not offered for saving.
        if (!m_loadFailed)
            m_loadError = tv::messageOf(e);
        m_loadFailed = true;
    }
}

void TFAvaliacaoCandidaturas::saveScores()
{
    if (m_loadFailed)
        throw tv::Error(u8(kNotSaved));
    struct Part
    {
        const eval::Grid *grid;
        QString prefix;
        int count;
    };
    // The general grid saves its first 9 items for "SGE" applications and all 12 otherwise.
    const bool sge = vChaveTpCandidatura == QLatin1String("SGE");
    // With no specific grid its count is 0, so the loop never dereferences the null grid.
    const eval::Grid *specific = eval::specificGrid(vChaveTpEntidade, vChaveTpCandidatura);
    const Part parts[] = {{&eval::generalGrid(), vChaveCGA, sge ? 9 : 12},
                          {specific, vChaveCEA, specific ? specific->items : 0}};
    const QString nif = LContribuinte.text();
    const int year = eval::parseInteger(LANO1.text());
    for (const Part &p : parts) {
        for (int i = 0; i < p.count; ++i) {
            const QChar l = eval::letter(i);
            const eval::Grid &g = *p.grid;
            // Each item is sent with its scale text, description, weight and points as integers,
            // and its legend.
            const QString answer = tv::GetIKZQData()->InserirGrelhas_Avaliacao(
                nif, year, eval::itemKey(p.prefix, l), get<tv::Label>(eval::scaleName(g, l)).text(),
                get<tv::Label>(eval::descName(g, l)).text(),
                eval::parseInteger(get<tv::Edit>(eval::weightName(g, l)).text()),
                eval::parseInteger(get<TPointsBox>(eval::pointsName(g, l)).text()),
                get<tv::Memo>(eval::legendName(g, l)).text());
            // A non-empty answer is an error message; items sent before it were already sent, and
            // the baseline is not updated.
            if (!answer.isEmpty())
                throw tv::Error(answer);
        }
    }
    // After a complete save, the current points become the new baseline for unsaved changes.
    m_savedPoints = currentPoints();
    tv::dialogs().message(tv::MessageKind::Plain, u8("Dados guardados."));
}

QStringList TFAvaliacaoCandidaturas::currentPoints() const
{
    QStringList points;
    // Points texts are collected in component order, so comparing two lists compares box by box.
    for (tv::Component *c : components())
        if (auto *p = dynamic_cast<const TPointsBox *>(c))
            points.append(p->text());
    return points;
}

bool TFAvaliacaoCandidaturas::HasUnsavedScores() const
{
    // Only an open, editable and completely read evaluation can hold unsaved points.
    return visible() && m_editable && !m_loadFailed && currentPoints() != m_savedPoints;
}

void TFAvaliacaoCandidaturas::CloseWithoutSaving()
{
    // The flag holds only while close() runs, so FormClose skips its question; the destructor
    // clears it even when close() throws.
    m_closingUnsaved = true;
    struct Reset
    {
        bool &b;
        ~Reset() { b = false; }
    } reset{m_closingUnsaved};
    close();
}

void TFAvaliacaoCandidaturas::GravaClick(tv::Component *)
{
    saveScores();
}

void TFAvaliacaoCandidaturas::FormClose(tv::Form &, tv::CloseAction &)
{
    // An evaluation that was not read completely is never offered for saving (it would overwrite the saved one
    // with the reset values).
    if (!m_closingUnsaved && !m_loadFailed && FCaixaConfirma && FCaixaConfirma->Ask(u8("Deseja guardar a informação?")))
        saveScores(); // a failure keeps the form open and unchanged: the error leaves before the reset
    RepoeCampos();
}

void TFAvaliacaoCandidaturas::Image17Click(tv::Component *)
{
    // Closing goes through FormClose, which asks whether to save.
    close();
}

// ---------------------------------------------------------------------------------------------------------------
// Item editor

void TFAvaliacaoCandidaturas::B_AlineClick(tv::Component *Sender)
{
    // Without the shared item editor, or without a sender, the click does nothing.
    if (!Sender || !FConfGrelhasAvaliacao)
        return;
    const QString name = Sender->name();
    // The letter is read at position 12, so shorter names are ignored.
    if (name.size() < 13)
        return;
    TFConfGrelhasAvaliacao &ed = *FConfGrelhasAvaliacao;
    // The editor receives the item's letter, its upper-case tab letter and the criterion from name
    // positions 2 to 4; a 'G' at position 3 selects the general grid's caption.
    const QChar l = name.at(12);
    ed.alinea = QStringLiteral("Alinea ") + l + QLatin1Char(')');
    ed.TabAlinea = QString(l.toUpper());
    ed.Criterio = name.mid(2, 3).toUpper();
    ed.vTab = name.at(3) == u'G' ? u8(kGeneralCaption) : u8(kSpecificCaption);
    // An editor still open for another item loads this one, so that the key it stores and the boxes it writes
    // always belong to the item clicked last.
    if (ed.visible())
        ed.FormShow(ed);
    ed.show();
}
