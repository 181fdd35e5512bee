#pragma once
// The budget record, one row per field: InserirOrcam_Apoio_Financeiro's amounts (its parameters after AnoReferencia,
// in order), LeOrcam_Apoio_Financeiro's elements (the same names in lower case) and the members of BudgetBlock. The
// operation table, the client's proxy, its submission and import, and the server's writer and reader all read this
// one table: a field is added or renamed here (and in BudgetBlock) only.
//
//     for (const BudgetField &f : kBudgetFields)
//         block.*f.member = ...;                          // the client's block, in wire order
//     params.realText(f.name); record.add(f.element, ...);  // the server's write and read
#include "platform/soap/values.h"

#include <QLatin1StringView>
#include <array>
#include <cstddef>
#include <string_view>

namespace tv {

// The budget block of InserirOrcam_Apoio_Financeiro, in wire order. The amounts travel as their exact decimals.
struct BudgetBlock
{
    soap::Decimal Sld_AnoAnterior;
    soap::Decimal Rec_Quotizacoes, Rec_IniciativasRealizadas, Rec_ArrendamentoInstalacoes, Rec_ExploracaoBaresSimilares,
        Rec_Subsidios, Rec_PatrociniosDonativos, Rec_OutrasReceitas, Rec_Total;
    soap::Decimal Des_FiliacaoOutrasOrganizacoes, Des_SalariosTempoInteiro, Des_SalariosTempoParcial, Des_Equipamento,
        Des_TransportesDeslocacoes, Des_ArrendamentoInstalacoes, Des_ManutencaoInstalacoes, Des_Atividades,
        Des_Publicidade, Des_OutrasDespesas, Des_Total;
    soap::Decimal Total;
};

namespace service {

enum class BudgetRole {
    Balance,      // the balance of the year before: the first year's only, one box without a year digit
    Revenue,      // a revenue row
    RevenueTotal, // the sum of the revenue rows
    Expense,      // an expense row
    ExpenseTotal, // the sum of the expense rows
    Total,        // revenue less expenses: written, never read back by the client
};

struct BudgetRow
{
    std::string_view name; // the write parameter and the member of BudgetBlock ("Rec_Quotizacoes"); a C string
    soap::Decimal BudgetBlock::*member;
    BudgetRole role;
    bool everyYear; // the second and third years have a box of it too (not so the balance and the equipment)
};

constexpr BudgetRow budgetRow(std::string_view name, soap::Decimal BudgetBlock::*member, BudgetRole role,
                              bool everyYear)
{
    return BudgetRow{name, member, role, everyYear};
}

// The table: one row per field, in wire order. A row names its field once: the member and its name come from it.
#define TV_BUDGET_ROW(field, role, everyYear) budgetRow(#field, &BudgetBlock::field, BudgetRole::role, everyYear)
inline constexpr BudgetRow kBudgetRows[] = {
    TV_BUDGET_ROW(Sld_AnoAnterior, Balance, false),
    TV_BUDGET_ROW(Rec_Quotizacoes, Revenue, true),
    TV_BUDGET_ROW(Rec_IniciativasRealizadas, Revenue, true),
    TV_BUDGET_ROW(Rec_ArrendamentoInstalacoes, Revenue, true),
    TV_BUDGET_ROW(Rec_ExploracaoBaresSimilares, Revenue, true),
    TV_BUDGET_ROW(Rec_Subsidios, Revenue, true),
    TV_BUDGET_ROW(Rec_PatrociniosDonativos, Revenue, true),
    TV_BUDGET_ROW(Rec_OutrasReceitas, Revenue, true),
    TV_BUDGET_ROW(Rec_Total, RevenueTotal, true),
    TV_BUDGET_ROW(Des_FiliacaoOutrasOrganizacoes, Expense, true),
    TV_BUDGET_ROW(Des_SalariosTempoInteiro, Expense, true),
    TV_BUDGET_ROW(Des_SalariosTempoParcial, Expense, true),
    TV_BUDGET_ROW(Des_Equipamento, Expense, false),
    TV_BUDGET_ROW(Des_TransportesDeslocacoes, Expense, true),
    TV_BUDGET_ROW(Des_ArrendamentoInstalacoes, Expense, true),
    TV_BUDGET_ROW(Des_ManutencaoInstalacoes, Expense, true),
    TV_BUDGET_ROW(Des_Atividades, Expense, true),
    TV_BUDGET_ROW(Des_Publicidade, Expense, true),
    TV_BUDGET_ROW(Des_OutrasDespesas, Expense, true),
    TV_BUDGET_ROW(Des_Total, ExpenseTotal, true),
    TV_BUDGET_ROW(Total, Total, false),
};
#undef TV_BUDGET_ROW
inline constexpr std::size_t kBudgetFieldCount = std::size(kBudgetRows);

// Every member of BudgetBlock has one row: a member without a row would never travel.
constexpr bool budgetRowsDistinct()
{
    for (std::size_t i = 0; i < kBudgetFieldCount; ++i)
        for (std::size_t j = i + 1; j < kBudgetFieldCount; ++j)
            if (kBudgetRows[i].member == kBudgetRows[j].member)
                return false;
    return true;
}
static_assert(budgetRowsDistinct() && sizeof(BudgetBlock) == kBudgetFieldCount * sizeof(soap::Decimal),
              "a member of BudgetBlock without its row in kBudgetRows, or a row twice");

// A row with the spelling of its element in the read record.
struct BudgetField : BudgetRow
{
    std::string_view element; // the name in lower case ("rec_quotizacoes"); a C string

    QLatin1StringView param() const { return QLatin1StringView(name.data(), qsizetype(name.size())); }
    QLatin1StringView qelement() const { return QLatin1StringView(element.data(), qsizetype(element.size())); }
    bool isTotal() const
    {
        return role == BudgetRole::RevenueTotal || role == BudgetRole::ExpenseTotal || role == BudgetRole::Total;
    }
};

namespace detail {

// The lower-case spellings, made from the table when compiling: one array of all their characters, each spelling
// ended by a null (so that an element's data() is a C string too, as a name's is).
constexpr std::size_t budgetNameChars()
{
    std::size_t n = 0;
    for (const BudgetRow &r : kBudgetRows)
        n += r.name.size() + 1;
    return n;
}
inline constexpr std::array<char, budgetNameChars()> kBudgetElementChars = [] {
    std::array<char, budgetNameChars()> out{};
    std::size_t at = 0;
    for (const BudgetRow &r : kBudgetRows) {
        for (char c : r.name)
            out[at++] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        out[at++] = '\0';
    }
    return out;
}();

} // namespace detail

// The table's rows in its order, each with its element: what every reader and writer of the record goes through.
inline constexpr std::array<BudgetField, kBudgetFieldCount> kBudgetFields = [] {
    std::array<BudgetField, kBudgetFieldCount> out{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < kBudgetFieldCount; ++i) {
        out[i] = BudgetField{kBudgetRows[i],
                             std::string_view(detail::kBudgetElementChars.data() + at, kBudgetRows[i].name.size())};
        at += kBudgetRows[i].name.size() + 1;
    }
    return out;
}();

// The elements alone, in the table's order (the operation table's list of what the client reads).
inline constexpr std::array<std::string_view, kBudgetFieldCount> kBudgetElements = [] {
    std::array<std::string_view, kBudgetFieldCount> out{};
    for (std::size_t i = 0; i < kBudgetFieldCount; ++i)
        out[i] = kBudgetFields[i].element;
    return out;
}();

} // namespace service
} // namespace tv
