// The window's regions: header with the toolbar and the session header, the tab tree with one scroll box per
// page, the notice line and the validation panel, the non-visual components and the client datasets.
#include "mainform/TTabbedForm.h"
#include "mainform/design/datasets.h"
#include "mainform/design/design.h"
#include "mainform/lists/lists.h"
#include "platform/ui/datasetcomponent.h"

using namespace design;

namespace {

// Builds the window's fixed regions and components, each through its own method. designHeader
// fills the top toolbar from kToolbar and builds the session header. designTabs builds the
// two-level tab tree from kTopTabs and kSubTabs and gives each page a scroll box;
// designIndicatorTabs and designSelfEvaluation later look those boxes up by name. designBottom
// stacks the notice line and the validation panel at the bottom. designNonVisual and
// designDataSets add the timers, bindings, report objects and client datasets. designDataSets
// binds grids fetched by name, so the grids must exist before it runs.
struct ToolbarPicture
{
    // nullptr marks an unused second slot, which designHeader skips.
    const char *name;
    const char *picture;
    // Assigned as the image's OnClick; both print images share ImprimeClick.
    void (TTabbedForm::*click)(tv::Component *);
    bool visible;
    bool enabled;
};

struct ToolbarPlace
{
    // Left edge of the image; the caption starts 4 pixels further left so its 65-pixel width
    // centres under the 57-pixel image.
    int x;
    // Two pictures share a place where the user's kind decides which one shows; the first one lies beneath.
    ToolbarPicture pictures[2];
    const char *caption;
    const char *captionText;
    // The Submeter and Importar captions start disabled, matching their disabled images.
    bool captionEnabled;
};

// Image spans 6 to 63, leaving a gap before the caption at 66.
constexpr int kImageTop = 6;
constexpr int kImageSize = 57;
constexpr int kCaptionTop = 66;
constexpr int kCaptionWidth = 65;

// Places step by 64 from 8 to 584; the last caption ends at 580 + 65 = 645, inside the 656-wide
// PBotes.
const ToolbarPlace kToolbar[] = {
    {8,
     {{"Image3a", "Avaliacao.png", &TTabbedForm::Image3aClick, false, false},
      {"Image3", "Novo.png", &TTabbedForm::Image3Click, true, true}},
     "Label1",
     "Novo",
     true},
    {72, {{"Image2", "Abrir.png", &TTabbedForm::Image2Click, true, true}, {}}, "Label2", "Abrir dados", true},
    {136, {{"Image1", "Gravar.png", &TTabbedForm::Image1Click, true, true}, {}}, "Label3", "Gravar dados", true},
    {200, {{"Image4", "Imprimir.png", &TTabbedForm::ImprimeClick, true, true}, {}}, "Label4", "Imprimir", true},
    {264, {{"Img2", "guardar pdf.png", &TTabbedForm::ImprimeClick, true, true}, {}}, "Label333", "Gravar PDF", true},
    {328,
     {{"Image5a", "AbrePasta.png", &TTabbedForm::Image5aClick, true, true},
      {"Image5", "Validar.png", &TTabbedForm::Image5Click, true, true}},
     "Label5",
     "Validar",
     true},
    {392,
     {{"Image6a", "Entidades.png", &TTabbedForm::Image6aClick, false, true},
      {"Image6", "Submeter.png", &TTabbedForm::Image6Click, true, false}},
     "Label6",
     "Submeter",
     false},
    {456, {{"Image7", "Importar.png", &TTabbedForm::Image7Click, true, false}, {}}, "Label7", "Importar", false},
    {520, {{"Image9", "ConfigUtiliz.png", &TTabbedForm::Image9Click, true, true}, {}}, "Label106", "Opções", true},
    {584, {{"Image10", "Sair.png", &TTabbedForm::Image10Click, true, true}, {}}, "Label108", "Sair", true},
};

struct SubTab
{
    const char *item;
    const char *caption;
    const char *scrollBox;
    void (TTabbedForm::*click)(tv::Component *);
};

struct TopTab
{
    const char *item;
    const char *caption;
    const char *tabControl;
    // The ranges in kTopTabs must be contiguous and stay within kSubTabs: 0–5, 6–7, 8–19 and 20
    // cover all 21 entries.
    int first; // index of its first sub tab in kSubTabs
    int count;
};

// Each scroll box named here is created empty by designTabs and filled by the design methods that
// fetch it by name.
const SubTab kSubTabs[] = {
    {"TbEnt1", "Identificação", "ScrollBox4", nullptr},
    {"TbEnt2", "Contactos", "ScrollBox5", nullptr},
    {"TbEnt3", "Espaços de trabalho", "ScrollBox6", nullptr},
    {"TbEnt4", "Historial da entidade", "ScrollBox7", nullptr},
    {"TbEnt5", "Modalidade de candidatura", "ScrollBox8", nullptr},
    {"TbEnt0", "Definição do tipo de entidade", "ScrollBox20", nullptr},
    {"TbAtiv1", "Desenvolvidas no ano anterior", "ScrollBox9", &TTabbedForm::TbAtiv1Click},
    {"TbAtiv2", "A desenvolver no(s) ano(s) da candidatura", "ScrollBox10", &TTabbedForm::TbAtiv2Click},
    {"TbApoios0", "Fundamentação", "ScrollBox3", nullptr},
    {"TbApoios1", "Apoios solicitados a outros organismos", "ScrollBox2", &TTabbedForm::TbApoios1Click},
    {"TbApoios2", "Orçamentos", "ScrollBox11", nullptr},
    {"TbApoios3", "Autoavaliação da entidade", "ScrollBox1", nullptr},
    {"TbApoios4", "Associações de música", "ScrollBox12", nullptr},
    {"TbApoios11", "Associações de dança", "ScrollBox22", nullptr},
    {"TbApoios5", "Associações de etnografia e folclore", "ScrollBox13", nullptr},
    {"TbApoios6", "Associações de teatro", "ScrollBox14", nullptr},
    {"TbApoios7", "Associações de cinema e audiovisual", "ScrollBox15", nullptr},
    {"TbApoios8", "Associações de artes plásticas e visuais", "ScrollBox16", nullptr},
    {"TbApoios9", "Associações de cultura e recreio", "ScrollBox17", nullptr},
    {"TbApoios10", "Outras associações cujas atividades evidenciam interesse cultural", "ScrollBox18", nullptr},
    {"TbDocs1", "Os meus documentos", "ScrollBox19", nullptr},
};

const TopTab kTopTabs[] = {
    {"TbIdentMest", "Dados da entidade", "TabControl2", 0, 6},
    {"TbAtividades", "Atividades", "TabControl1", 6, 2},
    {"TbApoios", "Apoio financeiro municipal à atividade permanente", "TabControl3", 8, 12},
    {"TbDocs", "Submissão documentos", "TabControl4", 20, 1},
};

// Shared by both tab levels; each level takes 49 pixels from the height of the page below it.
constexpr int kTabHeight = 49;
constexpr int kWidth = 1366;
constexpr int kHeaderHeight = 97;

} // namespace

