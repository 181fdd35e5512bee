// From a submission to a fresh main form, against KZQAppServer on loopback: an application sent through the
// client's proxies in the order of the submission run is imported by "Importar", by the entity itself and by
// the back office, and every field, list row, amount, indicator and downloaded document is compared.
#include "mainform/TTabbedForm.h"
#include "mainform/form/clearing.h"
#include "mainform/form/entity.h"
#include "mainform/form/kinds.h"
#include "mainform/import/import.h"
#include "mainform/money/money.h"
#include "platform/soap/transport.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/xml/record.h"
#include "server/endpoint/formats.h"
#include "server/testserver.h"
#include "service/clientsettings.h"
#include "service/kzqdata.h"
#include "service/operations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Builds a QString from a UTF-8 literal, so the Portuguese texts keep their accented characters.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

const QString kNifN = u8("123456789"); // general kind
const QString kNifE = u8("500000000"); // manages a municipal facility
// One password shared by both entity accounts; the back office has its own account and password.
const QString kPwd = u8("entidade1");
const QString kOffice = u8("servicos");
const QString kOfficePwd = u8("servicos1");

// The current year, used for every year-keyed call, for the form's vAno and for the documents
// folder path.
int year()
{
    return QDate::currentDate().year();
}

// Scrambles the password with the client settings' multiplier and addend, in the form the login
// call expects.
QString scrambled(const QString &plain)
{
    const auto s = tv::service::clientSettings();
    return kzq::scramblePassword(plain, s.multiplier, s.addend);
}

// A non-empty answer from login counts as a session. An empty one fails the calling test, naming
// the user.
void signIn(const QString &user, const QString &pwd)
{
    ASSERT_FALSE(tv::GetIKZQData()->login(user, scrambled(pwd)).isEmpty()) << user.toStdString();
}

// Every byte value, then the name: a document tells which one it is and survives no byte mangling.
QByteArray content(const QString &name)
{
    // Bytes 0 to 255 in order, so NUL, CR, LF and every high byte appear. Then a CRLF-wrapped
    // boundary-like line, then the UTF-8 name. Each document's content is therefore unique and
    // byte-exact.
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    b.append("\r\n--boundary\r\n");
    return b + name.toUtf8();
}

// What the entity sent. Texts carry the mark and characters that must travel unchanged.
struct Application
{
    // Fields of one submission. kind is 'N' or 'E'. modality is one of the indicator letters.
    // years is 1 to 3. rows is the number of rows sent in each list. mark goes into every text.
    QString nif;
    QChar kind;
    QChar modality;
    int years;
    int rows;
    QString mark;
};

// Formats "<what> <mark> & «n»". For example txt(a, "Evento", 2) with mark "X" gives "Evento <X> &
// «2»", and n defaults to 0. The angle brackets, ampersand and guillemets must cross the service
// unchanged.
QString txt(const Application &a, const char *what, int n = 0)
{
    return u8("%1 <%2> & «%3»").arg(u8(what), a.mark).arg(n);
}

// Index l - 1 gives space row l. Row 1 is S, occupation C, lent (S). Row 2 is E, A, not lent. Row
// 3 is A, P, not lent. Row 4 is O, C, not lent.
const char kSpaceKinds[] = "SEAO";
const char kOccupations[] = "CAPC";
const char kCeded[] = "SNNN";

// The previous year, month 1 + (i - 1) % 12, day 1 + i. For example i = 1 gives 2 January and i =
// 6 gives 7 June. With four rows the largest i used, for participations, is 6.
QDate eventDate(int i)
{
    return QDate(year() - 1, 1 + (i - 1) % 12, 1 + i);
}

// The eight texts of an action in the order the insert call takes them. Each name is also the
// label of its own text, so a swapped field shows up in the comparison.
const char *const kActionFields[] = {
    "EAcoesDesenvolver",      "EPrazosFasesExecucao",       "EMeiosDivulgacaoPromocao", "EParceriasIntercambios",
    "EPublicosDestinatarios", "EOutrosElementosRelevantes", "ECaracterizacao",          "EObjetivos"};

// A distinct amount with cents for each row, for example 1500.85 for row 1 and 3001.6 for row 2.
double actionBudget(int i)
{
    return 1500.75 * i + 0.1;
}

// The seven supports of the previous year (JFreguesias only for the general kind).
struct Support
{
    // The box's name; the form's value is found by prefixing "Var".
    const char *edit;
    double value;
};
// Amounts cover zero, a tenth, large values and a value with two decimals; EOCamarasExRS is
// 999999.99.
const Support kSupports[] = {
    {"EFundosEuropeus", 0}, {"EAdministracaoCentral", 1234.5},    {"EOCamarasRS", 0.1}, {"EOCamarasExRS", 999999.99},
    {"EJFreguesias", 10},   {"EMecenatoPatrocinios", 1234567.89}, {"EOutros", 5}};

double supportValue(const Application &a, int i)
{
    // Index 4 is EJFreguesias, sent as 0 for the facility kind.
    return (a.kind == u'E' && i == 4) ? 0 : kSupports[i].value;
}

