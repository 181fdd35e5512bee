// The submission from the toolbar command to the server and back: what a full run sends and what the server then
// holds, the progress, the replacement of an earlier submission and the failures of a run under way.
#include "fixture.h"

#include "mainform/submission/util.h"
#include "platform/soap/values.h"
#include "platform/text/dates.h"
#include "service/serviceerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace subm;

namespace {

// Zero-pads the list number to three digits after "T", so 2 gives "T002" and 14 gives "T014".
QString document(int list)
{
    return u"T%1"_s.arg(list, 3, 10, QLatin1Char('0'));
}

// An unreadable file gives empty bytes, so a missing attachment shows up as a mismatch in the
// comparison rather than as an error here.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The operations of a run, in their order, for the fixture's application in its default shape.
QStringList expectedRun()
{
    // The configuration, the period and any earlier submission are read before InicioSubmissao
    // opens the run.
    QStringList ops = {u"leConfiguracoes"_s, u"ValidaPrazos"_s,    u"leSubmissoes"_s,
                       u"InicioSubmissao"_s, u"InserirEntidade"_s, u"InserirModalidade_Candidatura"_s};
    // Two work-space rows are sent: S1 and O4, as the calls test checks.
    ops << u"InserirEspacos_Trabalho"_s << u"InserirEspacos_Trabalho"_s;
    // Each of the three event lists has two rows, so each operation appears twice in a row.
    for (const char *list :
         {"InserirAtividades_Ano_Anterior", "InserirParticipacoes_Eventos_Camara", "InserirAtividades_A_Desenvolver"})
        ops << QString::fromLatin1(list) << QString::fromLatin1(list);
    ops << u"InserirJustificacao_Candidatura"_s << u"InserirApoio_Ano_Anterior"_s;
    ops << u"InserirApoio_Ano_Anterior_Outros"_s << u"InserirApoio_Ano_Anterior_Outros"_s;
    // One budget call per year: the application year and the two after it.
    for (int i = 0; i < 3; ++i)
        ops << u"InserirOrcam_Apoio_Financeiro"_s;
    // Criteria a to i.
    for (int i = 0; i < 9; ++i)
        ops << u"InserirAuto_Avaliacao"_s;
    for (int i = 0; i < 6; ++i) // M1 to M7 without M4
        ops << u"InserirApoio_Financeiro"_s;
    // ListBox1 to ListBox14: one file each, three in ListBox2, two in ListBox9.
    for (int i = 0; i < 17; ++i)
        ops << u"UploadFile"_s << u"InserirDocumentos"_s;
    // Submeter closes the run; later calls are not part of this expected list.
    ops << u"Submeter"_s;
    return ops;
}

} // namespace

