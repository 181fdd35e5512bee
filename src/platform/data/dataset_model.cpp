/*
 * Adapts a ClientDataSet to Qt's table model: each record is a row, and each DataColumn setting is
 * a column. The m_fieldOf vector maps every column to a dataset field index. That map is rebuilt
 * inside a model reset whenever the dataset, the column list or the dataset's fields change.
 * Changes in the dataset reach onChange through a listener registered in attach, which refreshes
 * rows or reports cursor moves. setCurrentFromUser works the other way and moves the dataset's
 * cursor. Cells are read-only text, formatted by column kind.
 */
#include "dataset_model.h"

#include "platform/text/dates.h"
#include "platform/text/environment.h"

namespace tv {

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

DataSetModel::~DataSetModel()
{
    // Removes the listener whose lambda captures this, so the dataset never calls back into a
    // destroyed model.
    detach();
}

void DataSetModel::attach()
{
    if (!m_ds)
        return;
    // The returned id is kept so detach can remove exactly this listener; a stored 0 means none is
    // registered.
    m_listener = m_ds->addListener([this](ClientDataSet &, ClientDataSet::Change c) { onChange(c); });
}

void DataSetModel::detach()
{
    if (m_ds && m_listener)
        m_ds->removeListener(m_listener);
    m_listener = 0;
}

void DataSetModel::setDataSet(ClientDataSet *ds)
{
    beginResetModel();
    // The listener comes off the old dataset before the pointer changes, because detach works on
    // whatever m_ds holds.
    detach();
    m_ds = ds;
    attach();
    // Field indices belong to one dataset, so the map is rebuilt for the new one; with no dataset
    // every column maps to -1.
    m_fieldOf.clear();
    for (const DataColumn &c : m_columns)
        m_fieldOf.append(m_ds ? m_ds->fieldIndex(c.field) : -1);
    endResetModel();
    // Sent after the reset so the view selects the new dataset's current row, or clears the
    // selection with -1.
    Q_EMIT currentRowChanged(currentRow());
}

void DataSetModel::setColumns(const QVector<DataColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    m_fieldOf.clear();
    for (const DataColumn &c : m_columns)
        m_fieldOf.append(m_ds ? m_ds->fieldIndex(c.field) : -1);
    endResetModel();
    Q_EMIT columnsChanged();
}

int DataSetModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool DataSetModel::isColumnVisible(int column) const
{
    return column >= 0 && column < m_columns.size() && m_columns.at(column).visible;
}

void DataSetModel::setColumnVisible(const QString &field, bool visible)
{
    const int c = columnOf(field);
    // An unknown field or an unchanged flag sends no signal. Visibility changes keep the column
    // count, so views learn of them through columnsChanged rather than a model reset.
    if (c < 0 || m_columns.at(c).visible == visible)
        return;
    m_columns[c].visible = visible;
    Q_EMIT columnsChanged();
}

int DataSetModel::columnWidth(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).width : 0;
}

void DataSetModel::setCurrencyFormatter(std::function<QString(double)> f)
{
    m_currency = std::move(f);
    // Every cell may hold currency text, so the whole table is reported changed. With no rows or
    // no columns there is no valid range to report.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int DataSetModel::currentRow() const
{
    // A record being inserted has no row in the grid yet, so no row is current.
    if (!m_ds || m_ds->state() == ClientDataSet::State::Insert)
        return -1;
    // recNo counts from 1: record 1 is row 0.
    return m_ds->recNo() - 1;
}

bool DataSetModel::setCurrentFromUser(int row)
{
    if (!m_ds || row < 0 || row >= m_ds->recordCount())
        return false;
    // Rows count from 0 and recNo from 1, so row 2 moves the cursor to recNo 3.
    m_ds->setRecNo(row + 1);
    Q_EMIT rowChosenByUser(row);
    return true;
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_ds ? 0 : m_ds->recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString DataSetModel::cellText(int row, int column) const
{
    if (!m_ds || column < 0 || column >= m_columns.size())
        return QString();
    const int f = m_fieldOf.at(column);
    const QVariant v = m_ds->valueAt(row, f);
    if (!v.isValid())
        return QString();
    switch (m_columns.at(column).kind) {
    case DataColumn::Date:
        return formatShortDate(v.toDate());
    case DataColumn::Currency: {
        const double d = v.toDouble();
        if (m_currency)
            return m_currency(d);
        // Example: 1234.5 becomes "1234.50", and with a comma separator "1234,50".
        return QString::number(d, 'f', 2).replace(QLatin1Char('.'), env().decimalSeparator());
    }
    case DataColumn::Text:
        break;
    }
    // Text columns show the dataset's own text for the field rather than the raw value.
    return m_ds->textAt(row, f);
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_ds || index.row() >= m_ds->recordCount() || index.column() >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && m_columns.at(index.column()).kind == DataColumn::Currency)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const DataColumn &c = m_columns.at(section);
    if (role == Qt::DisplayRole) {
        if (!c.header.isEmpty())
            return c.header;
        const int f = m_fieldOf.value(section, -1);
        return m_ds && f >= 0 ? m_ds->fieldDefs().at(f).label() : c.field;
    }
    if (role == WidthRole)
        return c.width;
    return QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    // Grids are read-only: rows change through the row editors.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void DataSetModel::onChange(ClientDataSet::Change change)
{
    switch (change) {
    case ClientDataSet::Change::Reset:
        // A reset can change the fields, so every column's index is looked up again.
        beginResetModel();
        m_fieldOf.clear();
        for (const DataColumn &c : m_columns)
            m_fieldOf.append(m_ds ? m_ds->fieldIndex(c.field) : -1);
        endResetModel();
        break;
    case ClientDataSet::Change::Record: {
        // Only the current record's row is refreshed: with row 3 and five columns, cells (3,0) to
        // (3,4).
        const int row = currentRow();
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        break;
    }
    case ClientDataSet::Change::Cursor:
        Q_EMIT currentRowChanged(currentRow());
        break;
    // A state change alone alters no cell, so nothing is sent.
    case ClientDataSet::Change::State:
        break;
    case ClientDataSet::Change::Destroyed:
        beginResetModel();
        // The pointer and listener id are dropped without calling removeListener, so the
        // destructor's later detach finds nothing to remove.
        m_ds = nullptr;
        m_listener = 0;
        endResetModel();
        break;
    }
}

} // namespace tv
