/*
 * Tests the cursor and editing rules of ClientDataSet. A new, empty dataset is already active in
 * Browse state. Insert opens a record before the current one, and append opens one at the end.
 * Edits go to a buffer until post; cancel throws the buffer away, and moving the cursor posts it.
 * Records count from 1, with 0 when none is visible. Values are converted and checked against each
 * field's kind, size and range. Filters and index orders change what recordCount and the cursor
 * see, and listeners are told of resets, cursor moves and in-place record changes.
 */
#include "fixtures.h"
#include "platform/text/conversion.h"
#include "platform/text/environment.h"

#include <gtest/gtest.h>

using namespace tv;
using namespace dstest;

namespace {

const QString kText = QStringLiteral("EAcoesDesenvolver");
const QString kYear = QStringLiteral("EAno");

// Builds a QStringList from UTF-8 literals for comparing with texts().
QStringList L(std::initializer_list<const char *> items)
{
    QStringList l;
    for (const char *s : items)
        l << QString::fromUtf8(s);
    return l;
}

TEST(DataSet, ActiveFromCreationAndEmpty)
{
    // With no records, recNo is 0 and the cursor is at both bof and eof. Deleting, setting a value
    // outside an edit, or naming an unknown field throws DataSetError.
    ClientDataSet ds(QStringLiteral("DSAcoesAnoCand3"), actionFields());
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.value(kText).isValid());
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);
    EXPECT_THROW(ds.deleteRecord(), DataSetError);
    EXPECT_THROW(ds.setValue(kText, QStringLiteral("x")), DataSetError); // not editing
    EXPECT_THROW(ds.value(QStringLiteral("NoSuchField")), DataSetError);
}

TEST(DataSet, InsertGoesBeforeTheCurrentRecordAndAppendAtTheEnd)
{
    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    addRow(ds, QStringLiteral("a"));
    addRow(ds, QStringLiteral("b"));
    EXPECT_EQ(ds.recNo(), 2);
    // The new record opens at the current position: with the cursor on "b" (record 2), the new
    // record becomes record 2 and "b" moves to 3.
    ds.insert(); // before "b"
    EXPECT_EQ(ds.recNo(), 2);
    ds.setValue(kText, QStringLiteral("new"));
    ds.post();
    EXPECT_EQ(texts(ds), L({"a", "new", "b"}));
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.text(kText), QStringLiteral("new"));

    ds.first();
    ds.insert();
    ds.setValue(kText, QStringLiteral("top"));
    ds.post();
    EXPECT_EQ(texts(ds), L({"top", "a", "new", "b"}));
    EXPECT_EQ(ds.recNo(), 1);

    ds.append();
    ds.setValue(kText, QStringLiteral("end"));
    ds.post();
    EXPECT_EQ(texts(ds), L({"top", "a", "new", "b", "end"}));
    EXPECT_EQ(ds.recNo(), 5);

    // Automatic numbers follow the order of posting, not of position.
    ds.first();
    // a, b, new, top and end were posted in that order as 1 to 5, so "top", now first, has 4 and
    // "end" has 5.
    EXPECT_EQ(ds.value(QStringLiteral("ENumero")).toInt(), 4);
    ds.last();
    EXPECT_EQ(ds.value(QStringLiteral("ENumero")).toInt(), 5);
}

TEST(DataSet, CancelAndEdit)
{
    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    addRow(ds, QStringLiteral("a"));
    addRow(ds, QStringLiteral("b"));
    ds.first();

    ds.append();
    ds.setValue(kText, QStringLiteral("discarded"));
    EXPECT_EQ(ds.recNo(), 3);
    // Cancelling an append drops the unposted record and returns to record 1, the one that was
    // current before append.
    ds.cancel();
    EXPECT_EQ(texts(ds), L({"a", "b"}));
    EXPECT_EQ(ds.recNo(), 1); // back on the record that was current
    EXPECT_EQ(ds.text(kText), QStringLiteral("a"));

    ds.edit();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Edit);
    ds.setValue(kText, QStringLiteral("changed"));
    EXPECT_EQ(ds.text(kText), QStringLiteral("changed")); // the buffer while editing
    EXPECT_EQ(texts(ds), L({"a", "b"}));                  // stored values unchanged until posted
    ds.cancel();
    EXPECT_EQ(ds.text(kText), QStringLiteral("a"));

    ds.edit();
    ds.setValue(kText, QStringLiteral("changed"));
    ds.post();
    EXPECT_EQ(texts(ds), L({"changed", "b"}));
    EXPECT_EQ(ds.recNo(), 1);

    // Moving the cursor posts a modified record.
    ds.edit();
    ds.setValue(kText, QStringLiteral("auto-posted"));
    // next posts the pending edit before it moves.
    ds.next();
    EXPECT_EQ(texts(ds), L({"auto-posted", "b"}));
    EXPECT_EQ(ds.recNo(), 2);
}

