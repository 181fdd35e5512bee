// The client settings file beside the program and the endpoint chosen by the marker files.
#include "service/kzqdata.h"

#include "platform/text/environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tv::service;

namespace {

// Each test gets a new temporary folder as the program folder. m_env is declared before m_dir, so
// it is constructed first and destroyed last, after the folder has gone.
class ProgramFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        tv::env().setProgramFolder(m_dir.path());
    }
    // Truncate makes every write replace the whole file; the default empty content makes an empty
    // marker file.
    void write(const char *name, const QByteArray &content = {})
    {
        QFile f(QDir(m_dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // QFile::remove returns false for a file that is not there, and that result is ignored, so
    // removing a missing marker is harmless.
    void remove(const char *name) { QFile::remove(QDir(m_dir.path()).filePath(QString::fromLatin1(name))); }

    tv::ScopedEnvironment m_env;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ProgramFolder, DefaultsWithoutASettingsFile)
{
    // No settings file exists yet in the new folder, so every field below is its built-in default.
    const ClientSettings s = clientSettings();
    EXPECT_EQ(s.development, QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(s.test, QStringLiteral("http://127.0.0.1:81"));
    EXPECT_EQ(s.production, QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(s.downloadPage, QString());
    EXPECT_EQ(s.superAdminNif, QString());
    EXPECT_EQ(s.multiplier, 13);
    EXPECT_EQ(s.addend, 100003);
    EXPECT_EQ(s.connectTimeout, 30);
    EXPECT_EQ(s.lowSpeedTimeout, 60);
    EXPECT_EQ(s.caFile, QString());
    // httpSettingsOf carries the CA file on to the transport's settings.
    EXPECT_EQ(httpSettingsOf(s).caFile, QString());
    // The settings path is always inside the program folder set in SetUp.
    EXPECT_EQ(settingsFilePath(), QDir(m_dir.path()).filePath(QStringLiteral("TessariaVavevide.ini")));
}

TEST_F(ProgramFolder, FileOverridesEachKeyAndBadNumbersKeepDefaults)
{
    // Keys are grouped under sections; the Test key is left out and Addend is not a number, so
    // both must keep their defaults.
    write("TessariaVavevide.ini", "[Services]\n"
                                  "Development=http://dev.example:9000\n"
                                  "Production=https://servicos.example.pt\n"
                                  "[Program]\n"
                                  "DownloadPage=https://example.pt/download\n"
                                  "SuperAdminNif=501234567\n"
                                  "[Passwords]\n"
                                  "Multiplier=17\n"
                                  "Addend=abc\n"
                                  "[Http]\n"
                                  "ConnectTimeout=5\n"
                                  "LowSpeedTimeout=0\n");
    const ClientSettings s = clientSettings();
    EXPECT_EQ(s.development, QStringLiteral("http://dev.example:9000"));
    EXPECT_EQ(s.test, QStringLiteral("http://127.0.0.1:81")); // key missing: default
    EXPECT_EQ(s.production, QStringLiteral("https://servicos.example.pt"));
    EXPECT_EQ(s.downloadPage, QStringLiteral("https://example.pt/download"));
    EXPECT_EQ(s.superAdminNif, QStringLiteral("501234567"));
    EXPECT_EQ(s.multiplier, 17);
    EXPECT_EQ(s.addend, 100003); // not a number
    EXPECT_EQ(s.connectTimeout, 5);
    EXPECT_EQ(s.lowSpeedTimeout, 60); // zero would mean waiting for ever

    // A change of the file is seen by the next read.
    write("TessariaVavevide.ini", "[Http]\nConnectTimeout=7\n");
    // A rewrite holding one key leaves every other key at its default, so nothing from the earlier
    // file is kept between reads.
    EXPECT_EQ(clientSettings().connectTimeout, 7);
    EXPECT_EQ(clientSettings().development, QStringLiteral("http://127.0.0.1:8080"));
    // Without the file every value returns to its default.
    remove("TessariaVavevide.ini");
    EXPECT_EQ(clientSettings().connectTimeout, 30);
}

// CaFile reaches the transport, a relative path taken from the program's folder.
TEST_F(ProgramFolder, CaFileIsTheTransportsAndRelativeToTheProgramFolder)
{
    const struct
    {
        QByteArray written;
        QString read;
    } cases[] = {
        {"certificados/municipio.pem", QDir(m_dir.path()).filePath(QStringLiteral("certificados/municipio.pem"))},
        {"../ca.pem", QDir::cleanPath(m_dir.path() + QStringLiteral("/../ca.pem"))},
        {"/etc/ssl/municipio/ca.pem", QStringLiteral("/etc/ssl/municipio/ca.pem")},
        {"", QString()},
    };
    for (const auto &c : cases) {
        write("TessariaVavevide.ini", "[Services]\nCaFile=" + c.written + "\n");
        EXPECT_EQ(clientSettings().caFile, c.read) << c.written.constData();
        // The same resolved path reaches the Data interface's transport settings.
        EXPECT_EQ(serviceTarget(Interface::Data).http.caFile, c.read) << c.written.constData();
    }
}

TEST_F(ProgramFolder, MarkerFilesChooseTheEndpointAtEveryCall)
{
    write("TessariaVavevide.ini",
          "[Services]\nDevelopment=http://dev:1/\nTest=http://test:81\nProduction=http://prod\n");
    const struct
    {
        bool demo, local;
        EndpointKind kind;
        const char *data;
        const char *transf;
    } cases[] = {
        {true, true, EndpointKind::Development, "http://dev:1/KZQ/KZQAppServer.dll/soap/IKZQData",
         "http://dev:1/KZQ/KZQAppServer.dll/soap/IKZQTransfData"},
        {true, false, EndpointKind::Test, "http://test:81/KZQ/KZQAppServer.dll/soap/IKZQData",
         "http://test:81/KZQ/KZQAppServer.dll/soap/IKZQTransfData"},
        {false, true, EndpointKind::Development, "http://dev:1/KZQ/KZQAppServer.dll/soap/IKZQData",
         "http://dev:1/KZQ/KZQAppServer.dll/soap/IKZQTransfData"},
        {false, false, EndpointKind::Production, "http://prod/KZQAppServer.dll/soap/IKZQData",
         "http://prod/KZQAppServer.dll/soap/IKZQTransfData"},
    };
    for (const auto &c : cases) {
        // Markers are created and removed between calls; only their existence counts.
        remove("Demo.cfg");
        // Both markers are removed before each case, so only the ones written for this case exist.
        remove("Local.cfg");
        // Demo.cfg gets content and Local.cfg none: what a marker holds plays no part.
        if (c.demo)
            write("Demo.cfg", "ignored content");
        if (c.local)
            write("Local.cfg");
        EXPECT_EQ(demoMarkerPresent(), c.demo);
        EXPECT_EQ(localMarkerPresent(), c.local);
        EXPECT_EQ(chosenEndpoint(), c.kind);
        // The URLs are compared after the markers change, so each GetIKZQ call reflects the
        // markers as they are at that moment.
        EXPECT_EQ(tv::GetIKZQData()->url(), QString::fromLatin1(c.data));
        EXPECT_EQ(tv::GetIKZQTransfData()->url(), QString::fromLatin1(c.transf));
    }
}

TEST_F(ProgramFolder, DefaultEndpointsWithoutSettings)
{
    // With no settings file and no marker the default Production base is used, without "/KZQ".
    EXPECT_EQ(tv::GetIKZQData()->url(), QStringLiteral("http://127.0.0.1:8080/KZQAppServer.dll/soap/IKZQData"));
    write("Demo.cfg");
    // Adding Demo.cfg alone switches the next call to the default Test base on port 81, with
    // "/KZQ".
    EXPECT_EQ(tv::GetIKZQData()->url(), QStringLiteral("http://127.0.0.1:81/KZQ/KZQAppServer.dll/soap/IKZQData"));
}
