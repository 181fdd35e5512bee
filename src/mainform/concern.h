#pragma once
// The main form's concerns: each is an object with its own state, made by TTabbedForm before its design and kept
// as long as the form. A concern reaches the form's components by name, the form's fields, and the other concerns
// through its Concern base; it includes the header of every concern it calls, so that the calls between concerns
// are visible in the includes.
#include "mainform/formfields.h"
#include "platform/ui/form.h"
#include <memory>

class TTabbedForm;

namespace mainform {

class BackOffice;
class Budget;
class Clearing;
class Counters;
class DataFiles;
class DocumentLists;
class EntityLoad;
class Identification;
class Import;
class Indicators;
class Kinds;
class Lifecycle;
class Lists;
class MoneyFields;
class Printing;
class Session;
class Submission;
class Toolbar;
class Validation;

// Every concern of one main form, owned here.
struct Concerns
{
    explicit Concerns(TTabbedForm &main, tv::Form &form, FormFields &fields);
    ~Concerns();
    Concerns(const Concerns &) = delete;
    Concerns &operator=(const Concerns &) = delete;

    // Binds the handlers that the concerns' own tables name (the families of boxes, memos and buttons), once the
    // design has made the components.
    void bind();

    TTabbedForm &main;
    tv::Form &form;
    FormFields &fields;

    std::unique_ptr<MoneyFields> money;
    std::unique_ptr<Budget> budget;
    std::unique_ptr<Lists> lists;
    std::unique_ptr<Indicators> indicators;
    std::unique_ptr<Counters> counters;
    std::unique_ptr<Identification> identification;
};

// The base of every concern: the form's components by name, its fields and the other concerns.
class Concern
{
public:
    Concern(const Concern &) = delete;
    Concern &operator=(const Concern &) = delete;

protected:
    explicit Concern(Concerns &c) : m_c(c) {}
    ~Concern() = default;

    template <class T> T &get(const QString &name) const { return m_c.form.get<T>(name); }
    tv::Form &form() const { return m_c.form; }
    FormFields &fields() const { return m_c.fields; }
    // The form as the sign-in and account forms take it.
    TTabbedForm &main() const { return m_c.main; }

    MoneyFields &money() const { return *m_c.money; }
    Budget &budget() const { return *m_c.budget; }
    Lists &lists() const { return *m_c.lists; }
    Indicators &indicators() const { return *m_c.indicators; }
    Counters &counters() const { return *m_c.counters; }
    Identification &identification() const { return *m_c.identification; }

private:
    Concerns &m_c;
};

} // namespace mainform