// The header is top-aligned and split into the toolbar on the left (656), the logo on the right
// (220) and the banner taking what remains.
void TTabbedForm::designHeader()
{
    auto &header = panel(*this, nullptr, QStringLiteral("TToolBar"), QStringLiteral("HeaderToolBar"),
                         {0, 0, kWidth, kHeaderHeight}, tv::Align::Top);
    auto &botes = panel(*this, &header, QStringLiteral("TLayout"), QStringLiteral("PBotes"), {0, 0, 656, kHeaderHeight},
                        tv::Align::Left);
    // Within a place, pictures are created in slot order, so the second one is created over the
    // first.
    for (const ToolbarPlace &place : kToolbar) {
        for (const ToolbarPicture &p : place.pictures) {
            // Skips the empty second slot of a single-picture place.
            if (!p.name)
                continue;
            auto &img = create<tv::Image>(s(p.name), &botes);
            img.setPicture(s(p.picture));
            img.setGeometry(place.x, kImageTop, kImageSize, kImageSize);
            img.setVisible(p.visible);
            img.setEnabled(p.enabled);
            img.OnClick = on(p.click);
        }
        auto &caption =
            label(*this, &botes, s(place.caption), s(place.captionText), {place.x - 4, kCaptionTop, kCaptionWidth, 21});
        caption.setTextAlign(Qt::AlignHCenter | Qt::AlignVCenter);
        caption.setFontSize(7);
        caption.setEnabled(place.captionEnabled);
    }

    auto &logoPanel = panel(*this, &header, QStringLiteral("TPanel"), QStringLiteral("PImagemCM"),
                            {kWidth - 220, 0, 220, kHeaderHeight}, tv::Align::Right);
    auto &logo = create<tv::Image>(QStringLiteral("Image8"), &logoPanel);
    logo.setPicture(QStringLiteral("Logo.png"));
    logo.setGeometry(10, 4, 200, 89);
    create<tv::UiObject>(QStringLiteral("TFloatAnimation"), QStringLiteral("FloatAnimation1"), &logo);

    // The banner of a development or local endpoint, with the session header inside it.
    auto &banner = create<tv::StyleTextObject>(QStringLiteral("StyleTextObject1"), &header);
    // 1366 − 656 − 220 = 490 pixels between the toolbar and the logo, then client-aligned to fill
    // them.
    banner.setGeometry(656, 0, kWidth - 656 - 220, kHeaderHeight);
    banner.setAlign(tv::Align::Client);
    label(*this, &banner, QStringLiteral("Label314"), QStringLiteral("NIF:"), {8, 8, 44, 21});
    label(*this, &banner, QStringLiteral("LContribuinte"), QString(), {56, 8, 200, 21});
    label(*this, &banner, QStringLiteral("Label319"), QStringLiteral("NOME:"), {8, 32, 48, 21});
    // An entity's name may be longer than the header's room.
    label(*this, &banner, QStringLiteral("LEntidade"), QString(), {60, 32, 420, 21}).setElided(true);
    label(*this, &banner, QStringLiteral("LTipoCandidatura"), QString(), {8, 58, 320, 21});
    auto &sessao = button(*this, &banner, QStringLiteral("BInicioSessao"), s("Iniciar sessão"), {336, 54, 130, 30});
    sessao.setFontColor(QColor::fromRgba(0xFF008000)); // the design's green, until the first sign-in attempt
    sessao.OnClick = on(&TTabbedForm::BInicioSessaoClick);
    // Carries the entity's kind into the local data file.
    auto &kind = edit(*this, &banner, QStringLiteral("ETipoEntidade"), {480, 58, 30, 22});
    kind.setText(QStringLiteral("E"));
    kind.setVisible(false);

    // Save and open dialogs share the .dat extension and filter; only saving asks before
    // overwriting.
    auto &save = create<tv::FileDialog>(QStringLiteral("TSaveDialog"), QStringLiteral("SDGrava"), &banner);
    save.setDefaultExt(QStringLiteral(".dat"));
    save.setFilter(QStringLiteral("Data|*.dat"));
    save.setOverwritePrompt(true);
    auto &open = create<tv::FileDialog>(QStringLiteral("TOpenDialog"), QStringLiteral("ODAbrir"), &banner);
    open.setDefaultExt(QStringLiteral(".dat"));
    open.setFilter(QStringLiteral("Data|*.dat"));
}

