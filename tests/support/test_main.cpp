#include "service/records.h"

#include <QApplication>
#include <gtest/gtest.h>

// One QApplication per test binary; offscreen unless the caller chose a platform.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A record element read or written under a name its operation's table row does not list fails the running
    // test, also where the code around the read swallows the error.
    tv::service::setRecordMisuseHandler([](const std::string &message) { ADD_FAILURE() << message; });
    return RUN_ALL_TESTS();
}