TEST_F(SubmissionTest, FullRunSendsTheApplicationAndTheServerHoldsIt)
{
    fill();
    clickSubmit();

    // The calls of the run, in order, before the receipt's.
    QStringList ops = operations();
    // The prefix check below needs at least as many calls, and the joined list shows the actual
    // sequence on failure.
    ASSERT_GE(ops.size(), expectedRun().size()) << ops.join(u' ').toStdString();
    // Only the prefix is compared, so calls made after the run does not fail the test.
    EXPECT_EQ(ops.mid(0, expectedRun().size()), expectedRun());
    // The first dialog is the reminder to save before submitting.
    EXPECT_EQ(dialogs.texts().value(0), u"Antes de submeter, tem de efetuar uma gravação da informação!"_s);
    EXPECT_TRUE(boxQuestions.isEmpty()); // no earlier submission, no version question

    // The outcome of the run.
    const QString info = label(u"LInfo"_s).text();
    // The receipt text is this head, then 14 characters of tax number padded with five spaces,
    // then a 19-character date-time. The total length check proves nothing follows.
    const QString head = u"Submissão com sucesso. Efetuada pelo utilizador: "_s;
    ASSERT_TRUE(info.startsWith(head)) << info.toStdString();
    EXPECT_EQ(info.mid(head.size(), 14), kNif + u"     "_s);
    EXPECT_TRUE(tv::parseDateTime(info.mid(head.size() + 14)).has_value()) << info.toStdString();
    EXPECT_EQ(info.size(), head.size() + 14 + 19);
    // After success the toolbar is given back and vsubm is false.
    EXPECT_TRUE(toolbarUsable());
    EXPECT_FALSE(vsubm());

    // Side effects on the form.
    EXPECT_EQ(edit(u"ETelefone2"_s).text(), u"0"_s);
    // Both data sets are left at their end after being walked through.
    EXPECT_TRUE(dataSet(u"DSDesenvAnoAnt1"_s).eof());
    EXPECT_TRUE(dataSet(u"DSAcoesAnoCand3"_s).eof());
    // Each list box is left on its last item: index 2 of three in ListBox2 and index 1 of two in
    // ListBox9.
    EXPECT_EQ(get<tv::ListBox>(u"ListBox2"_s).itemIndex(), 2);
    EXPECT_EQ(get<tv::ListBox>(u"ListBox9"_s).itemIndex(), 1);

    // What the server now holds, read back as the import reads it.
    const QString nif = kNif;
    const int ano = m_year;
    // read queries the server's data interface, and its result is empty when no record exists.
    auto ent = read([&](const tv::IKZQData &d) { return d.LeEntidade(nif); });
    ASSERT_TRUE(ent);
    EXPECT_EQ(ent->text(u"nomeentidade"), u"Associação Recreativa"_s);
    EXPECT_EQ(ent->text(u"codigopostal"), u"1234-567"_s);
    EXPECT_EQ(ent->text(u"freguesia"), u"3"_s);
    EXPECT_EQ(ent->text(u"telefone2"), u"0"_s);
    // The call carries 200 characters as well, as the calls test checks.
    EXPECT_EQ(ent->text(u"outroscontactos").size(), 200);
    // Characters that XML must escape come back as they were typed.
    EXPECT_EQ(ent->text(u"representantelegal"), u"Maria <Presidente>"_s);
    EXPECT_EQ(ent->date(u"dataconstituicao"), QDate(1987, 3, 6));

    auto mod = read([&](const tv::IKZQData &d) { return d.LeModalidade_Candidatura(nif, ano); });
    ASSERT_TRUE(mod);
    EXPECT_EQ(mod->text(u"anoscandidatura"), u"3"_s);
    EXPECT_EQ(mod->text(u"tipocandidatura"), u"M"_s);
    EXPECT_EQ(mod->text(u"numeroparticipacoes"), u"2"_s);

    // A null morada marks a row the server must not hold.
    struct Space
    {
        const char16_t *tipo;
        int linha;
        const char16_t *morada, *ocupacao, *cedido;
    };
    // Only S1 and O4 are filled, so E2 and A3 must be absent.
    for (const Space &s : {Space{u"S", 1, u"Rua da Sede, 1", u"C", u"N"}, Space{u"E", 2, nullptr, nullptr, nullptr},
                           Space{u"A", 3, nullptr, nullptr, nullptr}, Space{u"O", 4, u"Armazém, lote 3", u"P", u"S"}}) {
        auto r = read(
            [&](const tv::IKZQData &d) { return d.LeEspacos_Trabalho(nif, QString::fromUtf16(s.tipo), ano, s.linha); });
        ASSERT_EQ(r.has_value(), s.morada != nullptr) << s.linha;
        if (r) {
            EXPECT_EQ(r->text(u"morada"), QString::fromUtf16(s.morada));
            EXPECT_EQ(r->text(u"tipoocupacao"), QString::fromUtf16(s.ocupacao));
            EXPECT_EQ(r->text(u"cedidocamara"), QString::fromUtf16(s.cedido));
        }
    }

    // Number 3 is probed to prove that only two rows were sent, and the break stops before absent
    // results are used.
    for (int numero = 1; numero <= 3; ++numero) {
        auto act = read([&](const tv::IKZQData &d) { return d.LeAtividades_Ano_Anterior(nif, ano, numero); });
        auto par = read([&](const tv::IKZQData &d) { return d.LeParticipacoes_Eventos_Camara(nif, ano, numero); });
        auto acc = read([&](const tv::IKZQData &d) { return d.LeAtividades_A_Desenvolver(nif, ano, numero); });
        ASSERT_EQ(act.has_value(), numero <= 2);
        ASSERT_EQ(par.has_value(), numero <= 2);
        ASSERT_EQ(acc.has_value(), numero <= 2);
        if (numero > 2)
            break;
        EXPECT_EQ(act->text(u"evento"), u"Evento %1 de DSDesenvAnoAnt1"_s.arg(numero));
        // For example, number 1 gives 11 January of the previous year and number 2 gives 12
        // February.
        EXPECT_EQ(act->date(u"data"), QDate(ano - 1, numero, 10 + numero));
        EXPECT_EQ(act->text(u"local"), u"Largo %1"_s.arg(numero));
        EXPECT_EQ(act->text(u"outrasinformacoes").size(), 500);
        EXPECT_EQ(par->text(u"evento"), u"Evento %1 de DSParticipaPromovCM2"_s.arg(numero));
        EXPECT_EQ(acc->text(u"acoesdesenvolver"), u"Ação %1"_s.arg(numero));
        EXPECT_EQ(acc->text(u"outroselementosrelevantes"), u"Outros %1"_s.arg(numero));
        // The first action is for the application year and the second for the year after.
        EXPECT_EQ(acc->integer(u"ano_atividade"), ano + numero - 1);
        // Amounts come back as text with a comma and two decimals.
        EXPECT_EQ(acc->text(u"orcamento"), numero == 1 ? u"1500,75"_s : u"3001,50"_s);
    }
    auto just = read([&](const tv::IKZQData &d) { return d.LeJustificacao_Candidatura(nif, ano); });
    ASSERT_TRUE(just);
    EXPECT_EQ(just->text(u"justificacao"), u"Justificação da candidatura."_s);

    auto apoio = read([&](const tv::IKZQData &d) { return d.LeApoio_Ano_Anterior(nif, ano); });
    ASSERT_TRUE(apoio);
    // The total is the sum of the sent amounts: 1234,50 + 0,10 + 10,00 here, plus 1205,00 from the
    // other sources. Dropping the parish 10,00 gives 2439,60, as a later test shows.
    EXPECT_EQ(apoio->text(u"administracaocentral"), u"1234,50"_s);
    EXPECT_EQ(apoio->text(u"ocamarasrs"), u"0,10"_s);
    EXPECT_EQ(apoio->text(u"jfreguesias"), u"10,00"_s);
    EXPECT_EQ(apoio->text(u"total"), u"2449,60"_s);
    EXPECT_EQ(apoio->text(u"descricaooutros"), u"Venda de rifas."_s);
    // Only the two filled rows of other supports exist.
    for (int linha = 1; linha <= 3; ++linha) {
        auto o = read([&](const tv::IKZQData &d) { return d.LeApoio_Ano_Anterior_Outros(nif, linha, ano); });
        ASSERT_EQ(o.has_value(), linha <= 2);
        if (o) {
            EXPECT_EQ(o->text(u"entidade"), u"Entidade %1"_s.arg(linha));
        }
    }

    struct Year
    {
        const char16_t *sld, *recTotal, *desTotal, *equip, *total;
    };
    // Each year's total is the balance plus revenue minus expense, with equipment left out. For
    // example, 100 + 1000 − 900 = 200, and 0 + 300 − 2,68 = 297,32.
    const Year years[] = {{u"100,00", u"1000,00", u"900,00", u"400,00", u"200,00"},
                          {u"0,00", u"300,00", u"2,68", u"0,00", u"297,32"},
                          {u"0,00", u"700,00", u"650,25", u"0,00", u"49,75"}};
    for (int y = 0; y < 3; ++y) {
        // The reference year is the application year plus y.
        auto b = read([&](const tv::IKZQData &d) { return d.LeOrcam_Apoio_Financeiro(nif, ano, ano + y); });
        ASSERT_TRUE(b) << y;
        EXPECT_EQ(b->text(u"sld_anoanterior"), QString::fromUtf16(years[y].sld)) << y;
        EXPECT_EQ(b->text(u"rec_total"), QString::fromUtf16(years[y].recTotal)) << y;
        EXPECT_EQ(b->text(u"des_total"), QString::fromUtf16(years[y].desTotal)) << y;
        EXPECT_EQ(b->text(u"des_equipamento"), QString::fromUtf16(years[y].equip)) << y;
        EXPECT_EQ(b->text(u"total"), QString::fromUtf16(years[y].total)) << y;
    }

    // Letters j to l are probed to prove that only a to i were sent.
    for (char c = 'a'; c <= 'l'; ++c) {
        const QString letter(QLatin1Char{c});
        auto r = read([&](const tv::IKZQData &d) { return d.LeAuto_Avaliacao(nif, letter, ano); });
        ASSERT_EQ(r.has_value(), c <= 'i') << c;
        if (r) {
            // The expected score is 2·index + 1 (a→1, b→3, d→7, i→17), except c, which is sent as
            // 0 rather than skipped.
            EXPECT_EQ(r->integer(u"valor"), c == 'c' ? 0 : ((c - 'a') * 2 + 1) % 21) << c;
            EXPECT_EQ(r->text(u"justificacao"), u"Justificação do critério "_s + letter);
        }
    }
    // M4 is never sent. M7 carries the question "S" and number 0, and the others carry number i·3
    // and no question.
    for (int i = 1; i <= 7; ++i) {
        auto r = read([&](const tv::IKZQData &d) { return d.LeApoio_Financeiro(nif, u"M"_s, u"M%1"_s.arg(i), ano); });
        ASSERT_EQ(r.has_value(), i != 4) << i;
        if (!r)
            continue;
        EXPECT_EQ(r->integer(u"numero"), i == 7 ? 0 : i * 3) << i;
        EXPECT_EQ(r->text(u"questao"), i == 7 ? u"S"_s : QString()) << i;
        EXPECT_EQ(r->text(u"justificacao"), u"Justificação M%1"_s.arg(i));
    }

    // Every document under its list's name, with its bytes.
    struct Doc
    {
        // contador is the file's position within its list, the same number that suffixes the sent
        // name.
        int list, contador;
        QString name, local;
    };
    // The local names below are relative to this attachment folder.
    const QString anexos = this->anexos();
    std::vector<Doc> docs = {
        {1, 0, u"Número de Identificação Fiscal.PDF"_s, u"nif.PDF"_s},
        {2, 0, u"Estatutos da Associação e respetivas alterações_0.pdf"_s, u"est1.pdf"_s},
        {2, 1, u"Estatutos da Associação e respetivas alterações_1.docx"_s, u"est2.docx"_s},
        {2, 2, u"Estatutos da Associação e respetivas alterações_2"_s, u"est3"_s},
        {9, 0, u"Plano de atividades e orçamento refere a candidatura_0.pdf"_s, u"plano.pdf"_s},
        {9, 1, u"Plano de atividades e orçamento refere a candidatura_1.xlsx"_s, u"orcamento.xlsx"_s},
        {13, 0, u"Declaração de compromisso de honra.pdf"_s, u"doc13.pdf"_s},
        {14, 0, u"Outros documentos considerados relevantes_0.txt"_s, u"outro.txt"_s}};
    for (const Doc &d : docs) {
        // A document record is keyed by tax number, list id, year and position.
        auto r = read([&](const tv::IKZQData &p) { return p.LeDocumentos(nif, document(d.list), ano, d.contador); });
        ASSERT_TRUE(r) << d.name.toStdString();
        EXPECT_EQ(r->text(u"nomeficheiro"), d.name);
        // The file is fetched by its sent name, and its bytes must equal those of the local file.
        const auto file = tv::GetIKZQTransfData()->DownloadFile(d.name, nif, document(d.list), ano);
        EXPECT_EQ(file.data(), fileBytes(anexos + d.local)) << d.name.toStdString();
    }
    // List 2 holds positions 0 to 2 only.
    EXPECT_FALSE(read([&](const tv::IKZQData &p) { return p.LeDocumentos(nif, u"T002"_s, ano, 3); }));
    // Every document record except the one with id "T099" carries the attachment folder as its
    // location.
    for (const auto &c : callsOf(u"InserirDocumentos"_s))
        if (c.param(u"id"_s) != u"T099"_s) {
            EXPECT_EQ(c.param(u"Localizacao"_s), anexos);
        }

    // A submission record exists only once Submeter has closed the run, and it is stored under the
    // tax number as user.
    auto sub = read([&](const tv::IKZQData &d) { return d.leSubmissoes(nif, ano); });
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->text(u"utilizador"), kNif);
}

