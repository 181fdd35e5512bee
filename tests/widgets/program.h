#pragma once
// The program run as main() drives it, with its real windows: the program and documents folders in a temporary
// folder, the settings beside the program pointing at a port where nothing answers, the forms registered.
#include "app/forms.h"
#include "platform/qt/qtviews.h"
#include "platform/text/environment.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace widgets {

class ProgramFixture : public ::testing::Test
{
protected:
    // Settings of the program beyond the service addresses ("[Program]\n..." lines).
    virtual QByteArray moreSettings() const { return {}; }
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("prog"));
        QDir(root.path()).mkpath(QStringLiteral("docs"));
        tv::env().setProgramFolder(root.filePath(QStringLiteral("prog")));
        tv::env().setDocumentsFolder(root.filePath(QStringLiteral("docs")));
        QFile ini(root.filePath(QStringLiteral("prog/TessariaVavevide.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Nothing answers on port 1 of the loopback.
        ini.write(
            "[Services]\nDevelopment=http://127.0.0.1:1\nTest=http://127.0.0.1:1\nProduction=http://127.0.0.1:1\n" +
            moreSettings());
        ini.close();
        tv::app().setViewFactory(&views);
        RegisterForms(tv::app());
    }
    void TearDown() override
    {
        tv::destroyWindows();
        tv::app().reset();
        tv::app().setViewFactory(nullptr);
    }

    QTemporaryDir root;
    tv::ScopedEnvironment keep;
    tv::ScopedScriptedDialogs dialogs;
    tv::QtViewFactory views;
};

} // namespace widgets
