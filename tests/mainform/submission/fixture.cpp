/*
 * Fixture for the submission tests: each SetUp builds a fresh folder tree and a local test server,
 * writes the ini from a template and routes every service call through a recorder that can answer
 * it before the real SOAP transport. It seeds an admin account, an entity and open periods, writes
 * the settings and signs the entity in, then builds the form and a confirm box answered from a
 * queue, and puts the form in the state a signed-in entity session leaves. TearDown releases these
 * in reverse order; the other helpers fill, submit and query the recorded calls.
 */
#include "fixture.h"

#include "platform/soap/transport.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"
#include "server/endpoint/formats.h"
#include "service/clientsettings.h"
#include "service/operations.h"
#include "tests/support/testenv.h"

#include <QDate>
#include <QDir>
#include <QFile>

using namespace subm;

namespace subm {

// Returns the first parameter of that name; a missing one fails the test but returns an empty
// string so it goes on.
QString Call::param(const QString &name) const
{
    for (const auto &p : params)
        if (p.name == name)
            return p.text;
    ADD_FAILURE() << operation.toStdString() << " has no parameter " << name.toStdString();
    return {};
}

} // namespace subm

namespace {

// Both logins scramble the password with the client settings' multiplier and addend.
QString scrambled(const QString &plain)
{
    const auto s = tv::service::clientSettings();
    return kzq::scramblePassword(plain, s.multiplier, s.addend);
}

const QString kAdmin = u"admin"_s;
const QString kAdminPwd = u"admin123"_s;

} // namespace

void SubmissionTest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    // A test that starts afresh inside itself gets new folders.
    m_base = m_root.path() + u"/run%1"_s.arg(++m_runs);
    dialogs.clear();
    calls.clear();
    boxAnswers.clear();
    boxQuestions.clear();
    intercept = nullptr;
    m_year = QDate::currentDate().year(); // the server's periods follow the real clock
    const QString program = m_base + u"/program"_s;
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(m_base + u"/docs"_s));
    m_server = std::make_unique<kzq::TestServer>(m_base + u"/server"_s);

    QFile tpl(tvtest::dataPath(u"mainform_submission/TessariaVavevide.ini"_s));
    ASSERT_TRUE(tpl.open(QIODevice::ReadOnly)) << tpl.fileName().toStdString();
    QByteArray ini = tpl.readAll();
    // Both placeholders are replaced in the template before writing.
    ini.replace("@BASE@", server().baseUrl().toUtf8());
    ini.replace("@DOWNLOAD@", kDownloadPage.toUtf8());
    QFile out(program + u"/TessariaVavevide.ini"_s);
    // The whole template must be written, not just opened.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(ini) == ini.size());
    out.close();
    m_env = std::make_unique<tv::ScopedEnvironment>();
    tv::env().setProgramFolder(program);
    tv::env().setDocumentsFolder(m_base + u"/docs"_s);
    // Comma as decimal separator, which the money input helpers depend on.
    tv::env().setDecimalSeparator(QLatin1Char(','));

    tv::service::setCallHandler([this](const tv::service::ServiceCall &c) {
        // Setup calls happen before m_form exists and record progress 0.
        Call call{c.operation, c.params, m_form ? get<tv::ProgressBar>(u"PB"_s).value() : 0};
        calls.push_back(call);
        // An intercept returning an answer replaces the server's; otherwise the call goes out over
        // SOAP.
        if (intercept)
            if (auto answer = intercept(call))
                return *answer;
        const tv::soap::CallRequest request{c.url, tv::service::interfaceNamespace(c.iface), c.operation, c.params,
                                            c.attachments};
        return tv::soap::call(request, tv::service::httpSettingsOf(tv::service::clientSettings()));
    });

    // The admin account must exist before writeSettings logs in with it; signInEntity then logs in
    // as the entity.
    server().createAccount(kAdmin, kAdmin, 3, kAdminPwd);
    server().createEntity(kNif, u"Associação Recreativa"_s, u"geral@exemplo.pt"_s, u"N"_s, kPassword);
    server().openPeriods();
    writeSettings(u"2.0.1.9"_s, QString());
    signInEntity();

    m_form = std::make_unique<TTabbedForm>();
    m_box = std::make_unique<TFCaixaConfirma>();
    FCaixaConfirma = m_box.get();
    m_box->setAnswerTarget(&m_form->vSim);
    // Any modal form other than the box is closed at once; the box records its text and takes the
    // next queued answer, and an empty queue answers "Não".
    tv::app().setModalDriver([this](tv::Form &form) {
        if (&form != m_box.get()) {
            form.close();
            return;
        }
        boxQuestions << m_box->LTexto.text();
        bool yes = false;
        if (!boxAnswers.empty()) {
            yes = boxAnswers.front();
            boxAnswers.pop_front();
        }
        (yes ? m_box->BSim : m_box->BNao).userClick();
    });

    // The session of the signed-in entity, as the sign-in leaves it.
    m_form->cSessaoIniciada = true;
    m_form->TipoUser = 0;
    m_form->cTipoEntidade = u"N"_s;
    m_form->versao = kVersion;
    m_form->vAno = qint16(m_year);
    m_form->vPermiteSubmissao = u"S"_s;
    label(u"LContribuinte"_s).setText(kNif);
    label(u"LEntidade"_s).setText(u"Associação Recreativa"_s);
    // With m_year 2025 the path ends in the docs folder's year folder "2025/".
    rcvpath() = QDir::toNativeSeparators(m_base + u"/docs/TessariaVavevide/%1/"_s.arg(m_year));
    // EAno1..EAno3 get m_year, m_year + 1 and m_year + 2.
    for (int y = 1; y <= 3; ++y)
        label(u"EAno%1"_s.arg(y)).setText(QString::number(m_year + y - 1));
    enableToolbar();
    // Dropped so each test sees only its own calls, not the setup logins.
    calls.clear();
}

