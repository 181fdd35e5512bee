/*
 * Runs the whole program headless against a test server for each journey test and plays the user
 * in its modal forms. SetUp makes a temporary tree, starts the server, writes the program's
 * settings file naming it, sets the environment and version, seeds accounts, periods and the
 * configuration over the service, then installs the modal driver and makes the forms. TearDown
 * puts the application, call handler, version, server and environment back in turn. The driver
 * answers the yes/no box from the `boxAnswers` queue, types the journey's credentials into the
 * sign-in and password-change forms, and hands any other form to `onForm`. The other helpers press
 * controls, make attachment files, name the year's folder and receipt, and turn the application's
 * visible state into lines that can be compared.
 */
#include "fixture.h"

#include "tests/support/application.h"

#include "platform/ui/guard.h"
#include "server/endpoint/formats.h"
#include "service/clientsettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace journey;

// Scrambles with the multiplier and addend of the client settings, so the result matches what the
// program sends while both read the same settings.
QString journey::scrambled(const QString &plain)
{
    const auto s = tv::service::clientSettings();
    return kzq::scramblePassword(plain, s.multiplier, s.addend);
}

namespace {

// Used both as the program's version and as a value stored in the server's configuration in SetUp.
const QString kVersion = u"2.0.1.10"_s;

} // namespace

void JourneyTest::SetUp()
{
    // Kept so TearDown can restore the runner's version after SetUp replaces it with kVersion.
    m_version = QCoreApplication::applicationVersion();
    ASSERT_TRUE(m_root.isValid());
    m_base = m_root.path();
    m_year = QDate::currentDate().year(); // the server's periods follow the real clock
    const QString program = m_base + u"/program"_s;
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(m_base + u"/docs"_s));
    // The server reads m_serverConfig here, so a fixture must set that hook before SetUp runs.
    m_server = std::make_unique<kzq::TestServer>(m_base + u"/server"_s, m_serverConfig);
    // Virtual and asked only once the server exists, so a derived fixture can name another
    // address; it may fail or skip the test, which the next check catches.
    const QString serverAddress = programBaseUrl();
    if (HasFailure() || IsSkipped())
        return; // what stands between the program and the server did not come up

    // The program's settings: the production address is the test server's (no marker file beside the program).
    QFile ini(program + u"/TessariaVavevide.ini"_s);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    const QString caFile = programCaFile();
    // Development and Test point at port 1 on loopback, so only the Production address reaches the
    // server; the CaFile line is written only when programCaFile returns a non-empty path.
    ini.write("[Services]\nDevelopment=http://127.0.0.1:1\nTest=http://127.0.0.1:1\nProduction=" +
              serverAddress.toUtf8() + (caFile.isEmpty() ? QByteArray() : "\nCaFile=" + caFile.toUtf8()) +
              "\n\n[Program]\nDownloadPage=https://exemplo.pt/descarregar\n\n[Http]\nConnectTimeout=10\n"
              "LowSpeedTimeout=30\n");
    ini.close();
    // Held until TearDown resets it, so the folder, separator and version changes below live
    // inside its scope.
    m_env = std::make_unique<tv::ScopedEnvironment>();
    tv::env().setProgramFolder(program);
    tv::env().setDocumentsFolder(m_base + u"/docs"_s);
    tv::env().setDecimalSeparator(QLatin1Char(','));
    QCoreApplication::setApplicationVersion(kVersion);
    tv::service::setCallHandler({}); // the real proxies over HTTP

    // The municipality's set-up: the administrator's settings, the open periods, the association with the temporary
    // password it received by mail, and a back-office user.
    server().createAccount(kAdmin, kAdmin, 3, kAdminPwd);
    server().createAccount(kBackOffice, kBackOffice, 2, kBackOfficePwd);
    server().server().service().putEntity(kNif, kEntity, u"geral@exemplo.pt"_s, u"N"_s);
    server().createAccount(kNif, kNif, 1, kTemporary, true);
    server().openPeriods();
    // The configuration call below needs this administrator session; signInAs sends the scrambled
    // password.
    ASSERT_TRUE(signInAs(kAdmin, kAdminPwd));
    // An empty returned text is taken as success.
    ASSERT_EQ(tv::GetIKZQData()->InserirConfiguracoes(u"notificacoes@exemplo.pt"_s, u"admin@exemplo.pt"_s,
                                                      u"Documentos|*.pdf;*.docx;*.xlsx;*.txt;*"_s, kVersion,
                                                      u"2.0.1.9"_s, QString(), 20, 5, 20),
              QString());

    // The driver captures this fixture, so TearDown clears it before the fixture goes away.
    tv::app().setModalDriver([this](tv::Form &form) { drive(form); });
    startProgram();
}