TEST(DataSet, EditOnAnEmptyDataSetInserts)
{
    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    // With no record to edit, edit starts an insert instead.
    ds.edit();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Insert);
    ds.setValue(kText, QStringLiteral("x"));
    ds.post();
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST(DataSet, DeleteMovesToTheNextRecordOrTheNewLast)
{
    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    for (const char *t : {"a", "b", "c"})
        addRow(ds, QString::fromLatin1(t));
    ds.setRecNo(2);
    // Deleting record 2 of a, b, c moves to "c", the next one. Deleting "c", now the last, moves
    // to "a", the new last. The final delete empties the dataset.
    ds.deleteRecord();
    EXPECT_EQ(texts(ds), L({"a", "c"}));
    EXPECT_EQ(ds.text(kText), QStringLiteral("c"));
    ds.deleteRecord();
    EXPECT_EQ(ds.text(kText), QStringLiteral("a"));
    ds.deleteRecord();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_TRUE(ds.eof());

    // Delete while inserting only drops the new record.
    addRow(ds, QStringLiteral("kept"));
    ds.insert();
    ds.deleteRecord();
    EXPECT_EQ(texts(ds), L({"kept"}));
}

TEST(DataSet, WalkFromFirstToEof)
{
    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    for (const char *t : {"a", "b", "c"})
        addRow(ds, QString::fromLatin1(t), 2020);
    // The walk of "same years": edit each record on the way.
    QStringList seen;
    ds.first();
    // Edit and post leave the cursor where it is, so next alone walks a, b and c until eof.
    while (!ds.eof()) {
        seen << ds.text(kText);
        ds.edit();
        ds.setValue(kYear, QStringLiteral("2024"));
        ds.post();
        ds.next();
    }
    EXPECT_EQ(seen, L({"a", "b", "c"}));
    EXPECT_EQ(texts(ds, kYear), L({"2024", "2024", "2024"}));
    // With three records, record numbers run from 1 to 3; 0 and 4 are refused.
    EXPECT_FALSE(ds.setRecNo(4));
    EXPECT_FALSE(ds.setRecNo(0));
}

TEST(DataSet, OnNewRecordRunsInInsertState)
{
    ClientDataSet ds(QStringLiteral("DSAcoesAnoCand3"), actionFields());
    int calls = 0;
    // Runs for both insert and append while the new record is open, so it can set defaults; the
    // year text is converted to a number.
    ds.OnNewRecord = [&](ClientDataSet &d) {
        ++calls;
        EXPECT_EQ(d.state(), ClientDataSet::State::Insert);
        d.setValue(kYear, QStringLiteral("2025"));
    };
    ds.insert();
    ds.setValue(kText, QStringLiteral("x"));
    ds.post();
    ds.append();
    ds.post();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(texts(ds, kYear), L({"2025", "2025"}));
}

