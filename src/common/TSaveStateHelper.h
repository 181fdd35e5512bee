#pragma once
// Form-state files: the values of a form's controls in one JSON file, plus one binary file per client dataset in
// a folder beside it. Used for the local data files and the recovery files of the working folder.
//
// The JSON file is one object on one line, pure ASCII, one member per user-interface component in component
// order, each {"data":value} or {}. Restoring goes through the components' ordinary setters in component order,
// so filters, limits and handlers run exactly as for the user; the datasets come where they stand in that order.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tv {

class Form;

struct StateFileResult
{
    bool ok = true;
    // Why the operation failed (empty when it succeeded).
    QString error;
    // What was skipped along the way (a dataset file that could not be read, a value a component refused).
    QStringList skipped;

    explicit operator bool() const { return ok; }
};

// Writes the state of the form into FileName and its dataset folder. Every file is written under a temporary
// name first and put in place only when all of them were written, the JSON file last, so a failure leaves the
// previous files whole. The caller decides whether to report a failure (the auto-save does not).
StateFileResult SaveFormState(Form &form, const QString &FileName);

// Restores the form from FileName and its dataset folder. A missing, unreadable, empty or non-JSON file
// restores nothing; a member that is not an object ends the restore there; a missing member, a missing "data"
// or one of another JSON type leaves its component as it is; a dataset file that is missing or cannot be read
// leaves its dataset as it is. Errors of handlers are caught per component: the restore goes on.
StateFileResult LoadFormState(Form &form, const QString &FileName);

// 1-based position of the last occurrence of Chr in S, 0 when there is none.
int LastCharPos(const QString &S, QChar Chr);

// The dataset folder of a state file: its path without the extension ("C:/x/pedido.dat" -> "C:/x/pedido").
// Empty when the file name has no extension or nothing before it (the folder would be the file itself).
QString StateDataSetFolder(const QString &FileName);

// The JSON text that SaveFormState writes for the form.
QByteArray FormStateJson(const Form &form);

// A JSON string literal (quotes included) with the state file's escaping.
QByteArray JsonQuote(const QString &text);

} // namespace tv
