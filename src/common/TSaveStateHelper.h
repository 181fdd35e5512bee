#pragma once
// Form-state files: the values of a form's controls in one JSON file, plus one binary file per client dataset in
// a folder beside it. Used for the local data files and the recovery files of the working folder.
//
// The JSON file is one object on one line, pure ASCII, one member per user-interface component in component
// order, each {"data":value} or {}. Restoring goes through the components' ordinary setters in component order,
// so filters, limits and handlers run exactly as for the user; the datasets come where they stand in that order.
// Every text read follows the rule of a paste (takenText): no control character comes in from a file.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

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

// Writes the state of the form into FileName and its dataset folder, all or nothing: every file is first written
// beside its place under a temporary name; then the files are switched in, each old one moved aside until the
// whole set is in place, so a failure at any step puts the previous set back whole. The caller decides whether to
// report a failure (the auto-save does not).
StateFileResult SaveFormState(Form &form, const QString &FileName);

// A state file read and checked against a form, not yet applied to it.
struct FormStateFile
{
    QString fileName;
    QJsonObject members;
    // The dataset files that were found and read as the form's datasets, by dataset name.
    QHash<QString, QByteArray> dataSets;
    // The form's datasets whose file is not in the dataset folder.
    QStringList missingDataSets;
    // The form's datasets whose file is there but damaged: "name: reason".
    QStringList damagedDataSets;
};

// Reads FileName and its dataset folder and checks them against the form, changing nothing on the form or on
// disk. Fails, with the reason in Portuguese, for a file that is missing, unreadable, empty, not a JSON object,
// with a member that is not an object, or without a single member named after a component of the form (a file
// of something else). A dataset file that is missing or damaged does not fail the read: it is listed.
StateFileResult ReadFormState(const Form &form, const QString &FileName, FormStateFile &state);

// Applies a state read by ReadFormState: every member through the component's ordinary setters in component
// order, the datasets that were read where they stand in that order. A missing member, a missing "data" or one
// of another JSON type leaves its component as it is; errors of handlers are caught per component.
StateFileResult ApplyFormState(Form &form, const FormStateFile &state);

// ReadFormState, then ApplyFormState when the read succeeded: a file that cannot be read restores nothing.
StateFileResult LoadFormState(Form &form, const QString &FileName);

// The steps of a save, for tests that make one of them fail.
enum class SaveStep {
    CreateFolder,   // the dataset folder is made
    WriteTemporary, // a file is written beside its place
    MoveAside,      // the previous file is moved aside
    MoveIn,         // the new file takes its place
};
// While set, called before each step with the file it concerns; answering true makes that step fail.
void setSaveFaultForTest(std::function<bool(SaveStep step, const QString &file)> fault);

// Moves a state file and its dataset folder aside, beside them, under the name `stem` (a number added when the name
// is taken): "<stem>.dat" and the folder "<stem>". Answers the file's new path, empty when it could not be moved
// (then both stay where they were).
QString KeepStateFileAside(const QString &FileName, const QString &stem);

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
