#pragma once
// The update of one self-evaluation justification as "Atualiza Servidor" sends it through AtualizaJustificacoes.
#include <QChar>
#include <QString>

namespace backoffice {

// A string literal of the server's SQL dialect: the text between single quotes, every quote inside it doubled.
QString sqlLiteral(const QString &text);

// UPDATE dbo.Auto_Avaliacao SET Justificacao = '<justificacao>' WHERE NIF = '<nif>' AND id = '<x>' AND Ano = <ano>
// with both texts as literals and the year in decimal digits.
QString justificationUpdate(const QString &justificacao, const QString &nif, QChar criterio, int ano);

} // namespace backoffice