TEST(DataSet, ValueConversionsAndLimits)
{
    ClientDataSet ds(QStringLiteral("DS"), actionFields() << FieldDef::string(QStringLiteral("NIF"), 9));
    ds.append();

    // Strings are cut to their size, in UTF-16 code units, never inside a surrogate pair.
    ds.setValue(QStringLiteral("NIF"), QStringLiteral("5012345678999"));
    EXPECT_EQ(ds.text(QStringLiteral("NIF")), QStringLiteral("501234567"));
    // Eight digits plus an emoji take 10 code units. Cutting at 9 would split the emoji's
    // surrogate pair, so the whole emoji is dropped, leaving 8.
    ds.setValue(QStringLiteral("NIF"), QStringLiteral("12345678") + QString::fromUcs4(U"\U0001F600"));
    EXPECT_EQ(ds.text(QStringLiteral("NIF")), QStringLiteral("12345678"));
    // The text field in actionFields holds 100 characters, so 150 become 100.
    ds.setValue(kText, QString(150, QChar(0xE7)));
    EXPECT_EQ(ds.text(kText).size(), 100);
    ds.setValue(kText, QString());
    EXPECT_TRUE(ds.value(kText).isValid()); // an empty text stays an empty text
    EXPECT_EQ(ds.text(kText), QString());

    // Integers: from text, with the field's range.
    ds.setValue(kYear, QStringLiteral(" 2024 "));
    EXPECT_EQ(ds.value(kYear).toInt(), 2024);
    EXPECT_EQ(ds.value(kYear).typeId(), QMetaType::Int);
    // Empty text makes an integer field null, unlike a string field.
    ds.setValue(kYear, QString());
    EXPECT_FALSE(ds.value(kYear).isValid());
    EXPECT_THROW(ds.setValue(kYear, QStringLiteral("20x4")), ConversionError);
    try {
        ds.setValue(kYear, 2016);
        FAIL();
    } catch (const DataSetError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("2016 is not a valid value for field 'EAno'. The allowed range is 2017 to 2100"));
    }
    // 40000 is above 32767, the largest 16-bit signed value.
    EXPECT_THROW(ds.setValue(QStringLiteral("ENumero"), 40000), DataSetError); // 16-bit

    // Dates: from QDate or from a short date text.
    ds.setValue(QStringLiteral("EData"), QStringLiteral("06/03/2019"));
    EXPECT_EQ(ds.value(QStringLiteral("EData")).toDate(), QDate(2019, 3, 6));
    EXPECT_EQ(ds.text(QStringLiteral("EData")), QStringLiteral("06/03/2019"));
    EXPECT_THROW(ds.setValue(QStringLiteral("EData"), QStringLiteral("2019-03-06")), ConversionError);
    ds.setValue(QStringLiteral("EData"), QDate());
    EXPECT_FALSE(ds.value(QStringLiteral("EData")).isValid());
}

class DataSetCurrency : public ::testing::TestWithParam<char>
{
protected:
    ScopedEnvironment m_env;
};

TEST_P(DataSetCurrency, TextUsesTheLocaleSeparator)
{
    const QChar sep = QLatin1Char(GetParam());
    // The other separator, used below as a thousands separator, which must be refused.
    const QChar other = sep == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    env().setDecimalSeparator(sep);
    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    ds.append();
    const QString f = QStringLiteral("EOrcamento");
    ds.setValue(f, QStringLiteral("1234") + sep + QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(ds.value(f).toDouble(), 1234.5);
    EXPECT_EQ(ds.text(f), QStringLiteral("1234") + sep + QStringLiteral("5"));
    ds.setValue(f, 0.123456); // four decimals kept
    // Currency keeps four decimals: 0.123456 is stored as 0.1235.
    EXPECT_DOUBLE_EQ(ds.value(f).toDouble(), 0.1235);
    ds.setValue(f, 1500.0);
    // Whole amounts are shown without decimals, unlike the model's two.
    EXPECT_EQ(ds.text(f), QStringLiteral("1500"));
    EXPECT_THROW(ds.setValue(f, QStringLiteral("1") + other + QStringLiteral("234") + sep + QStringLiteral("5")),
                 ConversionError);
    // A currency sign in the text is refused as well.
    EXPECT_THROW(ds.setValue(f, QStringLiteral("12€")), ConversionError);
}

// Runs the currency test once with a comma and once with a point.
INSTANTIATE_TEST_SUITE_P(BothSeparators, DataSetCurrency, ::testing::Values(',', '.'));

TEST(DataSet, FilterWithCountAndCursor)
{
    ClientDataSet ds(QStringLiteral("CLSEntidades"),
                     {FieldDef::string(QStringLiteral("NIF"), 9), FieldDef::string(QStringLiteral("TipoEntidade"), 1)});
    const char *rows[][2] = {{"501", "E"}, {"502", "N"}, {"503", "E"}, {"504", "X"}};
    for (auto &r : rows) {
        ds.append();
        ds.setValue(QStringLiteral("NIF"), QString::fromLatin1(r[0]));
        ds.setValue(QStringLiteral("TipoEntidade"), QString::fromLatin1(r[1]));
        ds.post();
    }
    QString wanted = QStringLiteral("E");
    // The filter reads wanted by reference, so changing it takes effect only when the filter runs
    // again, as refresh makes it do below.
    ds.setFilter([&](const RecordRef &r) { return r.text(QStringLiteral("TipoEntidade")) == wanted; });
    EXPECT_EQ(ds.recordCount(), 4); // not yet filtering
    ds.setFiltered(true);
    // With filtering on, recordCount counts only the passing records (501 and 503), while
    // totalRecordCount still counts all four. The cursor moves to the first passing record.
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.totalRecordCount(), 4);
    EXPECT_EQ(texts(ds, QStringLiteral("NIF")), L({"501", "503"}));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.text(QStringLiteral("NIF")), QStringLiteral("501"));

    // An edit that no longer passes takes the record out of sight.
    ds.edit();
    ds.setValue(QStringLiteral("TipoEntidade"), QStringLiteral("N"));
    // Changing 501 to "N" makes it fail the filter, leaving only 503.
    ds.post();
    EXPECT_EQ(texts(ds, QStringLiteral("NIF")), L({"503"}));

    wanted = QStringLiteral("Z");
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_TRUE(ds.eof());

    // Turning filtering off brings back all four records, with the cursor on record 1.
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.recNo(), 1);
}

