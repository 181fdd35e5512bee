// The record reader: empty text, missing children, amounts, dates in both orders, flags, and the writer formats.
#include "platform/xml/record.h"

#include "platform/text/conversion.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace tv::xml;

// Null text and empty text both give no record instead of throwing. Anything else that is not one
// well-formed root element throws RecordError: a lone blank, plain text, an unclosed or mismatched
// tag, two roots, or an entity reference, whether or not a DOCTYPE declares it.
TEST(XmlRecord, EmptyTextIsNoRecordAndBadXmlFails)
{
    EXPECT_FALSE(Record::parse(QString()).has_value());
    EXPECT_FALSE(Record::parse(QStringLiteral("")).has_value());
    for (const char *bad : {" ", "abc", "<a>", "<a></b>", "<a/><b/>",
                            "<!DOCTYPE a [<!ENTITY e \"x\">]><a><f>&e;</f></a>", "<a><f>&e;</f></a>"})
        EXPECT_THROW(Record::parse(QString::fromUtf8(bad)), RecordError) << bad;
}

TEST(XmlRecord, FieldsByExactNameMissingReadsEmpty)
{
    // The root holds flat fields. "nested" holds a child element so that reading it as text can be
    // checked to throw, and "nif" appears twice to pin down which occurrence is read.
    const auto r = Record::parse(
        QStringLiteral("<?xml version=\"1.0\"?><whatever><nomeentidade>Grupo &amp; Cia &lt;Sé&gt;</nomeentidade>"
                       "<email/><Email>upper</Email><multi>line one&#13;\nline two</multi><blank>  x  </blank>"
                       "<nested><a>1</a></nested><nif>1</nif><nif>2</nif></whatever>"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rootName(), QStringLiteral("whatever")); // the name is never checked
    EXPECT_EQ(r->text(u"nomeentidade"), QStringLiteral("Grupo & Cia <Sé>"));
    // An empty element reads as an empty string but still counts as present; has() is the only way
    // to tell <email/> from a field that is not there at all.
    EXPECT_EQ(r->text(u"email"), QString());
    EXPECT_TRUE(r->has(u"email"));
    EXPECT_EQ(r->text(u"Email"), QStringLiteral("upper")); // names are case-sensitive
    EXPECT_EQ(r->text(u"missing"), QString());
    EXPECT_FALSE(r->has(u"missing"));
    // The CR given as a character reference survives, and the raw LF after it stays an LF, so the
    // text ends up holding CR LF.
    EXPECT_EQ(r->text(u"multi"), QStringLiteral("line one\r\nline two"));
    EXPECT_EQ(r->text(u"blank"), QStringLiteral("  x  ")); // not trimmed
    EXPECT_EQ(r->text(u"nif"), QStringLiteral("1"));       // the first of that name
    EXPECT_THROW(r->text(u"nested"), RecordError);         // a field that holds elements
}

TEST(XmlRecord, Integers)
{
    const auto r = Record::parse(
        QStringLiteral("<r><a>07</a><b>-3</b><c></c><d>3,5</d><e>abc</e><f> 12 </f><g>2147483648</g></r>"));
    // A leading zero is accepted and dropped: "07" gives 7.
    EXPECT_EQ(r->integer(u"a"), 7);
    EXPECT_EQ(r->integer(u"b"), -3);
    // Blanks around the digits are tolerated when reading an integer, even though text() itself
    // does not trim.
    EXPECT_EQ(r->integer(u"f"), 12);
    // Empty text, a decimal comma, letters, 2147483648 (one past the largest 32-bit int) and a
    // missing field all throw ConversionError instead of defaulting to zero.
    for (const char16_t *bad : {u"c", u"d", u"e", u"g", u"missing"})
        EXPECT_THROW(r->integer(bad), tv::ConversionError);
    // The field is read a second time to check that the error message quotes the offending text.
    try {
        r->integer(u"e");
    } catch (const tv::ConversionError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' is not a valid integer value"));
    }
}

TEST(XmlRecord, Amounts)
{
    const auto r = Record::parse(
        QStringLiteral("<r><a>1500,75</a><b>0,00</b><c>-3,10</c><d>1500.75</d><e></e><f>1.500,75</f><g>12€</g>"
                       "<h>42</h></r>"));
    // A decimal comma and a decimal point are both accepted ("1500,75" and "1500.75" give the same
    // value), and a bare integer such as 42 reads as 42.
    EXPECT_DOUBLE_EQ(r->amount(u"a"), 1500.75);
    EXPECT_DOUBLE_EQ(r->amount(u"b"), 0);
    EXPECT_DOUBLE_EQ(r->amount(u"c"), -3.10);
    EXPECT_DOUBLE_EQ(r->amount(u"d"), 1500.75);
    EXPECT_DOUBLE_EQ(r->amount(u"h"), 42);
    // Empty text, a missing field, a point used as a thousands separator next to the comma
    // ("1.500,75") and a trailing currency sign all throw.
    for (const char16_t *bad : {u"e", u"f", u"g", u"missing"})
        EXPECT_THROW(r->amount(bad), tv::ConversionError);
    // amountText gives the same number with the separator the caller asks for, so "1500,75" asked
    // for with '.' becomes "1500.75".
    EXPECT_EQ(r->amountText(u"a", QLatin1Char('.')), QStringLiteral("1500.75"));
    EXPECT_EQ(r->amountText(u"a", QLatin1Char(',')), QStringLiteral("1500,75"));
}

TEST(XmlRecord, DatesDayFirstThenYearFirst)
{
    const struct
    {
        const char *text;
        QDate expected;
    } good[] = {
        {"15-03-2019", QDate(2019, 3, 15)},
        {"2019-03-15", QDate(2019, 3, 15)},
        {"15/03/2019", QDate(2019, 3, 15)}, // taken by position
        {"2019-03-15T00:00:00", QDate(2019, 3, 15)},
        {"01-12-2018 10:00:00", QDate(2018, 12, 1)}, // characters after the tenth are ignored
        {"29-02-2020", QDate(2020, 2, 29)},
        {"2020-02-29", QDate(2020, 2, 29)},
    };
    for (const auto &c : good) {
        const auto r = Record::parse(QStringLiteral("<r><data>%1</data></r>").arg(QString::fromLatin1(c.text)));
        EXPECT_EQ(r->date(u"data"), c.expected) << c.text;
    }
    // An empty or missing date field reads as an invalid QDate without throwing; only unreadable
    // text throws.
    const auto empty = Record::parse(QStringLiteral("<r><data/></r>"));
    EXPECT_FALSE(empty->date(u"data").isValid());
    EXPECT_FALSE(empty->date(u"missing").isValid());
    // Impossible calendar dates such as 31 February, an unpadded day or month, a two-digit year
    // and month 13 all throw rather than being rolled over or guessed.
    for (const char *bad : {"31-02-2019", "2019-02-31", "1-3-2019", "abc", "15-03-19", "2019/13/01"}) {
        const auto r = Record::parse(QStringLiteral("<r><data>%1</data></r>").arg(QString::fromLatin1(bad)));
        EXPECT_THROW(r->date(u"data"), tv::ConversionError) << bad;
    }
}

TEST(XmlRecord, DateTimes)
{
    const struct
    {
        const char *text;
        QDateTime expected;
    } good[] = {
        {"15-03-2019 10:20:30", QDateTime(QDate(2019, 3, 15), QTime(10, 20, 30))},
        {"15/03/2019 10:20:30", QDateTime(QDate(2019, 3, 15), QTime(10, 20, 30))},
        {"2019-03-15 10:20:30", QDateTime(QDate(2019, 3, 15), QTime(10, 20, 30))},
        {"2019-03-15T10:20:30.250", QDateTime(QDate(2019, 3, 15), QTime(10, 20, 30, 250))},
        {"15-03-2019 9:05", QDateTime(QDate(2019, 3, 15), QTime(9, 5))},
        {"15-03-2019", QDateTime(QDate(2019, 3, 15), QTime(0, 0))},
    };
    // parseRecordDateTime reports failure as an empty optional. A date with no time reads as
    // midnight, seconds and milliseconds are optional, and the hour may have a single digit.
    for (const auto &c : good)
        EXPECT_EQ(parseRecordDateTime(QString::fromLatin1(c.text)), c.expected) << c.text;
    // Empty text, hour 25, trailing words, and a time glued to the year with no blank all give no
    // value.
    for (const char *bad : {"", "15-03-2019 25:00:00", "15-03-2019 10:20:30 x", "15-03-201910:20", "agora"})
        EXPECT_FALSE(parseRecordDateTime(QString::fromLatin1(bad)).has_value()) << bad;
    const auto r = Record::parse(QStringLiteral("<r><d>x</d><e/></r>"));
    // Through the record, unreadable text throws, but an empty element gives an invalid QDateTime.
    EXPECT_THROW(r->dateTime(u"d"), tv::ConversionError);
    EXPECT_FALSE(r->dateTime(u"e").isValid());
}

TEST(XmlRecord, YesFlag)
{
    const auto r = Record::parse(QStringLiteral("<r><a>S</a><b>s</b><c>N</c><d> S</d><e/></r>"));
    // Only an exact upper-case S is true. Lower case, N, a leading blank, an empty element and a
    // missing field are all false, never an error.
    EXPECT_TRUE(r->yes(u"a"));
    for (const char16_t *no : {u"b", u"c", u"d", u"e", u"missing"})
        EXPECT_FALSE(r->yes(no));
}

TEST(XmlRecord, WriterFormatsReadBack)
{
    // Dates are written day first with a two-digit day and month, and an invalid date writes as an
    // empty string.
    EXPECT_EQ(formatRecordDate(QDate(2019, 3, 6)), QStringLiteral("06-03-2019"));
    EXPECT_EQ(formatRecordDate(QDate()), QString());
    EXPECT_EQ(formatRecordDateTime(QDateTime(QDate(2019, 3, 6), QTime(7, 8, 9))),
              QStringLiteral("06-03-2019 07:08:09"));
    // Amounts always get two decimals and a comma, rounded as the decimal text reads: 1.005 gives
    // 1,01 and 2.675 gives 2,68, although neither is exact in binary. -0.004 gives 0,00 with no
    // minus sign, and 9.995 carries into the integer part as 10,00.
    const struct
    {
        double value;
        const char *text;
    } amounts[] = {{1500.75, "1500,75"},
                   {0, "0,00"},
                   {-3.1, "-3,10"},
                   {1.005, "1,01"},
                   {2.675, "2,68"},
                   {0.004, "0,00"},
                   {-0.004, "0,00"},
                   {9.995, "10,00"},
                   {1234567.891, "1234567,89"},
                   {0.5, "0,50"},
                   {99999999.999, "100000000,00"}};
    for (const auto &a : amounts)
        EXPECT_EQ(formatRecordAmount(a.value), QString::fromLatin1(a.text)) << a.text;

    // The text field holds &, <, > and CR LF, which must come back unchanged after parsing. The
    // empty string must write a field that reads back empty, and the qint64 overload must write
    // digits that integer() reads.
    RecordWriter w(u"entidade");
    w.add(u"nif", QStringLiteral("501234567"))
        .add(u"nomeentidade", QStringLiteral("A & B <C>\r\nD"))
        .add(u"vazio", QString())
        .add(u"nosocios", qint64(12))
        .add(u"data", formatRecordDate(QDate(2018, 1, 1)))
        .add(u"total", formatRecordAmount(10.5));
    // Reading the writer's output back checks each writer format against its reader: text,
    // integer, date and amount.
    const auto r = Record::parse(w.text());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rootName(), QStringLiteral("entidade"));
    EXPECT_EQ(r->text(u"nif"), QStringLiteral("501234567"));
    EXPECT_EQ(r->text(u"nomeentidade"), QStringLiteral("A & B <C>\r\nD"));
    EXPECT_EQ(r->text(u"vazio"), QString());
    EXPECT_EQ(r->integer(u"nosocios"), 12);
    EXPECT_EQ(r->date(u"data"), QDate(2018, 1, 1));
    EXPECT_DOUBLE_EQ(r->amount(u"total"), 10.5);
}