// Amount k of budget year y (0-based) as the form holds it; years 2 and 3 have no balance and no equipment, and
// the facility kind has no equipment at all.
struct BudgetField
{
    // The element name, a pointer to the matching member of BudgetBlock, and whether years 2 and 3
    // carry that amount.
    const char *field;
    tv::soap::Decimal tv::BudgetBlock::*member;
    bool laterYears;
};
using BB = tv::BudgetBlock;
// One balance, then seven receipts (Rec_) and ten expenses (Des_). The prefix alone decides which
// total an amount counts toward.
const BudgetField kBudget[] = {
    {"Sld_AnoAnterior", &BB::Sld_AnoAnterior, false},
    {"Rec_Quotizacoes", &BB::Rec_Quotizacoes, true},
    {"Rec_IniciativasRealizadas", &BB::Rec_IniciativasRealizadas, true},
    {"Rec_ArrendamentoInstalacoes", &BB::Rec_ArrendamentoInstalacoes, true},
    {"Rec_ExploracaoBaresSimilares", &BB::Rec_ExploracaoBaresSimilares, true},
    {"Rec_Subsidios", &BB::Rec_Subsidios, true},
    {"Rec_PatrociniosDonativos", &BB::Rec_PatrociniosDonativos, true},
    {"Rec_OutrasReceitas", &BB::Rec_OutrasReceitas, true},
    {"Des_FiliacaoOutrasOrganizacoes", &BB::Des_FiliacaoOutrasOrganizacoes, true},
    {"Des_SalariosTempoInteiro", &BB::Des_SalariosTempoInteiro, true},
    {"Des_SalariosTempoParcial", &BB::Des_SalariosTempoParcial, true},
    {"Des_Equipamento", &BB::Des_Equipamento, false},
    {"Des_TransportesDeslocacoes", &BB::Des_TransportesDeslocacoes, true},
    {"Des_ArrendamentoInstalacoes", &BB::Des_ArrendamentoInstalacoes, true},
    {"Des_ManutencaoInstalacoes", &BB::Des_ManutencaoInstalacoes, true},
    {"Des_Atividades", &BB::Des_Atividades, true},
    {"Des_Publicidade", &BB::Des_Publicidade, true},
    {"Des_OutrasDespesas", &BB::Des_OutrasDespesas, true},
};

// (k + 1) * 1000 + y * 10 + 0.25 * (k % 3) makes each field and year distinct. For example
// Rec_Quotizacoes (k = 1) in year 3 (y = 2) is 2000 + 20 + 0.25 = 2020.25. Amounts a year or kind
// lacks are 0.
double budgetAmount(const Application &a, int y, int k)
{
    const BudgetField &f = kBudget[k];
    if (y > 0 && !f.laterYears)
        return 0;
    if (a.kind == u'E' && QLatin1String(f.field) == QLatin1String("Des_Equipamento"))
        return 0;
    return (k + 1) * 1000 + y * 10 + 0.25 * (k % 3);
}

// The balance has a single box. Any other field maps to "E" + field + year number, for example
// Rec_Subsidios with y = 1 becomes "ERec_Subsidios2".
QString budgetEdit(const BudgetField &f, int y)
{
    if (QLatin1String(f.field) == QLatin1String("Sld_AnoAnterior"))
        return u8("ESld_AnoAnterior");
    return QLatin1Char('E') + QString::fromLatin1(f.field) + QString::number(y + 1);
}

// Fills every member of the block and sums receipts and expenses separately, with the balance in
// neither sum. Total adds the balance only in the first year: balance + receipts - expenses.
tv::BudgetBlock budget(const Application &a, int y)
{
    tv::BudgetBlock b;
    double rec = 0, des = 0;
    for (int k = 0; k < int(std::size(kBudget)); ++k) {
        b.*kBudget[k].member = budgetAmount(a, y, k);
        const QString f = QString::fromLatin1(kBudget[k].field);
        if (f.startsWith(u8("Rec_")))
            rec += budgetAmount(a, y, k);
        else if (f.startsWith(u8("Des_")))
            des += budgetAmount(a, y, k);
    }
    b.Rec_Total = rec;
    b.Des_Total = des;
    b.Total = (y == 0 ? b.Sld_AnoAnterior.toDouble() : 0) + rec - des;
    return b;
}

QString criteria(const Application &a)
{
    // Twelve criteria, a to l, for the facility kind; nine, a to i, for the general kind.
    return a.kind == u'E' ? u8("abcdefghijkl") : u8("abcdefghi");
}

int criterionValue(QChar c)
{
    // (letter - 'a') * 3 % 21 gives 0, 3, ..., 18 for a to g. h wraps back to 0, then i is 3, up
    // to l at 12, so every value is a multiple of 3 from 0 to 18.
    return (c.unicode() - 'a') * 3 % 21;
}

