#pragma once
// A headless main form signed in for the import, with a fixed clock, a chosen decimal separator, temporary
// documents and program folders, scripted dialogs and a scripted data service: each answer is keyed by the
// operation and its parameters' wire texts in wire order ("LeEspacos_Trabalho|123456789|S|2026|1"), so a call
// made with its parameters in another order gets no answer. Anything not scripted answers "".
#include "mainform/TTabbedForm.h"
#include "mainform/import/import.h"
#include "mainform/lists/lists.h"
#include "mainform/shell/lifecycle.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/xml/record.h"
#include "service/kzqdata.h"

#include <QHash>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <utility>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace imptest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

inline const QString kNif = QStringLiteral("123456789");
constexpr int kAno = 2026;

// A record answer: <r><name>text</name>...</r>, texts escaped.
QString rec(std::initializer_list<std::pair<const char *, QString>> fields);

} // namespace imptest

class ImportTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // ---- the scripted service
    void answer(const QString &key, const QString &text) { m_answers.insert(key, text); }
    void answer(const char *key, const QString &text) { answer(QString::fromUtf8(key), text); }
    // Forgets every scripted answer and file.
    void clearAnswers()
    {
        m_answers.clear();
        m_files.clear();
    }
    // The content DownloadFile answers for that name and document type (NIF kNif, year kAno unless given).
    void file(const QString &type, const QString &name, const QByteArray &bytes, int year = imptest::kAno);
    // DownloadFile answers a fault for that document again (kNif, kAno).
    void noFile(const QString &type, const QString &name);
    // Calls whose key starts with this text fail as a lost connection does, after `after` good ones ("": none).
    void fail(const QString &keyPrefix, int after = 0)
    {
        m_failOn = keyPrefix;
        m_failAfter = after;
        m_failed = 0;
    }
    // Runs before each call is answered (a test looks at the form while the run is under way).
    std::function<void(const QString &key)> onCall;
    // Every call made, as its key.
    QStringList calls;
    int callsOf(const QString &operation) const;
    // Whether a call with this key (or key prefix) was made.
    bool called(const QString &keyPrefix) const;

    // A whole application of kNif for kAno: entity, modality "T" for two years, two work spaces, three rows in
    // each activity list, two other supports, two budget years, criteria a to i, the seven theatre indicators,
    // documents T001 and two of T002, and the submission record.
    void scriptApplication();

    // The session of an entity user of that kind, or of the back office with kNif chosen in the entity list.
    void signInEntity(QChar kind = QLatin1Char('N'));
    void signInBackOffice(QChar kind = QLatin1Char('N'));
    // The command "Importar" as the event loop runs it; false when an error left it (shown in the error box).
    bool runImport();

    template <class T> T &get(const QString &name) { return form->get<T>(name); }
    template <class T> T &get(const char *name) { return form->get<T>(QString::fromUtf8(name)); }
    tv::Edit &edit(const char *name) { return get<tv::Edit>(name); }
    tv::Memo &memo(const char *name) { return get<tv::Memo>(name); }
    tv::Label &label(const char *name) { return get<tv::Label>(name); }
    tv::RadioButton &radio(const QString &name) { return get<tv::RadioButton>(name); }
    tv::RadioButton &radio(const char *name) { return get<tv::RadioButton>(name); }
    tv::NumberBox &number(const char *name) { return get<tv::NumberBox>(name); }
    tv::ListBox &list(int n) { return get<tv::ListBox>(QStringLiteral("ListBox%1").arg(n)); }
    tv::ClientDataSet &dataSet(const char *name) { return get<tv::DataSetComponent>(name).dataSet(); }
    double var(const char *editName) const
    {
        return *form->varField(QStringLiteral("Var") + QString::fromUtf8(editName));
    }
    int steps() const { return form->import().m_steps; }
    // The auto-save writing into this working folder (with a trailing separator), or not at all.
    void autoSaveInto(const QString &folder)
    {
        form->lifecycle().rcvpath = folder;
        form->lifecycle().m_autoSaveArmed = !folder.isEmpty();
    }
    bool concluded() const { return form->import().m_concluded; }
    int linhas() const { return form->lists().vLinhas; }
    // The entity's documents folder of kAno.
    QString entityFolder() const;
    // The texts of the messages shown, in order.
    QStringList shown() const { return dialogs.texts(); }
    // The toolbar pictures, captions and the sign-in button, enabled or not.
    static const QStringList &toolbar();

    tv::ScopedEnvironment keepEnvironment;
    tv::ScopedScriptedDialogs dialogs;
    QTemporaryDir root;
    std::unique_ptr<TTabbedForm> form;

private:
    QHash<QString, QString> m_answers;
    QHash<QString, QByteArray> m_files;
    QString m_failOn;
    int m_failAfter = 0;
    int m_failed = 0;
};
