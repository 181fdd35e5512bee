#include "fixture.h"

#include "platform/soap/transport.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"
#include "server/formats.h"
#include "service/clientsettings.h"
#include "service/operations.h"
#include "tests/support/testenv.h"

#include <QDate>
#include <QDir>
#include <QFile>

using namespace subm;

namespace subm {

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
    ini.replace("@BASE@", server().baseUrl().toUtf8());
    ini.replace("@DOWNLOAD@", kDownloadPage.toUtf8());
    QFile out(program + u"/TessariaVavevide.ini"_s);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(ini) == ini.size());
    out.close();
    m_env = std::make_unique<tv::ScopedEnvironment>();
    tv::env().setProgramFolder(program);
    tv::env().setDocumentsFolder(m_base + u"/docs"_s);
    tv::env().setDecimalSeparator(QLatin1Char(','));

    tv::service::setCallHandler([this](const tv::service::ServiceCall &c) {
        Call call{c.operation, c.params, m_form ? get<tv::ProgressBar>(u"PB"_s).value() : 0};
        calls.push_back(call);
        if (intercept)
            if (auto answer = intercept(call))
                return *answer;
        const tv::soap::CallRequest request{c.url, tv::service::interfaceNamespace(c.iface), c.operation, c.params,
                                            c.attachments};
        return tv::soap::call(request, tv::service::httpSettingsOf(tv::service::clientSettings()));
    });

    server().createAccount(kAdmin, kAdmin, 3, kAdminPwd);
    server().createEntity(kNif, u"Associação Recreativa"_s, u"geral@exemplo.pt"_s, u"N"_s, kPassword);
    server().openPeriods();
    writeSettings(u"2.0.1.9"_s, QString());
    signInEntity();

    m_form = std::make_unique<TTabbedForm>();
    m_box = std::make_unique<TFCaixaConfirma>();
    FCaixaConfirma = m_box.get();
    m_box->setAnswerTarget(&m_form->vSim);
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
    rcvpath() = QDir::toNativeSeparators(m_base + u"/docs/TessariaVavevide/%1/"_s.arg(m_year));
    for (int y = 1; y <= 3; ++y)
        label(u"EAno%1"_s.arg(y)).setText(QString::number(m_year + y - 1));
    enableToolbar();
    calls.clear();
}

void SubmissionTest::TearDown()
{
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
    return *const_cast<double *>(m_form->varField(QString::fromLatin1(field)));
}

void SubmissionTest::money(const QString &editName, const QString &plain)
{
    auto &e = edit(editName);
    e.setText(plain);
    ASSERT_TRUE(e.OnExit) << editName.toStdString();
    e.OnExit(e);
}

QString SubmissionTest::makeFile(const QString &name)
{
    const QString path = QDir::toNativeSeparators(anexos() + name);
    QDir().mkpath(anexos());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray content = "%PDF-1.4 conteúdo de " + name.toUtf8() + "\r\n";
    for (int i = 0; i < 256; ++i)
        content.append(char(i));
    file.write(content);
    return path;
}

namespace {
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
    for (const char *name : kToolbar)
        if (!get<tv::Component>(QString::fromLatin1(name)).enabled())
            return ::testing::AssertionFailure() << name << " is disabled";
    if (!label(u"Label69"_s).visible())
        return ::testing::AssertionFailure() << "Label69 is hidden";
    if (get<tv::ProgressBar>(u"PB"_s).visible())
        return ::testing::AssertionFailure() << "PB is shown";
    return ::testing::AssertionSuccess();
}

bool SubmissionTest::clickSubmeter()
{
    if (dialogs.files.empty())
        dialogs.files.push_back(savePath());
    return tv::guard([this] { f().Image6Click(&get<tv::Component>(u"Image6"_s)); });
}

QStringList SubmissionTest::operations() const
{
    QStringList out;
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
    return tv::xml::Record::parse(op(*tv::GetIKZQData()));
}

// ---------------------------------------------------------------- the application

namespace {

const char *const kMoneyEdits[] = {
#define TV_TEST_MONEY_NAME(n) #n,
    TV_MAIN_MONEY_EDITS(TV_TEST_MONEY_NAME)
#undef TV_TEST_MONEY_NAME
};

QString longText(const QString &head, int size)
{
    QString t = head;
    while (t.size() < size)
        t += u" texto"_s;
    return t.left(size);
}

} // namespace

