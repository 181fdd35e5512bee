#include "fixture.h"

#include "platform/ui/guard.h"
#include "server/formats.h"
#include "service/clientsettings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace journey;

namespace {

QString scrambled(const QString &plain)
{
    const auto s = tv::service::clientSettings();
    return kzq::scramblePassword(plain, s.multiplier, s.addend);
}

const QString kAdmin = u"admin"_s;
const QString kAdminPwd = u"admin123"_s;
const QString kVersion = u"2.0.1.10"_s;

} // namespace

void JourneyTest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    m_base = m_root.path();
    m_year = QDate::currentDate().year(); // the server's periods follow the real clock
    const QString program = m_base + u"/program"_s;
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(m_base + u"/docs"_s));
    m_server = std::make_unique<kzq::TestServer>(m_base + u"/server"_s);

    // The program's settings: the production address is the test server's (no marker file beside the program).
    QFile ini(program + u"/TessariaVavevide.ini"_s);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Services]\nDevelopment=http://127.0.0.1:1\nTest=http://127.0.0.1:1\nProduction=" +
              server().baseUrl().toUtf8() +
              "\n\n[Program]\nDownloadPage=https://exemplo.pt/descarregar\n\n[Http]\nConnectTimeout=10\n"
              "LowSpeedTimeout=30\n");
    ini.close();
    m_env = std::make_unique<tv::ScopedEnvironment>();
    tv::env().setProgramFolder(program);
    tv::env().setDocumentsFolder(m_base + u"/docs"_s);
    tv::env().setDecimalSeparator(QLatin1Char(','));
    m_version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(kVersion);
    tv::service::setCallHandler({}); // the real proxies over HTTP

    // The municipality's set-up: the administrator's settings, the open periods, the association with the temporary
    // password it received by mail, and a back-office user.
    server().createAccount(kAdmin, kAdmin, 3, kAdminPwd);
    server().createAccount(kBackOffice, kBackOffice, 2, kBackOfficePwd);
    server().server().service().putEntity(kNif, kEntity, u"geral@exemplo.pt"_s, u"N"_s);
    server().createAccount(kNif, kNif, 1, kTemporary, true);
    server().openPeriods();
    ASSERT_TRUE(signInAs(kAdmin, kAdminPwd));
    ASSERT_EQ(tv::GetIKZQData()->InserirConfiguracoes(u"notificacoes@exemplo.pt"_s, u"admin@exemplo.pt"_s,
                                                      u"Documentos|*.pdf;*.docx;*.xlsx;*.txt;*"_s, kVersion,
                                                      u"2.0.1.9"_s, QString(), 20, 5, 20),
              QString());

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
    if (&form == FCaixaConfirma) {
        boxQuestions << FCaixaConfirma->LTexto.text();
        if (duringQuestion)
            duringQuestion();
        const bool yes = !boxAnswers.empty() && boxAnswers.front();
        if (!boxAnswers.empty())
            boxAnswers.pop_front();
        (yes ? FCaixaConfirma->BSim : FCaixaConfirma->BNao).click();
        return;
    }
    shownForms << form.name();
    if (&form == FLogin) {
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
    if (form.visible())
        form.close();
}

bool JourneyTest::click(const std::function<void()> &handler)
{
    return tv::guard(handler);
}

bool JourneyTest::press(const QString &name)
{
    tv::Component &c = get<tv::Component>(name);
    EXPECT_TRUE(c.visible()) << name.toStdString() << " is hidden";
    EXPECT_TRUE(c.enabled()) << name.toStdString() << " is disabled";
    if (!c.visible() || !c.enabled())
        return false;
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
    auto &e = edit(editName);
    e.setText(plain);
    ASSERT_TRUE(e.OnExit) << editName.toStdString();
    e.OnExit(e);
}