TEST(XmlRecord, MutatedInputOnlyEverThrowsRecordError)
{
    RecordWriter w(u"r");
    w.add(u"nome", QStringLiteral("A & <B> \u00e7\r\n"))
        .add(u"data", QStringLiteral("01-02-2020"))
        .add(u"n", qint64(5));
    const QString good = w.text();
    // The fixed seed makes the 3000 mutations the same on every run, so a failure can be
    // reproduced.
    QRandomGenerator rng(4242);
    for (int i = 0; i < 3000; ++i) {
        QString m = good;
        // Each round applies one to three edits. Each edit either overwrites one character with a
        // 7-bit code, control characters included, or deletes up to five characters from a random
        // position.
        for (int k = 0, n = 1 + int(rng.bounded(3)); k < n; ++k) {
            const int pos = int(rng.bounded(m.size()));
            if (rng.bounded(2))
                m[pos] = QChar(char16_t(rng.bounded(0x80)));
            else
                m.remove(pos, int(rng.bounded(6)));
        }
        // Any exception other than RecordError escapes the loop and fails the test, and a mutation
        // that leaves no record is also allowed. Reading fields() makes the parsed record actually
        // get used.
        try {
            if (auto r = Record::parse(m))
                (void)r->fields().size();
        } catch (const RecordError &) {
        }
    }
}