TEST_F(SubmissionTest, WhatEachCallCarries)
{
    fill();
    clickSubmit();
    // Exactly one closing call means the run got to the end.
    ASSERT_EQ(count(u"Submeter"_s), 1);

    const auto ent = callsOf(u"InserirEntidade"_s).at(0);
    EXPECT_EQ(ent.param(u"NIF"_s), kNif);
    EXPECT_EQ(ent.param(u"TipoEntidade"_s), u"N"_s);
    EXPECT_EQ(ent.param(u"Telefone1"_s), u"210000001"_s);
    EXPECT_EQ(ent.param(u"Telefone2"_s), u"0"_s);
    EXPECT_EQ(ent.param(u"NoSocios"_s), u"120"_s);
    EXPECT_EQ(ent.param(u"OutrosContactos"_s).size(), 200);
    // The parameter holds the text unescaped, with its CRLF line break.
    EXPECT_EQ(ent.param(u"Historial"_s), u"Fundada em 1987.\r\nAtiva & <sempre>."_s);
    // The run opens with the client version and the application year.
    EXPECT_EQ(callsOf(u"InicioSubmissao"_s).at(0).param(u"Versao"_s), kVersion);
    EXPECT_EQ(callsOf(u"InicioSubmissao"_s).at(0).param(u"ANO"_s), QString::number(m_year));
    // The period is asked for this calendar year and the entity's kind.
    EXPECT_EQ(callsOf(u"ValidaPrazos"_s).at(0).param(u"TipoCand"_s), u"N"_s);
    EXPECT_EQ(callsOf(u"ValidaPrazos"_s).at(0).param(u"ANO"_s), QString::number(QDate::currentDate().year()));

    const auto spaces = callsOf(u"InserirEspacos_Trabalho"_s);
    ASSERT_EQ(spaces.size(), 2u);
    EXPECT_EQ(spaces[0].param(u"Tipo"_s) + spaces[0].param(u"Linha"_s), u"S1"_s);
    EXPECT_EQ(spaces[1].param(u"Tipo"_s) + spaces[1].param(u"Linha"_s), u"O4"_s);
    EXPECT_EQ(spaces[1].param(u"TipoOcupacao"_s), u"P"_s);
    EXPECT_EQ(spaces[1].param(u"CedidoCamara"_s), u"S"_s);

    const auto acts = callsOf(u"InserirParticipacoes_Eventos_Camara"_s);
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[1].param(u"Numero"_s), u"2"_s); // counted anew for each list
    EXPECT_EQ(acts[1].param(u"Local"_s), u"Largo 2"_s);

    const auto budget = callsOf(u"InserirOrcam_Apoio_Financeiro"_s);
    ASSERT_EQ(budget.size(), 3u);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(budget[y].param(u"AnoReferencia"_s), QString::number(m_year + y));
    // These parse back to the totals and equipment values of the year table in the full-run test.
    EXPECT_EQ(tv::soap::parseDouble(budget[0].param(u"Total"_s)), 200.0);
    EXPECT_EQ(tv::soap::parseDouble(budget[0].param(u"Des_Equipamento"_s)), 400.0);
    EXPECT_EQ(tv::soap::parseDouble(budget[1].param(u"Des_Equipamento"_s)), 0.0);

    const auto criteria = callsOf(u"InserirAuto_Avaliacao"_s);
    ASSERT_EQ(criteria.size(), 9u);
    // The third criterion is sent with id "c" and value 0.
    EXPECT_EQ(criteria[2].param(u"id"_s) + criteria[2].param(u"Valor"_s), u"c0"_s);

    QStringList codes;
    for (const auto &c : callsOf(u"InserirApoio_Financeiro"_s)) {
        EXPECT_EQ(c.param(u"TipoEntidade"_s), u"M"_s); // the modality, not the entity's kind
        codes << c.param(u"Codigo"_s) + u":"_s + c.param(u"Questao"_s) + u":"_s + c.param(u"Numero"_s);
    }
    // Each entry is Codigo:Questao:Numero, in order, with M4 absent and a question only on M7.
    EXPECT_EQ(codes, (QStringList{u"M1::3"_s, u"M2::6"_s, u"M3::9"_s, u"M5::15"_s, u"M6::18"_s, u"M7:S:0"_s}));

    const auto closing = callsOf(u"Submeter"_s).at(0);
    // The closing call sends the tax number both as user and as entity.
    EXPECT_EQ(closing.param(u"Utilizador"_s), kNif);
    EXPECT_EQ(closing.param(u"NIF"_s), kNif);
}

