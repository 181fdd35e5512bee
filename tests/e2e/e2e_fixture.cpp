/*
 * Shared helpers for the end-to-end tests. The fixture starts a test server, writes the client INI
 * that points at it, and creates the back-office accounts and two entities. sendApplication writes
 * a full application through the data and transfer services in the order the client sends it, and
 * expectApplication reads every part back. Both derive each value from the same Application and
 * tables (txt, budget, kSupports, documents), so the reader recomputes what the writer sent
 * instead of keeping it. The tests call signIn before either helper, because every call goes
 * through the signed-in client services.
 */
#include "e2e_fixture.h"

#include "server/endpoint/formats.h"
#include "service/clientsettings.h"
#include "tests/support/testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace e2e {

int currentYear()
{
    return QDate::currentDate().year();
}

// Builds a nine-digit NIF that starts with 5: the serial fills seven zero-padded digits (only its
// last seven are kept), then a mod-11 check digit follows. For serial 777: 50000777, weighted sum
// 5*9 + 7*4 + 7*3 + 7*2 = 108, 108 % 11 = 9, check 11 - 9 = 2, giving 500007772.
QString makeNif(int serial)
{
    QString n = u"5%1"_s.arg(serial % 10000000, 7, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += (n.at(i).unicode() - '0') * (9 - i);
    // When sum % 11 is 0 or 1 the check would be 11 or 10, and both become the digit 0.
    const int check = 11 - sum % 11;
    return n + QString::number(check >= 10 ? 0 : check);
}

// Every byte value 0-255, then text shaped like a multipart boundary and part header, then the
// mark. A transfer that altered bytes or split the body on that text fails the byte comparison,
// and the mark makes each document's content distinct.
QByteArray everyByte(const QString &mark)
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    b.append("\r\n--MIME_boundary--\r\nContent-ID: <x>\r\n\r\n");
    b.append(mark.toUtf8());
    return b;
}

QString scrambled(const QString &plain)
{
    // Uses the client settings' multiplier and addend, which SetUp also gives the server, so the
    // scrambled form the client sends matches the one the login record echoes back.
    const auto s = tv::service::clientSettings();
    return kzq::scramblePassword(plain, s.multiplier, s.addend);
}

// An empty answer or a parse error adds a non-fatal failure and returns a default record, so the
// calling test goes on and reports its own mismatches as well.
tv::xml::Record record(const QString &answer)
{
    try {
        const auto r = tv::xml::Record::parse(answer);
        if (r)
            return *r;
        ADD_FAILURE() << "empty answer where a record was expected";
    } catch (const tv::xml::RecordError &e) {
        ADD_FAILURE() << "not a record: " << e.what() << " in " << answer.toStdString();
    }
    return {};
}

// ---------------------------------------------------------------- the application's content