struct Indicator
{
    // The modality letter, how many indicator codes it has, and the suffix of its count and
    // justification box names.
    QChar letter;
    int count;
    const char *suffix;
};
// The same order as the modality radios and tabs compared in the test, so entry m goes with
// radios[m] and tabs[m].
const Indicator kIndicators[] = {{u'M', 7, "M"},  {u'D', 5, "D"},   {u'E', 7, "ET"}, {u'T', 7, "T"},
                                 {u'A', 7, "CA"}, {u'P', 7, "APV"}, {u'C', 5, "CR"}, {u'O', 5, "OA"}};

// The "Sim" and "Não" radios of the four questions.
const char *questionRadio(const QString &code, bool yes)
{
    if (code == u8("M7"))
        return yes ? "EIniciativasSM" : "EIniciativasNM";
    if (code == u8("E5"))
        return yes ? "EFolclorSET" : "EFolclorNET";
    if (code == u8("E6"))
        return yes ? "EiniciatSET" : "EiniciatNET";
    if (code == u8("E7"))
        return yes ? "EMuseuSET" : "EMuseuNET";
    // Any other code is a count, not a question.
    return nullptr;
}

int indicatorCount(int i)
{
    // For i = 1 to 7 this gives 7, 4, 1, 8, 5, 2, 9.
    return i * 7 % 10; // 7, 4, 1, 8, 5, 2, 9: some are 0 in no modality, so all justifications show
}

struct Document
{
    // The ListBox number (1 to 14), the document's name, and its position within that list.
    int list;
    QString name;
    int position;
    bool hostile = false; // not a bare file name: the import skips it
};

QList<Document> documents()
{
    // List 14 holds gaps and names the import must skip. "CON.pdf" is a reserved device name on
    // Windows, "relatorio?.pdf" holds '?', and "fim." ends in a dot. The bare names around them
    // must still arrive.
    return {
        {1, u8("Cartão de identificação fiscal.pdf"), 0},
        {2, u8("Estatutos_0.pdf"), 0},
        {2, u8("Estatutos_1.pdf"), 1},
        {9, u8("Plano de atividades_0.pdf"), 0},
        {13, u8("Declaração.pdf"), 0},
        {14, u8("CON.pdf"), 0, true},
        {14, u8("Outros documentos_1.pdf"), 1},
        {14, u8("relatorio?.pdf"), 2, true},
        {14, u8("fim."), 3, true},
        {14, u8("Outros documentos_4.pdf"), 4},
    };
}

QString typeOf(int list)
{
    // A three-digit document type, T001 to T014.
    return u8("T%1").arg(list, 3, 10, QLatin1Char('0'));
}

void written(const QString &answer, const char *what)
{
    // An insert call answers an empty string on success. Anything else is the server's text and is
    // shown in the failure.
    ASSERT_EQ(answer, QString()) << what;
}

