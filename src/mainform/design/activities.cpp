// Concern: the main form's design tables, in component order (every page, control, limit and handler binding).
// Calls: only the platform's component model; the named handlers it binds forward to the concerns, and the
// concerns bind the families of their tables (Concerns::bind) after the design.
// Activity pages: the previous year's activities and participations, the actions of the application years.
#include "mainform/TTabbedForm.h"
#include "mainform/design/design.h"
#include <cstring>

using namespace design;

namespace {

// One input of a row editor: its caption label above it, with room for two lines (a memo's caption also shows its
// counter while the memo is edited). The editors carry no mandatory mark (their list's grid does), and no field
// title.
struct RowEditor
{
    // Chooses which input placeRowEditors creates: a memo, a date edit, a plain combo box or a
    // money box.
    enum Kind { Memo, Date, YearCombo, Money } kind;
    const char *name;
    const char *caption;
    // Caption text as UTF-8; it goes through s() before it reaches the label.
    const char *captionText;
    // Maximum length; placeRowEditors passes it only to memos.
    int limit;
    // Geometry of the input; its caption is placed kCaptionHeight above y.
    int x, y, width, height;
};

// Columns of both event grids; each column name is the name of a field in the events schema of
// mainFormDataSets.
QVector<tv::GridColumn> eventColumns()
{
    return {
        {QStringLiteral("ENumero"), s("Número"), 64, false, tv::GridColumn::Text},
        {QStringLiteral("EEvento"), QStringLiteral("Evento"), 435, true, tv::GridColumn::Text},
        {QStringLiteral("EData"), QStringLiteral("Data"), 90, true, tv::GridColumn::Date},
        {QStringLiteral("ELocal"), QStringLiteral("Local"), 250, true, tv::GridColumn::Text},
        {QStringLiteral("EOutrasInformacoes"), s("Outras informações"), 400, true, tv::GridColumn::Text},
    };
}

// Columns of the action grid; the names match the actions schema, and the budget uses the Currency
// column type.
QVector<tv::GridColumn> actionColumns()
{
    return {
        {QStringLiteral("ENumero"), s("Número"), 64, false, tv::GridColumn::Text},
        // Shown for applications of more than one year.
        {QStringLiteral("EAno"), QStringLiteral("Ano"), 60, false, tv::GridColumn::Text},
        {QStringLiteral("EAcoesDesenvolver"), s("Ações a desenvolver"), 370, true, tv::GridColumn::Text},
        {QStringLiteral("ECaracterizacao"), s("Caracterização"), 300, true, tv::GridColumn::Text},
        {QStringLiteral("EObjetivos"), QStringLiteral("Objetivos"), 435, true, tv::GridColumn::Text},
        {QStringLiteral("EPrazosFasesExecucao"), s("Prazos e fases de execução"), 300, true, tv::GridColumn::Text},
        {QStringLiteral("EMeiosDivulgacaoPromocao"), s("Meios de divulgação e promoção"), 300, true,
         tv::GridColumn::Text},
        {QStringLiteral("EOrcamento"), s("Orçamento"), 150, true, tv::GridColumn::Currency},
        {QStringLiteral("EPublicosDestinatarios"), s("Públicos destinatários"), 300, true, tv::GridColumn::Text},
        {QStringLiteral("EParceriasIntercambios"), s("Parcerias e intercâmbios"), 300, true, tv::GridColumn::Text},
        {QStringLiteral("EOutrosElementosRelevantes"), QStringLiteral("Outros elementos relevantes"), 400, true,
         tv::GridColumn::Text},
    };
}

// The editors of the two event lists (n = 1 previous year's activities, n = 2 participations), top at y.
std::vector<RowEditor> eventEditors(int n, int y)
{
    // For each list, four editors, each as an input name followed by its caption name, in the
    // order eventEditors reads them.
    static const char *const names[2][8] = {
        {"MEvento1", "LEvento1", "DData1", "LData1", "MLocal1", "LLocal1", "MOutras1", "LOutras1"},
        {"MEvento2", "LEvento2", "DData2", "LData2", "MLocal2", "LLocal2", "MOutras2", "LOutras2"},
    };
    // Only 1 and 2 are valid for n; any other value indexes outside names.
    const char *const *nm = names[n - 1];
    // One row of four editors at x 16, 330, 450 and 760; the memos are 56 high and the date 22.
    return {
        {RowEditor::Memo, nm[0], nm[1], "Evento (Máx. 100 carateres) *", 100, 16, y, 300, 56},
        {RowEditor::Date, nm[2], nm[3], "Data *", 0, 330, y, 110, 22},
        {RowEditor::Memo, nm[4], nm[5], "Local (Máx. 100 carateres) *", 100, 450, y, 300, 56},
        {RowEditor::Memo, nm[6], nm[7], "Outras informações (Máx. 500 carateres)", 500, 760, y, 420, 56},
    };
}

// A caption 34 high at y - 36 ends 2 px above its input: for y = 72 the caption spans 36 to 70 and
// the input starts at 72.
constexpr int kCaptionHeight = 36;

// Creates a row editor's captions and inputs and binds the memo handlers; returns the created inputs.
void placeRowEditors(TTabbedForm &f, tv::Component *box, const std::vector<RowEditor> &editors,
                     const std::function<void(tv::Component &, tv::Label &)> &created)
{
    // Each editor creates its caption first, then its input, then hands both to created.
    for (const RowEditor &e : editors) {
        // Eight pixels wider than its input.
        auto &caption =
            wrappedLabel(f, box, s(e.caption), s(e.captionText), {e.x, e.y - kCaptionHeight, e.width + 8, 34});
        // Bottom alignment keeps a one-line caption against the input; a wrapped second line grows
        // upwards into the label's space.
        caption.setTextAlign(Qt::AlignLeft | Qt::AlignBottom); // right above its input, a second line upwards
        const QRect r(e.x, e.y, e.width, e.height);
        tv::Component *input = nullptr;
        switch (e.kind) {
        case RowEditor::Memo: {
            // Only the memo receives the editor's limit.
            input = &memo(f, box, s(e.name), r, e.limit);
            break;
        }
        case RowEditor::Date:
            input = &dateEdit(f, box, s(e.name), r);
            break;
        case RowEditor::YearCombo:
            // No helper makes the year combo, so its geometry is set here; its items are not
            // filled in this function.
            input = &f.create<tv::ComboBox>(s(e.name), box);
            input->setGeometry(r);
            break;
        case RowEditor::Money:
            // The money box gets no limit from the editor.
            input = &moneyEdit(f, box, s(e.name), r);
            break;
        }
        // Both callers use this callback to link the caption to its input.
        created(*input, caption);
    }
}

} // namespace