TEST(DataSet, IndexOrder)
{
    ClientDataSet ds(QStringLiteral("CLSEntidades"),
                     {FieldDef::string(QStringLiteral("NIF"), 9), FieldDef::string(QStringLiteral("Nome"), 20)});
    // The index is set before any record, so each post places its record in NIF order.
    ds.setIndexFieldNames(QStringLiteral("NIF"));
    const char *rows[][2] = {{"503", "c"}, {"501", "a"}, {"502", "b1"}, {"502", "b2"}};
    for (auto &r : rows) {
        ds.append();
        ds.setValue(QStringLiteral("NIF"), QString::fromLatin1(r[0]));
        ds.setValue(QStringLiteral("Nome"), QString::fromLatin1(r[1]));
        ds.post();
        EXPECT_EQ(ds.text(QStringLiteral("NIF")), QString::fromLatin1(r[0])); // the cursor follows the record
    }
    // The two 502 records stay in the order they were posted.
    EXPECT_EQ(texts(ds, QStringLiteral("Nome")), L({"a", "b1", "b2", "c"})); // equal keys keep their order

    // A changed key moves its record.
    ds.first();
    ds.edit();
    // Changing "a" from 501 to 509 moves it to the end, and the cursor follows it to record 4.
    ds.setValue(QStringLiteral("NIF"), QStringLiteral("509"));
    ds.post();
    EXPECT_EQ(texts(ds, QStringLiteral("Nome")), L({"b1", "b2", "c", "a"}));
    EXPECT_EQ(ds.recNo(), 4);

    // An empty index restores the order of insertion, and the cursor stays on "a".
    ds.setIndexFieldNames(QString());
    EXPECT_EQ(texts(ds, QStringLiteral("Nome")), L({"c", "a", "b1", "b2"})); // order of insertion
    EXPECT_EQ(ds.text(QStringLiteral("Nome")), QStringLiteral("a"));         // cursor kept
    EXPECT_THROW(ds.setIndexFieldNames(QStringLiteral("Nope")), DataSetError);
}

TEST(DataSet, ListenersAreToldAndCanBeRemoved)
{
    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    QList<ClientDataSet::Change> seen;
    const int id = ds.addListener([&](ClientDataSet &, ClientDataSet::Change c) { seen << c; });
    // Appending a record reports both a Reset and a Cursor change.
    addRow(ds, QStringLiteral("a"));
    EXPECT_TRUE(seen.contains(ClientDataSet::Change::Reset));
    EXPECT_TRUE(seen.contains(ClientDataSet::Change::Cursor));
    seen.clear();
    ds.edit();
    ds.setValue(kText, QStringLiteral("b"));
    ds.post();
    EXPECT_TRUE(seen.contains(ClientDataSet::Change::Record));
    EXPECT_FALSE(seen.contains(ClientDataSet::Change::Reset)); // edited in place
    ds.removeListener(id);
    seen.clear();
    // After removeListener, the lambda hears nothing from emptyDataSet.
    ds.emptyDataSet();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(ds.recordCount(), 0);
}

} // namespace