void JourneyTest::TearDown()
{
    tv::app().reset();
    tv::app().setModalDriver(nullptr);
    tv::service::setCallHandler({});
    QCoreApplication::setApplicationVersion(m_version);
    m_server.reset();
    m_env.reset();
}

void JourneyTest::startProgram()
{
    // ASSERT failures here end only this helper, so callers that go on should check
    // HasFatalFailure.
    tv::app().reset();
    RegisterForms(tv::app());
    tv::app().createForms();
    ASSERT_TRUE(TabbedForm && FCaixaConfirma && FLogin && FNovoAcesso);
}

void JourneyTest::firstShow()
{
    // The main window's view activates the window as it is shown, before the form's show handler runs; headless
    // there is no view, so the activation comes first here. Errors of the show go to the error box, as in the
    // program's loop.
    TabbedForm->activated();
    click([] { TabbedForm->show(); });
}

void JourneyTest::drive(tv::Form &form)
{
    // The yes/no box is not added to shownForms; its text goes to boxQuestions and duringQuestion
    // runs before it is answered.
    if (&form == FCaixaConfirma) {
        boxQuestions << FCaixaConfirma->LTexto.text();
        if (duringQuestion)
            duringQuestion();
        // An empty queue answers "Não": with boxAnswers {true}, the first question gets "Sim" and
        // every later one "Não".
        const bool yes = !boxAnswers.empty() && boxAnswers.front();
        if (!boxAnswers.empty())
            boxAnswers.pop_front();
        (yes ? FCaixaConfirma->BSim : FCaixaConfirma->BNao).click();
        return;
    }
    shownForms << form.name();
    if (&form == FLogin) {
        if (duringSignIn)
            duringSignIn();
        // In the password-change branch loginPwd is the old, temporary password and newPwd the new
        // one.
        FLogin->EUser.setText(loginUser);
        FLogin->EPwd.setText(loginPwd);
        FLogin->BLoginOK.click();
    } else if (&form == FNovoAcesso) {
        FNovoAcesso->EUser.setText(loginUser);
        FNovoAcesso->EPasswordAnt.setText(loginPwd);
        FNovoAcesso->EPasswordNova1.setText(newPwd);
        FNovoAcesso->EPasswordNova2.setText(newPwd);
        FNovoAcesso->BNovoAcessoOK.click();
    } else if (onForm) {
        onForm(form);
    }
    // A form the handler left open is closed, so the modal run that showed it returns.
    if (form.visible())
        form.close();
}

QWidget *JourneyTest::showSignedIn(tv::QtViewFactory &views)
{
    views.attach(*TabbedForm);
    QWidget *window = tv::windowOf(*TabbedForm);
    if (!window)
        return nullptr;
    loginUser = kNif;
    loginPwd = kTemporary;
    newPwd = kPassword;
    // The first two questions are answered yes; any further one gets "Não".
    boxAnswers = {true, true};
    TabbedForm->show(); // the view activates the window itself
    QApplication::processEvents();
    // Null unless the sign-in ran to a session during the processed events.
    return f().cSessaoIniciada ? window : nullptr;
}

// The handler runs through tv::guard, and its result is passed straight back.
bool JourneyTest::click(const std::function<void()> &handler)
{
    return tv::guard(handler);
}

