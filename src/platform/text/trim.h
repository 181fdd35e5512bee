#pragma once
// The run-time library's trim: every code unit up to the blank (blanks and control characters) goes at both ends
// of the text. Unlike QString::trimmed, other Unicode spaces stay.
#include <QString>
#include <QStringList>

namespace tv {

QString trimControl(const QString &text);

// The printing's and the validation's cleaning of a form's texts: "[" and "]" become "(" and ")", then a line is
// trimmed; a memo's whole text is trimmed and its lines that are empty or hold only blanks go (inner lines keep
// their blanks; lines joined by CR LF).
QString cleanedLine(const QString &text);
QString cleanedMemo(const QString &text);

} // namespace tv