namespace {

void written(const QString &answer, const QString &what)
{
    // Write calls answer the empty string on success; any other answer fails here, labelled with
    // the call's name.
    EXPECT_EQ(answer, QString()) << what.toStdString();
}

QString txt(const Application &a, const QString &what, int n = 0)
{
    // Text unique to field, application mark and row: "Evento" with mark "X" and n 2 gives "Evento
    // X 2".
    return u"%1 %2 %3"_s.arg(what, a.mark).arg(n);
}

tv::EntityBlock entityBlock(const QString &nif, const Application &a)
{
    // Every text field is filled, several with &, <, accents or a URL query, so the answers must
    // escape and restore them; expectApplication reads back exactly these values.
    tv::EntityBlock e;
    e.NIF = nif;
    e.NomeEntidade = txt(a, u"Associação"_s);
    e.NaturazaJuridica = u"Associação cultural sem fins lucrativos"_s;
    e.NISS = u"21234567893"_s;
    e.IBAN = u"PT50000201231234567890154"_s;
    e.Banco = u"Banco & Cª"_s;
    e.DiarioRepublica = u"DR 2.ª série, n.º 12"_s;
    e.RepresentanteLegal = u"Maria <Presidente>"_s;
    e.CargoOcupado = u"Presidente"_s;
    e.Site = u"https://exemplo.pt/?a=1&b=2"_s;
    e.UtilidadePublicaDiarioRep = u"UP 12/2001"_s;
    e.MeritoVavevideDiarioRep = u"Mérito 7/2015"_s;
    e.OutrasReferencias = u"Outras referências"_s;
    e.Morada = txt(a, u"Rua Direita, n.º"_s, 1);
    e.CodigoPostal = u"1234-567"_s;
    e.DescricaoCodigoPostal = u"Selvora"_s;
    e.Freguesia = u"3"_s;
    e.Email = u"geral@exemplo.pt"_s;
    e.NomeContacto = u"João Sá"_s;
    e.CargoOcupadoContacto = u"Secretário"_s;
    e.OutrosContactos = u"tel. 210 000 000"_s;
    // The kind comes from the Application, so the entity's kind and the criteria set chosen by
    // criteria() agree.
    e.TipoEntidade = QString(a.kind);
    // The last count is 31 December of the previous year.
    e.DataUltimaContagem = QDate(currentYear() - 1, 12, 31);
    e.DataConstituicao = QDate(1987, 3, 6);
    e.DataPublicacaoEstatutos = QDate(); // left empty on the form
    e.Telefone1 = 210000001;
    // A zero phone must still read back as "0", not as empty.
    e.Telefone2 = 0;
    e.NoSocios = 120;
    e.NoTrabAssalTempoInteiro = 2;
    e.NoTrabAssalTempoParcial = 1;
    e.Historial = txt(a, u"Fundada em 1987 & <ativa>."_s);
    return e;
}

// Parallel per-row tables for work spaces: row l uses character l - 1 of each. For example, row 2
// is kind 'E', occupation 'C', not ceded.
const char kSpaceKinds[] = "SEAO";
const char kOccupations[] = "ACPA";
const char kCeded[] = "SNNS";

int spaceRows(const Application &a)
{
    // Keeps the work-space rows between one and four, matching the tables: rows 0 gives one row,
    // rows 7 gives four.
    return qBound(1, a.rows, 4);
}

QDate eventDate(int i)
{
    // The month cycles through 1..12 and the day stays in 10..27, which is valid in every month: i
    // = 1 gives 11 January of last year, i = 17 gives 27 May.
    return QDate(currentYear() - 1, 1 + (i - 1) % 12, 10 + i % 18);
}

// The eight texts and the eight element names are paired by index: the texts are written, then
// read back under the matching element.
const QString kActionTexts[] = {u"Ação"_s,     u"Prazos"_s,           u"Meios"_s,          u"Parcerias"_s,
                                u"Públicos"_s, u"Outros elementos"_s, u"Caracterização"_s, u"Objetivos"_s};
const char16_t *const kActionElements[] = {
    u"acoesdesenvolver",      u"prazosfasesexecucao",       u"meiosdivulgacaopromocao", u"parceriasintercambios",
    u"publicosdestinatarios", u"outroselementosrelevantes", u"caracterizacao",          u"objetivos"};

double actionBudget(int i)
{
    // Row 2, for example, gives 3001.5.
    return 1500.75 * i;
}

// One previous-year support amount: its element name, the value sent, and the text with a decimal
// comma and two decimals that the answer must carry.
struct SupportAmount
{
    const char16_t *element;
    double value;
    const char *text; // as the server must answer it
};
// The order is the argument order of InserirApoio_Ano_Anterior, and total is the sum of the
// others: 1234.5 + 0.1 + 10 + 1234567.89 + 5 = 1235817.49.
const SupportAmount kSupports[] = {{u"fundoseuropeus", 0, "0,00"}, {u"administracaocentral", 1234.5, "1234,50"},
                                   {u"ocamarasrs", 0.1, "0,10"},   {u"ocamarasexrs", 0, "0,00"},
                                   {u"jfreguesias", 10, "10,00"},  {u"mecenatopatrocinios", 1234567.89, "1234567,89"},
                                   {u"outros", 5, "5,00"},         {u"total", 1235817.49, "1235817,49"}};

// Pairs an answer element with a pointer to a BudgetBlock member, so one table drives both
// building and checking a budget.
struct BudgetField
{
    const char16_t *element;
    tv::soap::Decimal tv::BudgetBlock::*member;
};
using B = tv::BudgetBlock;
const BudgetField kBudget[] = {{u"sld_anoanterior", &B::Sld_AnoAnterior},
                               {u"rec_quotizacoes", &B::Rec_Quotizacoes},
                               {u"rec_iniciativasrealizadas", &B::Rec_IniciativasRealizadas},
                               {u"rec_arrendamentoinstalacoes", &B::Rec_ArrendamentoInstalacoes},
                               {u"rec_exploracaobaressimilares", &B::Rec_ExploracaoBaresSimilares},
                               {u"rec_subsidios", &B::Rec_Subsidios},
                               {u"rec_patrociniosdonativos", &B::Rec_PatrociniosDonativos},
                               {u"rec_outrasreceitas", &B::Rec_OutrasReceitas},
                               {u"rec_total", &B::Rec_Total},
                               {u"des_filiacaooutrasorganizacoes", &B::Des_FiliacaoOutrasOrganizacoes},
                               {u"des_salariostempointeiro", &B::Des_SalariosTempoInteiro},
                               {u"des_salariostempoparcial", &B::Des_SalariosTempoParcial},
                               {u"des_equipamento", &B::Des_Equipamento},
                               {u"des_transportesdeslocacoes", &B::Des_TransportesDeslocacoes},
                               {u"des_arrendamentoinstalacoes", &B::Des_ArrendamentoInstalacoes},
                               {u"des_manutencaoinstalacoes", &B::Des_ManutencaoInstalacoes},
                               {u"des_atividades", &B::Des_Atividades},
                               {u"des_publicidade", &B::Des_Publicidade},
                               {u"des_outrasdespesas", &B::Des_OutrasDespesas},
                               {u"des_total", &B::Des_Total},
                               {u"total", &B::Total}};

// Budget year y (0-based) as the form sends it: years 2 and 3 have no balance and no equipment.
tv::BudgetBlock budget(int y)
{
    tv::BudgetBlock b;
    // Each field k gets (k + 1) * 100 + y * 10 + 0.25, so values differ by field and by year:
    // rec_quotizacoes (k = 1) in year 0 is 200.25.
    for (int k = 0; k < int(std::size(kBudget)); ++k)
        b.*kBudget[k].member = (k + 1) * 100 + y * 10 + 0.25;
    // These fixed values are set after the loop and replace the generated ones.
    b.Sld_AnoAnterior = y == 0 ? -12.5 : 0;
    if (y > 0)
        b.Des_Equipamento = 0;
    b.Des_Publicidade = 2.675; // rounds to 2,68 on its decimal value
    b.Total = -321.75;         // a deficit
    return b;
}

// The amount text the server answers for a value of budget(y).
QString budgetText(double v)
{
    // The double nearest 2.675 lies just below it, so rounding the double can give 2,67, while the
    // server rounds its decimal value to 2,68; this one value is mapped by hand.
    if (v == 2.675)
        return u"2,68"_s;
    return tv::xml::formatRecordAmount(v);
}

QString criteria(const Application &a)
{
    // Kind E has twelve criteria, a to l; any other kind has nine, a to i.
    return a.kind == u'E' ? u"abcdefghijkl"_s : u"abcdefghi"_s;
}

int criterionValue(QChar c)
{
    // Values stay within 0..20: a gives 0, k gives 20, l gives 22 % 21 = 1.
    return (c.unicode() - 'a') * 2 % 21;
}

int lastIndicator(QChar m)
{
    // D, C and O have five indicators and every other modality has seven; over MDETAPCO that is 5
    // × 7 + 3 × 5 = 50 codes.
    return u"DCO"_s.contains(m) ? 5 : 7;
}

bool yesNo(const QString &code)
{
    // These codes take an S/N answer instead of a number.
    return code == u"M7"_s || code == u"E5"_s || code == u"E6"_s || code == u"E7"_s;
}

struct Document
{
    QString tipo;
    QString name;
    int contador;
};

QList<Document> documents(const Application &a)
{
    // T001 first, then multiFiles T002 entries with counters 0..multiFiles - 1, then T003.
    // expectApplication lists types in ascending order with ascending counters, which gives this
    // same order.
    QList<Document> d{{u"T001"_s, u"Número de Identificação Fiscal.pdf"_s, 0}};
    for (int i = 0; i < a.multiFiles; ++i)
        d.append({u"T002"_s, u"Ata da Assembleia Geral %1.pdf"_s.arg(i + 1), i});
    d.append({u"T003"_s, u"Estatutos.pdf"_s, 0});
    return d;
}

bool isMultiList(int t)
{
    // Only these types are read with counters up to 50; the others only with counter 0.
    return t == 2 || t == 9 || t == 14;
}

QString receiptName(const QString &nif)
{
    return nif + u" - comprovativo de submissão para "_s + QString::number(currentYear()) + u".pdf"_s;
}

} // namespace

