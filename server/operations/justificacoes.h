#pragma once
// The one statement shape AtualizaJustificacoes accepts. The text is parsed, never executed:
//   UPDATE dbo.Auto_Avaliacao SET Justificacao = '<j>' WHERE NIF = '<nif>' AND id = '<x>' AND Ano = <n>
// Keywords and names are case-free, blanks are free, literals use '' for a quote and may carry an N prefix,
// "dbo." and [brackets] are optional, the three conditions may come in any order. Nothing else is accepted.
#include <QString>
#include <optional>

namespace kzq {

struct JustificationUpdate
{
    QString justificacao;
    QString nif;
    QString id;
    int ano = 0;
};

std::optional<JustificationUpdate> parseJustificationUpdate(const QString &statement);

} // namespace kzq
