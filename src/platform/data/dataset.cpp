/*
 * An in-memory table that owns its records in insertion order (m_records) and shows them through
 * m_view, a list of pointers to the records that pass the filter, stably sorted by the index
 * fields when there are any. The cursor is a position in m_view. Edit and Insert copy values into
 * m_buffer until post or cancel writes or drops them, and navigation goes through checkBrowseMode
 * to settle such a pending change first. Every stored value passes through convert for its field
 * type, and each change is reported to the listeners through notify.
 */
#include "dataset.h"

#include "platform/text/conversion.h"
#include "platform/text/dates.h"
#include "platform/text/environment.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace tv {

FieldDef FieldDef::autoInc(const QString &name, const QString &label)
{
    return FieldDef{name, FieldType::AutoInc, 0, label, true, 0, 0};
}

// When minValue and maxValue are both zero, convert allows the whole qint16 range; any other pair
// is the inclusive allowed range, so a field cannot be limited to zero alone.
FieldDef FieldDef::smallInt(const QString &name, const QString &label, int minValue, int maxValue)
{
    return FieldDef{name, FieldType::SmallInt, 0, label, true, minValue, maxValue};
}

// convert cuts longer String values to size characters; a size of zero or less means no limit.
FieldDef FieldDef::string(const QString &name, int size, const QString &label)
{
    return FieldDef{name, FieldType::String, size, label, true, 0, 0};
}

FieldDef FieldDef::date(const QString &name, const QString &label)
{
    return FieldDef{name, FieldType::Date, 0, label, true, 0, 0};
}

FieldDef FieldDef::currency(const QString &name, const QString &label)
{
    return FieldDef{name, FieldType::Currency, 0, label, true, 0, 0};
}

FieldDef FieldDef::wideMemo(const QString &name, const QString &label)
{
    return FieldDef{name, FieldType::WideMemo, 0, label, true, 0, 0};
}

// A field number out of range gives an invalid QVariant here, whereas ClientDataSet::value throws
// for it.
QVariant RecordRef::value(int field) const
{
    return field >= 0 && field < m_values.size() ? m_values.at(field) : QVariant();
}

QVariant RecordRef::value(const QString &field) const
{
    return value(m_ds.requireField(field));
}

// requireField throws DataSetError for an unknown name; the text is formatted by the field's type,
// as in ClientDataSet::text.
QString RecordRef::text(const QString &field) const
{
    const int i = m_ds.requireField(field);
    return m_ds.textOf(i, value(i));
}

ClientDataSet::ClientDataSet(const QString &name, const QList<FieldDef> &fields) : m_name(name), m_fields(fields) {}

// Listeners are told of the destruction while the records still exist.
ClientDataSet::~ClientDataSet()
{
    notify(Change::Destroyed);
}

// Drops every record and any pending edit, and restarts automatic numbering at 1. Filter settings
// are kept.
void ClientDataSet::setFieldDefs(const QList<FieldDef> &fields)
{
    m_state = State::Browse;
    m_buffer.clear();
    m_modified = false;
    m_fields = fields;
    m_records.clear();
    m_view.clear();
    m_cursor = -1;
    m_bof = m_eof = true;
    m_nextAutoInc = 1;
    // Keep the index order only when its fields still exist.
    m_indexFields.clear();
    bool indexOk = true;
    // For example, with index "Nome;Data" and no field Data in the new list, both names are
    // dropped and the view keeps insertion order.
    for (const QString &n : m_indexNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int i = fieldIndex(n.trimmed());
        indexOk = indexOk && i >= 0;
        m_indexFields.append(i);
    }
    if (!indexOk) {
        m_indexNames.clear();
        m_indexFields.clear();
    }
    notify(Change::Reset);
    notify(Change::Cursor);
}

int ClientDataSet::fieldIndex(const QString &name) const
{
    // Matching ignores case, and the first of two equally named fields wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int ClientDataSet::requireField(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DataSetError(QStringLiteral("%1: Field '%2' not found").arg(m_name, name));
    return i;
}

const FieldDef &ClientDataSet::fieldDef(const QString &name) const
{
    return m_fields.at(requireField(name));
}

ClientDataSet::Record *ClientDataSet::current() const
{
    // The cursor is on a record passing the filter, or at -1 when none does.
    assert(m_cursor >= -1 && m_cursor < int(m_view.size()) && (m_cursor >= 0 || m_view.empty()));
    return m_cursor >= 0 && m_cursor < int(m_view.size()) ? m_view[size_t(m_cursor)] : nullptr;
}