// Opens the submission, writes every part, and ends with Submeter, whose answer is returned
// unchecked for the caller to test; each write in between must answer empty. Needs a.years of at
// least 1, because action years are taken modulo a.years.
QString sendApplication(const QString &nif, const Application &a, const QString &folder)
{
    const int ano = currentYear();
    written(tv::GetIKZQData()->InicioSubmissao(nif, ano, u"2.0.1.9"_s), u"InicioSubmissao"_s);
    written(tv::GetIKZQData()->InserirEntidade(entityBlock(nif, a)), u"InserirEntidade"_s);
    written(tv::GetIKZQData()->InserirModalidade_Candidatura(nif, ano, a.years, QString(a.modality), 4),
            u"InserirModalidade_Candidatura"_s);
    // Work spaces get row numbers 1..spaceRows, each with its kind, occupation and ceded flag
    // taken from the tables.
    for (int l = 1; l <= spaceRows(a); ++l)
        written(tv::GetIKZQData()->InserirEspacos_Trabalho(
                    nif, QString(QLatin1Char(kSpaceKinds[l - 1])), QString(QLatin1Char(kOccupations[l - 1])),
                    QString(QLatin1Char(kCeded[l - 1])), txt(a, u"Espaço"_s, l), ano, l),
                u"InserirEspacos_Trabalho %1"_s.arg(l));
    for (int i = 1; i <= a.rows; ++i)
        written(tv::GetIKZQData()->InserirAtividades_Ano_Anterior(nif, txt(a, u"Evento"_s, i), txt(a, u"Local"_s, i),
                                                                  eventDate(i), txt(a, u"Info"_s, i), ano, i),
                u"InserirAtividades_Ano_Anterior %1"_s.arg(i));
    for (int i = 1; i <= a.rows; ++i)
        written(tv::GetIKZQData()->InserirParticipacoes_Eventos_Camara(nif, txt(a, u"Participação"_s, i),
                                                                       txt(a, u"Largo"_s, i), eventDate(i + 1),
                                                                       txt(a, u"Notas"_s, i), ano, i),
                u"InserirParticipacoes_Eventos_Camara %1"_s.arg(i));
    for (int i = 1; i <= a.rows; ++i) {
        QString t[8];
        for (int k = 0; k < 8; ++k)
            t[k] = txt(a, kActionTexts[k], i);
        // The action year cycles through the application years: with years 2, rows 1, 2 and 3 get
        // ano, ano + 1 and ano.
        written(tv::GetIKZQData()->InserirAtividades_A_Desenvolver(nif, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7],
                                                                   ano, i, ano + (i - 1) % a.years, actionBudget(i)),
                u"InserirAtividades_A_Desenvolver %1"_s.arg(i));
    }
    written(tv::GetIKZQData()->InserirJustificacao_Candidatura(nif, ano, txt(a, u"Justificação"_s)),
            u"InserirJustificacao_Candidatura"_s);
    // The amounts go in kSupports order, which is the order expectApplication checks by element.
    written(tv::GetIKZQData()->InserirApoio_Ano_Anterior(nif, ano, kSupports[0].value, kSupports[1].value,
                                                         kSupports[2].value, kSupports[3].value, kSupports[4].value,
                                                         kSupports[5].value, kSupports[6].value, kSupports[7].value,
                                                         txt(a, u"Outros financiamentos"_s)),
            u"InserirApoio_Ano_Anterior"_s);
    for (int i = 1; i <= a.rows; ++i)
        written(tv::GetIKZQData()->InserirApoio_Ano_Anterior_Outros(nif, txt(a, u"Junta"_s, i),
                                                                    txt(a, u"Apoio logístico"_s, i), ano, i),
                u"InserirApoio_Ano_Anterior_Outros %1"_s.arg(i));
    // One budget per application year, for ano, ano + 1, and so on.
    for (int y = 0; y < a.years; ++y)
        written(tv::GetIKZQData()->InserirOrcam_Apoio_Financeiro(nif, ano, ano + y, budget(y)),
                u"InserirOrcam_Apoio_Financeiro %1"_s.arg(y + 1));
    for (QChar c : criteria(a))
        written(tv::GetIKZQData()->InserirAuto_Avaliacao(nif, QString(c), ano, criterionValue(c),
                                                         txt(a, u"Critério "_s + c)),
                u"InserirAuto_Avaliacao "_s + c);
    for (int i = 1; i <= lastIndicator(a.modality); ++i) {
        const QString code = a.modality + QString::number(i);
        const bool yn = yesNo(code);
        // Yes/no codes send S for odd i and N for even i, with number 0; the others send no answer
        // and number i * 3, so M4 gets 12.
        written(tv::GetIKZQData()->InserirApoio_Financeiro(nif, QString(a.modality), code,
                                                           yn ? (i % 2 ? u"S"_s : u"N"_s) : QString(), ano,
                                                           yn ? 0 : i * 3, txt(a, u"Indicador "_s + code)),
                u"InserirApoio_Financeiro "_s + code);
    }
    for (const Document &d : documents(a)) {
        // Each document gets its own local file, named by type and counter, before it is uploaded.
        const QString path = folder + u"/enviar-%1-%2.bin"_s.arg(d.tipo).arg(d.contador);
        QFile f(path);
        // The content is everyByte of the name plus the mark, which expectApplication recomputes
        // to compare downloads.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(everyByte(d.name + a.mark)) > 0) << path.toStdString();
        f.close();
        EXPECT_TRUE(tv::GetIKZQTransfData()->UploadFile(d.name, nif, d.tipo, tv::soap::Attachment::fromFile(path), ano))
            << "UploadFile " << d.name.toStdString();
        // The folder is registered in native separators with a trailing slash.
        written(tv::GetIKZQData()->InserirDocumentos(nif, d.tipo, d.name, QDir::toNativeSeparators(folder) + u'/', ano,
                                                     d.contador),
                u"InserirDocumentos "_s + d.name);
    }
    // The closing call comes only after every part has been written.
    return tv::GetIKZQData()->Submeter(nif, nif, currentYear());
}

