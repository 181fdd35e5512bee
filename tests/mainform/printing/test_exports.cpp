// The preview's exports of a filled application, read back by independent readers (Python's csv and XML readers,
// unrtf): every check mark the pages show, every empty value in its column, the amounts and counts as numbers in
// the spreadsheet, and a justification's lines as its text has them, for both kinds.
#include "../../report/exports.h"
#include "fixture.h"
#include "limits.h"
#include "platform/data/dataset.h"

namespace {

struct Case
{
    const char *kind;
    int years;
    const char *modality;
    // Yes/no answers of the modality's questions: the radios checked.
    std::vector<const char *> answers;
};

class PrintingExportsTest : public PrintingTest
{
public:
    // The marks the printed pages show: check boxes of shown pages and rows that the printing checked.
    int marksShown()
    {
        int n = 0;
        for (const auto &page : report().prepared().pages())
            for (const tv::report::DrawItem &d : page.items)
                n += d.kind == tv::report::DrawItem::Kind::CheckBox && d.checked && d.checkColor.alpha() > 0;
        return n;
    }
};

TEST_F(PrintingExportsTest, EachExportHoldsTheMarksTheEmptyValuesInTheirColumnsAndTheAmountsAsNumbers)
{
    ASSERT_TRUE(exports::available());
    const Case cases[] = {{"N", 1, "RB2", {"EFolclorSET", "EiniciatNET", "EMuseuSET"}},
                          {"E", 3, "RB1", {"EIniciativasNM"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        form->cTipoEntidade = QString::fromLatin1(c.kind);
        fillApplication(*form, c.years, c.modality, Fill::SixFiles);
        // No IBAN, a bank: the bank stays in the column after the empty IBAN.
        get<tv::Edit>("EIBAN").setText(QString());
        get<tv::Edit>("EBanco").setText(u("Caixa de Crédito de Selvora"));
        get<tv::Edit>("EFundosEuropeus").setText(u("1234,56"));
        get<tv::Edit>("ERec_Quotizacoes1").setText(u("500,00"));
        for (const char *radio : c.answers)
            get<tv::RadioButton>(radio).setChecked(true);
        // Self-evaluation: a value for each criterion, at its place on the 0 to 20 scale.
        const char *const letters = "abcdefghijkl";
        for (int i = 0; i < 12; ++i)
            get<tv::RadioButton>(
                QStringLiteral("EValor%1%2").arg(QLatin1Char(letters[i])).arg(i + 5).toUtf8().constData())
                .setChecked(true);
        get<tv::RadioButton>("ETipoOcupacao12").setChecked(true);
        get<tv::CheckBox>("ECedidoCamara1").setChecked(true);
        get<tv::RadioButton>("EOutrosS").setChecked(true);
        // A justification of a paragraph the page wraps, then a line of its own.
        const QString paragraph = u("Ensaios semanais abertos à comunidade, com músicos convidados de outras "
                                    "associações do concelho, um concerto de encerramento na praça e uma exposição "
                                    "de instrumentos tradicionais na sede, durante todo o mês de setembro.");
        get<tv::Memo>("EJustificacaob").setText(paragraph + u("\r\nSegunda linha"));
        // Another support without its kind: an empty cell under "Tipo de apoio".
        auto &others = get<tv::DataSetComponent>("DSOutros4").dataSet();
        others.emptyDataSet();
        others.append();
        others.setValue(QStringLiteral("EEntidade"), u("Junta de Freguesia de São Miguel"));
        others.post();

        print("Image4");
        const tv::report::PreparedReport &out = report().prepared();
        const int marks = marksShown();
        // The modality's answers, the criteria (a to i; the facility kind also j to l), the work space (general
        // kind) or the years (facility kind), the non-financial supports.
        const bool general = c.kind == std::string("N");
        EXPECT_EQ(marks, int(c.answers.size()) + (general ? 9 + 2 : 12 + 1) + 1);
        // TV_REPORT_SAMPLES=folder keeps the exports there, to be opened.
        QTemporaryDir files;
        const QString samples = qEnvironmentVariable("TV_REPORT_SAMPLES");
        const QDir folder(samples.isEmpty() ? files.path() : samples);
        const QString base = QStringLiteral("candidatura-") + QString::fromLatin1(c.kind);
        const QString csvFile = folder.filePath(base + QStringLiteral(".csv"));
        const QString xmlFile = folder.filePath(base + QStringLiteral(".xml"));
        const QString rtfFile = folder.filePath(base + QStringLiteral(".rtf"));
        for (const auto &[format, file] : {std::pair{tv::report::PreparedReport::Format::Csv, csvFile},
                                           std::pair{tv::report::PreparedReport::Format::Xml, xmlFile},
                                           std::pair{tv::report::PreparedReport::Format::Rtf, rtfFile}})
            ASSERT_TRUE(out.write(format, file));

        const auto csv = exports::csvRows(csvFile);
        const auto xml = exports::xmlRows(xmlFile);
        const auto rtf = exports::rtfText(rtfFile);
        ASSERT_TRUE(csv && xml && rtf);

        // Every mark, in each export.
        int csvMarks = 0;
        for (const QStringList &row : *csv)
            csvMarks += int(row.count(u("X")));
        int xmlMarks = 0;
        for (const exports::Row &row : *xml)
            xmlMarks += int(std::count(row.begin(), row.end(), exports::Cell{u("String"), u("X")}));
        EXPECT_EQ(csvMarks, marks);
        EXPECT_EQ(xmlMarks, marks);
        EXPECT_EQ(rtf->split(u'\n').count(u("X")), marks);
        // Each criterion's mark under its value: the row of boxes follows the row of the numbers 0 to 20.
        QStringList scale;
        for (int v = 0; v <= 20; ++v)
            scale << QString::number(v);
        int criteria = 0;
        for (size_t r = 0; r + 1 < csv->size(); ++r) {
            if ((*csv)[r] != scale)
                continue;
            const QStringList &boxes = (*csv)[r + 1];
            ASSERT_EQ(boxes.size(), 21);
            EXPECT_EQ(boxes.count(u("X")), 1);
            EXPECT_EQ(boxes.indexOf(u("X")), 5 + criteria) << "criterion " << criteria;
            ++criteria;
        }
        EXPECT_EQ(criteria, general ? 9 : 12); // j, k and l are the facility kind's
        // The yes/no answers beside "Sim" and "Não".
        for (const QStringList &row : *csv) {
            const qsizetype yes = row.indexOf(u("Sim"));
            if (yes < 0 || yes + 3 >= row.size() || row[yes + 2] != u("Não"))
                continue;
            EXPECT_NE(row[yes + 1] == u("X"), row[yes + 3] == u("X")) << row.join(u'|').toStdString();
        }

        // Empty values keep their cells: the bank under "Banco", the support without its kind.
        EXPECT_TRUE(exports::rowStarting(*csv, {u("IBAN"), QString(), u("Banco"), u("Caixa de Crédito de Selvora")}));
        EXPECT_TRUE(exports::rowStarting(*xml, {u("IBAN"), QString(), u("Banco"), u("Caixa de Crédito de Selvora")}));
        EXPECT_NE(std::find(csv->begin(), csv->end(), QStringList{u("Junta de Freguesia de São Miguel"), QString()}),
                  csv->end());
        if (general)
            EXPECT_TRUE(exports::rowStarting(*csv, {u("Tipo de ocupação"), QString(), u("Arrendado"), u("X"),
                                                    u("Cedido"), QString(), u("Próprio")}));
        else
            EXPECT_TRUE(exports::rowStarting(*csv, {u("X"), u("3 anos"), u("(2026/2028)")}));

        // Amounts as the page prints them in the CSV, as numbers in the spreadsheet.
        const QString fundos = u("Fundos Europeus, resultantes de projetos aprovados no quadro comunitário vigente");
        const auto fundosCsv = exports::rowStarting(*csv, {fundos});
        ASSERT_TRUE(fundosCsv);
        EXPECT_EQ(fundosCsv->value(1), get<tv::Edit>("EFundosEuropeus").text());
        const auto fundosXml = exports::rowStarting(*xml, {fundos});
        ASSERT_TRUE(fundosXml);
        ASSERT_GE(fundosXml->size(), 2u);
        EXPECT_EQ((*fundosXml)[1], (exports::Cell{u("Number"), u("1234.56")}));
        const auto quotas = exports::rowStarting(*xml, {u("Quotizações")});
        ASSERT_TRUE(quotas);
        EXPECT_EQ((*quotas)[1], (exports::Cell{u("Number"), u("500")}));
        int numbers = 0;
        for (const exports::Row &row : *xml)
            numbers += int(
                std::count_if(row.begin(), row.end(), [](const exports::Cell &x) { return x.type == u("Number"); }));
        EXPECT_GT(numbers, 20); // the budget, the financing, the counts, the list's budgets

        // The justification as its text has it, not as the box wrapped it.
        const QString justification = paragraph + u("\nSegunda linha");
        EXPECT_TRUE(
            std::any_of(csv->begin(), csv->end(), [&](const QStringList &row) { return row.contains(justification); }));
        EXPECT_TRUE(exports::rowStarting(*xml, {justification}));
        EXPECT_TRUE(rtf->contains(u("Segunda linha")));
    }
}

} // namespace