void SubmissionTest::TearDown()
{
    // Handler and modal driver are detached first, and the global pointer cleared before the box
    // it names is destroyed.
    tv::service::setCallHandler({});
    tv::app().setModalDriver(nullptr);
    FCaixaConfirma = nullptr;
    m_box.reset();
    m_form.reset();
    m_server.reset();
    m_env.reset();
}

void SubmissionTest::writeSettings(const QString &versaoParaSubmissao, const QString &excecoes)
{
    // Settings need the admin login; InserirConfiguracoes must answer with an empty string.
    ASSERT_FALSE(tv::GetIKZQData()->login(kAdmin, scrambled(kAdminPwd)).isEmpty());
    ASSERT_EQ(tv::GetIKZQData()->InserirConfiguracoes(u"notificacoes@exemplo.pt"_s, u"admin@exemplo.pt"_s,
                                                      u"Documentos|*.pdf;*.docx;*.xlsx;*.txt;*"_s, u"2.0.1.10"_s,
                                                      versaoParaSubmissao, excecoes, 20, 5, 20),
              QString());
}

void SubmissionTest::signInEntity()
{
    ASSERT_FALSE(tv::GetIKZQData()->login(kNif, scrambled(kPassword)).isEmpty());
}

double &SubmissionTest::var(const char *field)
{
    // Gives a writable reference to the form's field behind the const pointer.
    return *const_cast<double *>(m_form->varField(QString::fromLatin1(field)));
}

void SubmissionTest::money(const QString &editName, const QString &plain)
{
    tvtest::enterMoney(f(), editName, plain);
}

QString SubmissionTest::makeFile(const QString &name)
{
    const QString path = QDir::toNativeSeparators(anexos() + name);
    QDir().mkpath(anexos());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // A PDF-like header followed by all 256 byte values.
    QByteArray content = "%PDF-1.4 conteúdo de " + name.toUtf8() + "\r\n";
    for (int i = 0; i < 256; ++i)
        content.append(char(i));
    file.write(content);
    return path;
}

namespace {
// The controls enableToolbar turns on and toolbarUsable expects on.
const char *const kToolbar[] = {"Image1", "Image2",  "Image3", "Image4",   "Image5",   "Image6",   "Image7",
                                "Image9", "Image10", "Img2",   "Label333", "Label1",   "Label2",   "Label3",
                                "Label4", "Label5",  "Label6", "Label7",   "Label106", "Label108", "BInicioSessao"};
}

void SubmissionTest::enableToolbar()
{
    for (const char *name : kToolbar)
        get<tv::Component>(QString::fromLatin1(name)).setEnabled(true);
    label(u"Label69"_s).setVisible(true);
}

::testing::AssertionResult SubmissionTest::toolbarUsable()
{
    // Usable means each control enabled, Label69 shown and the progress bar hidden; the first
    // broken one is named.
    for (const char *name : kToolbar)
        if (!get<tv::Component>(QString::fromLatin1(name)).enabled())
            return ::testing::AssertionFailure() << name << " is disabled";
    if (!label(u"Label69"_s).visible())
        return ::testing::AssertionFailure() << "Label69 is hidden";
    if (get<tv::ProgressBar>(u"PB"_s).visible())
        return ::testing::AssertionFailure() << "PB is shown";
    return ::testing::AssertionSuccess();
}

bool SubmissionTest::clickSubmit()
{
    // Queues savePath as the file dialog's answer unless a test already queued one.
    if (dialogs.files.empty())
        dialogs.files.push_back(savePath());
    return tv::guard([this] { f().Image6Click(&get<tv::Component>(u"Image6"_s)); });
}

QStringList SubmissionTest::operations() const
{
    QStringList out;
    // Operation names in call order, duplicates kept, so count can tally them.
    for (const auto &c : calls)
        out << c.operation;
    return out;
}

int SubmissionTest::count(const QString &operation) const
{
    return int(operations().count(operation));
}

std::vector<Call> SubmissionTest::callsOf(const QString &operation) const
{
    std::vector<Call> out;
    for (const auto &c : calls)
        if (c.operation == operation)
            out.push_back(c);
    return out;
}

std::optional<tv::xml::Record> SubmissionTest::read(const std::function<QString(const tv::IKZQData &)> &op)
{
    // Parses the string the operation returns; the optional is empty when the answer does not
    // parse.
    return tv::xml::Record::parse(op(*tv::GetIKZQData()));
}

// ---------------------------------------------------------------- the application

void SubmissionTest::fill(const Shape &shape)
{
    // Attachments the filler asks for are created with makeFile.
    tvtest::fillApplication(f(), m_year, shape, [this](const QString &name) { return makeFile(name); });
}
