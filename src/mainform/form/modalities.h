#pragma once
// The eight modalities of an application and their indicators, in the order the form tests the radios (RB1, RB8,
// RB2, ... RB7): the letter sent to the server, the radio, the type tab, the evaluation grid code, the tab's counter
// and notice labels, and the indicator rows of the tab.
#include <QString>
#include <initializer_list>

namespace mainform {

struct IndicatorRow
{
    const char *code;          // "M1", "ET5", "APV3": the suffix of ECodigo / EJustificacao
    const char *input;         // the count box, or the "Sim" radio of a yes/no question
    const char *no;            // the "Não" radio of a yes/no question; nullptr for a count
    const char *justification; // label above the justification memo
    const char *memo;          // justification memo
    bool yesNo() const { return no != nullptr; }
};

struct Modality
{
    const char *letter;   // "M", "D", "E", "T", "A", "P", "C", "O"
    const char *radio;    // RB1 ... RB8
    const char *tab;      // TbApoios4 ... TbApoios11
    const char *gridCode; // "AM", "AD", ...
    const char *counter;  // LJustM ... LJustOA
    const char *notice;   // Label154 ... Label296
    std::initializer_list<IndicatorRow> indicators;
};

// The eight modalities in the radios' test order (M, D, E, T, A, P, C, O).
const Modality *modalitiesBegin();
const Modality *modalitiesEnd();
inline int modalityCount()
{
    return int(modalitiesEnd() - modalitiesBegin());
}
// The modality of a letter; nullptr for any other text.
const Modality *modalityOf(QStringView letter);

// Every indicator row with its modality, modality by modality in the order above.
template <typename F> void forEachIndicator(F &&f)
{
    for (const Modality *m = modalitiesBegin(); m != modalitiesEnd(); ++m)
        for (const IndicatorRow &row : m->indicators)
            f(*m, row);
}

// An indicator row found by its count box or "Sim" radio, with the modality it belongs to.
struct IndicatorOfInput
{
    const Modality *modality = nullptr;
    const IndicatorRow *row = nullptr;
    explicit operator bool() const { return row != nullptr; }
};
// The row whose count box or "Sim" radio is named `input`; empty for any other name.
IndicatorOfInput indicatorOfInput(QStringView input);

// The largest attached file a list takes and a submission sends (12 MiB).
constexpr qint64 kMaxDocumentBytes = qint64(12) * 1024 * 1024;

// Document type code of list n (1 to 14): "T001" ... "T014".
QString documentTypeCode(int list);
// The submission receipt's document type.
inline QString receiptTypeCode()
{
    return QStringLiteral("T099");
}

// A file name that the server gave, safe to join to a local folder: the name itself when it is a bare file name;
// an empty text when it holds a path separator, "..", a drive letter or other ":", a control character, a name
// the file system reserves (CON, NUL, COM1...), ends in a dot or a blank, or is empty.
QString bareFileName(const QString &serverName);

} // namespace mainform