// Sends a whole application in the submission run's order: start, entity, modality, spaces, list
// rows, justification, supports, budgets, self-evaluation, the chosen modality's indicators,
// documents, then Submeter. A failed assertion only returns from here, so callers must check
// HasFatalFailure.
void sendApplication(const Application &a, const QString &folder)
{
    const int ano = year();
    const QString &nif = a.nif;
    written(tv::GetIKZQData()->InicioSubmissao(nif, ano, u8("2.0.1.9")), "InicioSubmissao");

    tv::EntityBlock e;
    e.NIF = nif;
    e.NomeEntidade = txt(a, "Associação");
    e.NISS = u8("21234567893");
    e.Morada = txt(a, "Rua Direita");
    e.Email = u8("geral@exemplo.pt");
    e.TipoEntidade = QString(a.kind);
    e.DataConstituicao = QDate(1987, 3, 6);
    e.NoSocios = 120;
    e.Historial = txt(a, "Fundada em 1987.\r\nSegunda linha");
    written(tv::GetIKZQData()->InserirEntidade(e), "InserirEntidade");

    // rows is sent as the number of participations, the value the form's participations box must
    // show.
    written(tv::GetIKZQData()->InserirModalidade_Candidatura(nif, ano, a.years, QString(a.modality), a.rows),
            "InserirModalidade_Candidatura");
    for (int l = 1; l <= 4; ++l)
        written(tv::GetIKZQData()->InserirEspacos_Trabalho(
                    nif, QString(QLatin1Char(kSpaceKinds[l - 1])), QString(QLatin1Char(kOccupations[l - 1])),
                    QString(QLatin1Char(kCeded[l - 1])), txt(a, "Espaço", l), ano, l),
                "InserirEspacos_Trabalho");
    for (int i = 1; i <= a.rows; ++i) {
        written(tv::GetIKZQData()->InserirAtividades_Ano_Anterior(nif, txt(a, "Evento", i), txt(a, "Local", i),
                                                                  eventDate(i), txt(a, "Info", i), ano, i),
                "InserirAtividades_Ano_Anterior");
        // The last participation has no date.
        written(tv::GetIKZQData()->InserirParticipacoes_Eventos_Camara(
                    nif, txt(a, "Participação", i), txt(a, "Largo", i), i == a.rows ? QDate() : eventDate(i + 3),
                    txt(a, "Notas", i), ano, i),
                "InserirParticipacoes_Eventos_Camara");
        QString t[8];
        for (int k = 0; k < 8; ++k)
            t[k] = txt(a, kActionFields[k], i);
        // The action year cycles through the application's years. For example with 3 years and 4
        // rows it is year, year + 1, year + 2, year.
        written(tv::GetIKZQData()->InserirAtividades_A_Desenvolver(nif, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7],
                                                                   ano, i, ano + (i - 1) % a.years, actionBudget(i)),
                "InserirAtividades_A_Desenvolver");
    }
    written(tv::GetIKZQData()->InserirJustificacao_Candidatura(nif, ano, txt(a, "Justificação\r\nem duas linhas")),
            "InserirJustificacao_Candidatura");
    // The record's total is the plain sum; the form recomputes its own total anyway.
    double total = 0;
    for (int i = 0; i < 7; ++i)
        total += supportValue(a, i);
    written(tv::GetIKZQData()->InserirApoio_Ano_Anterior(
                nif, ano, supportValue(a, 0), supportValue(a, 1), supportValue(a, 2), supportValue(a, 3),
                supportValue(a, 4), supportValue(a, 5), supportValue(a, 6), total, txt(a, "Outros financiamentos")),
            "InserirApoio_Ano_Anterior");
    for (int i = 1; i <= a.rows; ++i)
        written(
            tv::GetIKZQData()->InserirApoio_Ano_Anterior_Outros(nif, txt(a, "Junta", i), txt(a, "Apoio", i), ano, i),
            "InserirApoio_Ano_Anterior_Outros");
    // One budget record per year of the application; the years not sent are expected as zeros
    // after the import.
    for (int y = 0; y < a.years; ++y)
        written(tv::GetIKZQData()->InserirOrcam_Apoio_Financeiro(nif, ano, ano + y, budget(a, y)),
                "InserirOrcam_Apoio_Financeiro");
    for (QChar c : criteria(a))
        written(
            tv::GetIKZQData()->InserirAuto_Avaliacao(nif, QString(c), ano, criterionValue(c), txt(a, "Critério") + c),
            "InserirAuto_Avaliacao");
    for (const Indicator &ind : kIndicators) {
        if (ind.letter != a.modality)
            continue;
        for (int i = 1; i <= ind.count; ++i) {
            const QString code = ind.letter + QString::number(i);
            const bool question = questionRadio(code, true) != nullptr;
            // Question codes send "S" for odd i and "N" for even i with a count of 0. The other
            // codes send no answer and a count from indicatorCount(i).
            written(tv::GetIKZQData()->InserirApoio_Financeiro(
                        nif, QString(ind.letter), code, question ? (i % 2 ? u8("S") : u8("N")) : QString(), ano,
                        question ? 0 : indicatorCount(i), txt(a, "Indicador", i)),
                    "InserirApoio_Financeiro");
        }
    }
    for (const Document &d : documents()) {
        // enviar-<list * 10 + position>.bin, for example list 14 position 4 gives enviar-144.bin.
        // The names stay unique because every position is below 10.
        const QString path = folder + u8("/enviar-%1.bin").arg(d.list * 10 + d.position);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content(d.name)) > 0);
        f.close();
        // The file is uploaded first, then recorded in the documents list under the folder path
        // with a trailing slash.
        ASSERT_TRUE(
            tv::GetIKZQTransfData()->UploadFile(d.name, nif, typeOf(d.list), tv::soap::Attachment::fromFile(path), ano))
            << d.name.toStdString();
        written(tv::GetIKZQData()->InserirDocumentos(nif, typeOf(d.list), d.name, folder + u'/', ano, d.position),
                "InserirDocumentos");
    }
    // Submeter's answer must begin with the nine digits of the NIF.
    ASSERT_EQ(tv::GetIKZQData()->Submeter(nif, nif, ano).left(9), nif);
}

struct Case
{
    // A description, entity kind, modality letter, years, decimal separator, and whether the back
    // office imports.
    const char *what;
    QChar kind;
    QChar modality;
    int years;
    char decimal;
    bool backOffice;
};

// Gives gtest the description when it prints the parameter of a failing case.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.what;
}

