#pragma once
// Small conversions and checks shared by the files of the submission.
#include "platform/text/conversion.h"
#include "platform/ui/form.h"
#include "platform/ui/guard.h"
#include "service/serviceerror.h"

#include <QDate>
#include <QString>
#include <exception>

namespace submission {

// Blanks and control characters removed at both ends.
QString trimmed(const QString &text);

// A whole decimal number (blanks around it allowed); ConversionError for anything else, "" included.
qint32 StrToInt(const QString &text);

// The first n UTF-16 code units of a text, never ending inside a surrogate pair.
QString cut(const QString &text, int n);

// The date a date edit shows; the null date when it shows none.
QDate dateOf(const tv::DateEdit &edit);

// A write answer: "" is success, anything else the server's error text, raised.
inline void written(const QString &answer)
{
    if (!answer.isEmpty())
        throw tv::ServiceError(answer);
}

// The modality letter of the first checked of RB1, RB8, RB2 ... RB7; "" when none is checked.
QString modalityLetter(const tv::Form &form);

// The application's duration: 2 or 3 by the checked years radio, else 1.
qint32 applicationYears(const tv::Form &form);

// The name a document of list 1 to 14 is sent under: the list's base name, the position for the lists of
// several files, and the local file's extension.
QString documentName(int list, int position, const QString &localPath);

// The text that follows "Ocorreu um erro ao submeter: " for a failed step (the silent abort carries none).
QString failureText(const std::exception &e);

} // namespace submission