TEST_F(SubmissionTest, SupportsFollowTheirQuestionAndTheShownParishAmount)
{
    // The designated initializer changes only the other-supports answer from the default shape.
    fill(Shape{.otherSupports = false});
    get<tv::Edit>(u"EJFreguesias"_s).setVisible(false);
    clickSubmit();
    ASSERT_EQ(count(u"Submeter"_s), 1);

    // "Não" to other supports: the rows of the list are not sent.
    EXPECT_EQ(count(u"InserirApoio_Ano_Anterior_Outros"_s), 0);
    // A hidden parish amount is sent as 0, and the total is the sum of what is sent.
    const auto apoio = callsOf(u"InserirApoio_Ano_Anterior"_s).at(0);
    EXPECT_EQ(tv::soap::parseDouble(apoio.param(u"JFreguesias"_s)), 0.0);
    // The total is 2449,60 − 10,00 = 2439,60. value_or(-1) turns a failed parse into a mismatch.
    EXPECT_DOUBLE_EQ(tv::soap::parseDouble(apoio.param(u"Total"_s)).value_or(-1), 2439.6);
    // The form's own variables hold the same values as the call.
    EXPECT_EQ(var("VarEJFreguesias"), 0.0);
    EXPECT_DOUBLE_EQ(var("VarETotal"), 2439.6);
}

