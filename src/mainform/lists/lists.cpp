// The row editors of the four lists of the application: add, update and remove a row, copy a chosen row into the
// editor, clear the editor, the character counters of the editors' memos, the date rule of the two event lists and
// the year of an action.
#include "mainform/lists/lists.h"
#include "mainform/form/clearing.h"
#include "mainform/money/money.h"
#include "mainform/money/moneyfields.h"
#include "platform/text/conversion.h"
#include "platform/text/dates.h"
#include "platform/text/environment.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include <vector>

namespace {

const char *const kFillAll = "Deve preencher todos os campos";
const char *const kPreviousYearOnly = "Data só pode ser do ano anterior.";
const char *const kInvalidDate = "Data inválida ou não permitida!";

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// One input of a row editor.
struct EditorInput
{
    enum Kind { Memo, Date, Year, Budget };
    const char *control;
    const char *field;
    Kind kind;
    bool required;
};

struct ListEditor
{
    const char *dataSet;
    const char *add;
    const char *update;
    const char *remove;
    std::vector<EditorInput> inputs; // in editor order
};

// The memos of the editors: caption label, caption, the counter's prefix and the memo's limit.
struct RowMemo
{
    const char *memo;
    const char *label;
    const char *caption;
    const char *prefix;
    int max;
};

const RowMemo kRowMemos[] = {
    {"MEvento1", "LEvento1", "Evento (Máx. 100 carateres) *", "Evento (Máx. 100 carateres) *   restam ", 100},
    {"MLocal1", "LLocal1", "Local (Máx. 100 carateres) *", "Local (Máx. 100 carateres) *   restam ", 100},
    {"MOutras1", "LOutras1", "Outras informações (Máx. 500 carateres)",
     "Outras informações (Máx. 500 carateres)   restam ", 500},
    {"MEvento2", "LEvento2", "Evento (Máx. 100 carateres) *", "Evento (Máx. 100 carateres) *   restam ", 100},
    {"MLocal2", "LLocal2", "Local (Máx. 100 carateres) *", "Local (Máx. 100 carateres) *   restam ", 100},
    {"MOutras2", "LOutras2", "Outras informações (Máx. 500 carateres)",
     "Outras informações (Máx. 500 carateres)   restam ", 500},
    {"MAcoesAnoCand3Acoes", "LAcoesAnoCand3Acoes", "Ações a desenvolver (Máx. 100 carateres) *",
     "Ações a desenvolver (Máx. 100 carateres) *   restam ", 100},
    {"MAcoesAnoCand3Caracteriz", "LAcoesAnoCand3Caracteriz", "Caracterização (Máx. 500 carateres) *",
     "Caracterização (Máx. 500 carateres) *   restam ", 500},
    {"MAcoesAnoCand3Objetivos", "LAcoesAnoCand3Objetivos", "Objetivos (Máx. 500 carateres) *",
     "Objetivos (Máx. 500 carateres) *   restam ", 500},
    {"MAcoesAnoCand3Prazos", "LAcoesAnoCand3Prazos", "Prazos e fases de execução (Máx. 200 carateres) *",
     "Prazos e fases de execução (Máx. 200 carateres) *   restam ", 200},
    {"MAcoesAnoCand3Meios", "LAcoesAnoCand3Meios", "Meios de divulgação e promoção (Máx. 250 carateres) *",
     "Meios de divulgação e promoção (Máx. 250 carateres) *   restam ", 250},
    {"MAcoesAnoCand3Publicos", "LAcoesAnoCand3Publicos", "Públicos destinatários (Máx. 500 carateres) *",
     "Públicos destinatários (Máx. 500 carateres) *   restam ", 500},
    {"MAcoesAnoCand3Parcerias", "LAcoesAnoCand3Parcerias", "Parcerias e intercâmbios (Máx. 250 carateres) *",
     "Parcerias e intercâmbios (Máx. 250 carateres) *   restam ", 250},
    {"MAcoesAnoCand3Outros", "LAcoesAnoCand3Outros", "Outros elementos relevantes (Máx. 500 carateres)",
     "Outros elementos relevantes (Máx. 500 carateres)   restam ", 500},
    {"MEntidadesOutros4", "LEntidadesOutros4", "Entidade (Máx. 100 carateres) *",
     "Entidade (Máx. 100 carateres) *  restam ", 100},
    {"MTipoOutros4", "LTipoOutros4", "Tipo de apoio (Máx. 200 carateres) *",
     "Tipo de apoio (Máx. 200 carateres) *   restam ", 200},
};

const RowMemo &rowMemo(const QString &memo)
{
    for (const auto &m : kRowMemos)
        if (memo == QLatin1String(m.memo))
            return m;
    throw std::logic_error("not a row editor memo: " + memo.toStdString());
}

// Lists 1 to 4.
const ListEditor &listEditor(int list)
{
    static const ListEditor lists[] = {
        {"DSDesenvAnoAnt1",
         "BtADesenvAnoAnt1",
         "BtUDesenvAnoAnt1",
         "BtRDesenvAnoAnt1",
         {{"MEvento1", "EEvento", EditorInput::Memo, true},
          {"DData1", "EData", EditorInput::Date, true},
          {"MLocal1", "ELocal", EditorInput::Memo, true},
          {"MOutras1", "EOutrasInformacoes", EditorInput::Memo, false}}},
        {"DSParticipaPromovCM2",
         "BtAParticipaPromovCM2",
         "BtUParticipaPromovCM2",
         "BtRParticipaPromovCM2",
         {{"MEvento2", "EEvento", EditorInput::Memo, true},
          {"DData2", "EData", EditorInput::Date, true},
          {"MLocal2", "ELocal", EditorInput::Memo, true},
          {"MOutras2", "EOutrasInformacoes", EditorInput::Memo, false}}},
        {"DSAcoesAnoCand3",
         "BtAAcoesAnoCand3",
         "BtUAcoesAnoCand3",
         "BtRAcoesAnoCand3",
         {{"DAcoesAnoCand3Ano", "EAno", EditorInput::Year, true},
          {"MAcoesAnoCand3Acoes", "EAcoesDesenvolver", EditorInput::Memo, true},
          {"MAcoesAnoCand3Caracteriz", "ECaracterizacao", EditorInput::Memo, true},
          {"MAcoesAnoCand3Objetivos", "EObjetivos", EditorInput::Memo, true},
          {"MAcoesAnoCand3Prazos", "EPrazosFasesExecucao", EditorInput::Memo, true},
          {"MAcoesAnoCand3Meios", "EMeiosDivulgacaoPromocao", EditorInput::Memo, true},
          {"EAcoesAnoCand3Orcamento", "EOrcamento", EditorInput::Budget, true},
          {"MAcoesAnoCand3Publicos", "EPublicosDestinatarios", EditorInput::Memo, true},
          {"MAcoesAnoCand3Parcerias", "EParceriasIntercambios", EditorInput::Memo, true},
          {"MAcoesAnoCand3Outros", "EOutrosElementosRelevantes", EditorInput::Memo, false}}},
        {"DSOutros4",
         "BtAOutros4",
         "BtUOutros4",
         "BtROutros4",
         {{"MEntidadesOutros4", "EEntidade", EditorInput::Memo, true},
          {"MTipoOutros4", "ETipoApoio", EditorInput::Memo, true}}},
    };
    return lists[list - 1];
}

QString qs(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// Parses the budget text of the actions editor as the add and the update do: " €" and blanks removed.
double budgetAmount(const tv::Edit &e)
{
    return tv::money::parseShown(e.text());
}

} // namespace

namespace mainform {

// ---- Helpers of the four editors

tv::ClientDataSet &Lists::listDataSet(int list)
{
    return get<tv::DataSetComponent>(qs(listEditor(list).dataSet)).dataSet();
}

bool Lists::yearChoiceShown() const
{
    return get<tv::ComboBox>(QStringLiteral("DAcoesAnoCand3Ano")).visible();
}

tv::Component &Lists::firstEditor(int list)
{
    if (list == 3 && !yearChoiceShown())
        return get<tv::Component>(QStringLiteral("MAcoesAnoCand3Acoes"));
    return get<tv::Component>(qs(listEditor(list).inputs.front().control));
}

int Lists::participationCount() const
{
    const QString t = get<tv::NumberBox>(QStringLiteral("ENumeroParticipacoes")).text();
    bool ok = false;
    const int n = t.trimmed().toInt(&ok, 10);
    if (!ok)
        throw tv::ConversionError::notAnInteger(t);
    return n;
}

int Lists::rowLimit(int list) const
{
    switch (list) {
    case 1:
        return 10;
    case 3:
        return vLinhas;
    case 4:
        return 5;
    default:
        return 10;
    }
}

std::optional<int> Lists::participationCountIfAny() const
{
    try {
        return participationCount();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool Lists::closeAddAtLimit(int list)
{
    // Exactly at the limit: a list that holds more (read from the server) or fewer leaves its button as it is.
    const int count = listDataSet(list).recordCount();
    bool full = count == rowLimit(list);
    if (list == 2 && !full)
        full = count == participationCountIfAny();
    if (full)
        get<tv::Button>(qs(listEditor(list).add)).setEnabled(false);
    return full;
}

// The required test of add (update too, but for the budget of list 3); true when every required input is filled.
bool Lists::editorFilled(int list, bool forUpdate)
{
    for (const auto &in : listEditor(list).inputs) {
        if (!in.required)
            continue;
        const QString control = qs(in.control);
        switch (in.kind) {
        case EditorInput::Memo:
            if (get<tv::Memo>(control).text().isEmpty())
                return false;
            break;
        case EditorInput::Date:
            if (get<tv::DateEdit>(control).text().isEmpty())
                return false;
            break;
        case EditorInput::Year:
            if (yearChoiceShown() && get<tv::ComboBox>(control).itemIndex() < 0)
                return false;
            break;
        case EditorInput::Budget:
            if (forUpdate ? money().value(QStringLiteral("EAcoesAnoCand3Orcamento")) == 0
                          : get<tv::Edit>(control).text().isEmpty())
                return false;
            break;
        }
    }
    return true;
}

void Lists::refuseIncomplete(int list)
{
    tv::dialogs().message(tv::MessageKind::Plain, u8(kFillAll));
    firstEditor(list).setFocus();
}

// The duplicate test: every editor value equals the current row's field; a field without value never matches.
bool Lists::editorMatchesCurrentRow(int list)
{
    auto &ds = listDataSet(list);
    if (ds.isEmpty())
        return false;
    for (const auto &in : listEditor(list).inputs) {
        const QString control = qs(in.control);
        const QString field = qs(in.field);
        if (in.kind == EditorInput::Year) {
            // A different year adds the row at once; the year is not compared while the choice is hidden.
            if (yearChoiceShown() && get<tv::ComboBox>(control).selectedText() != ds.text(field))
                return false;
            continue;
        }
        const QVariant v = ds.value(field);
        if (!v.isValid())
            return false;
        switch (in.kind) {
        case EditorInput::Memo:
            if (get<tv::Memo>(control).text() != v.toString())
                return false;
            break;
        case EditorInput::Date:
            if (get<tv::DateEdit>(control).date() != v.toDate())
                return false;
            break;
        case EditorInput::Budget:
            if (money().value(QStringLiteral("EAcoesAnoCand3Orcamento")) != v.toDouble())
                return false;
            break;
        case EditorInput::Year:
            break;
        }
    }
    return true;
}

// Writes the editor into the record being inserted or edited.
void Lists::writeEditor(int list)
{
    auto &ds = listDataSet(list);
    for (const auto &in : listEditor(list).inputs) {
        const QString control = qs(in.control);
        const QString field = qs(in.field);
        switch (in.kind) {
        case EditorInput::Memo:
            ds.setValue(field, get<tv::Memo>(control).text());
            break;
        case EditorInput::Date:
            ds.setValue(field, get<tv::DateEdit>(control).date());
            break;
        case EditorInput::Year:
            // While the choice is hidden a new row has its year from the new-record rule and an edited row keeps
            // its own.
            if (yearChoiceShown())
                ds.setValue(field, get<tv::ComboBox>(control).selectedText());
            break;
        case EditorInput::Budget:
            ds.setValue(field, money().value(QStringLiteral("EAcoesAnoCand3Orcamento")));
            break;
        }
    }
}

void Lists::readActionBudget(int list)
{
    if (list == 3)
        money().value(QStringLiteral("EAcoesAnoCand3Orcamento")) =
            budgetAmount(get<tv::Edit>(QStringLiteral("EAcoesAnoCand3Orcamento")));
}

void Lists::postEditor(int list, bool newRow)
{
    auto &ds = listDataSet(list);
    if (newRow)
        ds.insert();
    else
        ds.edit();
    try {
        writeEditor(list);
        ds.post();
    } catch (...) {
        ds.cancel();
        throw;
    }
    clearEditor(list);
    firstEditor(list).setFocus();
}

void Lists::clearEditor(int list)
{
    switch (list) {
    case 1:
        LimpaCamposDesenvAnoAnt1();
        break;
    case 2:
        LimpaCamposParticipaPromovCM2();
        break;
    case 3:
        LimpaCamposAcoesAnoCand3();
        break;
    case 4:
        LimpaCamposOutros4();
        break;
    }
}

void Lists::setUpdateRemove(int list)
{
    const auto &l = listEditor(list);
    // A locked form keeps them disabled: rows change only in an editable form.
    const bool rows = !listDataSet(list).isEmpty() && !clearing().readOnly();
    get<tv::Button>(qs(l.update)).setEnabled(rows);
    get<tv::Button>(qs(l.remove)).setEnabled(rows);
}

// The date of an event editor must lie in the year before today's, as its exit checks; the add checks it again,
// since a click on the button comes after the exit refused it (and a chosen row may hold a date of another year).
bool Lists::eventDateAccepted(int list)
{
    if (fields().uBO || (list != 1 && list != 2))
        return true;
    const QString control = QStringLiteral("DData%1").arg(list);
    const QString text = get<tv::DateEdit>(control).text();
    if (text.isEmpty() || ValidaData(text, 1, 1))
        return true;
    // Said once: when the exit has just refused this very date, the click adds nothing more.
    if (m_refusedDate != control + QLatin1Char('|') + text)
        tv::dialogs().message(tv::MessageKind::Plain, u8(kPreviousYearOnly));
    m_refusedDate.clear();
    return false;
}

void Lists::rowAdd(int list)
{
    const auto &l = listEditor(list);
    if (!editorFilled(list, false)) {
        refuseIncomplete(list);
        return;
    }
    if (!eventDateAccepted(list))
        return;
    readActionBudget(list);
    if (editorMatchesCurrentRow(list)) {
        firstEditor(list).setFocus();
        return;
    }
    postEditor(list, true);
    closeAddAtLimit(list);
    get<tv::Button>(qs(l.update)).setEnabled(true);
    get<tv::Button>(qs(l.remove)).setEnabled(true);
}

void Lists::rowUpdate(int list)
{
    readActionBudget(list);
    if (!editorFilled(list, true)) {
        refuseIncomplete(list);
        return;
    }
    // The update writes into whatever row is current (after an add, the row just added); with no row there is
    // nothing to update.
    if (listDataSet(list).isEmpty())
        return;
    if (!eventDateAccepted(list))
        return;
    postEditor(list, false);
    if (list == 3 && !closeAddAtLimit(list))
        setUpdateRemove(list);
}

void Lists::rowRemove(int list)
{
    const auto &l = listEditor(list);
    try {
        auto &ds = listDataSet(list);
        ds.deleteRecord();
        if (list == 2) {
            const int n = participationCount();
            const int count = ds.recordCount();
            get<tv::Label>(QStringLiteral("ErroENumeroParticipacoes")).setVisible(n < count);
            get<tv::Button>(qs(l.add)).setEnabled(count < n && n <= 10);
        } else {
            get<tv::Button>(qs(l.add)).setEnabled(true);
        }
        setUpdateRemove(list);
        clearEditor(list);
    } catch (const std::exception &) {
        // Nothing to delete, or a step failed: the click ends quietly.
    }
}

void Lists::rowChosen(int list)
{
    auto &ds = listDataSet(list);
    if (ds.isEditing())
        return;
    const auto &l = listEditor(list);
    for (const auto &in : l.inputs) {
        const QString control = qs(in.control);
        const QString field = qs(in.field);
        switch (in.kind) {
        case EditorInput::Memo:
            get<tv::Memo>(control).setText(ds.value(field).toString());
            break;
        case EditorInput::Date:
            get<tv::DateEdit>(control).setDate(ds.value(field).toDate());
            break;
        case EditorInput::Year:
            if (yearChoiceShown()) {
                auto &combo = get<tv::ComboBox>(control);
                combo.setItemIndex(int(combo.items().indexOf(ds.text(field))));
            }
            break;
        case EditorInput::Budget:
            get<tv::Edit>(control).setText(tv::money::plainText(ds.value(field).toDouble()));
            money().Exit(QStringLiteral("EAcoesAnoCand3Orcamento"));
            break;
        }
    }
    // The exit handlers put back the captions of empty memos. The budget's has run already: a second commit would
    // read its display text, whose blanks between the thousands are not a number.
    for (const auto &in : l.inputs)
        if (in.kind == EditorInput::Memo)
            rowMemoExit(qs(in.control));
    firstEditor(list).setFocus();
}

// ---- The sub-tabs and the buttons of all four lists

void Lists::TbAtiv1Click()
{
    LimpaCamposDesenvAnoAnt1();
    LimpaCamposParticipaPromovCM2();
}

void Lists::TbAtiv2Click()
{
    LimpaCamposAcoesAnoCand3();
}

void Lists::TbApoios1Click()
{
    LimpaCamposOutros4();
}

void Lists::TrataBtGrelhas()
{
    for (int list = 1; list <= 4; ++list)
        setUpdateRemove(list);
}

void Lists::updateAddButtons()
{
    for (int list = 1; list <= 4; ++list) {
        const int count = listDataSet(list).recordCount();
        int limit = rowLimit(list);
        if (list == 2) // at most the participation count, and never more than 10
            limit = std::min(participationCountIfAny().value_or(0), limit);
        get<tv::Button>(qs(listEditor(list).add)).setEnabled(!clearing().readOnly() && count < limit);
    }
}

// ---- Clearing the editors (only the editor's controls and captions change; errors are swallowed)

void Lists::clearEventEditor(int list)
{
    try {
        const QString n = QString::number(list);
        for (const char *memo : {"MEvento", "MLocal", "MOutras"})
            get<tv::Memo>(qs(memo) + n).setText(QString());
        // A date is kept behind the empty text, so that entering the editor offers 1 January of the year before.
        auto &date = get<tv::DateEdit>(QStringLiteral("DData") + n);
        date.setDate(QDate(fields().vAno - 1, 1, 1));
        date.setText(QString());
        for (const char *memo : {"MEvento", "MLocal", "MOutras"}) {
            const auto &m = rowMemo(qs(memo) + n);
            get<tv::Label>(qs(m.label)).setText(u8(m.caption));
        }
    } catch (const std::exception &) {
    }
}

void Lists::LimpaCamposDesenvAnoAnt1()
{
    clearEventEditor(1);
}

void Lists::LimpaCamposParticipaPromovCM2()
{
    clearEventEditor(2);
}

void Lists::LimpaCamposAcoesAnoCand3()
{
    try {
        if (yearChoiceShown())
            get<tv::ComboBox>(QStringLiteral("DAcoesAnoCand3Ano")).setItemIndex(-1);
        const auto &l = listEditor(3);
        for (const auto &in : l.inputs)
            if (in.kind == EditorInput::Memo)
                get<tv::Memo>(qs(in.control)).setText(QString());
        // The budget's text and parsed amount stay in step.
        money().value(QStringLiteral("EAcoesAnoCand3Orcamento")) = 0;
        get<tv::Edit>(QStringLiteral("EAcoesAnoCand3Orcamento")).setText(tv::money::displayText(0));
        for (const auto &in : l.inputs) {
            if (in.kind != EditorInput::Memo)
                continue;
            const auto &m = rowMemo(qs(in.control));
            get<tv::Label>(qs(m.label)).setText(u8(m.caption));
        }
    } catch (const std::exception &) {
    }
}

void Lists::LimpaCamposOutros4()
{
    try {
        for (const char *memo : {"MEntidadesOutros4", "MTipoOutros4"})
            get<tv::Memo>(qs(memo)).setText(QString());
        for (const char *memo : {"MEntidadesOutros4", "MTipoOutros4"}) {
            const auto &m = rowMemo(qs(memo));
            get<tv::Label>(qs(m.label)).setText(u8(m.caption));
        }
    } catch (const std::exception &) {
    }
}

// ---- Counters of the editors' memos

void Lists::rowMemoCounter(const QString &memo)
{
    const auto &m = rowMemo(memo);
    const int left = m.max - int(get<tv::Memo>(memo).text().size());
    get<tv::Label>(qs(m.label)).setText(u8(m.prefix) + QString::number(left) + QStringLiteral(" carateres"));
}

void Lists::rowMemoExit(const QString &memo)
{
    const auto &m = rowMemo(memo);
    if (get<tv::Memo>(memo).text().isEmpty())
        get<tv::Label>(qs(m.label)).setText(u8(m.caption));
}

void Lists::bind()
{
    for (const RowMemo &row : kRowMemos) {
        const QString name = QString::fromLatin1(row.memo);
        Q_ASSERT_X(form().find(name), "Lists::bind", "a row memo of the table is not in the form");
        auto &m = get<tv::Memo>(name);
        m.OnChangeTracking = [this, name](tv::Component &) { rowMemoCounter(name); };
        m.OnEnter = m.OnChangeTracking;
        m.OnExit = [this, name](tv::Component &) { rowMemoExit(name); };
    }
}

// ---- Dates of the two event lists

bool Lists::ValidaData(const QString &Dt, qint32 NumAnos, qint16 resulta)
{
    const QDate d = tv::strToDate(Dt); // not a date: the conversion error goes to the caller
    if (d.year() + NumAnos == tv::env().today().year())
        return true;
    if (resulta == 0)
        tv::dialogs().message(tv::MessageKind::Plain, u8(kInvalidDate));
    return false;
}

void Lists::eventDateEnter(const QString &control)
{
    m_refusedDate.clear();
    auto &d = get<tv::DateEdit>(control);
    if (d.text().isEmpty())
        d.setDate(QDate(fields().vAno - 1, 1, 1));
}

void Lists::eventDateExit(const QString &control)
{
    if (fields().uBO)
        return;
    auto &d = get<tv::DateEdit>(control);
    if (d.text().isEmpty())
        return;
    // The year of today decides, not the application's year.
    if (!ValidaData(d.text(), 1, 1)) {
        tv::dialogs().message(tv::MessageKind::Plain, u8(kPreviousYearOnly));
        m_refusedDate = control + QLatin1Char('|') + d.text();
        tv::abort();
    }
}

// ---- Year of an action

void Lists::GAcoesAnoCand3AnoVisivelSN()
{
    const bool oneYear = get<tv::RadioButton>(QStringLiteral("EAnosCandidatura1")).checked();
    auto &grid = get<tv::Grid>(QStringLiteral("GAcoesAnoCand3"));
    QVector<tv::GridColumn> columns = grid.columns();
    for (auto &c : columns)
        if (c.field == QLatin1String("EAno"))
            c.visible = !oneYear;
    grid.setColumns(columns);
    get<tv::Component>(QStringLiteral("LAcoesAnoCand3Ano")).setVisible(!oneYear);
    get<tv::Component>(QStringLiteral("DAcoesAnoCand3Ano")).setVisible(!oneYear);
}

void Lists::DSAcoesAnoCand3NewRecord(tv::ClientDataSet &DataSet)
{
    if (get<tv::RadioButton>(QStringLiteral("EAnosCandidatura1")).checked())
        DataSet.setValue(QStringLiteral("EAno"), int(fields().vAno));
}

void Lists::GAcoesAnoCand3AnosIguais()
{
    auto &ds = listDataSet(3);
    if (ds.isEmpty())
        return;
    ds.first();
    while (!ds.eof()) {
        ds.edit();
        ds.setValue(QStringLiteral("EAno"), int(fields().vAno));
        ds.post();
        ds.next();
    }
}

} // namespace mainform
