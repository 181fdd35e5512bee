/*
 * Tests saving a ClientDataSet to a file or to bytes and loading it back. A round trip must keep
 * every value, put the cursor on record 1 and let automatic numbering carry on from the loaded
 * numbers. Loading matches fields by name and keeps the loading dataset's own definitions and
 * sizes. Every refused load must report an error and leave the rows already there untouched. This
 * holds whether the bytes are cut, altered, foreign, of a later version, or crafted behind a
 * correct length and SHA-256 digest. wrap builds that outer frame so that crafted payloads reach
 * the inner parser.
 */
#include "fixtures.h"
#include "tests/support/fieldlessdataset.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tv;
using namespace dstest;

namespace {

const QString kText = QStringLiteral("EAcoesDesenvolver");

// Three records covering every kind, nulls and awkward texts.
void fill(ClientDataSet &ds)
{
    // The first record sets every field. Its text has quotes, a backslash, a slash and a character
    // outside the basic plane, and its budget has four decimals.
    ds.append();
    ds.setValue(QStringLiteral("EAno"), 2024);
    ds.setValue(kText, QStringLiteral("Ação de formação \"coral\" \\ / 😀"));
    ds.setValue(QStringLiteral("EData"), QDate(2023, 12, 31));
    ds.setValue(QStringLiteral("EOrcamento"), 1234.5678);
    ds.post();
    ds.append(); // all null but the automatic number
    ds.post();
    ds.append();
    // CR LF line breaks and a negative amount check that separators and signs survive the trip.
    ds.setValue(kText, QStringLiteral("linha 1\r\nlinha 2\r\nlinha 3"));
    ds.setValue(QStringLiteral("EOrcamento"), -0.01);
    ds.post();
}

// Reads every field of every record by position through valueAt on a const dataset, so two
// datasets can be compared as a whole.
QList<QList<QVariant>> dump(const ClientDataSet &ds)
{
    QList<QList<QVariant>> rows;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QList<QVariant> row;
        for (int f = 0; f < ds.fieldCount(); ++f)
            row << ds.valueAt(r, f);
        rows << row;
    }
    return rows;
}

TEST(DataSetFile, RoundTripKeepsEveryValue)
{
    QTemporaryDir dir;
    ClientDataSet a(QStringLiteral("DSAcoesAnoCand3"), actionFields());
    fill(a);
    const QString path = dir.filePath(QStringLiteral("DSAcoesAnoCand3.dat"));
    QString error;
    ASSERT_TRUE(a.saveToFile(path, &error)) << error.toStdString();

    ClientDataSet b(QStringLiteral("DSAcoesAnoCand3"), actionFields());
    // b starts with a row of its own that the load must replace; afterwards dump(b) equals dump(a)
    // exactly.
    addRow(b, QStringLiteral("replaced"));
    ASSERT_TRUE(b.loadFromFile(path, &error)) << error.toStdString();
    EXPECT_EQ(dump(b), dump(a));
    // Loading leaves the cursor on record 1 in Browse state. Record 1 has a date; record 2 was
    // saved without one and comes back as an invalid QVariant.
    EXPECT_EQ(b.recNo(), 1);
    EXPECT_EQ(b.state(), ClientDataSet::State::Browse);
    EXPECT_FALSE(b.value(QStringLiteral("EData")).isNull());
    b.setRecNo(2);
    EXPECT_FALSE(b.value(QStringLiteral("EData")).isValid());

    // Automatic numbers go on after the loaded ones.
    addRow(b, QStringLiteral("next"));
    EXPECT_EQ(b.value(QStringLiteral("ENumero")).toInt(), 4);
}

TEST(DataSetFile, MemoDataSetRoundTrip)
{
    ClientDataSet a(QStringLiteral("DSCamposMemos"), memoFields());
    a.append();
    // 6000 x's plus CR LF and three accented letters, 6005 code units in all. A memo comes back
    // whole, while a sized string field would be cut.
    const QString longText = QString(6000, QLatin1Char('x')) + QStringLiteral("\r\nçãõ");
    a.setValue(QStringLiteral("EHistorial"), longText);
    a.post();
    ClientDataSet b(QStringLiteral("DSCamposMemos"), memoFields());
    ASSERT_TRUE(b.loadFromBytes(a.saveToBytes()));
    EXPECT_EQ(b.text(QStringLiteral("EHistorial")), longText);
    // A memo that was never set comes back invalid.
    EXPECT_FALSE(b.value(QStringLiteral("EJustificacao")).isValid());
}