void SubmissionTest::fill(const Shape &shape)
{
    const int n = shape.muchText ? 600 : 40;
    auto set = [this](const char *name, const QString &text) { edit(QString::fromLatin1(name)).setText(text); };

    // Identification.
    set("ENomeEntidade", u"Associação Recreativa"_s);
    set("ENaturazaJuridica", u"Associação cultural sem fins lucrativos"_s);
    set("ENIF", kNif);
    set("ENISS", u"21234567893"_s);
    set("EIBAN", u"PT50000201231234567890154"_s);
    set("EBanco", u"Banco & Cª"_s);
    get<tv::DateEdit>(u"EDataConstituicao"_s).setText(u"06/03/1987"_s);
    get<tv::DateEdit>(u"EDataPublicacaoEstatutos"_s).setText(u"20/04/1987"_s);
    set("EDiarioRepublica", u"DR 2.ª série, n.º 12"_s);
    set("ERepresentanteLegal", u"Maria <Presidente>"_s);
    set("ECargoOcupado", u"Presidente"_s);
    get<tv::NumberBox>(u"ENoSocios"_s).setValue(120);
    get<tv::DateEdit>(u"EDataUltimaContagem"_s).setText(u"31/12/%1"_s.arg(m_year - 1));
    get<tv::NumberBox>(u"ENoTrabAssalTempoInteiro"_s).setValue(2);
    get<tv::NumberBox>(u"ENoTrabAssalTempoParcial"_s).setValue(1);
    set("ESite", u"https://exemplo.pt/?a=1&b=2"_s);
    set("EUtilidadePublicaDiarioRep", u"UP 12/2001"_s);
    set("EMeritoVavevideDiarioRep", u"Mérito 7/2015"_s);
    set("EOutrasReferencias", u"Outras referências"_s);

    // Contacts.
    set("EMorada", u"Rua Direita, n.º 5"_s);
    set("ECodigoPostal1", u"1234"_s);
    set("ECodigoPostal2", u"567"_s);
    set("EDescricaoCodigoPostal", u"Selvora"_s);
    get<tv::ComboBox>(u"EFreguesia"_s).setItemIndex(3);
    set("EFreg", u"3"_s); // what the forced save writes there
    set("ETelefone1", u"210000001"_s);
    set("ETelefone2", QString());
    set("EEmail", u"geral@exemplo.pt"_s);
    set("ENomeContacto", u"João Sá"_s);
    set("ECargoOcupadoContacto", u"Secretário"_s);
    get<tv::Memo>(u"EOutrosContactos"_s).setText(longText(u"tel. 210 000 000"_s, shape.muchText ? 250 : 20));

    // Work spaces: the seat, ceded; a storehouse of its own when asked, lent by the municipality.
    set("ETipo1", u"Rua da Sede, 1"_s);
    get<tv::RadioButton>(u"ETipoOcupacao12"_s).setChecked(true);
    if (shape.fourthSpace) {
        set("ETipo4", u"Armazém, lote 3"_s);
        get<tv::RadioButton>(u"ETipoOcupacao43"_s).setChecked(true);
        get<tv::CheckBox>(u"ECedidoCamara4"_s).setChecked(true);
    }
    get<tv::Memo>(u"EHistorial"_s).setText(u"Fundada em 1987.\r\nAtiva & <sempre>."_s);

    // Duration and modality (music); the other modalities' tabs hidden as the modality choice leaves them.
    get<tv::RadioButton>(u"EAnosCandidatura%1"_s.arg(shape.years)).setChecked(true);
    get<tv::RadioButton>(u"RB1"_s).setChecked(true);
    for (const char *tab :
         {"TbApoios11", "TbApoios5", "TbApoios6", "TbApoios7", "TbApoios8", "TbApoios9", "TbApoios10"})
        get<tv::Component>(QString::fromLatin1(tab)).setVisible(false);

    // The three activity lists.
    for (const char *name : {"DSDesenvAnoAnt1", "DSParticipaPromovCM2"}) {
        auto &ds = dataSet(QString::fromLatin1(name));
        for (int i = 1; i <= shape.rows; ++i) {
            ds.append();
            ds.setValue(u"EEvento"_s, u"Evento %1 de %2"_s.arg(i).arg(QString::fromLatin1(name)));
            ds.setValue(u"EData"_s, QDate(m_year - 1, i, 10 + i));
            ds.setValue(u"ELocal"_s, u"Largo %1"_s.arg(i));
            ds.setValue(u"EOutrasInformacoes"_s, longText(u"Informações %1"_s.arg(i), qMin(n, 500)));
            ds.post();
        }
    }
    get<tv::NumberBox>(u"ENumeroParticipacoes"_s).setValue(shape.rows);
    auto &acoes = dataSet(u"DSAcoesAnoCand3"_s);
    for (int i = 1; i <= shape.rows; ++i) {
        acoes.append();
        acoes.setValue(u"EAno"_s, m_year + (i - 1) % shape.years);
        acoes.setValue(u"EAcoesDesenvolver"_s, u"Ação %1"_s.arg(i));
        acoes.setValue(u"ECaracterizacao"_s, u"Caracterização %1"_s.arg(i));
        acoes.setValue(u"EObjetivos"_s, u"Objetivos %1"_s.arg(i));
        acoes.setValue(u"EPrazosFasesExecucao"_s, u"Prazos %1"_s.arg(i));
        acoes.setValue(u"EMeiosDivulgacaoPromocao"_s, u"Meios %1"_s.arg(i));
        acoes.setValue(u"EOrcamento"_s, 1500.75 * i);
        acoes.setValue(u"EPublicosDestinatarios"_s, u"Públicos %1"_s.arg(i));
        acoes.setValue(u"EParceriasIntercambios"_s, u"Parcerias %1"_s.arg(i));
        acoes.setValue(u"EOutrosElementosRelevantes"_s, u"Outros %1"_s.arg(i));
        acoes.post();
    }
    get<tv::Memo>(u"EJustificacao"_s).setText(u"Justificação da candidatura."_s);

    // The previous year's financing and the budget.
    for (const char *name : kMoneyEdits)
        if (QLatin1String(name) != QLatin1String("EAcoesAnoCand3Orcamento"))
            money(QString::fromLatin1(name), u"0,00"_s);
    money(u"EFundosEuropeus"_s, u"1000,00"_s);
    money(u"EAdministracaoCentral"_s, u"1234,50"_s);
    money(u"EOCamarasRS"_s, u"0,10"_s);
    money(u"EJFreguesias"_s, u"10,00"_s);
    money(u"EMecenatoPatrocinios"_s, u"200,00"_s);
    money(u"EOutros"_s, u"5,00"_s);
    get<tv::Memo>(u"EDescricaoOutros"_s).setText(u"Venda de rifas."_s);
    get<tv::RadioButton>(shape.otherSupports ? u"EOutrosS"_s : u"EOutrosN"_s).setChecked(true);
    auto &outros = dataSet(u"DSOutros4"_s);
    for (int i = 1; i <= 2; ++i) {
        outros.append();
        outros.setValue(u"EEntidade"_s, u"Entidade %1"_s.arg(i));
        outros.setValue(u"ETipoApoio"_s, u"Cedência de transporte %1"_s.arg(i));
        outros.post();
    }
    money(u"ESld_AnoAnterior"_s, u"100,00"_s);
    money(u"ERec_Quotizacoes1"_s, u"600,00"_s);
    money(u"ERec_Subsidios1"_s, u"400,00"_s);
    money(u"EDes_Atividades1"_s, u"500,00"_s);
    money(u"EDes_Equipamento1"_s, u"400,00"_s);
    money(u"ERec_Quotizacoes2"_s, u"300,00"_s);
    money(u"EDes_Publicidade2"_s, u"2,68"_s);
    money(u"ERec_Quotizacoes3"_s, u"700,00"_s);
    money(u"EDes_Atividades3"_s, u"650,25"_s);

    // Self-evaluation: criterion c scored 0, the others 2n + 1.
    for (char c = 'a'; c <= 'l'; ++c) {
        const QString letter(QLatin1Char{c});
        const int score = c == 'c' ? 0 : ((c - 'a') * 2 + 1) % 21;
        get<tv::RadioButton>(u"EValor%1%2"_s.arg(letter).arg(score)).setChecked(true);
        get<tv::Memo>(u"EJustificacao"_s + letter).setText(u"Justificação do critério "_s + letter);
    }
    for (const char *name : {"Eidj", "Eidk", "Eidl"})
        label(QString::fromLatin1(name)).setVisible(shape.facilityCriteria);

    // Indicators of music: M4 hidden for this kind of entity, M7 answered "Sim".
    for (int i = 1; i <= 6; ++i)
        get<tv::NumberBox>(u"ECodigoM%1"_s.arg(i)).setValue(i * 3);
    get<tv::RadioButton>(u"EIniciativasSM"_s).setChecked(true);
    for (int i = 1; i <= 7; ++i)
        get<tv::Memo>(u"EJustificacaoM%1"_s.arg(i)).setText(u"Justificação M%1"_s.arg(i));
    label(u"LM4"_s).setVisible(false);

    // Documents.
    get<tv::ListBox>(u"ListBox1"_s).addItem(makeFile(u"nif.PDF"_s));
    for (const QString &name : {u"est1.pdf"_s, u"est2.docx"_s, u"est3"_s})
        get<tv::ListBox>(u"ListBox2"_s).addItem(makeFile(name));
    for (int l = 3; l <= 13; ++l)
        if (l != 9)
            get<tv::ListBox>(u"ListBox%1"_s.arg(l)).addItem(makeFile(u"doc%1.pdf"_s.arg(l)));
    get<tv::ListBox>(u"ListBox9"_s).addItem(makeFile(u"plano.pdf"_s));
    get<tv::ListBox>(u"ListBox9"_s).addItem(makeFile(u"orcamento.xlsx"_s));
    get<tv::ListBox>(u"ListBox14"_s).addItem(makeFile(u"outro.txt"_s));
}
