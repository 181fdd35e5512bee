#pragma once
// The run-time library's trim: every code unit up to the blank (blanks and control characters) goes at both ends
// of the text. Unlike QString::trimmed, other Unicode spaces stay.
#include <QString>

namespace tv {

QString trimControl(const QString &text);

} // namespace tv