void sendReceipt(const QString &nif, const QString &folder)
{
    // Uploads a T099 receipt whose bytes start like a PDF, registers it, then checks that counter
    // 0 lists the same name and that the download is byte for byte identical.
    const QString name = receiptName(nif);
    const QByteArray pdf = QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n") + everyByte(name);
    EXPECT_TRUE(
        tv::GetIKZQTransfData()->UploadFile(name, nif, u"T099"_s, tv::soap::Attachment::fromData(pdf), currentYear()));
    written(tv::GetIKZQData()->InserirDocumentos(nif, u"T099"_s, name, folder + u'/', currentYear(), 0),
            u"InserirDocumentos T099"_s);
    const QString listed =
        record(tv::GetIKZQData()->LeDocumentos(nif, u"T099"_s, currentYear(), 0)).text(u"nomeficheiro");
    EXPECT_EQ(listed, name);
    EXPECT_EQ(tv::GetIKZQTransfData()->DownloadFile(listed, nif, u"T099"_s, currentYear()).data(), pdf);
}

namespace {

// Row reads: one call per row from first, until the empty answer (with a bound, so a server that never ends
// fails the test instead of hanging it).
template <typename Read> QList<tv::xml::Record> rows(int first, Read read)
{
    QList<tv::xml::Record> out;
    // The bound counts from first, so any start row gets the same hundred reads.
    for (int n = first; n < first + 100; ++n) {
        const QString answer = read(n);
        if (answer.isEmpty())
            return out;
        out.append(record(answer));
    }
    ADD_FAILURE() << "rows never ended";
    return out;
}

} // namespace