int ClientDataSet::recNo() const
{
    // While inserting, this is the 1-based position the new record is meant to take; otherwise the
    // cursor position plus one, or 0 when the view is empty.
    if (m_state == State::Insert)
        return m_insertView + 1;
    return current() ? m_cursor + 1 : 0;
}

bool ClientDataSet::setRecNo(int recNo)
{
    // A pending edit is posted or cancelled even when recNo then proves out of range and false is
    // returned.
    checkBrowseMode();
    if (recNo < 1 || recNo > recordCount())
        return false;
    moveTo(recNo - 1);
    m_bof = m_eof = false;
    return true;
}

void ClientDataSet::moveTo(int viewIndex)
{
    const int before = m_cursor;
    // The index is clamped, so moveTo(7) on five records lands on position 4; listeners hear of
    // the cursor only when it really moves.
    m_cursor = m_view.empty() ? -1 : std::clamp(viewIndex, 0, int(m_view.size()) - 1);
    if (m_cursor != before)
        notify(Change::Cursor);
}

void ClientDataSet::first()
{
    checkBrowseMode();
    moveTo(0);
    m_bof = true;
    // first() always sets bof, but eof only when there is no record.
    m_eof = m_view.empty();
}

void ClientDataSet::last()
{
    checkBrowseMode();
    moveTo(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.empty();
}

void ClientDataSet::next()
{
    checkBrowseMode();
    if (m_cursor + 1 < int(m_view.size())) {
        moveTo(m_cursor + 1);
        m_bof = m_eof = false;
    } else {
        // At the last record the cursor stays put and only eof is raised.
        m_eof = true;
    }
}

void ClientDataSet::prior()
{
    checkBrowseMode();
    if (m_cursor > 0) {
        moveTo(m_cursor - 1);
        m_bof = m_eof = false;
    } else {
        m_bof = true;
    }
}

// Leaves Edit or Insert implicitly: a buffer touched by setValue is posted (which may throw), and
// an untouched one is dropped, so a new record with no value set disappears on navigation.
void ClientDataSet::checkBrowseMode()
{
    if (m_state == State::Browse)
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void ClientDataSet::beginNew(bool atEnd)
{
    checkBrowseMode();
    // Kept so that cancel, or a posted record that fails the filter, can put the cursor back where
    // it was.
    m_cursorBeforeNew = m_cursor;
    Record *cur = current();
    if (atEnd || !cur) {
        m_insertBefore = nullptr;
        m_insertView = int(m_view.size());
    } else {
        m_insertBefore = cur;
        m_insertView = m_cursor;
    }
    // Every field of a new record starts unset.
    m_buffer = QList<QVariant>(m_fields.size());
    m_state = State::Insert;
    m_modified = false;
    m_bof = m_eof = false;
    notify(Change::State);
    // Runs after the State notification; values it sets through setValue mark the buffer modified,
    // so the record survives checkBrowseMode.
    if (OnNewRecord)
        OnNewRecord(*this);
}

void ClientDataSet::insert()
{
    beginNew(false);
}

void ClientDataSet::append()
{
    beginNew(true);
}

void ClientDataSet::edit()
{
    // A call while already editing or inserting does nothing; on an empty view edit starts an
    // insert instead.
    if (m_state != State::Browse)
        return;
    if (!current()) {
        insert();
        return;
    }
    m_buffer = current()->values;
    m_state = State::Edit;
    m_modified = false;
    notify(Change::State);
}

int ClientDataSet::viewIndexOf(const Record *r) const
{
    const auto it = std::find(m_view.begin(), m_view.end(), r);
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

int ClientDataSet::viewInsertPos(const Record &r, int natural) const
{
    // Without an index the requested position is only clamped to the view.
    if (m_indexFields.isEmpty())
        return std::clamp(natural, 0, int(m_view.size()));
    // After the records with equal keys, as a stable sort of the insertion order would put it.
    const auto it = std::upper_bound(m_view.begin(), m_view.end(), &r,
                                     [this](const Record *a, const Record *b) { return lessByIndex(*a, *b); });
    // For example, with keys 1, 2, 2, 3 a new key 2 goes to position 3.
    return int(it - m_view.begin());
}

void ClientDataSet::post()
{
    if (m_state == State::Browse)
        return;
    if (m_state == State::Insert) {
        for (int i = 0; i < m_fields.size(); ++i) {
            // Only AutoInc fields left unset take the counter, and an explicitly set value leaves
            // the counter unchanged.
            if (m_fields.at(i).type == FieldType::AutoInc && !m_buffer.at(i).isValid()) {
                // The counter stops at 32767; the throw comes before anything is stored, so the
                // dataset stays in Insert with its buffer.
                if (m_nextAutoInc > std::numeric_limits<qint16>::max())
                    throw DataSetError(
                        QStringLiteral("%1: no more automatic values for field '%2'").arg(m_name, m_fields.at(i).name));
                m_buffer[i] = m_nextAutoInc++;
            }
        }
        auto rec = std::make_unique<Record>();
        rec->values = m_buffer;
        Record *r = rec.get();
        auto at = m_records.end();
        // The record is stored before the record that was current at insert time, or at the end
        // for append or an empty view.
        if (m_insertBefore)
            at = std::find_if(m_records.begin(), m_records.end(),
                              [this](const std::unique_ptr<Record> &p) { return p.get() == m_insertBefore; });
        m_records.insert(at, std::move(rec));
        m_state = State::Browse;
        m_buffer.clear();
        m_modified = false;
        m_insertBefore = nullptr;
        // A new record that fails the filter is stored but not shown, and the cursor returns to
        // its place before the insert, clamped to the view.
        if (passes(*r)) {
            const int pos = viewInsertPos(*r, m_insertView);
            m_view.insert(m_view.begin() + pos, r);
            m_cursor = pos;
        } else {
            m_cursor = m_view.empty() ? -1 : std::clamp(m_cursorBeforeNew, 0, int(m_view.size()) - 1);
        }
        notify(Change::Reset);
        notify(Change::State);
        notify(Change::Cursor);
        return;
    }
    // Edit: store in place, then move the record when the filter or the index order says so.
    Record *r = current();
    r->values = m_buffer;
    m_state = State::Browse;
    m_buffer.clear();
    m_modified = false;
    bool moved = false;
    // The record is taken out of the view and put back only when filtering is on or an index is
    // set; otherwise it keeps its place.
    if (m_filtered || !m_indexFields.isEmpty()) {
        m_view.erase(m_view.begin() + m_cursor);
        if (passes(*r)) {
            const int pos = viewInsertPos(*r, m_cursor);
            m_view.insert(m_view.begin() + pos, r);
            moved = pos != m_cursor;
            m_cursor = pos;
        } else {
            moved = true;
            // A record that no longer passes leaves the view; the cursor keeps its position,
            // clamped, so it lands on the following record or the last one.
            m_cursor = m_view.empty() ? -1 : std::min(m_cursor, int(m_view.size()) - 1);
        }
    }
    // Listeners get Reset when the view order changed, and Record when only the values changed.
    notify(moved ? Change::Reset : Change::Record);
    notify(Change::State);
    if (moved)
        notify(Change::Cursor);
}

void ClientDataSet::cancel()
{
    if (m_state == State::Browse)
        return;
    const bool wasInsert = m_state == State::Insert;
    m_state = State::Browse;
    m_buffer.clear();
    m_modified = false;
    m_insertBefore = nullptr;
    // Cancelling an edit leaves the stored record and the cursor as they were; cancelling an
    // insert restores the earlier cursor.
    if (wasInsert) {
        m_cursor = m_view.empty() ? -1 : std::clamp(m_cursorBeforeNew, 0, int(m_view.size()) - 1);
        m_eof = m_bof = m_view.empty();
    }
    notify(Change::Record);
    notify(Change::State);
}

void ClientDataSet::deleteRecord()
{
    // In Insert mode only the unposted record is dropped and no stored record is deleted; a
    // pending edit is cancelled before the current record is deleted.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    Record *r = current();
    if (!r)
        throw DataSetError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(m_name));
    m_view.erase(m_view.begin() + m_cursor);
    m_records.erase(std::find_if(m_records.begin(), m_records.end(),
                                 [r](const std::unique_ptr<Record> &p) { return p.get() == r; }));
    // The cursor keeps its position, clamped, so it moves to the next record, or to the last one
    // after deleting the last.
    m_cursor = m_view.empty() ? -1 : std::min(m_cursor, int(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    notify(Change::Reset);
    notify(Change::Cursor);
}

void ClientDataSet::mapTexts(const std::function<QString(const FieldDef &field, const QString &text)> &fn)
{
    // Goes over every stored record, including those hidden by the filter.
    checkBrowseMode();
    bool changed = false;
    for (const auto &r : m_records) {
        for (int i = 0; i < m_fields.size(); ++i) {
            const FieldDef &f = m_fields.at(i);
            QVariant &v = r->values[i];
            // Only String and WideMemo values held as text are passed to fn.
            if ((f.type != FieldType::String && f.type != FieldType::WideMemo) || v.typeId() != QMetaType::QString)
                continue;
            const QString text = v.toString();
            const QString result = fn(f, text);
            if (result == text)
                continue;
            // The result goes through convert, so a String longer than its size is cut before it
            // is compared and stored.
            const QVariant mapped = convert(i, result);
            if (mapped != v) {
                v = mapped;
                changed = true;
            }
        }
    }
    if (!changed)
        return;
    // The view is rebuilt only after a real change, because new texts may alter the index order or
    // the filter result; the cursor stays on the same record while it is still shown.
    rebuildView(current());
    notify(Change::Reset);
    notify(Change::Cursor);
}

void ClientDataSet::emptyDataSet()
{
    m_state = State::Browse;
    m_buffer.clear();
    m_modified = false;
    m_insertBefore = nullptr;
    m_records.clear();
    m_view.clear();
    m_cursor = -1;
    m_bof = m_eof = true;
    notify(Change::Reset);
    notify(Change::State);
    notify(Change::Cursor);
}

QVariant ClientDataSet::value(int field) const
{
    if (field < 0 || field >= m_fields.size())
        throw DataSetError(QStringLiteral("%1: no field number %2").arg(m_name).arg(field));
    // An edit buffer and every stored record hold one value for each field.
    if (m_state != State::Browse) {
        assert(m_buffer.size() == m_fields.size());
        return m_buffer.at(field);
    }
    const Record *r = current();
    assert(!r || r->values.size() == m_fields.size());
    return r ? r->values.at(field) : QVariant();
}

QVariant ClientDataSet::value(const QString &field) const
{
    return value(requireField(field));
}

// Four decimals, with trailing zeros and a trailing point removed: 12.5 gives "12.5000", then
// "12.5", written with the locale's separator. A tiny negative such as -0.00001 gives "-0.0000",
// then "-0", which becomes "0".
static QString currencyText(double v)
{
    QString s = QString::number(v, 'f', 4);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s.replace(QLatin1Char('.'), env().decimalSeparator());
}

QString ClientDataSet::textOf(int field, const QVariant &v) const
{
    assert(field >= 0 && field < m_fields.size()); // the public callers refuse other numbers
    // An unset value always gives an empty text; the validation's "tem que ser preenchido" test
    // relies on this.
    if (!v.isValid())
        return QString();
    switch (m_fields.at(field).type) {
    case FieldType::AutoInc:
    case FieldType::SmallInt:
        return QString::number(v.toInt());
    case FieldType::Date:
        return formatShortDate(v.toDate());
    case FieldType::Currency:
        return currencyText(v.toDouble());
    case FieldType::String:
    case FieldType::WideMemo:
        break;
    }
    return v.toString();
}

QString ClientDataSet::text(const QString &field) const
{
    const int i = requireField(field);
    return textOf(i, value(i));
}

// Reads a decimal number written with the locale's separator (or "."), with an optional sign.
static bool parseDecimal(const QString &text, double &out)
{
    QString s = text.trimmed();
    // Both the locale's separator and "." are accepted as the point. Only ASCII digits and at most
    // one point may follow the sign, so "1.2.3", "-" and "1e5" all fail.
    s.replace(env().decimalSeparator(), QLatin1Char('.'));
    if (s.isEmpty())
        return false;
    int i = 0;
    if (s.at(0) == QLatin1Char('-') || s.at(0) == QLatin1Char('+'))
        ++i;
    int digits = 0, points = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    bool ok = false;
    out = s.toDouble(&ok);
    return ok && std::isfinite(out);
}

QVariant ClientDataSet::convert(int field, const QVariant &v) const
{
    const FieldDef &f = m_fields.at(field);
    // An invalid or null value leaves the field unset.
    if (!v.isValid() || v.isNull())
        return QVariant();
    const bool isText = v.typeId() == QMetaType::QString;
    switch (f.type) {
    case FieldType::AutoInc:
    case FieldType::SmallInt: {
        qint64 n = 0;
        if (isText) {
            const QString s = v.toString().trimmed();
            // Blank text clears an integer field; text that is not an integer throws
            // ConversionError.
            if (s.isEmpty())
                return QVariant();
            bool ok = false;
            n = s.toLongLong(&ok);
            if (!ok)
                throw ConversionError::notAnInteger(v.toString());
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            if (!std::isfinite(d) || std::fabs(d) > 1e9)
                throw DataSetError(QStringLiteral("%1 is not a valid value for field '%2'").arg(d).arg(f.name));
            // Fractions are rounded to the nearest whole number, halves away from zero, so 2.5
            // becomes 3 before the range check.
            n = qint64(std::llround(d));
        } else {
            bool ok = false;
            n = v.toLongLong(&ok);
            if (!ok)
                throw ConversionError::notAnInteger(v.toString());
        }
        const int lo = (f.minValue || f.maxValue) ? f.minValue : std::numeric_limits<qint16>::min();
        const int hi = (f.minValue || f.maxValue) ? f.maxValue : std::numeric_limits<qint16>::max();
        // With no range set, 40000 is refused here even though the text parsed.
        if (n < lo || n > hi)
            throw DataSetError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                   .arg(n)
                                   .arg(f.name)
                                   .arg(lo)
                                   .arg(hi));
        return int(n);
    }
    case FieldType::String: {
        QString s = v.toString();
        if (f.size > 0 && s.size() > f.size) {
            qsizetype cut = f.size;
            // Never leave half of a surrogate pair.
            if (s.at(cut - 1).isHighSurrogate())
                --cut;
            s.truncate(cut);
        }
        return s;
    }
    case FieldType::WideMemo:
        return v.toString();
    case FieldType::Date: {
        // Dates keep only their date part, and an invalid date leaves the field unset.
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().isValid() ? v : QVariant();
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().date().isValid() ? QVariant(v.toDateTime().date()) : QVariant();
        const QString s = v.toString();
        if (s.trimmed().isEmpty())
            return QVariant();
        return strToDate(s);
    }
    case FieldType::Currency: {
        double d = 0;
        if (isText) {
            if (v.toString().trimmed().isEmpty())
                return QVariant();
            if (!parseDecimal(v.toString(), d))
                throw ConversionError::notAFloat(v.toString());
        } else {
            bool ok = false;
            d = v.toDouble(&ok);
            if (!ok)
                throw ConversionError::notAFloat(v.toString());
        }
        // Currency holds four decimals in a 64-bit integer.
        if (!std::isfinite(d) || std::fabs(d) > 922337203685477.0)
            throw DataSetError(QStringLiteral("%1 is not a valid value for field '%2'").arg(d).arg(f.name));
        // Rounds to four decimals: 1.23456 becomes 12345.6, then 12346, then 1.2346.
        return double(std::llround(d * 10000.0)) / 10000.0;
    }
    }
    return QVariant();
}

void ClientDataSet::setValue(int field, const QVariant &value)
{
    if (field < 0 || field >= m_fields.size())
        throw DataSetError(QStringLiteral("%1: no field number %2").arg(m_name).arg(field));
    // Values can be set only in Edit or Insert mode.
    if (m_state == State::Browse)
        throw DataSetError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(m_name));
    assert(m_buffer.size() == m_fields.size());
    // convert runs before the buffer is written, so a value it refuses leaves the buffer and the
    // modified flag unchanged; a value that is accepted marks the buffer modified even when it
    // equals the old one.
    m_buffer[field] = convert(field, value);
    m_modified = true;
    notify(Change::Record);
}

void ClientDataSet::setValue(const QString &field, const QVariant &value)
{
    setValue(requireField(field), value);
}

// row is a position in the filtered, sorted view, not in storage order; a row or field out of
// range gives an invalid value, and textAt an empty text.
QVariant ClientDataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= int(m_view.size()) || field < 0 || field >= m_fields.size())
        return QVariant();
    assert(m_view[size_t(row)]->values.size() == m_fields.size());
    return m_view[size_t(row)]->values.at(field);
}

