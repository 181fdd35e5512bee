// Record answers written and read through the operation table: both sides name an operation's elements only as
// its row lists them, so a rename on one side cannot leave the other reading an element that is not there.
#include "service/records.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace tv::service;

namespace {

QString l1(std::string_view s)
{
    return QLatin1StringView(s.data(), qsizetype(s.size()));
}

// Catches the misuse reports of the table (instead of the test binary's handler, which fails the test).
class Misuses
{
public:
    Misuses() : m_previous(setRecordMisuseHandler(&Misuses::record)) { seen().clear(); }
    ~Misuses() { setRecordMisuseHandler(m_previous); }
    static std::vector<std::string> &seen()
    {
        static std::vector<std::string> s;
        return s;
    }

private:
    static void record(const std::string &m) { seen().push_back(m); }
    RecordMisuseHandler m_previous;
};

TEST(ServiceRecords, EveryRecordTheServerWritesTheClientReadsBackThroughTheTable)
{
    int records = 0;
    for (const OperationDef &op : operations(Interface::Data)) {
        // An operation's row either has both a record root and record fields or neither; the loop
        // relies on this to tell record answers from the rest.
        ASSERT_EQ(op.recordFields.empty(), op.recordRoot.empty()) << op.name;
        if (op.recordFields.empty())
            continue;
        ++records;
        RecordBuilder w(op.name);
        int i = 0;
        // Each value holds markup characters, a non-ASCII letter, CR LF and the field's index. The
        // round trip must escape and restore them all, and the index makes every field's value
        // distinct, so a reader taking a neighbour's element fails the comparison.
        for (std::string_view f : op.recordFields)
            w.add(f, QStringLiteral("<%1> & é\r\n%2").arg(l1(f)).arg(i++));
        // Elements the row lists in recordAlso are written beside the fields but never read back
        // here; this only checks that the builder accepts them.
        for (std::string_view f : op.recordAlso)
            w.add(f, QStringLiteral("também"));
        const QString text = w.xml();
        // The answer opens directly with the row's root element, with no declaration or attributes
        // before it.
        EXPECT_TRUE(text.startsWith(QLatin1Char('<') + l1(op.recordRoot) + QLatin1Char('>'))) << op.name;
        const auto r = RecordReader::parse(op.name, text);
        ASSERT_TRUE(r) << op.name;
        // The index restarts so the expected values match the ones written above, field for field.
        i = 0;
        for (std::string_view f : op.recordFields) {
            EXPECT_TRUE(r->has(l1(f))) << op.name << " " << f;
            EXPECT_EQ(r->text(l1(f)), QStringLiteral("<%1> & é\r\n%2").arg(l1(f)).arg(i++)) << op.name << " " << f;
        }
    }
    // The count pins how many Data operations answer a record; giving another row record fields
    // changes it.
    EXPECT_EQ(records, 20);
}

TEST(ServiceRecords, ANameTheRowDoesNotListFailsOnEitherSide)
{
    const struct
    {
        const char *op;
        const char *name;
        bool read;    // the client may ask for it
        bool written; // the server may write it
    } cases[] = {
        {"LeEntidade", "meritoculturaldiariorep", true, true},
        {"LeEntidade", "meritovavevidediariorep", false, true}, // written besides, for the other spelling
        {"LeEntidade", "nomentidade", false, false},
        {"LeEntidade", "NomeEntidade", false, false}, // the write parameter's name, not the element's
        {"login", "nif", true, true},
        {"LeApoio_Financeiro", "numero", true, true},
        {"LeAuto_Avaliacao", "numero", false, false}, // another operation's element
        {"LeOrcam_Apoio_Financeiro", "des_equipamento", true, true},
        {"LeAtividades_Ano_Anterior", "local", true, true},
        {"LeAtividades_Ano_Anterior", "local_", false, false},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // A fresh Misuses per case clears the shared list, so the count checked below is this
        // case's alone.
        Misuses misuses;
        // The root here is "r", not the row's root, and parse still succeeds; only the element
        // names are checked against the row.
        const auto r = RecordReader::parse(c.op, QStringLiteral("<r><%1>x</%1></r>").arg(name));
        ASSERT_TRUE(r);
        if (c.read) {
            EXPECT_EQ(r->text(name), QStringLiteral("x")) << c.op << " " << c.name;
        } else {
            // For a name the client may not read, each of text, has and integer reports a misuse
            // and then throws, which makes three reports.
            EXPECT_THROW(r->text(name), std::logic_error) << c.op << " " << c.name;
            EXPECT_THROW(r->has(name), std::logic_error) << c.op << " " << c.name;
            EXPECT_THROW(r->integer(name), std::logic_error) << c.op << " " << c.name;
        }
        RecordBuilder w(c.op);
        if (c.written)
            EXPECT_NO_THROW(w.add(c.name, QStringLiteral("x"))) << c.op << " " << c.name;
        else
            EXPECT_THROW(w.add(c.name, QStringLiteral("x")), std::logic_error) << c.op << " " << c.name;
        // Three reports from the reader's calls when the name is not readable, one from add when
        // it is not writable; "nomentidade" gives 3 + 1 = 4, "meritovavevidediariorep" 0 + 0 = 0.
        const size_t expected = (c.read ? 0 : 3) + (c.written ? 0 : 1);
        ASSERT_EQ(Misuses::seen().size(), expected) << c.op << " " << c.name;
        // Every report names the operation and the element in the same phrase, whichever side made
        // it.
        for (const std::string &m : Misuses::seen())
            EXPECT_NE(m.find(std::string(c.op) + " answers no record element \"" + c.name + "\""), std::string::npos)
                << m;
    }
}

TEST(ServiceRecords, TheServerWritesEveryElementTheClientReadsAndOnlyRecordAnswers)
{
    Misuses misuses;
    // A record with none of its fields added is refused at xml().
    EXPECT_THROW(RecordBuilder("LeJustificacao_Candidatura").xml(), std::logic_error);
    RecordBuilder half("leSubmissoes");
    // An empty value is still a value: it comes out as a self-closed element, as the expected text
    // two steps on shows.
    half.add("data", QString());
    // With "utilizador" still missing, xml() refuses the record, so a half-written answer never
    // leaves the builder.
    EXPECT_THROW(half.xml(), std::logic_error);
    half.add("utilizador", QStringLiteral("123456789"));
    EXPECT_EQ(half.xml(), QStringLiteral("<submissao><data/><utilizador>123456789</utilizador></submissao>"));
    // Operations whose answer is no record, and names that are no operation.
    for (const char *op : {"InserirEntidade", "Submeter", "LeEntidadeHistorial", "leUtilizadores", "LeEntidades"}) {
        // Each of the five names is refused by both the builder and the reader, which makes ten
        // reports; with the two xml() refusals above that is the twelve counted below.
        EXPECT_THROW(RecordBuilder{op}, std::logic_error) << op;
        EXPECT_THROW(RecordReader::parse(op, QStringLiteral("<r/>")), std::logic_error) << op;
    }
    EXPECT_EQ(Misuses::seen().size(), 12u);
}

TEST(ServiceRecords, TheReaderKeepsTheRecordRules)
{
    // Empty text is no answer: parse yields an empty result rather than throwing.
    EXPECT_FALSE(RecordReader::parse("LeEntidade", QString()));
    // Text that is not XML throws tv::xml::RecordError, not the std::logic_error used for misuse.
    EXPECT_THROW(RecordReader::parse("LeEntidade", QStringLiteral("não é XML")), tv::xml::RecordError);
    const auto r = RecordReader::parse("LeAtividades_A_Desenvolver",
                                       QStringLiteral("<x><orcamento>1500,75</orcamento><ano_atividade> 2025 "
                                                      "</ano_atividade></x>"));
    ASSERT_TRUE(r);
    // The decimal comma is accepted: "1500,75" reads as 1500.75.
    EXPECT_DOUBLE_EQ(r->amount(u"orcamento"), 1500.75);
    // Blanks around a number are trimmed: " 2025 " reads as 2025.
    EXPECT_EQ(r->integer(u"ano_atividade"), 2025);
    EXPECT_EQ(r->text(u"objetivos"), QString()); // listed but not answered: the empty text
    EXPECT_FALSE(r->has(u"objetivos"));
    EXPECT_EQ(r->operation().name, "LeAtividades_A_Desenvolver");
}

} // namespace