QString JourneyTest::makeFile(const QString &name)
{
    const QString folder = m_base + u"/anexos/"_s;
    QDir().mkpath(folder);
    const QString path = QDir::toNativeSeparators(folder + name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 conteúdo de " + name.toUtf8() + "\r\n");
    return path;
}

QString JourneyTest::workingFolder() const
{
    return QDir::toNativeSeparators(m_base + u"/docs/TessariaVavevide/%1/"_s.arg(m_year));
}

QString JourneyTest::receiptName() const
{
    return kNif + u" - comprovativo de submissão para "_s + QString::number(m_year) + u".pdf"_s;
}

std::optional<tv::xml::Record> JourneyTest::read(const std::function<QString(const tv::IKZQData &)> &op)
{
    return tv::xml::Record::parse(op(*tv::GetIKZQData()));
}

bool JourneyTest::signInAs(const QString &user, const QString &password)
{
    return !tv::GetIKZQData()->login(user, scrambled(password)).isEmpty();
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

void JourneyTest::fill()
{
    const int n = false ? 600 : 40;
    auto set = [this](const char *name, const QString &text) { edit(QString::fromLatin1(name)).setText(text); };

    // Identification.
    set("ENomeEntidade", kEntity);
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
    get<tv::Memo>(u"EOutrosContactos"_s).setText(longText(u"tel. 210 000 000"_s, false ? 250 : 20));

    // Work spaces: the seat, ceded; a storehouse of its own when asked, lent by the municipality.
    set("ETipo1", u"Rua da Sede, 1"_s);
    get<tv::RadioButton>(u"ETipoOcupacao12"_s).setChecked(true);
    if (true) {
        set("ETipo4", u"Armazém, lote 3"_s);
        get<tv::RadioButton>(u"ETipoOcupacao43"_s).setChecked(true);
        get<tv::CheckBox>(u"ECedidoCamara4"_s).setChecked(true);
    }
    get<tv::Memo>(u"EHistorial"_s).setText(u"Fundada em 1987.\r\nAtiva & <sempre>."_s);

    // Duration and modality (music); the other modalities' tabs hidden as the modality choice leaves them.
    // The general kind applies for one year (its sign-in sets it so).
    get<tv::RadioButton>(u"EAnosCandidatura1"_s).setChecked(true);
    get<tv::RadioButton>(u"RB1"_s).setChecked(true);
    for (const char *tab :
         {"TbApoios11", "TbApoios5", "TbApoios6", "TbApoios7", "TbApoios8", "TbApoios9", "TbApoios10"})
        get<tv::Component>(QString::fromLatin1(tab)).setVisible(false);

    // The three activity lists.
    for (const char *name : {"DSDesenvAnoAnt1", "DSParticipaPromovCM2"}) {
        auto &ds = dataSet(QString::fromLatin1(name));
        for (int i = 1; i <= 2; ++i) {
            ds.append();
            ds.setValue(u"EEvento"_s, u"Evento %1 de %2"_s.arg(i).arg(QString::fromLatin1(name)));
            ds.setValue(u"EData"_s, QDate(m_year - 1, i, 10 + i));
            ds.setValue(u"ELocal"_s, u"Largo %1"_s.arg(i));
            ds.setValue(u"EOutrasInformacoes"_s, longText(u"Informações %1"_s.arg(i), qMin(n, 500)));
            ds.post();
        }
    }
    get<tv::NumberBox>(u"ENumeroParticipacoes"_s).setValue(2);
    auto &acoes = dataSet(u"DSAcoesAnoCand3"_s);
    for (int i = 1; i <= 2; ++i) {
        acoes.append();
        acoes.setValue(u"EAno"_s, m_year);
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
    get<tv::RadioButton>(true ? u"EOutrosS"_s : u"EOutrosN"_s).setChecked(true);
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

    // Self-evaluation: criterion c scored 0, the others 2n + 1.
    for (char c = 'a'; c <= 'l'; ++c) {
        const QString letter(QLatin1Char{c});
        const int score = c == 'c' ? 0 : ((c - 'a') * 2 + 1) % 21;
        get<tv::RadioButton>(u"EValor%1%2"_s.arg(letter).arg(score)).setChecked(true);
        get<tv::Memo>(u"EJustificacao"_s + letter).setText(u"Justificação do critério "_s + letter);
    }
    for (const char *name : {"Eidj", "Eidk", "Eidl"})
        label(QString::fromLatin1(name)).setVisible(false);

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
    for (const QString &n : {u"ETipoOcupacao12"_s, u"ETipoOcupacao43"_s, u"EAnosCandidatura1"_s, u"RB1"_s,
                             u"EOutrosS"_s, u"EIniciativasSM"_s, u"EValora1"_s, u"EValorc0"_s, u"EValorb3"_s})
        out << n + u"="_s + (form.get<tv::RadioButton>(n).checked() ? u"x"_s : u"-"_s);
    out << u"ECedidoCamara4="_s + (form.get<tv::CheckBox>(u"ECedidoCamara4"_s).checked() ? u"x"_s : u"-"_s);
    out << u"EFreguesia="_s + QString::number(form.get<tv::ComboBox>(u"EFreguesia"_s).itemIndex());
    for (const QString &n : {u"DSDesenvAnoAnt1"_s, u"DSParticipaPromovCM2"_s, u"DSAcoesAnoCand3"_s, u"DSOutros4"_s}) {
        auto &ds = form.get<tv::DataSetComponent>(n).dataSet();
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
    for (int l = 1; l <= 14; ++l) {
        QStringList names;
        for (const QString &item : form.get<tv::ListBox>(u"ListBox%1"_s.arg(l)).items())
            names << QFileInfo(item).fileName();
        out << u"ListBox%1="_s.arg(l) + (documentNames ? names.join(u';') : QString::number(names.size()));
    }
    return out;
}

QStringList differences(const QStringList &actual, const QStringList &expected)
{
    QStringList out;
    for (qsizetype i = 0; i < qMax(actual.size(), expected.size()); ++i) {
        const QString a = actual.value(i), e = expected.value(i);
        if (a != e)
            out << a + u" (expected "_s + e + u")"_s;
    }
    return out;
}