// Fills ScrollBox9 with two event lists. Each list has a heading, a grid, a row of four editors
// and three row buttons, and the second block repeats the first 344 px lower.
void TTabbedForm::designActivitiesPreviousYear()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox9"));
    // linkCaption pairs each created input with the label above it.
    auto link = [this](tv::Component &input, tv::Label &caption) { linkCaption(input, caption); };
    // Makes the BtA, BtU and BtR buttons of one list at x 1200, stacked 34 px apart; update and
    // remove start disabled.
    auto rowButtons = [this, &box](const char *list, int y, Method add, Method update, Method remove) {
        const QString l = s(list);
        button(*this, &box, QStringLiteral("BtA") + l, QStringLiteral("Adicionar linha"), {1200, y, 140, 30}).OnClick =
            on(add);
        auto &u =
            button(*this, &box, QStringLiteral("BtU") + l, QStringLiteral("Atualizar linha"), {1200, y + 34, 140, 30});
        u.OnClick = on(update);
        u.setEnabled(false);
        auto &r =
            button(*this, &box, QStringLiteral("BtR") + l, QStringLiteral("Remover linha"), {1200, y + 68, 140, 30});
        r.OnClick = on(remove);
        r.setEnabled(false);
    };

    // Activities of the previous year.
    auto &heading =
        label(*this, &box, QStringLiteral("Label60"),
              s("Indique as principais ações desenvolvidas no ano anterior ao da candidatura:"), {16, 8, 900, 21});
    label(*this, &box, QStringLiteral("Label324"), s("Máx. 10 registos"), {1040, 8, 150, 21});
    // The grid sits at y 142, below the editors, whose captions start at 36 and whose memos end at
    // 128.
    auto &g1 = grid(*this, &box, QStringLiteral("GDesenvAnoAnt1"), {16, 142, 1324, 190}, eventColumns());
    g1.setTag(1);
    g1.OnSelChanged = on(&TTabbedForm::GDesenvAnoAnt1SelChanged);
    // The heading captions the grid as well.
    linkCaption(g1, heading);
    // With y = 72 the captions start at 36, level with the first row button.
    placeRowEditors(*this, &box, eventEditors(1, 72), link);
    auto &d1 = get<tv::DateEdit>(QStringLiteral("DData1"));
    d1.OnEnter = on(&TTabbedForm::DData1Enter);
    d1.OnExit = on(&TTabbedForm::DData1Exit);
    // The buttons land at y 36, 70 and 104.
    rowButtons("DesenvAnoAnt1", 36, &TTabbedForm::BtADesenvAnoAnt1Click, &TTabbedForm::BtUDesenvAnoAnt1Click,
               &TTabbedForm::BtRDesenvAnoAnt1Click);

    // Participations in events promoted by the municipality.
    const QString title = s("Número de participações em eventos promovidos pela Câmara Municipal de Selvora");
    // This label captions both the participation count and the second grid.
    auto &count = label(*this, &box, QStringLiteral("Label46"), title + QStringLiteral(": *"), {16, 353, 690, 21});
    // The participation count takes values up to 9999.
    auto &n = numberBox(*this, &box, QStringLiteral("ENumeroParticipacoes"), {720, 350, 100, 22}, 9999);
    // The mandatory title is the caption without its ": *" suffix.
    mandatory(n, title);
    n.OnChangeTracking = on(&TTabbedForm::ENumeroParticipacoesTyping);
    n.OnExit = on(&TTabbedForm::ENumeroParticipacoesExit);
    linkCaption(n, count);
    // The error mark sits just right of the count box, at x 828.
    errorMark(*this, &box, QStringLiteral("ErroENumeroParticipacoes"), {828, 350, 16, 22});
    label(*this, &box, QStringLiteral("Label320"), s("Máx. 10 registos"), {1040, 353, 150, 21});
    auto &g2 = grid(*this, &box, QStringLiteral("GParticipaPromovCM2"), {16, 486, 1324, 190}, eventColumns());
    g2.setTag(1);
    g2.OnSelChanged = on(&TTabbedForm::GParticipaPromovCM2SelChanged);
    linkCaption(g2, count);
    // Everything here is 344 px below the first list: the editors at 416 = 72 + 344, the grid at
    // 486 = 142 + 344 and the buttons at 380 = 36 + 344.
    placeRowEditors(*this, &box, eventEditors(2, 416), link);
    auto &d2 = get<tv::DateEdit>(QStringLiteral("DData2"));
    d2.OnEnter = on(&TTabbedForm::DData2Enter);
    d2.OnExit = on(&TTabbedForm::DData2Exit);
    rowButtons("ParticipaPromovCM2", 380, &TTabbedForm::BtAParticipaPromovCM2Click,
               &TTabbedForm::BtUParticipaPromovCM2Click, &TTabbedForm::BtRParticipaPromovCM2Click);
}