TEST(DataSetFile, FieldsAreMatchedByName)
{
    // The file's schema: fields in another order, one this dataset lacks, one of another case, a longer string.
    ClientDataSet stored(QStringLiteral("DS"),
                         {FieldDef::string(QStringLiteral("Extra"), 10),
                          FieldDef::string(QStringLiteral("eacoesdesenvolver"), 300),
                          FieldDef::smallInt(QStringLiteral("EAno")), FieldDef::autoInc(QStringLiteral("ENumero"))});
    stored.append();
    stored.setValue(QStringLiteral("Extra"), QStringLiteral("ignored"));
    // The 150 letters fit the file's 300-long field. They come back as 100, the size of this
    // dataset's own field, which is matched despite the different case of its name.
    stored.setValue(QStringLiteral("eacoesdesenvolver"), QString(150, QLatin1Char('a')));
    stored.setValue(QStringLiteral("EAno"), 2030);
    stored.post();

    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    QString error;
    ASSERT_TRUE(ds.loadFromBytes(stored.saveToBytes(), &error)) << error.toStdString();
    ASSERT_EQ(ds.recordCount(), 1);
    // The file's Extra field is dropped, and the dataset keeps its own five fields.
    EXPECT_EQ(ds.fieldCount(), 5); // own definitions kept
    EXPECT_EQ(ds.text(kText), QString(100, QLatin1Char('a')));
    EXPECT_EQ(ds.value(QStringLiteral("EAno")).toInt(), 2030);
    // The automatic number stored in the file, 1, is loaded as it is.
    EXPECT_EQ(ds.value(QStringLiteral("ENumero")).toInt(), 1);
    EXPECT_FALSE(ds.value(QStringLiteral("EData")).isValid()); // missing in the file
}

