// The views of combo boxes, list boxes and grids.
#include "platform/data/dataset_model.h"
#include "platform/ui/controls.h"
#include "viewbase.h"
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QListWidget>
#include <QTableView>

namespace tv::views {

namespace {

// The view of a combo box; the user's choice goes to the component through user(), and the box
// then shows the index the component kept.
class ComboView : public View
{
public:
    ComboView(ComboBox &c, QComboBox *w) : View(c, w), m_b(c), m_q(w)
    {
        // Qt emits activated only for a choice the user made, not for setCurrentIndex, so the
        // update below does not come back here as input.
        QObject::connect(w, QOverload<int>::of(&QComboBox::activated), [this](int i) {
            user([this, i]() { m_b.setItemIndex(i); });
            // The component may keep another index than i; the box is put back on the one it kept,
            // so the box never shows a choice the component did not take.
            if (m_q->currentIndex() != m_b.itemIndex())
                m_q->setCurrentIndex(m_b.itemIndex());
        });
    }
    // Rebuilds the items only when their texts differ from the component's, then always shows the
    // component's index.
    void update() override
    {
        QStringList now;
        for (int i = 0; i < m_q->count(); ++i)
            now << m_q->itemText(i);
        // A clear also drops the current item, so an unchanged list is left as it is; for example
        // items {"A","B"} shown and kept are not refilled.
        if (now != m_b.items()) {
            m_q->clear();
            m_q->addItems(m_b.items());
        }
        m_q->setCurrentIndex(m_b.itemIndex());
    }

private:
    ComboBox &m_b;
    QComboBox *m_q;
};

// The view of a list box; a click reports the clicked row to the component.
class ListView : public View
{
public:
    ListView(ListBox &c, QListWidget *w) : View(c, w), m_b(c), m_q(w)
    {
        QObject::connect(w, &QListWidget::itemClicked, [this](QListWidgetItem *item) {
            // The row is read here and captured by value, so the handler gets the number as it was
            // at the click.
            int row = m_q->row(item);
            user([this, row]() { m_b.userClick(row); });
        });
    }
    void update() override
    {
        QStringList now;
        for (int i = 0; i < m_q->count(); ++i)
            now << m_q->item(i)->text();
        if (now != m_b.items()) {
            m_q->clear();
            m_q->addItems(m_b.items());
        }
        m_q->setCurrentRow(m_b.itemIndex());
    }

private:
    ListBox &m_b;
    QListWidget *m_q;
};

// The view of a grid; the table shows the grid's data set through a DataSetModel, with rows chosen
// whole, one at a time.
class GridView : public View
{
public:
    GridView(Grid &c, QTableView *w) : View(c, w), m_g(c), m_q(w), m_model(new DataSetModel(w))
    {
        w->setModel(m_model);
        // The highlighted row is the current row, whether the mouse, the keyboard or code chose it.
        QObject::connect(w->selectionModel(), &QItemSelectionModel::currentRowChanged,
                         [this](const QModelIndex &now, const QModelIndex &) {
                             // m_selecting is set while selectRow moves the highlight from code,
                             // so that move is not sent back as the user's; an invalid index comes
                             // from a cleared selection.
                             if (m_selecting || !now.isValid())
                                 return;
                             const int row = now.row();
                             if (row == m_model->currentRow())
                                 return;
                             // The grid is told only when the model took the row, and it is given
                             // the model's current row.
                             if (m_model->setCurrentFromUser(row))
                                 user([this]() { m_g.userSelectRow(m_model->currentRow()); });
                         });
        // A click on the row that is already current chooses it again, as the platform's grid reports it.
        w->viewport()->installEventFilter(&m_press);
        QObject::connect(w, &QTableView::clicked, [this](const QModelIndex &i) {
            if (i.row() == m_press.rowBefore && i.row() == m_model->currentRow())
                user([this]() { m_g.userSelectRow(m_model->currentRow()); });
        });
        // A current row the model moved itself moves the highlight; m_selecting keeps that move
        // from coming back as input.
        QObject::connect(m_model, &DataSetModel::currentRowChanged, [this](int row) { selectRow(row); });
    }
    // A row in range is selected. Any other row, such as -1 or rowCount(), leaves no selection and
    // no current index. NoUpdate unsets the current index without selecting anything.
    void selectRow(int row)
    {
        m_selecting = true;
        if (row >= 0 && row < m_model->rowCount()) {
            m_q->selectRow(row);
        } else {
            m_q->clearSelection();
            m_q->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        m_selecting = false;
    }
    // Turns the grid's columns into the model's, in the same order. Date and Currency keep their
    // kind, and any other kind becomes Text.
    void update() override
    {
        QVector<DataColumn> cols;
        for (const GridColumn &g : m_g.columns()) {
            DataColumn d;
            d.field = g.field;
            d.header = g.header;
            d.width = g.width;
            d.visible = g.visible;
            d.kind = g.kind == GridColumn::Date       ? DataColumn::Date
                     : g.kind == GridColumn::Currency ? DataColumn::Currency
                                                      : DataColumn::Text;
            cols.push_back(d);
        }
        if (m_g.currencyText)
            m_model->setCurrencyFormatter(m_g.currencyText);
        // The data set is given to the model only when it is another one, not again at every
        // update.
        if (m_model->dataSet() != m_g.dataSet())
            m_model->setDataSet(m_g.dataSet());
        m_model->setColumns(cols);
        // Column i of the table is cols[i]; its hidden state and width are applied after
        // setColumns.
        for (int i = 0; i < cols.size(); ++i) {
            m_q->setColumnHidden(i, !cols[i].visible);
            m_q->setColumnWidth(i, cols[i].width);
        }
        m_q->horizontalHeader()->setSectionsMovable(m_g.columnsMovable());
        // After the columns are set again, the highlight is put back on the model's current row.
        selectRow(m_model->currentRow());
    }

private:
    Grid &m_g;
    QTableView *m_q;
    DataSetModel *m_model;
    bool m_selecting = false;
    struct PressFilter : QObject
    {
        explicit PressFilter(DataSetModel *m) : model(m) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                rowBefore = model->currentRow();
            // Returns false so that the press still reaches the table and selects as usual.
            return false;
        }
        DataSetModel *model;
        int rowBefore = -1;
    } m_press{m_model};
};

} // namespace

// Chooses the view by the component's dynamic type, trying combo box, list box, then grid. It
// returns the new widget, or nullptr for any other component.
QWidget *createListView(Component &c, QWidget *host, ViewSet &set)
{
    if (auto *x = dynamic_cast<ComboBox *>(&c))
        return set.add<ComboView>(*x, new QComboBox(host));
    if (auto *x = dynamic_cast<ListBox *>(&c))
        return set.add<ListView>(*x, new QListWidget(host));
    if (auto *x = dynamic_cast<Grid *>(&c)) {
        auto *q = new QTableView(host);
        q->setSelectionBehavior(QAbstractItemView::SelectRows);
        q->setSelectionMode(QAbstractItemView::SingleSelection);
        q->setEditTriggers(QAbstractItemView::NoEditTriggers);
        q->setAlternatingRowColors(true);
        q->verticalHeader()->hide();
        return set.add<GridView>(*x, q);
    }
    return nullptr;
}

} // namespace tv::views
