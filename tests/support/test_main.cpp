#include "service/records.h"

#include "platform/text/environment.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// One QApplication per test binary; offscreen unless the caller chose a platform.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // What the programs keep in the user's application data (device tokens) goes to a folder of this run, never to
    // the user's own; a test that resets the environment falls back on Qt's test locations, not the user's either.
    QStandardPaths::setTestModeEnabled(true);
    const QTemporaryDir appData;
    tv::env().setAppDataFolder(appData.path());
    ::testing::InitGoogleTest(&argc, argv);
    // A record element read or written under a name its operation's table row does not list fails the running
    // test, also where the code around the read swallows the error.
    tv::service::setRecordMisuseHandler([](const std::string &message) { ADD_FAILURE() << message; });
    return RUN_ALL_TESTS();
}
