#pragma once
// KZQAppServer inside the test process on a free loopback port with a data folder of its own, and the client's
// own factories (GetIKZQData, GetIKZQTransfData) pointed at it by a TessariaVavevide.ini in a temporary program
// folder. Every call below goes through a fresh proxy, libcurl and the shared envelope and MIME code, as the
// program's calls do; answers are read with the client's record reader.
#include "platform/soap/attachment.h"
#include "platform/text/environment.h"
#include "platform/xml/record.h"
#include "server/testserver.h"
#include "service/kzqdata.h"
#include "service/serviceerror.h"

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace e2e {

using namespace Qt::StringLiterals;

inline const QString kAdmin = u"admin"_s;
inline const QString kAdminPwd = u"admin123"_s;
inline const QString kOffice = u"servicos"_s;
inline const QString kOfficePwd = u"servicos1"_s;
inline const QString kSuperAdmin = u"501964843"_s; // the SuperAdminNif of the settings fixture
inline const QString kSuperAdminPwd = u"super1234"_s;
inline const QString kNifN = u"123456789"_s; // an entity of the general kind
inline const QString kNifE = u"500000000"_s; // an entity that manages a municipal facility
inline const QString kEntityPwd = u"entidade1"_s;

int currentYear();
// A valid tax number (check digit mod 11) made from a serial number.
QString makeNif(int serial);
// The 256 byte values, then bytes that look like MIME (CR LF, a boundary line) and the mark.
QByteArray everyByte(const QString &mark);
// The password as the client sends it: scrambled with the constants of the client settings.
QString scrambled(const QString &plain);

// The answer read as the client's reader reads it; fails the test when it is not one record.
tv::xml::Record record(const QString &answer);

// What an entity's submission run sends; the same description checks what the import reads back.
struct Application
{
    QChar kind = u'N';     // the entity's kind: "E" adds the criteria j to l
    QChar modality = u'M'; // indicators of this modality
    int years = 3;         // application years: budget years sent
    int rows = 3;          // rows of each list
    int multiFiles = 2;    // documents of the list T002 (T001 and T003 have one each)
    QString mark = u"A"_s; // goes into every text, to tell submissions apart
};

// Sends the whole application through the factories in the order of the submission run, uploading its
// documents from files made in folder, and closes it. Every write must answer "" (EXPECT); answers the text
// of Submeter.
QString sendApplication(const QString &nif, const Application &a, const QString &folder);
// Records the receipt after the closing, as the toolbar command does.
void sendReceipt(const QString &nif, const QString &folder);
// Reads everything back as the import does (rows until the empty answer, all budget years, all fifty
// indicators, every document list) and checks values and formats; downloads every document into folder.
void expectApplication(const QString &nif, const Application &a, const QString &folder);

class E2ETest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Changes to server.ini before the server starts.
    virtual void configure(kzq::ServerConfig &) {}

    kzq::TestServer &server() { return *m_server; }
    QString programFolder() const { return m_root.path() + u"/program"_s; }
    QString dataFolder() const { return m_root.path() + u"/data"_s; }
    // A folder for the files a test sends and receives.
    QString workFolder() const { return m_root.path() + u"/work"_s; }

    // The login answer for that user and unscrambled password ("" when refused).
    static QString login(const QString &user, const QString &password);
    // Signs in (asserted with the flag the client reads) and records the use, as the sign-in form does.
    static void signIn(const QString &user, const QString &password, int flag);

    QTemporaryDir m_root;
    std::unique_ptr<tv::ScopedEnvironment> m_env;
    std::unique_ptr<kzq::TestServer> m_server;
};

} // namespace e2e