QString ClientDataSet::textAt(int row, int field) const
{
    if (field < 0 || field >= m_fields.size())
        return QString();
    return textOf(field, valueAt(row, field));
}

RecordRef ClientDataSet::recordAt(int row) const
{
    // The message counts records from 1, so row 0 is reported as record 1.
    if (row < 0 || row >= int(m_view.size()))
        throw DataSetError(QStringLiteral("%1: no record %2").arg(m_name).arg(row + 1));
    return RecordRef(*this, m_view[size_t(row)]->values);
}

bool ClientDataSet::passes(const Record &r) const
{
    // A filter applies only while filtering is switched on and a filter is set.
    return !m_filtered || !m_filter || m_filter(RecordRef(*this, r.values));
}

static int compareValues(const QVariant &a, const QVariant &b)
{
    // An unset value sorts before any set one, and two unset values are equal.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    // a's type chooses the comparison; any other type is compared as text, with case.
    switch (a.typeId()) {
    case QMetaType::Int:
        return (a.toInt() > b.toInt()) - (a.toInt() < b.toInt());
    case QMetaType::Double:
        return (a.toDouble() > b.toDouble()) - (a.toDouble() < b.toDouble());
    case QMetaType::QDate:
        return (a.toDate() > b.toDate()) - (a.toDate() < b.toDate());
    default:
        break;
    }
    const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
    return (c > 0) - (c < 0);
}

