#pragma once
// Shows a client dataset in a grid view: one row per record passing the filter, in cursor order, one column per
// configured field. It follows the dataset's changes (resets, edits, cursor moves) and moves the dataset's cursor
// only when the view reports that the user chose a row.
#include "dataset.h"

#include <QAbstractTableModel>
#include <QVector>
#include <functional>

namespace tv {

struct DataColumn
{
    enum Kind { Text, Date, Currency };
    QString field;
    QString header; // empty: the field's display label
    int width = 64;
    bool visible = true;
    Kind kind = Text;
};

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Header role answering a column's configured width (int).
    static constexpr int WidthRole = Qt::UserRole + 1;

    explicit DataSetModel(QObject *parent = nullptr);
    ~DataSetModel() override;

    ClientDataSet *dataSet() const { return m_ds; }
    void setDataSet(ClientDataSet *ds);

    const QVector<DataColumn> &columns() const { return m_columns; }
    void setColumns(const QVector<DataColumn> &columns);
    // Column of a field, -1 when none.
    int columnOf(const QString &field) const;
    bool isColumnVisible(int column) const;
    void setColumnVisible(const QString &field, bool visible);
    int columnWidth(int column) const;

    // Text of a currency column (default: two decimals with the locale's separator).
    void setCurrencyFormatter(std::function<QString(double)> f);

    // The row of the dataset's current record, -1 when none.
    int currentRow() const;
    // The user chose this row in the view: the dataset's cursor goes there. False when there is no such row.
    bool setCurrentFromUser(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The text a cell shows.
    QString cellText(int row, int column) const;

Q_SIGNALS:
    // The dataset's cursor moved (by code or by the user); the view selects the row without reporting it back.
    void currentRowChanged(int row);
    // The user chose a row through setCurrentFromUser.
    void rowChosenByUser(int row);
    // Visibility or widths of columns changed; the view applies them again.
    void columnsChanged();

private:
    void attach();
    void detach();
    void onChange(ClientDataSet::Change change);

    ClientDataSet *m_ds = nullptr;
    int m_listener = 0;
    QVector<DataColumn> m_columns;
    QVector<int> m_fieldOf; // dataset field index per column (-1: no such field)
    std::function<QString(double)> m_currency;
};

} // namespace tv