// The pages' nominal heights follow from 480: sub tab controls 431, scroll boxes 480 − 98 = 382,
// all client-aligned.
void TTabbedForm::designTabs()
{
    auto &tc1 = create<tv::TabControl>(QStringLiteral("TC1"), nullptr);
    tc1.setGeometry(0, kHeaderHeight, kWidth, 480);
    tc1.setAlign(tv::Align::Client);
    tc1.setTabHeight(kTabHeight);
    tc1.OnChange = on(&TTabbedForm::TC1Change);
    for (const TopTab &top : kTopTabs) {
        auto &item = create<tv::TabItem>(s(top.item), &tc1);
        item.setText(s(top.caption));
        auto &sub = create<tv::TabControl>(s(top.tabControl), &item);
        sub.setGeometry(0, 0, kWidth, 480 - kTabHeight);
        sub.setAlign(tv::Align::Client);
        sub.setTabHeight(kTabHeight);
        // Uses the TopTab's first and count to pick its pages from kSubTabs.
        for (int i = top.first; i < top.first + top.count; ++i) {
            const SubTab &st = kSubTabs[i];
            auto &page = create<tv::TabItem>(s(st.item), &sub);
            page.setText(s(st.caption));
            // Only pages with a click handler in kSubTabs get OnClick.
            if (st.click)
                page.OnClick = on(st.click);
            auto &box = create<tv::ScrollBox>(s(st.scrollBox), &page);
            box.setGeometry(0, 0, kWidth, 480 - 2 * kTabHeight);
            box.setAlign(tv::Align::Client);
        }
        // Each sub control opens on its first page, e.g. Identificação under Dados da entidade.
        sub.setTabIndex(0);
    }
    tc1.setTabIndex(0);
    // The window opens with the focus on the tab of the entity's first page.
    focusComponent(&get<tv::TabItem>(QStringLiteral("TbEnt1")));
}