bool JourneyTest::press(const QString &name)
{
    tv::Component &c = get<tv::Component>(name);
    // EXPECT rather than ASSERT, so the journey goes on and the call returns false.
    EXPECT_TRUE(c.visible()) << name.toStdString() << " is hidden";
    EXPECT_TRUE(c.enabled()) << name.toStdString() << " is disabled";
    if (!c.visible() || !c.enabled())
        return false;
    // Images are tried before buttons; a control of neither kind adds a failure.
    if (auto *image = dynamic_cast<tv::Image *>(&c)) {
        EXPECT_TRUE(image->OnClick) << name.toStdString() << " has no click handler";
        return click([image] { image->click(); });
    }
    if (auto *button = dynamic_cast<tv::Button *>(&c)) {
        EXPECT_TRUE(button->OnClick) << name.toStdString() << " has no click handler";
        return click([button] { button->click(); });
    }
    ADD_FAILURE() << name.toStdString() << " cannot be pressed";
    return false;
}

tv::ClientDataSet &JourneyTest::dataSet(const QString &name)
{
    return get<tv::DataSetComponent>(name).dataSet();
}

void JourneyTest::money(const QString &editName, const QString &plain)
{
    tvtest::enterMoney(f(), editName, plain);
}

QString JourneyTest::makeFile(const QString &name)
{
    // Attachments live under the temporary root, apart from the working folder in docs.
    const QString folder = m_base + u"/anexos/"_s;
    QDir().mkpath(folder);
    const QString path = QDir::toNativeSeparators(folder + name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Each file starts with a PDF header and holds its own name, so files with different names
    // differ in content.
    file.write("%PDF-1.4 conteúdo de " + name.toUtf8() + "\r\n");
    return path;
}

QString JourneyTest::workingFolder() const
{
    // The folder follows m_year, the year taken from the real clock in SetUp.
    return QDir::toNativeSeparators(m_base + u"/docs/TessariaVavevide/%1/"_s.arg(m_year));
}

QString JourneyTest::receiptName() const
{
    // Gives "123456789 - comprovativo de submissão para <year>.pdf" for the association's NIF.
    return kNif + u" - comprovativo de submissão para "_s + QString::number(m_year) + u".pdf"_s;
}

std::optional<tv::xml::Record> JourneyTest::read(const std::function<QString(const tv::IKZQData &)> &op)
{
    // The operation runs on the service object, and its returned text goes to Record::parse.
    return tv::xml::Record::parse(op(*tv::GetIKZQData()));
}

bool JourneyTest::signInAs(const QString &user, const QString &password)
{
    // A non-empty result of login is taken as a signed-in session.
    return !tv::GetIKZQData()->login(user, scrambled(password)).isEmpty();
}

// ---------------------------------------------------------------- the application

void JourneyTest::fill()
{
    // The general kind applies for one year (its sign-in sets it so).
    tvtest::ApplicationShape shape;
    shape.years = 1;
    shape.muchText = false;
    shape.laterYearAmounts = false;
    shape.entityName = kEntity;
    shape.nif = kNif;
    // Documents are made through makeFile, so they land in the anexos folder.
    tvtest::fillApplication(f(), m_year, shape, [this](const QString &name) { return makeFile(name); });
}

// The order of the lines is fixed, so differences can compare two snapshots position by position.
QStringList snapshotApplication(TTabbedForm &form, bool documentNames)
{
    QStringList out;
    const QStringList edits = {u"ENomeEntidade"_s,
                               u"ENaturazaJuridica"_s,
                               u"ENIF"_s,
                               u"ENISS"_s,
                               u"EIBAN"_s,
                               u"EBanco"_s,
                               u"EDiarioRepublica"_s,
                               u"ERepresentanteLegal"_s,
                               u"ECargoOcupado"_s,
                               u"ESite"_s,
                               u"EMorada"_s,
                               u"ECodigoPostal1"_s,
                               u"ECodigoPostal2"_s,
                               u"EDescricaoCodigoPostal"_s,
                               u"ETelefone1"_s,
                               u"EEmail"_s,
                               u"ENomeContacto"_s,
                               u"ETipo1"_s,
                               u"ETipo4"_s,
                               u"EFundosEuropeus"_s,
                               u"EAdministracaoCentral"_s,
                               u"EOCamarasRS"_s,
                               u"EMecenatoPatrocinios"_s,
                               u"ERec_Quotizacoes1"_s,
                               u"EDes_Atividades1"_s,
                               u"EDes_Equipamento1"_s,
                               u"ETotal"_s};
    for (const QString &n : edits)
        out << n + u"="_s + form.get<tv::Edit>(n).text().trimmed(); // the validation trims the amounts' display
    for (const QString &n : {u"EDataConstituicao"_s, u"EDataUltimaContagem"_s})
        out << n + u"="_s + form.get<tv::DateEdit>(n).text();
    for (const QString &n : {u"ENoSocios"_s, u"ECodigoM1"_s, u"ECodigoM5"_s})
        out << n + u"="_s + QString::number(form.get<tv::NumberBox>(n).value());
    for (const QString &n :
         {u"EHistorial"_s, u"EJustificacao"_s, u"EDescricaoOutros"_s, u"EJustificacaoa"_s, u"EJustificacaoM7"_s})
        out << n + u"="_s + form.get<tv::Memo>(n).text();
    // Each radio gives "x" when checked and "-" otherwise.
    for (const QString &n : {u"ETipoOcupacao12"_s, u"ETipoOcupacao43"_s, u"EAnosCandidatura1"_s, u"RB1"_s,
                             u"EOutrosS"_s, u"EIniciativasSM"_s, u"EValora1"_s, u"EValorc0"_s, u"EValorb3"_s})
        out << n + u"="_s + (form.get<tv::RadioButton>(n).checked() ? u"x"_s : u"-"_s);
    out << u"ECedidoCamara4="_s + (form.get<tv::CheckBox>(u"ECedidoCamara4"_s).checked() ? u"x"_s : u"-"_s);
    // The picked entry is recorded by index, not by its text.
    out << u"EFreguesia="_s + QString::number(form.get<tv::ComboBox>(u"EFreguesia"_s).itemIndex());
    for (const QString &n : {u"DSDesenvAnoAnt1"_s, u"DSParticipaPromovCM2"_s, u"DSAcoesAnoCand3"_s, u"DSOutros4"_s}) {
        auto &ds = form.get<tv::DataSetComponent>(n).dataSet();
        // The row count comes before the rows, so a missing row shows up as a changed count as
        // well as shifted lines.
        out << n + u" rows="_s + QString::number(ds.recordCount());
        for (int row = 0; row < ds.recordCount(); ++row) {
            QStringList values;
            // The rows' hidden keys are left out: they go on counting from the rows a list ever held (an import
            // into a filled form numbers its rows from where the deleted ones stopped).
            for (int field = 0; field < ds.fieldCount(); ++field)
                if (ds.fieldDefs()[field].type != tv::FieldType::AutoInc)
                    values << ds.fieldDefs()[field].name + u":"_s + ds.textAt(row, field);
            out << n + u"["_s + QString::number(row) + u"]="_s + values.join(u'|');
        }
    }
    // All fourteen document lists are covered; only file names are kept, so the folder a file came
    // from does not matter.
    for (int l = 1; l <= 14; ++l) {
        QStringList names;
        for (const QString &item : form.get<tv::ListBox>(u"ListBox%1"_s.arg(l)).items())
            names << QFileInfo(item).fileName();
        // With documentNames false, each list gives only its count of documents.
        out << u"ListBox%1="_s.arg(l) + (documentNames ? names.join(u';') : QString::number(names.size()));
    }
    return out;
}

QStringList differences(const QStringList &actual, const QStringList &expected)
{
    QStringList out;
    // Runs to the longer list's length; a missing entry reads as empty text, so an extra actual
    // line "X" is reported as "X (expected )".
    for (qsizetype i = 0; i < qMax(actual.size(), expected.size()); ++i) {
        const QString a = actual.value(i), e = expected.value(i);
        if (a != e)
            out << a + u" (expected "_s + e + u")"_s;
    }
    return out;
}
