#pragma once
// In-memory table with a cursor, as the forms' lists use it: typed fields, insert before the current record,
// append, edit/post/cancel, delete, a predicate filter, an index order and a versioned binary file format.
// Everything runs on the calling thread; listeners are told after every change (grids refresh from them).
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace tv {

enum class FieldType : quint8 {
    AutoInc = 1,  // 16-bit integer given automatically when a new record is posted without a value
    SmallInt = 2, // 16-bit integer
    String = 3,   // text of at most `size` UTF-16 code units; longer texts are cut on assignment
    Date = 4,
    Currency = 5, // fixed point with four decimals
    WideMemo = 6, // text without limit
};

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // strings only
    QString displayLabel;
    bool visible = true;
    // Allowed range of an integer field (both 0: the 16-bit range).
    int minValue = 0;
    int maxValue = 0;

    QString label() const { return displayLabel.isEmpty() ? name : displayLabel; }

    static FieldDef autoInc(const QString &name, const QString &label = {});
    static FieldDef smallInt(const QString &name, const QString &label = {}, int minValue = 0, int maxValue = 0);
    static FieldDef string(const QString &name, int size, const QString &label = {});
    static FieldDef date(const QString &name, const QString &label = {});
    static FieldDef currency(const QString &name, const QString &label = {});
    static FieldDef wideMemo(const QString &name, const QString &label = {});
};

// Misuse of a dataset (no field of that name, not in edit state, empty dataset, value out of range).
class DataSetError : public std::runtime_error
{
public:
    explicit DataSetError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class ClientDataSet;

// Read access to one stored record (filters, grids).
class RecordRef
{
public:
    QVariant value(int field) const;
    QVariant value(const QString &field) const;
    QString text(const QString &field) const;
    bool isNull(const QString &field) const { return !value(field).isValid(); }

private:
    friend class ClientDataSet;
    RecordRef(const ClientDataSet &ds, const QList<QVariant> &values) : m_ds(ds), m_values(values) {}
    const ClientDataSet &m_ds;
    const QList<QVariant> &m_values;
};

class ClientDataSet
{
public:
    enum class State { Browse, Edit, Insert };
    enum class Change {
        Reset,     // records, order or fields changed wholesale
        Record,    // the values of the current record changed in place
        Cursor,    // the current record changed
        State,     // edit state changed
        Destroyed, // the dataset is being destroyed; listeners must forget it
    };
    using Listener = std::function<void(ClientDataSet &ds, Change change)>;
    using Filter = std::function<bool(const RecordRef &record)>;

    explicit ClientDataSet(const QString &name = {}, const QList<FieldDef> &fields = {});
    ~ClientDataSet();
    ClientDataSet(const ClientDataSet &) = delete;
    ClientDataSet &operator=(const ClientDataSet &) = delete;

    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // Fields. Changing them empties the dataset.
    const QList<FieldDef> &fieldDefs() const { return m_fields; }
    void setFieldDefs(const QList<FieldDef> &fields);
    int fieldCount() const { return int(m_fields.size()); }
    // Case-free lookup; -1 when there is no such field.
    int fieldIndex(const QString &name) const;
    const FieldDef &fieldDef(const QString &name) const; // raises DataSetError when missing
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }

    // Records passing the filter (all records when unfiltered), and all stored records.
    int recordCount() const { return int(m_view.size()); }
    int totalRecordCount() const { return int(m_records.size()); }
    bool isEmpty() const { return m_view.empty(); }