// Reads back everything sendApplication wrote for the same nif and Application and compares it
// with values recomputed from the same helpers; parts that were not sent must answer the empty
// string.
void expectApplication(const QString &nif, const Application &a, const QString &folder)
{
    const int ano = currentYear();

    const auto sub = record(tv::GetIKZQData()->leSubmissoes(nif, ano));
    // The user is trimmed before comparing, so padding in the stored field does not matter.
    EXPECT_EQ(sub.text(u"utilizador").trimmed(), nif);
    const QDateTime when = sub.dateTime(u"data");
    // The submission time must lie within ten minutes of now, in either direction.
    EXPECT_LE(qAbs(when.secsTo(QDateTime::currentDateTime())), 600) << sub.text(u"data").toStdString();

    // The entity as the loading reads it, and its history as plain text.
    const tv::EntityBlock e = entityBlock(nif, a);
    const auto ent = record(tv::GetIKZQData()->LeEntidade(nif));
    // Expected texts as the answer carries them: dates as dd-MM-yyyy, numbers as plain digits, and
    // the empty statutes date as an empty text.
    const QList<std::pair<const char16_t *, QString>> texts = {
        {u"nif", e.NIF},
        {u"nomeentidade", e.NomeEntidade},
        {u"naturazajuridica", e.NaturazaJuridica},
        {u"niss", e.NISS},
        {u"iban", e.IBAN},
        {u"banco", e.Banco},
        {u"diariorepublica", e.DiarioRepublica},
        {u"representantelegal", e.RepresentanteLegal},
        {u"cargoocupado", e.CargoOcupado},
        {u"site", e.Site},
        {u"utilidadepublicadiariorep", e.UtilidadePublicaDiarioRep},
        {u"meritoculturaldiariorep", e.MeritoVavevideDiarioRep},
        {u"outrasreferencias", e.OutrasReferencias},
        {u"morada", e.Morada},
        {u"codigopostal", e.CodigoPostal},
        {u"descricaocodigopostal", e.DescricaoCodigoPostal},
        {u"freguesia", e.Freguesia},
        {u"email", e.Email},
        {u"nomecontacto", e.NomeContacto},
        {u"cargoocupadocontacto", e.CargoOcupadoContacto},
        {u"outroscontactos", e.OutrosContactos},
        {u"tipoentidade", e.TipoEntidade},
        {u"dataultimacontagem", e.DataUltimaContagem.toString(u"dd-MM-yyyy"_s)},
        {u"dataconstituicao", u"06-03-1987"_s},
        {u"datapublicacaoestatutos", QString()},
        {u"telefone1", u"210000001"_s},
        {u"telefone2", u"0"_s},
        {u"nosocios", u"120"_s},
        {u"notrabassaltempointeiro", u"2"_s},
        {u"notrabassaltempoparcial", u"1"_s},
    };
    for (const auto &[element, expected] : texts)
        EXPECT_EQ(ent.text(element), expected) << QString::fromUtf16(element).toStdString();
    // The typed readers are checked as well as the raw texts.
    EXPECT_EQ(ent.date(u"dataconstituicao"), e.DataConstituicao);
    EXPECT_TRUE(ent.date(u"datapublicacaoestatutos").isNull());
    EXPECT_EQ(ent.integer(u"nosocios"), 120);
    // The history comes from its own call, as plain text rather than a record.
    const QString historial = tv::GetIKZQData()->LeEntidadeHistorial(nif);
    EXPECT_EQ(historial, e.Historial);

    const auto mod = record(tv::GetIKZQData()->LeModalidade_Candidatura(nif, ano));
    // Only the first character of the type is compared with the modality.
    EXPECT_EQ(mod.text(u"tipocandidatura").left(1), QString(a.modality));
    EXPECT_EQ(mod.integer(u"anoscandidatura"), a.years);
    // 4 is the participation count that sendApplication passes.
    EXPECT_EQ(mod.text(u"numeroparticipacoes"), u"4"_s);

    // The four work-space pairs are always asked for; rows not sent answer "".
    for (int l = 1; l <= 4; ++l) {
        const QString answer =
            tv::GetIKZQData()->LeEspacos_Trabalho(nif, QString(QLatin1Char(kSpaceKinds[l - 1])), ano, l);
        // Rows beyond spaceRows were never sent.
        if (l > spaceRows(a)) {
            EXPECT_EQ(answer, QString()) << "work space " << l;
            continue;
        }
        const auto r = record(answer);
        EXPECT_EQ(r.text(u"morada"), txt(a, u"Espaço"_s, l));
        EXPECT_EQ(r.text(u"tipoocupacao"), QString(QLatin1Char(kOccupations[l - 1])));
        EXPECT_EQ(r.yes(u"cedidocamara"), kCeded[l - 1] == 'S');
    }

    const auto events = rows(1, [&](int n) { return tv::GetIKZQData()->LeAtividades_Ano_Anterior(nif, ano, n); });
    const auto participations =
        rows(1, [&](int n) { return tv::GetIKZQData()->LeParticipacoes_Eventos_Camara(nif, ano, n); });
    const auto actions = rows(1, [&](int n) { return tv::GetIKZQData()->LeAtividades_A_Desenvolver(nif, ano, n); });
    const auto others = rows(1, [&](int n) { return tv::GetIKZQData()->LeApoio_Ano_Anterior_Outros(nif, n, ano); });
    EXPECT_EQ(events.size(), a.rows);
    EXPECT_EQ(participations.size(), a.rows);
    EXPECT_EQ(actions.size(), a.rows);
    EXPECT_EQ(others.size(), a.rows);
    // These loops stop at the shorter of a.rows and the list, so a size mismatch already reported
    // above does not index past the end.
    for (int i = 1; i <= a.rows && i <= events.size(); ++i) {
        const auto &r = events[i - 1];
        EXPECT_EQ(r.text(u"evento"), txt(a, u"Evento"_s, i));
        EXPECT_EQ(r.text(u"local"), txt(a, u"Local"_s, i));
        EXPECT_EQ(r.text(u"outrasinformacoes"), txt(a, u"Info"_s, i));
        EXPECT_EQ(r.text(u"data"), eventDate(i).toString(u"dd-MM-yyyy"_s));
        EXPECT_EQ(r.date(u"data"), eventDate(i));
    }
    for (int i = 1; i <= a.rows && i <= participations.size(); ++i) {
        const auto &r = participations[i - 1];
        EXPECT_EQ(r.text(u"evento"), txt(a, u"Participação"_s, i));
        EXPECT_EQ(r.text(u"local"), txt(a, u"Largo"_s, i));
        EXPECT_EQ(r.text(u"outrasinformacoes"), txt(a, u"Notas"_s, i));
        EXPECT_EQ(r.date(u"data"), eventDate(i + 1));
    }
    for (int i = 1; i <= a.rows && i <= actions.size(); ++i) {
        const auto &r = actions[i - 1];
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(r.text(kActionElements[k]), txt(a, kActionTexts[k], i));
        EXPECT_EQ(r.integer(u"ano_atividade"), ano + (i - 1) % a.years);
        // The text is compared with formatRecordAmount of the same double, and the parsed amount
        // with the double itself.
        EXPECT_EQ(r.text(u"orcamento"), tv::xml::formatRecordAmount(actionBudget(i)));
        EXPECT_DOUBLE_EQ(r.amount(u"orcamento"), actionBudget(i));
    }
    for (int i = 1; i <= a.rows && i <= others.size(); ++i) {
        EXPECT_EQ(others[i - 1].text(u"entidade"), txt(a, u"Junta"_s, i));
        EXPECT_EQ(others[i - 1].text(u"tipoapoio"), txt(a, u"Apoio logístico"_s, i));
    }

    EXPECT_EQ(record(tv::GetIKZQData()->LeJustificacao_Candidatura(nif, ano)).text(u"justificacao"),
              txt(a, u"Justificação"_s));
    const auto sup = record(tv::GetIKZQData()->LeApoio_Ano_Anterior(nif, ano));
    for (const SupportAmount &s : kSupports) {
        EXPECT_EQ(sup.text(s.element), QString::fromLatin1(s.text)) << QString::fromUtf16(s.element).toStdString();
        EXPECT_DOUBLE_EQ(sup.amount(s.element), s.value);
    }
    EXPECT_EQ(sup.text(u"descricaooutros"), txt(a, u"Outros financiamentos"_s));

    // The import asks for all three budget years; years not sent answer "".
    for (int y = 0; y < 3; ++y) {
        const QString answer = tv::GetIKZQData()->LeOrcam_Apoio_Financeiro(nif, ano, ano + y);
        if (y >= a.years) {
            EXPECT_EQ(answer, QString()) << "budget year " << y + 1;
            continue;
        }
        const auto r = record(answer);
        const tv::BudgetBlock b = budget(y);
        for (const BudgetField &f : kBudget)
            EXPECT_EQ(r.text(f.element), budgetText((b.*f.member).toDouble()))
                << "year " << y + 1 << " " << QString::fromUtf16(f.element).toStdString();
        // The rounded publicity amount reads back as 2.68, not 2.675.
        EXPECT_DOUBLE_EQ(r.amount(u"des_publicidade"), 2.68);
        if (y == 0) {
            // Hand-fixed checks for year 0: the negative balance, the 200.25 of field 1 and the
            // deficit total.
            EXPECT_EQ(r.text(u"sld_anoanterior"), u"-12,50"_s);
            EXPECT_EQ(r.text(u"rec_quotizacoes"), u"200,25"_s);
            EXPECT_EQ(r.text(u"total"), u"-321,75"_s);
        }
    }

    for (QChar c : u"abcdefghijkl"_s) {
        const QString answer = tv::GetIKZQData()->LeAuto_Avaliacao(nif, QString(c), ano);
        // Criteria outside this kind must answer empty, such as j to l for a kind that is not E.
        if (!criteria(a).contains(c)) {
            EXPECT_EQ(answer, QString()) << "criterion " << char(c.unicode());
            continue;
        }
        const auto r = record(answer);
        EXPECT_EQ(r.integer(u"valor"), criterionValue(c));
        EXPECT_EQ(r.text(u"justificacao"), txt(a, u"Critério "_s + c));
    }

    // All fifty indicators are read; only those of the modality sent answer.
    for (QChar m : u"MDETAPCO"_s) {
        for (int i = 1; i <= lastIndicator(m); ++i) {
            const QString code = m + QString::number(i);
            const QString answer = tv::GetIKZQData()->LeApoio_Financeiro(nif, QString(m), code, ano);
            // Every modality other than the one sent must answer empty for each of its codes.
            if (m != a.modality) {
                EXPECT_EQ(answer, QString()) << code.toStdString() << " of another modality";
                continue;
            }
            const auto r = record(answer);
            if (yesNo(code)) {
                EXPECT_EQ(r.yes(u"questao"), i % 2 == 1) << code.toStdString();
                EXPECT_EQ(r.integer(u"numero"), 0) << code.toStdString();
            } else {
                EXPECT_EQ(r.integer(u"numero"), i * 3) << code.toStdString();
            }
            EXPECT_EQ(r.text(u"justificacao"), txt(a, u"Indicador "_s + code));
        }
    }

    // Every document list, the three multi-file ones until the empty answer; each document downloads whole.
    const QList<Document> sent = documents(a);
    QList<Document> listed;
    for (int t = 1; t <= 14; ++t) {
        // Zero-padded to three digits: 1 becomes T001.
        const QString tipo = u"T%1"_s.arg(t, 3, 10, QLatin1Char('0'));
        const int last = isMultiList(t) ? 50 : 0;
        for (int c = 0; c <= last; ++c) {
            const QString answer = tv::GetIKZQData()->LeDocumentos(nif, tipo, ano, c);
            // A list ends at its first empty answer, so a gap in counters hides the rows after it.
            if (answer.isEmpty())
                break;
            listed.append({tipo, record(answer).text(u"nomeficheiro"), c});
        }
    }
    // A fatal check here stops the test before the loop below indexes both lists.
    ASSERT_EQ(listed.size(), sent.size());
    QDir().mkpath(folder + u"/recebidos"_s);
    for (int i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(listed[i].tipo, sent[i].tipo);
        EXPECT_EQ(listed[i].name, sent[i].name);
        EXPECT_EQ(listed[i].contador, sent[i].contador);
        const tv::soap::Attachment file =
            tv::GetIKZQTransfData()->DownloadFile(listed[i].name, nif, listed[i].tipo, ano);
        const QString local = folder + u"/recebidos/"_s + listed[i].name;
        QString why;
        // saveToFile reports the reason for a failure through its out-parameter.
        ASSERT_TRUE(file.saveToFile(local, &why)) << why.toStdString();
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The received bytes must equal the payload recomputed from the name and the mark.
        EXPECT_EQ(f.readAll(), everyByte(sent[i].name + a.mark)) << sent[i].name.toStdString();
    }
}

