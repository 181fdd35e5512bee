#pragma once
// An application filled to its limits (texts at their maximum length, justifications written a line an item,
// 6 or 12 files on each document, long lists), shared by the limits test and the printing benchmark.
#include "mainform/TTabbedForm.h"
#include <QHash>
#include <QString>

enum class Fill { Empty, SixFiles, TwelveFiles };

inline constexpr int kListRows = 60;

// Text of list row `row`, `length` characters.
QString listText(int row, int length);
// Fills the form (years radio, modality radio, texts, lists, document lists) and signs the header in with a
// 100-character entity name (200 with twelve files); answers the report object name and the text each filled control
// prints.
QHash<QString, QString> fillApplication(TTabbedForm &form, int years, const char *modality, Fill fill);