    // Cursor, over the records passing the filter in index order. recNo is 1-based, 0 when there is no record.
    // Moving the cursor while editing first posts the modified record (or cancels an unmodified one).
    int recNo() const;
    bool setRecNo(int recNo);
    void first();
    void last();
    void next();
    void prior();
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }

    State state() const { return m_state; }
    bool isEditing() const { return m_state != State::Browse; }
    bool modified() const { return m_modified; }

    // A new record before the current one (or the first one when empty); OnNewRecord runs on it.
    void insert();
    // A new record after the last one; OnNewRecord runs on it.
    void append();
    // Edit state on the current record (on an empty dataset: insert, as the platform does).
    void edit();
    // Stores the record being edited or inserted; it becomes (stays) the current record.
    void post();
    void cancel();
    // Deletes the current record; the cursor goes to the next one (the new last one at the end).
    void deleteRecord();
    // Removes every record (filter and index stay).
    void emptyDataSet();

    // Field access on the current record (the edit buffer while editing). A null value is an invalid QVariant.
    // Values: integers as int, texts as QString, dates as QDate, currency as double.
    QVariant value(const QString &field) const;
    QVariant value(int field) const;
    bool isNull(const QString &field) const { return !value(field).isValid(); }
    // The value as text: integers in decimal, dates as short dates, currency with the locale's decimal separator.
    QString text(const QString &field) const;
    // Sets a field of the record being edited or inserted (DataSetError otherwise). Texts convert to the field's
    // type (ConversionError when they cannot), an empty text clears a non-text field, strings are cut to size.
    void setValue(const QString &field, const QVariant &value);
    void setValue(int field, const QVariant &value);
    void clearValue(const QString &field) { setValue(field, QVariant()); }

    // Rewrites every text of the stored records (string and memo fields, filtered-out records included) through
    // fn; strings are cut to their size again. A record being edited is posted first. Listeners hear one reset
    // when anything changed; the cursor stays on its record.
    void mapTexts(const std::function<QString(const FieldDef &field, const QString &text)> &fn);

    // Stored records in cursor order, row 0 first (grids, reports).
    QVariant valueAt(int row, int field) const;
    QString textAt(int row, int field) const;
    RecordRef recordAt(int row) const;

    // Filter: only records for which the predicate answers true are seen while filtering is on. Changing the
    // filter or its switch puts the cursor on the first passing record.
    void setFilter(Filter filter);
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }
    // Applies the filter again (its predicate reads state that changed).
    void refresh();

    // Index order: field names separated by ";" (empty: the order of insertion). Nulls sort first, texts by
    // code units. The cursor stays on its record.
    void setIndexFieldNames(const QString &names);
    const QString &indexFieldNames() const { return m_indexNames; }

    // Runs when insert or append creates a new record, in insert state.
    std::function<void(ClientDataSet &ds)> OnNewRecord;

    int addListener(Listener listener);
    void removeListener(int id);

    // Binary file in this program's own versioned format: the field definitions and the stored records (a record
    // being edited is not included). The file is replaced atomically.
    QByteArray saveToBytes() const;
    bool saveToDevice(QIODevice &device, QString *error = nullptr) const;
    bool saveToFile(const QString &path, QString *error = nullptr) const;
    // Replaces the records with those of a file written by saveTo...; fields are matched by name against this
    // dataset's own definitions (unknown fields ignored, missing ones null, texts cut to size). A file that is
    // damaged, truncated, of another format or with a field of an incompatible type loads nothing: the dataset
    // is left unchanged and false is returned with the reason.
    bool loadFromBytes(const QByteArray &bytes, QString *error = nullptr);
    bool loadFromFile(const QString &path, QString *error = nullptr);

    static constexpr quint32 kFileMagic = 0x54564453; // "TVDS"
    static constexpr quint16 kFileVersion = 1;

private:
    friend class RecordRef;
    struct Record
    {
        QList<QVariant> values;
    };

    int requireField(const QString &name) const;
    QVariant convert(int field, const QVariant &v) const;
    QString textOf(int field, const QVariant &v) const;
    bool passes(const Record &r) const;
    bool lessByIndex(const Record &a, const Record &b) const;
    void rebuildView(const Record *keep);
    int viewInsertPos(const Record &r, int natural) const;
    int viewIndexOf(const Record *r) const;
    void beginNew(bool atEnd);
    void checkBrowseMode();
    void moveTo(int viewIndex);
    void notify(Change change);
    Record *current() const;

    QString m_name;
    QList<FieldDef> m_fields;
    std::vector<std::unique_ptr<Record>> m_records; // order of insertion
    std::vector<Record *> m_view;                   // passing the filter, in index order
    int m_cursor = -1;                              // into m_view
    bool m_bof = true;
    bool m_eof = true;
    State m_state = State::Browse;
    QList<QVariant> m_buffer;
    bool m_modified = false;
    int m_insertView = 0;                   // where a record being inserted will appear
    const Record *m_insertBefore = nullptr; // the stored record it goes before (null: at the end)
    int m_cursorBeforeNew = -1;
    int m_nextAutoInc = 1;
    Filter m_filter;
    bool m_filtered = false;
    QString m_indexNames;
    QList<int> m_indexFields;
    std::vector<std::pair<int, Listener>> m_listeners;
    int m_nextListener = 1;
};

} // namespace tv