// ---------------------------------------------------------------- fixture

void E2ETest::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    ASSERT_TRUE(QDir().mkpath(programFolder()));
    ASSERT_TRUE(QDir().mkpath(workFolder()));
    // configure(c) runs last in the lambda, so a subclass can override these base settings.
    m_server = std::make_unique<kzq::TestServer>(dataFolder(), [this](kzq::ServerConfig &c) {
        // The same scrambling pair and super-administrator as the client settings fixture.
        c.scrambleMultiplier = 11;
        c.scrambleAddend = 100019;
        c.superAdminNif = kSuperAdmin;
        configure(c);
    });

    // The template's @BASE@ placeholder is replaced with the test server's base URL, and the
    // result is written into the program folder before the scoped environment is pointed at that
    // folder.
    QFile tpl(tvtest::dataPath(u"e2e/TessariaVavevide.ini"_s));
    ASSERT_TRUE(tpl.open(QIODevice::ReadOnly)) << tpl.fileName().toStdString();
    QByteArray ini = tpl.readAll();
    ini.replace("@BASE@", server().baseUrl().toUtf8());
    QFile out(programFolder() + u"/TessariaVavevide.ini"_s);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(ini) == ini.size());
    out.close();
    m_env = std::make_unique<tv::ScopedEnvironment>();
    tv::env().setProgramFolder(programFolder());

    // Every test starts with an administrator, a back-office account, one entity of kind N and one
    // of kind E, with the periods opened.
    server().createAccount(kAdmin, kAdmin, 3, kAdminPwd);
    server().createAccount(kOffice, kOffice, 2, kOfficePwd);
    server().createEntity(kNifN, u"Associação Um"_s, u"um@exemplo.pt"_s, u"N"_s, kEntityPwd);
    server().createEntity(kNifE, u"Associação Dois"_s, u"dois@exemplo.pt"_s, u"E"_s, kEntityPwd);
    server().openPeriods();
}

void E2ETest::TearDown()
{
    // The server is destroyed before the scoped environment is released.
    m_server.reset();
    m_env.reset();
}

QString E2ETest::login(const QString &user, const QString &password)
{
    // The password is scrambled before sending, as the client does.
    return tv::GetIKZQData()->login(user, scrambled(password));
}

// Checks that the login record echoes the user, the scrambled password and the expected flag. A
// failed ASSERT here leaves only signIn, so the calling test continues after a refused login.
void E2ETest::signIn(const QString &user, const QString &password, int flag)
{
    const QString answer = login(user, password);
    ASSERT_FALSE(answer.isEmpty()) << "login refused for " << user.toStdString();
    const auto r = record(answer);
    EXPECT_EQ(r.text(u"utilizador"), user);
    EXPECT_EQ(r.text(u"password"), scrambled(password));
    EXPECT_EQ(r.integer(u"flag"), flag);
    // Only a non-zero flag records a use, which the entity list later shows as the last use.
    if (flag != 0) {
        EXPECT_EQ(tv::GetIKZQData()->InserirUtilizacao(r.text(u"utilizador")), QString());
    }
}

} // namespace e2e