// Bottom-aligned strips stacked at 577 (splitter, 4 high), 581 (notice, 21) and 602 (validation,
// 65).
void TTabbedForm::designBottom()
{
    auto &splitter = create<tv::Splitter>(QStringLiteral("Splitter1"), nullptr);
    splitter.setGeometry(0, 577, kWidth, 4);
    splitter.setAlign(tv::Align::Bottom);
    // The splitter cannot shrink the region it resizes below 20 pixels.
    splitter.setMinSize(20);

    auto &atencao = panel(*this, nullptr, QStringLiteral("TPanel"), QStringLiteral("PAtencao"), {0, 581, kWidth, 21},
                          tv::Align::Bottom);
    label(*this, &atencao, QStringLiteral("Label69"),
          s("ATENÇÃO: Os campos assinalados com * são de preenchimento obrigatório."), {8, 0, 540, 21});
    // Takes the notice's place while a submission or an import runs.
    auto &pb = create<tv::ProgressBar>(QStringLiteral("PB"), &atencao);
    // Same rectangle as Label69, so the two overlap; the bar starts hidden.
    pb.setGeometry(8, 0, 540, 21);
    pb.setVisible(false);
    // The status line (who submitted and when) takes the room the notice leaves; a longer one shows whole in its
    // tool tip.
    constexpr int kInfoWidth = kWidth - 560;
    auto &info = panel(*this, &atencao, QStringLiteral("TPanel"), QStringLiteral("PInfo"),
                       {kWidth - kInfoWidth, 0, kInfoWidth, 21}, tv::Align::Right);
    // Takes the 546 pixels left of the 260-pixel right-aligned LVersao slot.
    label(*this, &info, QStringLiteral("LInfo"), QString(), {0, 0, kInfoWidth - 260, 21}).setElided(true);
    auto &clock = label(*this, &info, QStringLiteral("LVersao"), QString(), {kInfoWidth - 260, 0, 260, 21});
    clock.setTextAlign(Qt::AlignRight | Qt::AlignVCenter);

    // The validation result: its height alone shows or hides it.
    auto &callout = panel(*this, nullptr, QStringLiteral("TCalloutPanel"), QStringLiteral("CalloutPanel1"),
                          {0, 602, kWidth, 65}, tv::Align::Bottom);
    auto &box = create<tv::ScrollBox>(QStringLiteral("ScrollBox21"), &callout);
    box.setGeometry(0, 0, kWidth, 65);
    box.setAlign(tv::Align::Client);
    auto &title =
        panel(*this, &box, QStringLiteral("TPanel"), QStringLiteral("Panel2"), {0, 0, kWidth, 30}, tv::Align::Top);
    auto &result = label(*this, &title, QStringLiteral("LResultaValida"), QString(), {30, 4, 900, 22});
    result.setFontSize(11);
    auto &closePanel = panel(*this, &title, QStringLiteral("TPanel"), QStringLiteral("Panel6"),
                             {kWidth - 160, 0, 160, 30}, tv::Align::Right);
    auto &close = button(*this, &closePanel, QStringLiteral("BFechaPainelLog"), QStringLiteral("Fechar janela"),
                         {20, 2, 120, 26});
    close.setFontColor(QColor::fromRgba(0xFF008000));
    close.OnClick = on(&TTabbedForm::BFechaPainelLogClick);
    // A 25-pixel strip to the left of the list, which starts at x 25.
    panel(*this, &box, QStringLiteral("TPanel"), QStringLiteral("Panel5"), {0, 30, 25, 35}, tv::Align::Left);
    // The visible error list; its click handler is ListBox15Click.
    auto &lines = create<tv::ListBox>(QStringLiteral("ListBox15"), &box);
    lines.setGeometry(25, 30, kWidth - 25, 35);
    lines.setAlign(tv::Align::Client);
    lines.OnClick = on(&TTabbedForm::ListBox15Click);
    // Line-parallel to ListBox15: the class name and the component index of each error's control.
    for (const char *name : {"ListBox16", "ListBox17"}) {
        // Hidden list boxes sized like the visible list's start; they exist only to carry data.
        auto &hidden = create<tv::ListBox>(s(name), &box);
        hidden.setGeometry(25, 30, 100, 35);
        hidden.setVisible(false);
    }
}

