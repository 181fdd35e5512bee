/*
 * Types a complete sample application into a TTabbedForm by looking up each component by name and
 * setting its text, value, check state or rows, with ApplicationShape choosing the lengths, counts
 * and optional parts. Money amounts go through enterMoney, which sets the text and then runs the
 * edit's exit handler. moneyEdits lists the input money boxes, and every one is first set to
 * "0,00" so that no amount is left blank; chosen boxes are then overwritten. Document list boxes
 * receive paths that the caller's makeFile returns for each file name.
 */
#include "tests/support/application.h"
#include "mainform/money/boxes.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace tvtest {
namespace {

// The money boxes the user edits, but the action's budget (that of the actions list's row editor).
QStringList moneyEdits()
{
    // Names follow the order of mainform::moneyBoxes(); only input boxes pass the filter.
    QStringList names;
    for (const mainform::MoneyBox &box : mainform::moneyBoxes())
        if (mainform::isInputBox(box) && box.role != mainform::MoneyRole::ActionBudget)
            names << QString::fromLatin1(box.name);
    return names;
}

} // namespace

QString longText(const QString &head, int size)
{
    // Appends " texto" until the text is at least size long, then cuts it: head "abc", size 10
    // gives "abc texto texto" (15), cut to "abc texto ". A head longer than size is cut as well.
    QString t = head;
    while (t.size() < size)
        t += u" texto"_s;
    return t.left(size);
}

void enterMoney(TTabbedForm &form, const QString &editName, const QString &plain)
{
    auto &e = form.get<tv::Edit>(editName);
    e.setText(plain);
    // ASSERT_TRUE returns from this void function on failure, so OnExit is never called through an
    // empty handler; the edit's name is streamed into the failure message.
    ASSERT_TRUE(e.OnExit) << editName.toStdString();
    // Setting the text alone does not apply the edit's exit rule; calling OnExit does what leaving
    // the field would.
    e.OnExit(e);
}