bool ClientDataSet::lessByIndex(const Record &a, const Record &b) const
{
    // Fields are compared in index order, and a full tie gives false so that stable sorting keeps
    // insertion order.
    for (int f : m_indexFields) {
        const int c = compareValues(a.values.at(f), b.values.at(f));
        if (c != 0)
            return c < 0;
    }
    return false;
}

void ClientDataSet::rebuildView(const Record *keep)
{
    m_view.clear();
    // The view is built again from storage order, so earlier moves made by post without an index
    // are undone.
    for (const auto &r : m_records)
        if (passes(*r))
            m_view.push_back(r.get());
    if (!m_indexFields.isEmpty())
        std::stable_sort(m_view.begin(), m_view.end(),
                         [this](const Record *a, const Record *b) { return lessByIndex(*a, *b); });
    const int i = keep ? viewIndexOf(keep) : -1;
    // The cursor stays on keep when that record is still shown; otherwise it goes to the first
    // record with bof set, and eof is set only for an empty view.
    m_cursor = i >= 0 ? i : (m_view.empty() ? -1 : 0);
    m_bof = m_eof = m_view.empty();
    if (i < 0)
        m_bof = true;
}

void ClientDataSet::setFilter(Filter filter)
{
    checkBrowseMode();
    // The new filter hides records only while setFiltered(true) is in force; the cursor goes back
    // to the first record.
    m_filter = std::move(filter);
    rebuildView(nullptr);
    notify(Change::Reset);
    notify(Change::Cursor);
}