TEST_F(SubmissionTest, ProgressBarCountsThePointsAndStaysFull)
{
    struct Case
    {
        Shape shape;
        double expected;
    };
    // One work-space row, one year, criteria a to i, one modality: 36 points; a larger one fills the bar.
    const Case cases[] = {{Shape{.years = 1, .fourthSpace = false, .rows = 1}, 36},
                          {Shape{.years = 1, .fourthSpace = false, .rows = 3}, 36},
                          {Shape{.years = 2, .fourthSpace = false, .rows = 1}, 37},
                          {Shape{}, 37}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case starts from a fresh fixture, rebuilt by hand inside the one test.
        TearDown();
        SetUp();
        fill(c.shape);
        clickSubmit();
        ASSERT_EQ(count(u"Submeter"_s), 1);
        const auto &pb = get<tv::ProgressBar>(u"PB"_s);
        EXPECT_EQ(pb.max(), 37);
        EXPECT_EQ(pb.value(), c.expected);
        // Each call of the run is made after the points of the steps before it.
        EXPECT_EQ(callsOf(u"InicioSubmissao"_s).at(0).progress, 0);
        EXPECT_EQ(callsOf(u"InserirEntidade"_s).at(0).progress, 1);
        EXPECT_EQ(callsOf(u"InserirModalidade_Candidatura"_s).at(0).progress, 2);
    }
}

