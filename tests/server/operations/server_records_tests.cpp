// The record elements the client reads come from the one operation table (recordFields): every read answers each
// of them, read back the way the client reads them, so a rename on either side fails here before it reaches a user.
#include "tests/server/fixture.h"

#include "service/records.h"

#include <QDate>

using namespace srvtest;

namespace {

class RecordNames : public ServerTest
{
};

// The entity first sends an application so that the per-entity reads have something to return; it
// checks that the answer starts with the nine characters of kNif.
TEST_F(RecordNames, EveryReadAnswersTheElementsOfTheTable)
{
    const Wire w = entity();
    Application a;
    a.modality = QLatin1Char('M');
    ASSERT_EQ(sendApplication(w, kNif, a).left(9), kNif);
    const Wire bo = office();
    // The current calendar year, as text, is the ANO every read asks for, so the reads see the
    // records written just now.
    const QString ano = QString::number(QDate::currentDate().year());
    // The office writes a grid row for the entity and year so that LeGrelhas_Avaliacao has a row
    // to answer.
    ASSERT_TRUE(bo.call("InserirGrelhas_Avaliacao", {{"NIF", kNif},
                                                     {"ANO", ano},
                                                     {"Tipo", "CGA_AM_SGE_A"},
                                                     {"Escala_Avaliacao", "0-5"},
                                                     {"Desc_Alinea", "Item"},
                                                     {"Fator_Ponderacao", "10"},
                                                     {"Pont_Atrib", "3"},
                                                     {"Legenda", "L"}})
                    .ok());
    // The grid configuration for the same Tipo, so that LeConfig_Grelhas_Avaliacao answers a
    // record.
    ASSERT_TRUE(
        bo.call("AtualizaConfig_Grelhas_Avaliacao",
                {{"Tipo", "CGA_AM_SGE_A"}, {"Desc_Alinea", "Item"}, {"Fator_Ponderacao", "10"}, {"Legenda", "L"}})
            .ok());
    // One row per read: the operation name, its arguments, and which wire sends it (the entity's
    // or the office's), so that each read goes through the side that is allowed to call it.
    const struct
    {
        const char *op;
        Args args;
        const Wire *by;
        const char *exact = nullptr; // the answer's text, byte for byte, where it holds no time of day
    } reads[] = {
        {"LeEntidade", {{"NIF", kNif}}, &w},
        {"LeEntidadeSeq", {{"NIF", ""}, {"ANO", ano}}, &bo},
        {"LeModalidade_Candidatura", {{"NIF", kNif}, {"ANO", ano}}, &w},
        {"LeEspacos_Trabalho",
         {{"NIF", kNif}, {"Tipo", "S"}, {"ANO", ano}, {"Linha", "1"}},
         &w,
         "<espacos_trabalho><morada>Sede A</morada><tipoocupacao>A</tipoocupacao><cedidocamara>S</cedidocamara>"
         "</espacos_trabalho>"},
        {"LeAtividades_Ano_Anterior", {{"NIF", kNif}, {"ANO", ano}, {"Numero", "1"}}, &w},
        {"LeParticipacoes_Eventos_Camara", {{"NIF", kNif}, {"ANO", ano}, {"Numero", "1"}}, &w},
        {"LeAtividades_A_Desenvolver", {{"NIF", kNif}, {"ANO", ano}, {"Numero", "1"}}, &w},
        {"LeJustificacao_Candidatura", {{"NIF", kNif}, {"ANO", ano}}, &w},
        {"LeApoio_Ano_Anterior",
         {{"NIF", kNif}, {"ANO", ano}},
         &w,
         "<apoio_ano_anterior><fundoseuropeus>0,00</fundoseuropeus><administracaocentral>1234,50"
         "</administracaocentral><ocamarasrs>0,10</ocamarasrs><ocamarasexrs>0,00</ocamarasexrs><jfreguesias>10,00"
         "</jfreguesias><mecenatopatrocinios>0,00</mecenatopatrocinios><outros>0,00</outros><total>1244,60</total>"
         "<descricaooutros>Nada A</descricaooutros></apoio_ano_anterior>"},
        {"LeApoio_Ano_Anterior_Outros", {{"NIF", kNif}, {"Linha", "1"}, {"ANO", ano}}, &w},
        {"LeOrcam_Apoio_Financeiro", {{"NIF", kNif}, {"ANO", ano}, {"AnoReferencia", ano}}, &w},
        {"LeAuto_Avaliacao", {{"NIF", kNif}, {"id", "a"}, {"ANO", ano}}, &w},
        {"LeApoio_Financeiro",
         {{"NIF", kNif}, {"TipoEntidade", "M"}, {"Codigo", "M1"}, {"ANO", ano}},
         &w,
         "<apoio_financeiro><numero>3</numero><questao/><justificacao>Ind M1A</justificacao></apoio_financeiro>"},
        {"LeDocumentos", {{"NIF", kNif}, {"id", "T002"}, {"ANO", ano}, {"Contador", "0"}}, &w},
        {"lePrazos", {{"ANO", ano}, {"Tipo", "N"}}, &bo},
        {"leSubmissoes", {{"NIF", kNif}, {"ANO", ano}}, &w},
        {"leConfiguracoes", {}, &w},
        {"login", {{"Utilizador", "servicos"}, {"Password", scramble("servicos1")}}, &bo},
        {"LeConfig_Grelhas_Avaliacao", {{"Tipo", "CGA_AM_SGE_A"}}, &bo},
        {"LeGrelhas_Avaliacao", {{"NIF", kNif}, {"Tipo", "CGA_AM_SGE_A"}, {"ANO", ano}}, &bo},
    };
    // Counts each table element looked for across all reads; it is printed at the end as a measure
    // of coverage.
    int checked = 0;
    for (const auto &r : reads) {
        // The operation's row in the Data interface table. A row with no recordFields would leave
        // nothing to check, so such a row stops the test.
        const auto &def = tv::service::operation(tv::service::Interface::Data, r.op);
        ASSERT_FALSE(def.recordFields.empty()) << r.op;
        // The fault text is streamed on failure so that a refused read says why.
        const Reply answer = r.by->call(r.op, r.args);
        ASSERT_TRUE(answer.ok()) << r.op << ": " << answer.faultText.toStdString();
        ASSERT_FALSE(answer.text.isEmpty()) << r.op;
        // Read as the client reads it: through the operation's row of the table.
        const auto rec = tv::service::RecordReader::parse(r.op, answer.text);
        // Parsing fails when the answer does not fit the operation's row, so nothing below could
        // be checked.
        ASSERT_TRUE(rec) << r.op;
        for (std::string_view f : def.recordFields) {
            // A string_view need not end in a null byte, so the name is converted with its
            // explicit size.
            EXPECT_TRUE(rec->has(QString::fromLatin1(f.data(), qsizetype(f.size()))))
                << r.op << " does not answer " << f;
            ++checked;
        }
        // The byte-for-byte comparison runs only for reads given an exact text; the others are
        // checked only for the presence of their elements.
        if (r.exact)
            EXPECT_EQ(answer.text, QString::fromUtf8(r.exact)) << r.op;
    }
    // Every operation of the table that answers a record is among the reads above.
    int withFields = 0;
    // Counts the table's operations that answer a record and are called. The count must equal the
    // number of reads, so adding such an operation without a read here fails.
    for (const auto &op : tv::service::operations(tv::service::Interface::Data))
        withFields += !op.recordFields.empty() && !op.neverCalled;
    EXPECT_EQ(withFields, int(std::size(reads)));
    // Reports how many elements were found over how many reads.
    std::printf("[records] %d elements of %d reads found in their answers\n", checked, int(std::size(reads)));
}

} // namespace