void ClientDataSet::setFiltered(bool on)
{
    checkBrowseMode();
    m_filtered = on;
    rebuildView(nullptr);
    notify(Change::Reset);
    notify(Change::Cursor);
}

void ClientDataSet::refresh()
{
    checkBrowseMode();
    rebuildView(nullptr);
    notify(Change::Reset);
    notify(Change::Cursor);
}

void ClientDataSet::setIndexFieldNames(const QString &names)
{
    checkBrowseMode();
    QList<int> fields;
    // An unknown name throws before anything changes, so the old index remains. An empty string
    // removes the index, and the view returns to storage order.
    for (const QString &n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields.append(requireField(n.trimmed()));
    m_indexNames = names;
    m_indexFields = fields;
    rebuildView(current());
    notify(Change::Reset);
    notify(Change::Cursor);
}

int ClientDataSet::addListener(Listener listener)
{
    // Identifiers only grow, so an id that was removed is never handed out again.
    const int id = m_nextListener++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void ClientDataSet::removeListener(int id)
{
    std::erase_if(m_listeners, [id](const auto &p) { return p.first == id; });
}

void ClientDataSet::notify(Change change)
{
    // A listener may add or remove listeners; work on a copy.
    const auto listeners = m_listeners;
    // A listener removed during a notification is still called in that round, because it is still
    // in the copy.
    for (const auto &[id, l] : listeners)
        if (l)
            l(*this, change);
}

} // namespace tv