TEST_F(SubmissionTest, EarlierSubmissionIsReplacedOnlyWhenTheUserAgrees)
{
    fill();
    clickSubmit();
    ASSERT_EQ(count(u"Submeter"_s), 1);
    auto first = read([&](const tv::IKZQData &d) { return d.leSubmissoes(kNif, m_year); });
    ASSERT_TRUE(first);
    // The formatted date of the first submission appears in the replacement question.
    const QString when = tv::formatDateTime(first->dateTime(u"data"));

    // "Não": nothing is sent and the toolbar was never taken.
    calls.clear();
    dialogs.clear();
    // Scripted answers are used in order, and false answers "Não".
    boxAnswers = {false};
    // Refusing stops before the run starts, so clickSubmit returns false. The failure cases below
    // return true after starting.
    EXPECT_FALSE(clickSubmit());
    ASSERT_EQ(boxQuestions.size(), 1);
    // The question names the earlier user and date, then asks on a new line.
    EXPECT_EQ(boxQuestions[0], u"Já foi efetuada uma submissão por "_s + kNif + u" em "_s + when +
                                   u"\r\nDeseja submeter e substituir?"_s);
    EXPECT_EQ(count(u"InicioSubmissao"_s), 0);
    EXPECT_FALSE(dialogs.texts().contains(u"Erro ao submeter!"_s));
    EXPECT_TRUE(toolbarUsable());

    // "Sim" with a smaller application: the new submission replaces the whole earlier one.
    calls.clear();
    // The last event row, the third file of ListBox2 and the type of the fourth space are removed
    // before resubmitting.
    boxAnswers = {true};
    dataSet(u"DSDesenvAnoAnt1"_s).last();
    dataSet(u"DSDesenvAnoAnt1"_s).deleteRecord();
    get<tv::ListBox>(u"ListBox2"_s).deleteItem(2);
    edit(u"ETipo4"_s).setText(QString());
    clickSubmit();
    // The earlier submission still exists, so the question is asked again.
    EXPECT_EQ(boxQuestions.size(), 2);
    ASSERT_EQ(count(u"Submeter"_s), 1);
    // What was removed must be gone from the server, not left over from the first submission.
    EXPECT_TRUE(read([&](const tv::IKZQData &d) { return d.LeAtividades_Ano_Anterior(kNif, m_year, 1); }));
    EXPECT_FALSE(read([&](const tv::IKZQData &d) { return d.LeAtividades_Ano_Anterior(kNif, m_year, 2); }));
    EXPECT_FALSE(read([&](const tv::IKZQData &d) { return d.LeDocumentos(kNif, u"T002"_s, m_year, 2); }));
    EXPECT_FALSE(read([&](const tv::IKZQData &d) { return d.LeEspacos_Trabalho(kNif, u"O"_s, m_year, 4); }));
}

