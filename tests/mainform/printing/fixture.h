/*
 * Gives each printing test a headless main form with a fixed clock, a comma decimal separator, the
 * year 2026, ten list lines, entity kind "N" and a receipt folder inside a temporary directory.
 * Helpers reach the form's controls and the report's objects by name. `print` clicks the print
 * handler with the named component as its sender, and the report's prepared output is then read
 * back through `prepared()`. Scripted dialogs stand in for every file, preview and message dialog,
 * so tests queue file names and read previews from `dialogs`.
 */
#pragma once
// A headless main form, a fixed clock, scripted dialogs and a temporary working folder, for the printing.
#include "mainform/TTabbedForm.h"
#include "mainform/lists/lists.h"
#include "mainform/printing/printing.h"
#include "mainform/shell/lifecycle.h"
#include "platform/report/prepared.h"
#include "platform/report/report.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Lets gtest show QString values quoted and in UTF-8 in failure messages, instead of as raw bytes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class PrintingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed "now" keeps dates printed in headers and receipts the same on every run.
        tv::env().setFixedNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        tv::env().setDecimalSeparator(QLatin1Char(','));
        form = std::make_unique<TTabbedForm>();
        form->vAno = 2026;
        form->lists().vLinhas = 10;
        form->cTipoEntidade = QStringLiteral("N");
        form->lifecycle().rcvpath = dir.path() + QStringLiteral("/TessariaVavevide/2026/");
    }
    // Destroys the form before the scoped dialogs, environment and temporary folder it was set up
    // with.
    void TearDown() override { form.reset(); }

public:
    static QString u(const char *s) { return QString::fromUtf8(s); }
    template <class T> T &get(const char *name) { return form->get<T>(u(name)); }
    tv::report::Report &report() { return form->printing().frxReport1(); }
    template <class T> T &object(const QString &name) { return report().get<T>(name); }
    template <class T> T &object(const char *name) { return report().get<T>(u(name)); }
    QString &rcvpath() { return form->lifecycle().rcvpath; }
    void setLinhas(int n) { form->lists().vLinhas = n; }

    void print(const char *sender) { form->ImprimeClick(&get<tv::Component>(sender)); }
    // A preview print, then the pages as the preview showed them.
    QStringList previewPages()
    {
        // "Image4" is the sender whose click opens the preview.
        print("Image4");
        // Non-fatal, so the test goes on and an empty list is returned when no preview was shown.
        EXPECT_FALSE(dialogs.previews.empty());
        return dialogs.previews.empty() ? QStringList() : dialogs.previews.back().pageTexts;
    }
    // The template pages of the last prepared output, one entry a template page.
    std::vector<int> printedTemplatePages()
    {
        // Collapses runs of pages made from the same template page: templates 1,1,2,2,3 give
        // {1,2,3}. A template that comes back after another one is listed again, so 1,2,1 gives
        // {1,2,1}.
        std::vector<int> out;
        for (const auto &p : report().prepared().pages())
            if (out.empty() || out.back() != p.templatePage)
                out.push_back(p.templatePage);
        return out;
    }

    void signedIn(const char *nif, const char *name)
    {
        get<tv::Label>("LContribuinte").setText(u(nif));
        get<tv::Label>("LEntidade").setText(u(name));
        get<tv::Edit>("ENIF").setText(u(nif));
    }
    void addEvent(const char *ds, const QString &evento, const QDate &date, const QString &local,
                  const QString &outras = {})
    {
        auto &d = get<tv::DataSetComponent>(ds).dataSet();
        d.append();
        d.setValue(QStringLiteral("EEvento"), evento);
        d.setValue(QStringLiteral("EData"), date);
        d.setValue(QStringLiteral("ELocal"), local);
        d.setValue(QStringLiteral("EOutrasInformacoes"), outras);
        d.post();
    }

    tv::ScopedEnvironment environment;
    tv::ScopedScriptedDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<TTabbedForm> form;
};