void TTabbedForm::designNonVisual()
{
    create<tv::NonVisual>(QStringLiteral("TXMLDocument"), QStringLiteral("XMLDocument1"), nullptr);

    auto &clock = create<tv::Timer>(QStringLiteral("Timer1"), nullptr);
    // Ticks once a second.
    clock.setInterval(1000);
    clock.OnTimer = on(&TTabbedForm::Timer1Timer);
    auto &autoSave = create<tv::Timer>(QStringLiteral("TAutoSave_Recover"), nullptr);
    // One minute between auto-save ticks.
    autoSave.setInterval(60000);
    // Started by the first show once the recovery question (if any) has been answered, so that an interrupted
    // session's files stay untouched until the user decides.
    autoSave.setTimerEnabled(false);
    autoSave.OnTimer = on(&TTabbedForm::TAutoSave_RecoverTimer);

    // The binding framework's objects are no user-interface objects: the state file leaves them out.
    auto &bindings = create<tv::NonVisual>(QStringLiteral("TBindingsList"), QStringLiteral("BindingsList1"), nullptr);
    // Four links, numbered 1 to 4, under BindingsList1; four bind sources follow.
    for (int i = 1; i <= 4; ++i)
        create<tv::NonVisual>(QStringLiteral("TLinkGridToDataSource"),
                              QStringLiteral("LinkGridToDataSourceBindSourceDB%1").arg(i), &bindings);
    for (const char *name : {"BDDesenvAnoAnt1", "BDParticipaPromovCM2", "BDAcoesAnoCand3", "BDOutros4"})
        create<tv::NonVisual>(QStringLiteral("TBindSourceDB"), s(name), nullptr);

    // The application's report template (one component) with its report datasets and exports.
    create<tv::NonVisual>(QStringLiteral("TReport"), QStringLiteral("frxReport1"), nullptr);
    for (const char *name :
         {"frxDBDesenvAnoAnt1", "frxDBParticipaPromovCM2", "frxDBAcoesAnoCand3", "frxDBOutros4", "frxDBDCamposMemos"})
        create<tv::NonVisual>(QStringLiteral("TReportDataSet"), s(name), nullptr);
    // Pairs are {name, class}, while create takes the class first, hence the swapped order in the
    // loop.
    const std::pair<const char *, const char *> reportObjects[] = {
        {"frxPDFExport1", "TReportPDFExport"},
        {"frxmlxprt1", "TReportXMLExport"},
        {"frxrtfxprt1", "TReportRTFExport"},
        {"frxcsvxprt1", "TReportCSVExport"},
        {"frxCheckBoxObject1", "TReportCheckBoxObject"},
        {"frxGradientObject1", "TReportGradientObject"},
    };
    for (const auto &[name, className] : reportObjects)
        create<tv::NonVisual>(s(className), s(name), nullptr);
}

// Each schema becomes a dataset component named d.name with its fields; when d.grid is set, the
// grid of that name, which must already exist, is bound to the new dataset.
void TTabbedForm::designDataSets()
{
    for (const design::DataSetSchema &d : design::mainFormDataSets()) {
        auto &ds = create<tv::DataSetComponent>(QString::fromLatin1(d.name), nullptr, d.fields);
        if (d.grid)
            get<tv::Grid>(QString::fromLatin1(d.grid)).setDataSet(&ds.dataSet());
    }

    // The lambda captures this, so the form must outlive the dataset; new records are set up by
    // lists().
    get<tv::DataSetComponent>(QStringLiteral("DSAcoesAnoCand3")).dataSet().OnNewRecord = [this](tv::ClientDataSet &ds) {
        lists().DSAcoesAnoCand3NewRecord(ds);
    };
}