class ImportFromServer : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        // A temporary root holding the program, documents and work folders, and the server's data.
        ASSERT_TRUE(m_root.isValid());
        for (const char *d : {"prog", "docs", "work"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(u8(d)));
        m_server = std::make_unique<kzq::TestServer>(m_root.filePath(u8("data")));
        tv::env().setProgramFolder(m_root.filePath(u8("prog")));
        tv::env().setDocumentsFolder(m_root.filePath(u8("docs")));
        QFile ini(m_root.filePath(u8("prog/TessariaVavevide.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // All three service environments point at the loopback server, so whichever environment
        // the client picks reaches it.
        ini.write(u8("[Services]\nDevelopment=%1\nTest=%1\nProduction=%1\n").arg(m_server->baseUrl()).toUtf8());
        ini.close();

        m_server->createAccount(kOffice, kOffice, 2, kOfficePwd);
        m_server->createEntity(kNifN, u8("Associação Um"), u8("um@exemplo.pt"), u8("N"), kPwd);
        m_server->createEntity(kNifE, u8("Associação Dois"), u8("dois@exemplo.pt"), u8("E"), kPwd);
        m_server->openPeriods();
    }
    // The call handler is reset first, because the lost-server test installs a lambda capturing
    // this fixture. The global form pointer is cleared before the form is destroyed, and the form
    // goes before the server.
    void TearDown() override
    {
        tv::service::setCallHandler({});
        TabbedForm = nullptr;
        m_form.reset();
        m_server.reset();
    }

    // A fresh main form after its creation, with the session of the entity or of the back office that chose it.
    TTabbedForm &freshForm(const QString &nif, QChar kind, bool backOffice)
    {
        m_form = std::make_unique<TTabbedForm>();
        TabbedForm = m_form.get();
        TTabbedForm &f = *m_form;
        f.FormCreate(f);
        f.cSessaoIniciada = true;
        f.vAno = qint16(year());
        f.get<tv::Label>(u8("LContribuinte")).setText(nif);
        if (backOffice) {
            signIn(kOffice, kOfficePwd);
            f.TipoUser = 2;
            f.uBO = true;
            f.clearing().SoLeitura(true);
        } else {
            signIn(nif, kPwd);
            f.TipoUser = 0;
        }
        // What the sign-in or the entity list does before the import.
        f.entity().LeEntidade(nif);
        f.cTipoEntidade = QString(kind);
        if (kind == u'E')
            f.kinds().ComGestaoEquip();
        else
            f.kinds().SemGestaoEquip();
        // Disabled before the run, so the successful test sees the import enable it and the
        // failure test sees it stay off.
        f.get<tv::Component>(u8("Image3a")).setEnabled(false);
        return f;
    }

    QString work() const { return m_root.filePath(u8("work")); }
    // Where the import must write the entity's documents: docs/TessariaVavevide/<year>/<nif>.
    QString entityFolder(const QString &nif) const
    {
        return m_root.filePath(u8("docs/TessariaVavevide/%1/%2").arg(year()).arg(nif));
    }

    tv::ScopedEnvironment m_keep;
    tv::ScopedScriptedDialogs m_dialogs;
    // Declared before the server and form, so it is destroyed after them and the server's data
    // directory outlives the server.
    QTemporaryDir m_root;
    std::unique_ptr<kzq::TestServer> m_server;
    std::unique_ptr<TTabbedForm> m_form;
};

// Together the cases cover both kinds, three modalities, one to three years, both separators, and
// both entity and back-office imports.
const Case kCases[] = {
    {"general kind, ethnography, three years, decimal comma, entity", u'N', u'E', 3, ',', false},
    {"facility kind, music, two years, decimal point, back office", u'E', u'M', 2, '.', true},
    {"general kind, theatre, one year, decimal point, back office", u'N', u'T', 1, '.', true},
};

INSTANTIATE_TEST_SUITE_P(Submissions, ImportFromServer, ::testing::ValuesIn(kCases));

// Sends a whole application as the entity, then imports it into a fresh form. Every field, row,
// amount, indicator and document is compared with what was sent.
TEST_P(ImportFromServer, EveryFieldRowAmountIndicatorAndDocumentComesBack)
{
    const Case &c = GetParam();
    tv::env().setDecimalSeparator(QLatin1Char(c.decimal));
    const QString nif = c.kind == u'E' ? kNifE : kNifN;
    // Four rows in each list and the mark "X" in every text.
    const Application a{nif, c.kind, c.modality, c.years, 4, u8("X")};
    signIn(nif, kPwd);
    sendApplication(a, work());
    // Assertions inside sendApplication only return from it, so a fatal failure there must stop
    // the test here.
    if (HasFatalFailure())
        return;

    TTabbedForm &f = freshForm(nif, c.kind, c.backOffice);
    m_dialogs.clear();
    // guard is expected to report success for a completed run; the lost-server test expects false.
    ASSERT_TRUE(tv::guard([&] { f.Image7Click(nullptr); }));
    // The names the client will not write are recorded documents the user does not get: the message names them.
    QStringList skipped;
    for (const Document &d : documents())
        if (d.hostile)
            skipped << d.name;
    // Exactly one dialog: the completion line, then the skipped names joined by CRLF in the order
    // documents() lists them.
    ASSERT_EQ(m_dialogs.texts(), QStringList{u8("Importação concluída!\r\n\r\nNão foi possível descarregar estes "
                                                "documentos, que não constam das listas:\r\n") +
                                             skipped.join(u8("\r\n"))});
    auto edit = [&](const QString &n) -> tv::Edit & { return f.get<tv::Edit>(n); };
    auto memo = [&](const QString &n) -> tv::Memo & { return f.get<tv::Memo>(n); };
    auto radio = [&](const QString &n) -> tv::RadioButton & { return f.get<tv::RadioButton>(n); };
    auto ds = [&](const char *n) -> tv::ClientDataSet & { return f.get<tv::DataSetComponent>(u8(n)).dataSet(); };
    auto cell = [](tv::ClientDataSet &d, int row, const char *field) {
        return d.valueAt(row, d.fieldIndex(u8(field)));
    };
    auto money = [](double v) { return tv::money::displayText(v); };

    // The entity, as the run's first step reloads it.
    EXPECT_EQ(edit(u8("ENIF")).text(), nif);
    EXPECT_EQ(edit(u8("ENomeEntidade")).text(), txt(a, "Associação"));
    EXPECT_EQ(edit(u8("EMorada")).text(), txt(a, "Rua Direita"));
    EXPECT_EQ(edit(u8("EEmail")).text(), u8("geral@exemplo.pt"));
    EXPECT_EQ(memo(u8("EHistorial")).text(), txt(a, "Fundada em 1987.\r\nSegunda linha"));

    // Modality, years, participations.
    const char *const radios[] = {"RB1", "RB8", "RB2", "RB3", "RB4", "RB5", "RB6", "RB7"};
    const char *const tabs[] = {"TbApoios4", "TbApoios11", "TbApoios5", "TbApoios6",
                                "TbApoios7", "TbApoios8",  "TbApoios9", "TbApoios10"};
    // Only the chosen modality's radio is checked and only its tab is visible.
    for (int m = 0; m < 8; ++m) {
        const bool chosen = kIndicators[m].letter == a.modality;
        EXPECT_EQ(radio(u8(radios[m])).checked(), chosen) << radios[m];
        EXPECT_EQ(f.get<tv::TabItem>(u8(tabs[m])).visible(), chosen) << tabs[m];
    }
    for (int y = 1; y <= 3; ++y)
        EXPECT_EQ(radio(u8("EAnosCandidatura%1").arg(y)).checked(), y == a.years);
    // The participations box holds the rows value that was sent, 4.
    EXPECT_EQ(f.get<tv::NumberBox>(u8("ENumeroParticipacoes")).value(), a.rows);

    // Work spaces.
    for (int l = 1; l <= 4; ++l) {
        SCOPED_TRACE(l);
        EXPECT_EQ(edit(u8("ETipo%1").arg(l)).text(), txt(a, "Espaço", l));
        // A maps to the first radio, C to the second, P to the third. Rows 1 to 4 therefore expect
        // radios 2, 1, 3 and 2.
        const int choice = kOccupations[l - 1] == 'A' ? 1 : kOccupations[l - 1] == 'C' ? 2 : 3;
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(radio(u8("ETipoOcupacao%1%2").arg(l).arg(k)).checked(), k == choice) << k;
        // Only row 1 was sent as lent ("S").
        EXPECT_EQ(f.get<tv::CheckBox>(u8("ECedidoCamara%1").arg(l)).checked(), kCeded[l - 1] == 'S');
    }

    // The lists, row 1 first.
    auto &events = ds("DSDesenvAnoAnt1");
    auto &participations = ds("DSParticipaPromovCM2");
    auto &actions = ds("DSAcoesAnoCand3");
    auto &others = ds("DSOutros4");
    ASSERT_EQ(events.recordCount(), a.rows);
    ASSERT_EQ(participations.recordCount(), a.rows);
    ASSERT_EQ(actions.recordCount(), a.rows);
    ASSERT_EQ(others.recordCount(), a.rows);
    // Row i of the submission sits at index i - 1 of each list.
    for (int i = 1; i <= a.rows; ++i) {
        SCOPED_TRACE(i);
        const int r = i - 1;
        EXPECT_EQ(cell(events, r, "EEvento").toString(), txt(a, "Evento", i));
        EXPECT_EQ(cell(events, r, "EData").toDate(), eventDate(i));
        EXPECT_EQ(cell(events, r, "ELocal").toString(), txt(a, "Local", i));
        EXPECT_EQ(cell(events, r, "EOutrasInformacoes").toString(), txt(a, "Info", i));
        EXPECT_EQ(cell(participations, r, "EEvento").toString(), txt(a, "Participação", i));
        // The last participation was sent with no date and must come back without a value.
        if (i == a.rows)
            EXPECT_FALSE(cell(participations, r, "EData").isValid());
        else
            EXPECT_EQ(cell(participations, r, "EData").toDate(), eventDate(i + 3));
        EXPECT_EQ(cell(participations, r, "ELocal").toString(), txt(a, "Largo", i));
        EXPECT_EQ(cell(participations, r, "EOutrasInformacoes").toString(), txt(a, "Notas", i));
        for (const char *field : kActionFields)
            EXPECT_EQ(cell(actions, r, field).toString(), txt(a, field, i)) << field;
        EXPECT_EQ(cell(actions, r, "EAno").toInt(), year() + (i - 1) % a.years);
        EXPECT_DOUBLE_EQ(cell(actions, r, "EOrcamento").toDouble(), actionBudget(i));
        EXPECT_EQ(cell(others, r, "EEntidade").toString(), txt(a, "Junta", i));
        EXPECT_EQ(cell(others, r, "ETipoApoio").toString(), txt(a, "Apoio", i));
    }
    // With rows in the other supports, the question must answer "Sim".
    EXPECT_TRUE(radio(u8("EOutrosS")).checked());

    // Texts and supports: each amount and the total the form computes.
    EXPECT_EQ(memo(u8("EJustificacao")).text(), txt(a, "Justificação\r\nem duas linhas"));
    double supportTotal = 0;
    for (int i = 0; i < 7; ++i) {
        const QString name = u8(kSupports[i].edit);
        // varField gives the double behind the box, so the stored value and the displayed text are
        // checked separately.
        EXPECT_DOUBLE_EQ(*f.varField(u8("Var") + name), supportValue(a, i)) << kSupports[i].edit;
        EXPECT_EQ(edit(name).text(), money(supportValue(a, i))) << kSupports[i].edit;
        supportTotal += supportValue(a, i);
    }
    // For the general kind the total is 2235817.48. The facility kind lacks the 10 of EJFreguesias
    // and totals 2235807.48.
    EXPECT_NEAR(*f.varField(u8("VarETotal")), supportTotal, 1e-6);
    EXPECT_EQ(edit(u8("ETotal")).text(), money(supportTotal));
    EXPECT_EQ(memo(u8("EDescricaoOutros")).text(), txt(a, "Outros financiamentos"));

    // Budget: every amount of every year sent, zeros for the years not sent, totals from the amounts.
    for (int y = 0; y < 3; ++y) {
        SCOPED_TRACE(y + 1);
        double rec = 0, des = 0;
        for (int k = 0; k < int(std::size(kBudget)); ++k) {
            const BudgetField &bf = kBudget[k];
            // Years 2 and 3 have no balance and no equipment box, so those amounts are skipped, as
            // the sender skips them.
            if (y > 0 && !bf.laterYears)
                continue;
            const double v = y < a.years ? budgetAmount(a, y, k) : 0;
            const QString name = budgetEdit(bf, y);
            EXPECT_DOUBLE_EQ(*f.varField(u8("Var") + name), v) << name.toStdString();
            // The facility kind's year 1 equipment box text is not compared; its value is still
            // checked to be 0.
            if (name != u8("EDes_Equipamento1") || c.kind != u'E') {
                EXPECT_EQ(edit(name).text(), money(v)) << name.toStdString();
            }
            if (QString::fromLatin1(bf.field).startsWith(u8("Rec_")))
                rec += v;
            else if (QString::fromLatin1(bf.field).startsWith(u8("Des_")))
                des += v;
        }
        // Totals sum the amounts alone, with the year 1 balance excluded.
        EXPECT_NEAR(*f.varField(u8("VarERec_Total%1").arg(y + 1)), rec, 1e-6);
        EXPECT_NEAR(*f.varField(u8("VarEDes_Total%1").arg(y + 1)), des, 1e-6);
        EXPECT_EQ(edit(u8("ERec_Total%1").arg(y + 1)).text(), money(rec));
        EXPECT_EQ(edit(u8("EDes_Total%1").arg(y + 1)).text(), money(des));
    }

    // Self-evaluation.
    for (QChar x : criteria(a)) {
        SCOPED_TRACE(x.toLatin1());
        // The radio named EValor + letter + value, for example "EValorh0" for criterion h, must be
        // the checked one.
        EXPECT_TRUE(radio(u8("EValor") + x + QString::number(criterionValue(x))).checked());
        EXPECT_EQ(memo(u8("EJustificacao") + x).text(), txt(a, "Critério") + x);
    }

    // Indicators: the chosen modality's values and justifications, every other one reset and empty.
    for (const Indicator &ind : kIndicators) {
        for (int i = 1; i <= ind.count; ++i) {
            const QString code = ind.letter + QString::number(i);
            SCOPED_TRACE(code.toStdString());
            const bool chosen = ind.letter == a.modality;
            const QString memoName = u8("EJustificacao%1%2").arg(u8(ind.suffix)).arg(i);
            if (const char *yes = questionRadio(code, true)) {
                // Odd codes were sent as "S" and even ones as "N"; other modalities have neither
                // radio checked.
                EXPECT_EQ(radio(u8(yes)).checked(), chosen && i % 2 == 1);
                EXPECT_EQ(radio(u8(questionRadio(code, false))).checked(), chosen && i % 2 == 0);
                // A "Não" keeps its justification, hidden.
                EXPECT_EQ(memo(memoName).text(), chosen ? txt(a, "Indicador", i) : QString());
                // The justification shows only next to a "Sim".
                EXPECT_EQ(memo(memoName).visible(), chosen && i % 2 == 1);
            } else {
                // For example "ECodigoT3" must be 1 when theatre is chosen and 0 in every other
                // case.
                EXPECT_EQ(f.get<tv::NumberBox>(u8("ECodigo%1%2").arg(u8(ind.suffix)).arg(i)).value(),
                          chosen ? indicatorCount(i) : 0);
                EXPECT_EQ(memo(memoName).text(), chosen ? txt(a, "Indicador", i) : QString());
                EXPECT_EQ(memo(memoName).visible(), chosen);
            }
        }
    }

    // Documents: every bare name listed and downloaded whole; the others skipped.
    const QString folder = entityFolder(nif);
    // Each of the fourteen list boxes holds the full paths of its own bare-named documents in
    // position order. A list with none must be empty.
    for (int l = 1; l <= 14; ++l) {
        QStringList expected;
        for (const Document &d : documents())
            if (d.list == l && !d.hostile)
                expected << folder + u'/' + d.name;
        EXPECT_EQ(f.get<tv::ListBox>(u8("ListBox%1").arg(l)).items(), expected) << l;
    }
    QStringList files;
    for (const Document &d : documents()) {
        if (d.hostile)
            continue;
        files << d.name;
        QFile got(folder + u'/' + d.name);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly)) << d.name.toStdString();
        EXPECT_TRUE(got.readAll() == content(d.name)) << d.name.toStdString();
    }
    files.sort();
    // Hidden and system files are listed too, so no skipped name was written under another name
    // and no temporary file was left behind.
    QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    present.sort();
    EXPECT_EQ(present, files);
    // Nothing is written directly in the year folder, outside the entity's folder.
    EXPECT_TRUE(QDir(m_root.filePath(u8("docs/TessariaVavevide/%1").arg(year())))
                    .entryList(QDir::Files | QDir::Hidden | QDir::System)
                    .isEmpty());

    // The submission line names the entity as the submitter, since Submeter was sent with the NIF
    // twice, even when the back office imports.
    EXPECT_TRUE(f.get<tv::Label>(u8("LInfo"))
                    .text()
                    .startsWith(u8("Submissão efetuada pelo utilizador: ") + nif + u8(" em: ") +
                                QDate::currentDate().toString(u8("dd/MM/yyyy"))))
        << f.get<tv::Label>(u8("LInfo")).text().toStdString();

    // The toolbar is back; the back office's form is read-only and may evaluate the application.
    EXPECT_TRUE(f.get<tv::Component>(u8("Image7")).enabled());
    EXPECT_TRUE(f.get<tv::Component>(u8("BInicioSessao")).enabled());
    EXPECT_TRUE(f.get<tv::Component>(u8("Image3a")).enabled());
    // Read-only exactly when the back office imported.
    EXPECT_EQ(edit(u8("ETipo1")).readOnly(), c.backOffice);
    EXPECT_FALSE(f.get<tv::ProgressBar>(u8("PB")).visible());
}