// Fills ScrollBox10 with one action list: its heading, three row buttons, ten editors in three
// rows at y 72, 170 and 268, and the grid at 338 below them.
void TTabbedForm::designActionsApplicationYears()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox10"));
    auto &heading = label(*this, &box, QStringLiteral("Label48"),
                          s("Indique as principais ações a desenvolver no(s) ano(s) a que se refere a candidatura: *"),
                          {16, 8, 1000, 21});
    auto &g = grid(*this, &box, QStringLiteral("GAcoesAnoCand3"), {16, 338, 1324, 220}, actionColumns(), false);
    g.setTag(1);
    g.OnSelChanged = on(&TTabbedForm::GAcoesAnoCand3SelChanged);
    linkCaption(g, heading);
    label(*this, &box, QStringLiteral("Label328"), s("Máx. 10 registos"), {1040, 8, 150, 21});
    // The same three buttons rowButtons makes for the event lists, written out here, with update
    // and remove disabled.
    button(*this, &box, QStringLiteral("BtAAcoesAnoCand3"), QStringLiteral("Adicionar linha"), {1200, 36, 140, 30})
        .OnClick = on(&TTabbedForm::BtAAcoesAnoCand3Click);
    auto &u =
        button(*this, &box, QStringLiteral("BtUAcoesAnoCand3"), QStringLiteral("Atualizar linha"), {1200, 70, 140, 30});
    u.OnClick = on(&TTabbedForm::BtUAcoesAnoCand3Click);
    u.setEnabled(false);
    auto &r =
        button(*this, &box, QStringLiteral("BtRAcoesAnoCand3"), QStringLiteral("Remover linha"), {1200, 104, 140, 30});
    r.OnClick = on(&TTabbedForm::BtRAcoesAnoCand3Click);
    r.setEnabled(false);

    // Each editor's caption sits 36 px above it, so the rows are 98 px apart: 56 for a memo plus
    // the caption and gaps.
    const std::vector<RowEditor> editors = {
        {RowEditor::YearCombo, "DAcoesAnoCand3Ano", "LAcoesAnoCand3Ano", "Ano *", 0, 16, 72, 100, 22},
        {RowEditor::Memo, "MAcoesAnoCand3Acoes", "LAcoesAnoCand3Acoes", "Ações a desenvolver (Máx. 100 carateres) *",
         100, 130, 72, 330, 56},
        {RowEditor::Memo, "MAcoesAnoCand3Caracteriz", "LAcoesAnoCand3Caracteriz",
         "Caracterização (Máx. 500 carateres) *", 500, 470, 72, 350, 56},
        {RowEditor::Memo, "MAcoesAnoCand3Objetivos", "LAcoesAnoCand3Objetivos", "Objetivos (Máx. 500 carateres) *", 500,
         830, 72, 350, 56},
        {RowEditor::Memo, "MAcoesAnoCand3Prazos", "LAcoesAnoCand3Prazos",
         "Prazos e fases de execução (Máx. 200 carateres) *", 200, 16, 170, 330, 56},
        {RowEditor::Memo, "MAcoesAnoCand3Meios", "LAcoesAnoCand3Meios",
         "Meios de divulgação e promoção (Máx. 250 carateres) *", 250, 356, 170, 330, 56},
        {RowEditor::Money, "EAcoesAnoCand3Orcamento", "LAcoesAnoCand3Orcamento", "Orçamento *", 14, 696, 170, 150, 22},
        {RowEditor::Memo, "MAcoesAnoCand3Publicos", "LAcoesAnoCand3Publicos",
         "Públicos destinatários (Máx. 500 carateres) *", 500, 856, 170, 324, 56},
        {RowEditor::Memo, "MAcoesAnoCand3Parcerias", "LAcoesAnoCand3Parcerias",
         "Parcerias e intercâmbios (Máx. 250 carateres) *", 250, 16, 268, 500, 56},
        {RowEditor::Memo, "MAcoesAnoCand3Outros", "LAcoesAnoCand3Outros",
         "Outros elementos relevantes (Máx. 500 carateres)", 500, 526, 268, 654, 56},
    };
    // Every action editor is linked to its caption the same way as the event editors.
    placeRowEditors(*this, &box, editors,
                    [this](tv::Component &input, tv::Label &caption) { linkCaption(input, caption); });
    // The action's budget is a money box of its own, with no total and no key filter: its handlers come from the
    // money table.
}