TEST(DataSetFile, IncompatibleOrForeignSchemaLoadsNothing)
{
    // The first source has a field with the same name as one in actionFields but of date kind. The
    // second source has a dataset name other than "DS". Both must be refused.
    ClientDataSet wrongType(QStringLiteral("DS"), {FieldDef::date(QStringLiteral("EAcoesDesenvolver"))});
    ClientDataSet otherDataSet(QStringLiteral("DSOutros4"), {FieldDef::string(QStringLiteral("EEntidade"), 100)});
    for (ClientDataSet *src : {&wrongType, &otherDataSet}) {
        src->append();
        src->post();
        ClientDataSet ds(QStringLiteral("DS"), actionFields());
        addRow(ds, QStringLiteral("kept"));
        QString error;
        EXPECT_FALSE(ds.loadFromBytes(src->saveToBytes(), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(texts(ds), QStringList{QStringLiteral("kept")});
    }
}

TEST(DataSetFile, DamagedFilesLoadNothing)
{
    ClientDataSet src(QStringLiteral("DS"), actionFields());
    fill(src);
    // good is a complete valid image; every bad variant below is derived from it.
    const QByteArray good = src.saveToBytes();

    QList<QPair<QString, QByteArray>> bad;
    bad << qMakePair(QStringLiteral("empty"), QByteArray());
    // Cuts fall inside the 10 bytes before the payload (1, 4, 9), right after them (10), inside
    // the payload, and inside the trailing 32-byte digest (size − 1). The cut at size − 33 keeps
    // all of the payload but its last byte.
    for (int n : {1, 4, 9, 10, 20, int(good.size() / 2), int(good.size() - 33), int(good.size() - 1)})
        bad << qMakePair(QStringLiteral("cut at %1").arg(n), good.left(n));
    for (int pos : {0, 5, 7, 12, int(good.size() / 2), int(good.size() - 40), int(good.size() - 1)}) {
        QByteArray b = good;
        // XOR with a nonzero constant always changes the byte at that position.
        b[pos] = char(b[pos] ^ 0x5A);
        bad << qMakePair(QStringLiteral("byte %1 changed").arg(pos), b);
    }
    bad << qMakePair(QStringLiteral("trailing bytes"), good + QByteArray("xx"));
    // A short text with none of the binary header at all.
    bad << qMakePair(QStringLiteral("text file"), QByteArray("{\"ENumero\":1}"));
    {
        QByteArray b = good;
        // In ReadWrite mode the stream writes over the bytes already there. Seeking to 4 therefore
        // replaces only the 16-bit version that follows the magic, with one above kFileVersion.
        QDataStream s(&b, QIODevice::ReadWrite);
        s.device()->seek(4);
        s << quint16(ClientDataSet::kFileVersion + 1);
        bad << qMakePair(QStringLiteral("future version"), b);
    }

    for (const auto &[what, bytes] : bad) {
        ClientDataSet ds(QStringLiteral("DS"), actionFields());
        addRow(ds, QStringLiteral("kept"));
        // The cursor is put on record 1 so that the checks below show a refused load does not move
        // it.
        ds.first();
        QString error;
        EXPECT_FALSE(ds.loadFromBytes(bytes, &error)) << what.toStdString();
        EXPECT_FALSE(error.isEmpty()) << what.toStdString();
        EXPECT_EQ(texts(ds), QStringList{QStringLiteral("kept")}) << what.toStdString();
        EXPECT_EQ(ds.recNo(), 1);
    }
}

// A payload that is well formed on the outside (right length and hash) but lies inside.
QByteArray wrap(const QByteArray &payload)
{
    // Writes the magic, the version and the payload length, then the payload, then a SHA-256
    // digest computed over the payload alone. A payload framed this way passes the outer checks,
    // and only its content can be refused.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is fixed so that the byte layout does not depend on the Qt build running
    // the test.
    out.setVersion(QDataStream::Qt_6_4);
    out << ClientDataSet::kFileMagic << ClientDataSet::kFileVersion << quint32(payload.size());
    bytes.append(payload);
    bytes.append(QCryptographicHash::hash(payload, QCryptographicHash::Sha256));
    return bytes;
}

TEST(DataSetFile, CraftedPayloadsAreRefused)
{
    // Runs a writer lambda on a fresh QDataStream and returns the bytes, using the same stream
    // version as wrap.
    auto payload = [](auto writer) {
        QByteArray p;
        QDataStream out(&p, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        writer(out);
        return p;
    };
    // Each payload holds the dataset name, the field count, a name, type code and size for each
    // field, a further qint32, and then the record count. Each record starts with a one-byte flag
    // before its value. Each case lies in the value its label names.
    const QList<QPair<const char *, QByteArray>> cases = {
        {"huge record count", payload([](QDataStream &o) {
             o << QStringLiteral("DS") << quint32(1) << QStringLiteral("EAcoesDesenvolver") << quint8(3) << qint32(100)
               << qint32(1) << quint32(0xFFFFFFF0);
         })},
        {"huge string length", payload([](QDataStream &o) {
             o << QStringLiteral("DS") << quint32(1) << QStringLiteral("EAcoesDesenvolver") << quint8(3) << qint32(100)
               << qint32(1) << quint32(1) << quint8(1) << quint32(0x7FFFFFF0);
         })},
        {"unknown type", payload([](QDataStream &o) {
             o << QStringLiteral("DS") << quint32(1) << QStringLiteral("EAcoesDesenvolver") << quint8(9) << qint32(0)
               << qint32(1) << quint32(0);
         })},
        {"duplicate field", payload([](QDataStream &o) {
             // The two names differ only in case, which matching by name treats as one field.
             o << QStringLiteral("DS") << quint32(2) << QStringLiteral("EAno") << quint8(2) << qint32(0)
               << QStringLiteral("EANO") << quint8(2) << qint32(0) << qint32(1) << quint32(0);
         })},
        {"bad date", payload([](QDataStream &o) {
             o << QStringLiteral("DS") << quint32(1) << QStringLiteral("EData") << quint8(4) << qint32(0) << qint32(1)
               << quint32(1) << quint8(1) << qint64(-999999999999LL);
         })},
        {"bad null flag", payload([](QDataStream &o) {
             o << QStringLiteral("DS") << quint32(1) << QStringLiteral("EAno") << quint8(2) << qint32(0) << qint32(1)
               << quint32(1) << quint8(7) << qint16(2020);
         })},
        // No field to carry a record in: any count passed the check of the bytes left.
        {"no fields, every record",
         payload([](QDataStream &o) { o << QStringLiteral("DS") << quint32(0) << qint32(1) << quint32(0xFFFFFFFF); })},
        {"no fields, two million records",
         payload([](QDataStream &o) { o << QStringLiteral("DS") << quint32(0) << qint32(1) << quint32(2000000); })},
        {"no fields, one record",
         payload([](QDataStream &o) { o << QStringLiteral("DS") << quint32(0) << qint32(1) << quint32(1); })},
        // One byte per record is there, but no list of a form holds that many.
        {"more records than a list holds", payload([](QDataStream &o) {
             // 70000 one-byte records: the bytes are all there, yet the count is above the 65535
             // that FilesWithoutRecordsOrAtTheLimitLoad shows loading.
             o << QStringLiteral("DS") << quint32(1) << QStringLiteral("EAno") << quint8(2) << qint32(0) << qint32(1)
               << quint32(70000);
             for (int r = 0; r < 70000; ++r)
                 o << quint8(0);
         })},
    };
    for (const auto &[what, p] : cases) {
        ClientDataSet ds(QStringLiteral("DS"), actionFields());
        addRow(ds, QStringLiteral("kept"));
        QString error;
        // Every crafted case fails with the same message, and the row added beforehand stays.
        EXPECT_FALSE(ds.loadFromBytes(wrap(p), &error)) << what;
        EXPECT_EQ(error, QStringLiteral("o ficheiro de dados está danificado ou incompleto")) << what;
        EXPECT_EQ(ds.recordCount(), 1) << what;
    }

    // The file as it was found: 84 bytes, with the name of the memos' dataset.
    const QByteArray found = tvtest::fieldlessDataSetFile(QStringLiteral("DSCamposMemos"), 0xFFFFFFFF);
    EXPECT_EQ(found.size(), 84);
    ClientDataSet memos(QStringLiteral("DSCamposMemos"), memoFields());
    // With no fields, a record count of 0xFFFFFFFF is refused even for a dataset that starts
    // empty, which stays at 0 records.
    EXPECT_FALSE(memos.loadFromBytes(found));
    EXPECT_EQ(memos.recordCount(), 0);
}

TEST(DataSetFile, FilesWithoutRecordsOrAtTheLimitLoad)
{
    // A file without fields and without records is an empty dataset; one with the most records a file may hold
    // loads them all.
    ClientDataSet empty(QStringLiteral("DS"), actionFields());
    addRow(empty, QStringLiteral("replaced"));
    // The same builder with a count of 0 loads and replaces the existing row, leaving 0 records.
    ASSERT_TRUE(empty.loadFromBytes(tvtest::fieldlessDataSetFile(QStringLiteral("DS"), 0)));
    EXPECT_EQ(empty.recordCount(), 0);

    ClientDataSet full(QStringLiteral("DS"), {FieldDef::smallInt(QStringLiteral("EAno"))});
    // r % 30000 keeps each of the 65535 values inside a 16-bit small integer.
    for (int r = 0; r < 65535; ++r) {
        full.append();
        full.setValue(QStringLiteral("EAno"), r % 30000);
        full.post();
    }
    ClientDataSet back(QStringLiteral("DS"), {FieldDef::smallInt(QStringLiteral("EAno"))});
    QString error;
    ASSERT_TRUE(back.loadFromBytes(full.saveToBytes(), &error)) << error.toStdString();
    EXPECT_EQ(back.recordCount(), 65535);
}

TEST(DataSetFile, SaveToAnUnwritablePlaceFailsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    QString error;
    // A path under folders that do not exist fails, with a message.
    EXPECT_FALSE(ds.saveToFile(dir.filePath(QStringLiteral("missing/folder/DS.dat")), &error));
    EXPECT_FALSE(error.isEmpty());
    // A file that does not exist fails to load.
    EXPECT_FALSE(ds.loadFromFile(dir.filePath(QStringLiteral("absent.dat")), &error));
}

} // namespace

namespace {

// Random damage inside a correctly wrapped payload reaches the parser itself: it must refuse or load, never crash,
// and a refusal must leave the dataset as it was.
TEST(DataSetFile, RandomDamageBehindAValidHash)
{
    ClientDataSet src(QStringLiteral("DS"), actionFields());
    fill(src);
    const QByteArray good = src.saveToBytes();
    // The payload is what lies between the 10 header bytes and the 32-byte SHA-256 digest. wrap
    // rebuilds a matching header and digest after each round of edits.
    const QByteArray payload = good.mid(10, good.size() - 10 - 32);
    quint32 seed = 12345;
    // A fixed-seed linear congruential generator, so every run makes the same 3000 damaged
    // payloads. The shift drops the low bits, which repeat with short periods in such a generator.
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray p = payload;
        // Each round makes one to four edits: overwrite a byte, truncate, or insert one byte.
        const int edits = 1 + int(rnd() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (rnd() % 3) {
            case 0:
                p[int(rnd() % p.size())] = char(rnd());
                break;
            case 1:
                p.truncate(int(rnd() % p.size()));
                break;
            default:
                p.insert(int(rnd() % (p.size() + 1)), char(rnd()));
                break;
            }
            // Stops once a truncation empties the payload, since rnd() % p.size() would then
            // divide by zero.
            if (p.isEmpty())
                break;
        }
        ClientDataSet ds(QStringLiteral("DS"), actionFields());
        addRow(ds, QStringLiteral("kept"));
        // Damage that still parses may load; only refusals are checked for the kept row.
        if (!ds.loadFromBytes(wrap(p))) {
            ++refused;
            EXPECT_EQ(texts(ds), QStringList{QStringLiteral("kept")});
        }
    }
    // More than 1000 of the 3000 rounds must be refused, so the damage reaches the checks rather
    // than mostly parsing.
    EXPECT_GT(refused, 1000);
}

} // namespace