// The server goes away in the middle of the run: the run's handler cannot even reload the entity, its error goes
// to the error box, and the toolbar and the sign-in button are usable again all the same.
TEST_F(ImportFromServer, ServerLostMidRunLeavesTheToolbarUsable)
{
    // Modality C, two years and three rows, so the budget is read twice and the second read can be
    // made to fail.
    const Application a{kNifN, u'N', u'C', 2, 3, u8("Y")};
    signIn(kNifN, kPwd);
    sendApplication(a, work());
    if (HasFatalFailure())
        return;
    TTabbedForm &f = freshForm(kNifN, u'N', true);

    // Counts the budget reads. The second one stops the server before its request goes out, so
    // that read and every call after it fail.
    int budgetReads = 0;
    tv::service::setCallHandler([&](const tv::service::ServiceCall &call) {
        if (call.operation == u8("LeOrcam_Apoio_Financeiro") && ++budgetReads == 2)
            m_server->stop();
        // The request is rebuilt from the intercepted call and sent with explicit 30-second
        // limits.
        tv::soap::CallRequest request{call.url, tv::service::interfaceNamespace(call.iface), call.operation,
                                      call.params, call.attachments};
        // The stopped server closes its connections and refuses new ones, so the failure comes at once: the
        // limits are only far past what a live answer takes.
        return tv::soap::call(request, tv::soap::HttpSettings(30, 30));
    });
    m_dialogs.clear();
    // guard reports false: the failure escaped the run's own steps.
    EXPECT_FALSE(tv::guard([&] { f.Image7Click(nullptr); }));
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    // One error dialog and no completion message.
    EXPECT_TRUE(m_dialogs.shown[0].kind == tv::MessageKind::Error);
    EXPECT_FALSE(m_dialogs.shown[0].text.startsWith(u8("Importação concluída!")));
    // Every toolbar image, label and the sign-in button must be enabled again after the failed
    // run.
    for (const char *name : {"Image1", "Image2", "Image3",  "Image4",   "Image5",   "Image5a",      "Image6", "Image6a",
                             "Image7", "Image9", "Image10", "Img2",     "Label333", "Label2",       "Label3", "Label4",
                             "Label5", "Label6", "Label7",  "Label106", "Label108", "BInicioSessao"})
        EXPECT_TRUE(f.get<tv::Component>(u8(name)).enabled()) << name;
    // Nothing to evaluate after a failed run.
    EXPECT_FALSE(f.get<tv::Component>(u8("Image3a")).enabled());
    EXPECT_FALSE(f.get<tv::ProgressBar>(u8("PB")).visible());
    // The import no longer counts as running, so another run can start.
    EXPECT_FALSE(f.import().running());
    // The back office's read-only state survives the failure.
    EXPECT_TRUE(f.get<tv::Edit>(u8("ETipo1")).readOnly());
}

} // namespace