void fillApplication(TTabbedForm &form, int year, const ApplicationShape &shape,
                     const std::function<QString(const QString &)> &makeFile)
{
    // Each helper looks a component up by name through form.get with the expected type.
    auto edit = [&](const QString &name) -> tv::Edit & { return form.get<tv::Edit>(name); };
    auto label = [&](const QString &name) -> tv::Label & { return form.get<tv::Label>(name); };
    auto dataSet = [&](const QString &name) -> tv::ClientDataSet & {
        return form.get<tv::DataSetComponent>(name).dataSet();
    };
    auto money = [&](const QString &name, const QString &plain) { enterMoney(form, name, plain); };
    // Limit for the activity lists' extra information: 600 capped to 500 by qMin below when
    // muchText is set, otherwise 40.
    const int n = shape.muchText ? 600 : 40;
    auto set = [&](const char *name, const QString &text) { edit(QString::fromLatin1(name)).setText(text); };

    // Identification.
    set("ENomeEntidade", shape.entityName);
    set("ENaturazaJuridica", u"Associação cultural sem fins lucrativos"_s);
    set("ENIF", shape.nif);
    set("ENISS", u"21234567893"_s);
    set("EIBAN", u"PT50000201231234567890154"_s);
    set("EBanco", u"Banco & Cª"_s);
    form.get<tv::DateEdit>(u"EDataConstituicao"_s).setText(u"06/03/1987"_s);
    form.get<tv::DateEdit>(u"EDataPublicacaoEstatutos"_s).setText(u"20/04/1987"_s);
    set("EDiarioRepublica", u"DR 2.ª série, n.º 12"_s);
    set("ERepresentanteLegal", u"Maria <Presidente>"_s);
    set("ECargoOcupado", u"Presidente"_s);
    form.get<tv::NumberBox>(u"ENoSocios"_s).setValue(120);
    // The last member count is dated 31 December of the year before the application year.
    form.get<tv::DateEdit>(u"EDataUltimaContagem"_s).setText(u"31/12/%1"_s.arg(year - 1));
    form.get<tv::NumberBox>(u"ENoTrabAssalTempoInteiro"_s).setValue(2);
    form.get<tv::NumberBox>(u"ENoTrabAssalTempoParcial"_s).setValue(1);
    set("ESite", u"https://exemplo.pt/?a=1&b=2"_s);
    set("EUtilidadePublicaDiarioRep", u"UP 12/2001"_s);
    set("EMeritoVavevideDiarioRep", u"Mérito 7/2015"_s);
    set("EOutrasReferencias", u"Outras referências"_s);

    // Contacts.
    set("EMorada", u"Rua Direita, n.º 5"_s);
    set("ECodigoPostal1", u"1234"_s);
    set("ECodigoPostal2", u"567"_s);
    set("EDescricaoCodigoPostal", u"Selvora"_s);
    // Combo index 3 matches the "3" typed into EFreg on the next line.
    form.get<tv::ComboBox>(u"EFreguesia"_s).setItemIndex(3);
    set("EFreg", u"3"_s); // what the forced save writes there
    set("ETelefone1", u"210000001"_s);
    set("ETelefone2", QString());
    set("EEmail", u"geral@exemplo.pt"_s);
    set("ENomeContacto", u"João Sá"_s);
    set("ECargoOcupadoContacto", u"Secretário"_s);
    // 250 characters when muchText is set, otherwise 20.
    form.get<tv::Memo>(u"EOutrosContactos"_s).setText(longText(u"tel. 210 000 000"_s, shape.muchText ? 250 : 20));

    // Work spaces: the seat, ceded; a storehouse of its own when asked, lent by the municipality.
    set("ETipo1", u"Rua da Sede, 1"_s);
    form.get<tv::RadioButton>(u"ETipoOcupacao12"_s).setChecked(true);
    if (shape.fourthSpace) {
        set("ETipo4", u"Armazém, lote 3"_s);
        form.get<tv::RadioButton>(u"ETipoOcupacao43"_s).setChecked(true);
        form.get<tv::CheckBox>(u"ECedidoCamara4"_s).setChecked(true);
    }
    form.get<tv::Memo>(u"EHistorial"_s).setText(u"Fundada em 1987.\r\nAtiva & <sempre>."_s);

    // Duration and modality (music); the other modalities' tabs hidden as the modality choice leaves them.
    form.get<tv::RadioButton>(u"EAnosCandidatura%1"_s.arg(shape.years)).setChecked(true);
    form.get<tv::RadioButton>(u"RB1"_s).setChecked(true);
    for (const char *tab :
         {"TbApoios11", "TbApoios5", "TbApoios6", "TbApoios7", "TbApoios8", "TbApoios9", "TbApoios10"})
        form.get<tv::Component>(QString::fromLatin1(tab)).setVisible(false);

    // The three activity lists.
    for (const char *name : {"DSDesenvAnoAnt1", "DSParticipaPromovCM2"}) {
        auto &ds = dataSet(QString::fromLatin1(name));
        for (int i = 1; i <= shape.rows; ++i) {
            ds.append();
            ds.setValue(u"EEvento"_s, u"Evento %1 de %2"_s.arg(i).arg(QString::fromLatin1(name)));
            // Row i is dated month i, day 10 + i of the previous year: rows 1 and 2 give 11
            // January and 12 February.
            ds.setValue(u"EData"_s, QDate(year - 1, i, 10 + i));
            ds.setValue(u"ELocal"_s, u"Largo %1"_s.arg(i));
            ds.setValue(u"EOutrasInformacoes"_s, longText(u"Informações %1"_s.arg(i), qMin(n, 500)));
            ds.post();
        }
    }
    // The participation count is kept equal to the number of rows appended to each list.
    form.get<tv::NumberBox>(u"ENumeroParticipacoes"_s).setValue(shape.rows);
    auto &acoes = dataSet(u"DSAcoesAnoCand3"_s);
    for (int i = 1; i <= shape.rows; ++i) {
        acoes.append();
        // Years cycle through the application years: with years 3 and rows 4 the rows get year,
        // year+1, year+2, year.
        acoes.setValue(u"EAno"_s, year + (i - 1) % shape.years);
        acoes.setValue(u"EAcoesDesenvolver"_s, u"Ação %1"_s.arg(i));
        acoes.setValue(u"ECaracterizacao"_s, u"Caracterização %1"_s.arg(i));
        acoes.setValue(u"EObjetivos"_s, u"Objetivos %1"_s.arg(i));
        acoes.setValue(u"EPrazosFasesExecucao"_s, u"Prazos %1"_s.arg(i));
        acoes.setValue(u"EMeiosDivulgacaoPromocao"_s, u"Meios %1"_s.arg(i));
        // Budgets grow with the row: 1500.75, 3001.5 and so on.
        acoes.setValue(u"EOrcamento"_s, 1500.75 * i);
        acoes.setValue(u"EPublicosDestinatarios"_s, u"Públicos %1"_s.arg(i));
        acoes.setValue(u"EParceriasIntercambios"_s, u"Parcerias %1"_s.arg(i));
        acoes.setValue(u"EOutrosElementosRelevantes"_s, u"Outros %1"_s.arg(i));
        acoes.post();
    }
    form.get<tv::Memo>(u"EJustificacao"_s).setText(u"Justificação da candidatura."_s);

    // The previous year's financing and the budget.
    for (const QString &name : moneyEdits())
        money(name, u"0,00"_s);
    money(u"EFundosEuropeus"_s, u"1000,00"_s);
    money(u"EAdministracaoCentral"_s, u"1234,50"_s);
    money(u"EOCamarasRS"_s, u"0,10"_s);
    money(u"EJFreguesias"_s, u"10,00"_s);
    money(u"EMecenatoPatrocinios"_s, u"200,00"_s);
    money(u"EOutros"_s, u"5,00"_s);
    form.get<tv::Memo>(u"EDescricaoOutros"_s).setText(u"Venda de rifas."_s);
    // The two DSOutros4 rows below are appended whichever answer is checked.
    form.get<tv::RadioButton>(shape.otherSupports ? u"EOutrosS"_s : u"EOutrosN"_s).setChecked(true);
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
    // Entered only when the shape asks for them, whatever shape.years is.
    if (shape.laterYearAmounts) {
        money(u"ERec_Quotizacoes2"_s, u"300,00"_s);
        money(u"EDes_Publicidade2"_s, u"2,68"_s);
        money(u"ERec_Quotizacoes3"_s, u"700,00"_s);
        money(u"EDes_Atividades3"_s, u"650,25"_s);
    }

    // Self-evaluation: criterion c scored 0, the others 2n + 1.
    for (char c = 'a'; c <= 'l'; ++c) {
        const QString letter(QLatin1Char{c});
        // Scores run 2n + 1 modulo 21, with c forced to 0: a 1, b 3, d 7, j 19, k 21 % 21 = 0, l
        // 23 % 21 = 2, so k selects EValork0 and l selects EValorl2.
        const int score = c == 'c' ? 0 : ((c - 'a') * 2 + 1) % 21;
        form.get<tv::RadioButton>(u"EValor%1%2"_s.arg(letter).arg(score)).setChecked(true);
        form.get<tv::Memo>(u"EJustificacao"_s + letter).setText(u"Justificação do critério "_s + letter);
    }
    // The labels for criteria j to l follow shape.facilityCriteria; their radios are checked
    // either way.
    for (const char *name : {"Eidj", "Eidk", "Eidl"})
        label(QString::fromLatin1(name)).setVisible(shape.facilityCriteria);

    // Indicators of music: M4 hidden for this kind of entity, M7 answered "Sim".
    for (int i = 1; i <= 6; ++i)
        form.get<tv::NumberBox>(u"ECodigoM%1"_s.arg(i)).setValue(i * 3);
    form.get<tv::RadioButton>(u"EIniciativasSM"_s).setChecked(true);
    for (int i = 1; i <= 7; ++i)
        form.get<tv::Memo>(u"EJustificacaoM%1"_s.arg(i)).setText(u"Justificação M%1"_s.arg(i));
    label(u"LM4"_s).setVisible(false);

    // Documents.
    form.get<tv::ListBox>(u"ListBox1"_s).addItem(makeFile(u"nif.PDF"_s));
    // One of the three names has no extension.
    for (const QString &name : {u"est1.pdf"_s, u"est2.docx"_s, u"est3"_s})
        form.get<tv::ListBox>(u"ListBox2"_s).addItem(makeFile(name));
    // Lists 3 to 13 each get one file, except list 9, which gets two files below.
    for (int l = 3; l <= 13; ++l)
        if (l != 9)
            form.get<tv::ListBox>(u"ListBox%1"_s.arg(l)).addItem(makeFile(u"doc%1.pdf"_s.arg(l)));
    form.get<tv::ListBox>(u"ListBox9"_s).addItem(makeFile(u"plano.pdf"_s));
    form.get<tv::ListBox>(u"ListBox9"_s).addItem(makeFile(u"orcamento.xlsx"_s));
    form.get<tv::ListBox>(u"ListBox14"_s).addItem(makeFile(u"outro.txt"_s));
}

} // namespace tvtest
