#pragma once
// The main form's concerns: each is an object with its own state, made by TTabbedForm before its design and kept
// as long as the form. A concern reaches the form's components by name, the form's fields, and the other concerns
// through its Concern base; it includes the header of every concern it calls, so that the calls between concerns
// are visible in the includes.
#include "mainform/formfields.h"
#include "platform/ui/form.h"
#include <QHash>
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
    std::unique_ptr<Kinds> kinds;
    std::unique_ptr<Clearing> clearing;
    std::unique_ptr<EntityLoad> entity;
    std::unique_ptr<DataFiles> dataFiles;
    std::unique_ptr<DocumentLists> documents;
    std::unique_ptr<Lifecycle> lifecycle;
    std::unique_ptr<Session> session;
    std::unique_ptr<Validation> validation;
    std::unique_ptr<Submission> submission;
    std::unique_ptr<Import> import;
    std::unique_ptr<Printing> printing;
    std::unique_ptr<BackOffice> backOffice;

    // The label that captions each input (for a radio, its group's caption), as the design links them.
    QHash<const tv::Component *, const tv::Label *> captions;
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
    Kinds &kinds() const { return *m_c.kinds; }
    Clearing &clearing() const { return *m_c.clearing; }
    EntityLoad &entity() const { return *m_c.entity; }
    DataFiles &dataFiles() const { return *m_c.dataFiles; }
    DocumentLists &documents() const { return *m_c.documents; }
    Lifecycle &lifecycle() const { return *m_c.lifecycle; }
    Session &session() const { return *m_c.session; }
    Validation &validation() const { return *m_c.validation; }
    Submission &submission() const { return *m_c.submission; }
    Import &import() const { return *m_c.import; }
    Printing &printing() const { return *m_c.printing; }
    BackOffice &backOffice() const { return *m_c.backOffice; }
    // The label that captions an input; nullptr when it has none.
    const tv::Label *captionOf(const tv::Component &input) const { return m_c.captions.value(&input); }

private:
    Concerns &m_c;
};

} // namespace mainform