// ---------------------------------------------------------------- failures while sending

TEST_F(SubmissionTest, FailedCallEndsTheRunAndGivesTheToolbarBack)
{
    struct Case
    {
        // The label shown by SCOPED_TRACE.
        const char *name;
        QString operation; // answered in the server's place
        int which;         // the n-th call of it (from 1)
        std::function<tv::soap::CallResult()> answer;
        QString message; // after "Ocorreu um erro ao submeter: "
        int uploads;     // files uploaded before the run ended
    };
    // Wraps a text in a factory, so each case builds its answer only when the intercepted call
    // comes.
    const auto text = [](const QString &t) { return [t] { return tv::service::textAnswer(t); }; };
    // Upload 12 is orcamento.xlsx: list 1 is upload 1, list 2 is uploads 2 to 4, lists 3 to 8 are
    // 5 to 10, and list 9 is 11 and 12. That leaves 11 uploads before it. The second document
    // record follows the second upload, and a refused close follows all 17.
    const Case cases[] = {
        {"write refused", u"InserirApoio_Ano_Anterior"_s, 1, text(u"Erro: recusado."_s), u"Erro: recusado."_s, 0},
        {"transport", u"InserirAuto_Avaliacao"_s, 3,
         []() -> tv::soap::CallResult {
             // A transport failure is shown by its own text.
             throw tv::ServiceError(u"Falhou - URL:x - SOAPAction:y"_s, tv::ServiceError::Kind::Transport);
         },
         u"Falhou - URL:x - SOAPAction:y"_s, 0},
        {"upload false", u"UploadFile"_s, 12, text(u"false"_s), u"Erro ao gravar: orcamento.xlsx"_s, 11},
        {"record refused", u"InserirDocumentos"_s, 2, text(u"Erro: ficheiro não recebido"_s),
         u"Erro: ficheiro não recebido"_s, 2},
        {"closing refused", u"Submeter"_s, 1, text(u"Erro: submissão incompleta (modalidade)."_s),
         u"Erro: submissão incompleta (modalidade)."_s, 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fill();
        int seen = 0;
        // Counts the calls of the chosen operation and answers only its nth one. std::nullopt lets
        // every other call reach the fake server.
        intercept = [&](const Call &call) -> std::optional<tv::soap::CallResult> {
            if (call.operation == c.operation && ++seen == c.which)
                return c.answer();
            return std::nullopt;
        };
        // The run did start, so clickSubmit returns true even though it failed.
        EXPECT_TRUE(clickSubmit());
        // mid(1) skips the save reminder, leaving the error and the closing message.
        EXPECT_EQ(dialogs.texts().mid(1),
                  (QStringList{u"Ocorreu um erro ao submeter: "_s + c.message, u"Erro ao submeter!"_s}));
        EXPECT_EQ(label(u"LInfo"_s).text(), QString());
        EXPECT_TRUE(toolbarUsable());
        // Nothing after the failed call is sent.
        EXPECT_EQ(operations().last(), c.operation);
        // A failed UploadFile is itself counted, so one is taken off before comparing.
        EXPECT_EQ(count(u"UploadFile"_s) - (c.operation == u"UploadFile"_s ? 1 : 0), c.uploads);
        // The earlier state of the server stays: no closed submission.
        intercept = nullptr;
        EXPECT_FALSE(read([&](const tv::IKZQData &d) { return d.leSubmissoes(kNif, m_year); }));
    }
}

TEST_F(SubmissionTest, UnreadableOtherDocumentEndsTheRunAfterTheListsBeforeIt)
{
    fill();
    // The list of other documents is not checked by the validation: its file can go missing.
    const QString gone = get<tv::ListBox>(u"ListBox14"_s).items().at(0);
    // The file is deleted from disk after the list box was filled.
    ASSERT_TRUE(QFile::remove(gone));
    clickSubmit();
    const QStringList texts = dialogs.texts();
    // The three dialogs are the save reminder, the error naming the path and the closing message.
    ASSERT_EQ(texts.size(), 3) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts[1].startsWith(u"Ocorreu um erro ao submeter: "_s)) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains(gone)) << texts[1].toStdString();
    EXPECT_EQ(texts[2], u"Erro ao submeter!"_s);
    // ListBox14 is the last list, so the other 16 of the 17 files were uploaded.
    EXPECT_EQ(count(u"UploadFile"_s), 16);
    EXPECT_EQ(count(u"Submeter"_s), 0);
    EXPECT_TRUE(toolbarUsable());
}

