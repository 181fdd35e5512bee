/*
 * Tests DataSetModel, which shows a ClientDataSet through a list of DataColumn definitions. Each
 * test sets the columns before the dataset. The model reads rows and cells from the dataset,
 * formats dates and currency, and follows posts, in-place edits, deletions, filters and cursor
 * moves made on the dataset. Cursor moves made by code are reported through currentRowChanged;
 * only setCurrentFromUser also raises rowChosenByUser. The model lets go of a dataset once that
 * dataset is destroyed.
 */
#include "fixtures.h"
#include "platform/data/dataset_model.h"
#include "platform/text/environment.h"

#include <gtest/gtest.h>

using namespace tv;
using namespace dstest;

namespace {

QVector<DataColumn> actionColumns()
{
    // Each column gives the field name, a caption, a width, whether it is visible and a display
    // kind. ENumero is the only hidden column and the only one with its own caption.
    return {
        {QStringLiteral("ENumero"), QStringLiteral("Número"), 64, false, DataColumn::Text},
        {QStringLiteral("EAno"), QString(), 60, true, DataColumn::Text},
        {QStringLiteral("EAcoesDesenvolver"), QString(), 370, true, DataColumn::Text},
        {QStringLiteral("EData"), QString(), 90, true, DataColumn::Date},
        {QStringLiteral("EOrcamento"), QString(), 150, true, DataColumn::Currency},
    };
}

TEST(DataSetModel, ShowsRecordsWithColumnFormats)
{
    ScopedEnvironment scope;
    // The default currency text uses the environment's decimal separator, set here to a comma.
    env().setDecimalSeparator(QLatin1Char(','));
    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    DataSetModel m;
    m.setColumns(actionColumns());
    m.setDataSet(&ds);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 5);

    ds.append();
    ds.setValue(QStringLiteral("EAno"), 2024);
    ds.setValue(QStringLiteral("EAcoesDesenvolver"), QStringLiteral("Concerto"));
    ds.setValue(QStringLiteral("EData"), QDate(2024, 6, 1));
    ds.setValue(QStringLiteral("EOrcamento"), 1500.5);
    ds.post();
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.cellText(0, 1), QStringLiteral("2024"));
    EXPECT_EQ(m.cellText(0, 3), QStringLiteral("01/06/2024"));
    // The default currency text has two decimals and the comma, so 1500.5 shows as 1500,50.
    EXPECT_EQ(m.cellText(0, 4), QStringLiteral("1500,50"));
    // A currency formatter replaces the default in data() as well: the same value now shows with a
    // point and a euro sign.
    m.setCurrencyFormatter([](double v) { return QString::number(v, 'f', 2) + QStringLiteral("€"); });
    EXPECT_EQ(m.data(m.index(0, 4)).toString(), QStringLiteral("1500.50€"));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Número"));
    // An empty caption falls back to the field's own display label.
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Ações a desenvolver")); // display label
    EXPECT_EQ(m.headerData(2, Qt::Horizontal, DataSetModel::WidthRole).toInt(), 370);
    EXPECT_FALSE(m.isColumnVisible(0));
    EXPECT_FALSE(m.flags(m.index(0, 2)).testFlag(Qt::ItemIsEditable));

    int columns = 0;
    // Hiding a column by field name emits columnsChanged exactly once.
    QObject::connect(&m, &DataSetModel::columnsChanged, [&] { ++columns; });
    m.setColumnVisible(QStringLiteral("EAno"), false);
    EXPECT_FALSE(m.isColumnVisible(1));
    EXPECT_EQ(columns, 1);

    // Edits in place and deletions reach the model.
    int changed = 0;
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    ds.edit();
    ds.setValue(QStringLiteral("EAcoesDesenvolver"), QStringLiteral("Festival"));
    ds.post();
    // An edit posted in place reaches the model through dataChanged, and deleting the only record
    // leaves no rows.
    EXPECT_GE(changed, 1);
    EXPECT_EQ(m.cellText(0, 2), QStringLiteral("Festival"));
    ds.deleteRecord();
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(DataSetModel, OnlyTheUserMovesTheCursorThroughTheModel)
{
    ClientDataSet ds(QStringLiteral("DS"), actionFields());
    for (const char *t : {"a", "b", "c"})
        addRow(ds, QString::fromLatin1(t));
    DataSetModel m;
    m.setColumns(actionColumns());
    m.setDataSet(&ds);
    QList<int> current, chosen;
    QObject::connect(&m, &DataSetModel::currentRowChanged, [&](int r) { current << r; });
    QObject::connect(&m, &DataSetModel::rowChosenByUser, [&](int r) { chosen << r; });

    ds.first(); // code: the view follows, nothing is reported as a choice
    EXPECT_EQ(m.currentRow(), 0);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.at(0), 0);
    EXPECT_EQ(chosen.count(), 0);

    // Rows count from 0 and records from 1, so row 2 is record 3. Row 3 is past the end and is
    // refused, leaving the cursor on record 3.
    EXPECT_TRUE(m.setCurrentFromUser(2));
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_FALSE(m.setCurrentFromUser(3));
    EXPECT_EQ(ds.recNo(), 3);
}

TEST(DataSetModel, FollowsTheFilterAndSurvivesTheDataSet)
{
    DataSetModel m;
    m.setColumns(actionColumns());
    {
        ClientDataSet ds(QStringLiteral("DS"), actionFields());
        m.setDataSet(&ds);
        for (const char *t : {"a", "b", "c"})
            addRow(ds, QString::fromLatin1(t));
        ds.setFilter(
            [](const RecordRef &r) { return r.text(QStringLiteral("EAcoesDesenvolver")) != QStringLiteral("b"); });
        ds.setFiltered(true);
        EXPECT_EQ(m.rowCount(), 2);
        // The filter hides "b", so model row 1 is "c".
        EXPECT_EQ(m.cellText(1, 2), QStringLiteral("c"));
    }
    // Once the dataset is destroyed at the end of the block, the model holds no dataset and shows
    // no rows.
    EXPECT_EQ(m.dataSet(), nullptr);
    EXPECT_EQ(m.rowCount(), 0);
}

} // namespace
