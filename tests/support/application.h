#pragma once
// A whole application typed into the main form, valid for a submission: identification, contacts, work spaces,
// music as the modality, the three activity lists, the previous year's financing, the budget, the self-evaluation,
// the indicators and a file in every document list. Shared by the fixtures that drive the form against a server.
#include "mainform/TTabbedForm.h"

#include <QString>
#include <functional>

namespace tvtest {

struct ApplicationShape
{
    int years = 3;           // application years (budget columns sent)
    bool fourthSpace = true; // a fourth work-space address besides the first
    int rows = 2;            // rows of each of the three activity lists
    bool otherSupports = true;
    bool facilityCriteria = false; // criteria j to l shown
    bool muchText = true;          // texts longer than their limits
    bool laterYearAmounts = true;  // amounts in the budgets of years 2 and 3 (typed even when not applied for)
    QString entityName = QStringLiteral("Associação Recreativa");
    QString nif = QStringLiteral("123456789");
};

// A text of exactly size characters starting with head.
QString longText(const QString &head, int size);
// A money amount as the user enters it ("1234,50"): the text, then the edit's exit rule.
void enterMoney(TTabbedForm &form, const QString &editName, const QString &plain);
// Fills the application for the given year; makeFile answers the path of a new document file of that name.
void fillApplication(TTabbedForm &form, int year, const ApplicationShape &shape,
                     const std::function<QString(const QString &)> &makeFile);

} // namespace tvtest