TEST_F(SubmissionTest, ClosingAnswersThatAreNotASuccess)
{
    // An error text: shown whole, no receipt.
    fill();
    intercept = [&](const Call &call) -> std::optional<tv::soap::CallResult> {
        if (call.operation == u"Submeter"_s)
            return tv::service::textAnswer(u"Erro: o utilizador não corresponde ao NIF da candidatura."_s);
        return std::nullopt;
    };
    clickSubmit();
    EXPECT_TRUE(dialogs.texts().contains(
        u"Ocorreu um erro ao submeter: Erro: o utilizador não corresponde ao NIF da candidatura."_s))
        << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(label(u"LInfo"_s).text(), QString());
    // All 17 documents were uploaded before the refused close.
    EXPECT_EQ(count(u"UploadFile"_s), 17); // no receipt
    EXPECT_TRUE(toolbarUsable());
}

TEST_F(SubmissionTest, AClosedSubmissionWithADateTheClientCannotReadIsASuccess)
{
    // The tax number, then no date-time the client reads: the server has closed the submission.
    fill();
    intercept = [&](const Call &call) -> std::optional<tv::soap::CallResult> {
        if (call.operation == u"Submeter"_s)
            return tv::service::textAnswer(kNif + u"     "_s + u"ontem às tantas"_s);
        return std::nullopt;
    };
    clickSubmit();
    EXPECT_FALSE(dialogs.texts().join(u'|').contains(u"Ocorreu um erro ao submeter"_s))
        << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(label(u"LInfo"_s).text(),
              u"Submissão com sucesso. Efetuada pelo utilizador: "_s + kNif + u"     ontem às tantas"_s);
    EXPECT_EQ(count(u"UploadFile"_s), 18); // the receipt goes too
    EXPECT_TRUE(toolbarUsable());
}

TEST_F(SubmissionTest, WindowCannotBeClosedWhileTheRunSends)
{
    fill();
    f().Abriu = true; // the close would offer to save
    std::optional<bool> closed;
    bool toolbarTaken = false;
    // Midway through the run, this checks that the toolbar is disabled and tries to close the
    // window.
    intercept = [&](const Call &c) -> std::optional<tv::soap::CallResult> {
        if (c.operation == u"InserirJustificacao_Candidatura"_s) {
            toolbarTaken =
                !get<tv::Component>(u"Image1"_s).enabled() && !get<tv::Component>(u"BInicioSessao"_s).enabled();
            closed = f().close();
        }
        return std::nullopt;
    };
    clickSubmit();
    ASSERT_TRUE(closed.has_value());
    // The close was refused while the run was sending.
    EXPECT_FALSE(*closed);
    EXPECT_TRUE(toolbarTaken);
    EXPECT_TRUE(boxQuestions.isEmpty()); // the close's save question never came
    EXPECT_EQ(count(u"Submeter"_s), 1);
    EXPECT_TRUE(toolbarUsable());
    // Afterwards the close is the form's own again.
    EXPECT_FALSE(f().OnCloseQuery);
}
