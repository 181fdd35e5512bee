// The dataset file: a small header, the payload and its SHA-256, so that a damaged or cut file is recognised
// before anything of it is used.
//
//   quint32 magic "TVDS", quint16 version, quint32 payload length, payload, 32 bytes SHA-256 of the payload
//
// Payload (QDataStream, Qt 6.4 encoding, big endian):
//   QString dataset name; quint32 field count; per field: QString name, quint8 type, qint32 size;
//   qint32 next automatic value; quint32 record count; per record and field: quint8 1 and the value, or 0 (null).
//   Values: integers qint16, texts QString, dates qint64 Julian day, currency qint64 in units of 1/10000.
#include "dataset.h"
#include "platform/text/filereason.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QSysInfo>
#include <QtEndian>
#include <cmath>

namespace tv {

namespace {

constexpr int kHeaderSize = 4 + 2 + 4;
constexpr int kHashSize = 32;
constexpr quint32 kMaxFields = 4096;
// The forms' lists hold a few dozen rows and their 16-bit numbering cannot tell more than 32767 apart: a file that
// announces more records than this is not one of ours, however many bytes it has.
constexpr quint32 kMaxRecords = 65535;

bool validType(quint8 t)
{
    return t >= quint8(FieldType::AutoInc) && t <= quint8(FieldType::WideMemo);
}

// Stored and own types that hold the same kind of value.
int typeFamily(FieldType t)
{
    switch (t) {
    case FieldType::AutoInc:
    case FieldType::SmallInt:
        return 1;
    case FieldType::String:
    case FieldType::WideMemo:
        return 2;
    case FieldType::Date:
        return 3;
    case FieldType::Currency:
        return 4;
    }
    return 0;
}

// A QString as QDataStream writes it (a byte length, 0xFFFFFFFF for the null string, then UTF-16 big endian), read
// only when that many bytes are there: the stream's own reader makes room for a length it is told before it reads.
void readText(QDataStream &in, QString &out)
{
    out.clear();
    quint32 bytes = 0;
    in >> bytes;
    if (in.status() != QDataStream::Ok || bytes == 0xFFFFFFFF)
        return;
    if (bytes == 0) {
        out = QStringLiteral(""); // empty, not null, as the stream reads it
        return;
    }
    if (bytes % 2 != 0 || qint64(bytes) > in.device()->bytesAvailable()) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    out.resize(qsizetype(bytes / 2));
    if (in.readRawData(reinterpret_cast<char *>(out.data()), int(bytes)) != int(bytes)) {
        out.clear();
        in.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    if constexpr (QSysInfo::ByteOrder != QSysInfo::BigEndian)
        for (QChar &c : out)
            c = QChar(qFromBigEndian(c.unicode()));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

QByteArray ClientDataSet::saveToBytes() const
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << m_name << quint32(m_fields.size());
        for (const FieldDef &f : m_fields)
            out << f.name << quint8(f.type) << qint32(f.size);
        out << qint32(m_nextAutoInc) << quint32(m_records.size());
        for (const auto &r : m_records) {
            for (int i = 0; i < m_fields.size(); ++i) {
                const QVariant &v = r->values.at(i);
                if (!v.isValid()) {
                    out << quint8(0);
                    continue;
                }
                out << quint8(1);
                switch (m_fields.at(i).type) {
                case FieldType::AutoInc:
                case FieldType::SmallInt:
                    out << qint16(v.toInt());
                    break;
                case FieldType::String:
                case FieldType::WideMemo:
                    out << v.toString();
                    break;
                case FieldType::Date:
                    out << qint64(v.toDate().toJulianDay());
                    break;
                case FieldType::Currency:
                    out << qint64(std::llround(v.toDouble() * 10000.0));
                    break;
                }
            }
        }
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kFileMagic << kFileVersion << quint32(payload.size());
    bytes.append(payload);
    bytes.append(QCryptographicHash::hash(payload, QCryptographicHash::Sha256));
    return bytes;
}

bool ClientDataSet::saveToDevice(QIODevice &device, QString *error) const
{
    const QByteArray bytes = saveToBytes();
    if (device.write(bytes) != bytes.size()) {
        setError(error, device.errorString());
        return false;
    }
    return true;
}

bool ClientDataSet::saveToFile(const QString &path, QString *error) const
{
    QString why;
    if (writeWholeFile(path, saveToBytes(), &why))
        return true;
    setError(error, QStringLiteral("não foi possível gravar \"%1\" (%2)").arg(path, reasonPhrase(why)));
    return false;
}

bool ClientDataSet::loadFromBytes(const QByteArray &bytes, QString *error)
{
    const QString damaged = QStringLiteral("o ficheiro de dados está danificado ou incompleto");
    if (bytes.size() < kHeaderSize + kHashSize) {
        setError(error, damaged);
        return false;
    }
    quint32 magic = 0, length = 0;
    quint16 version = 0;
    {
        QDataStream in(bytes.left(kHeaderSize));
        in.setVersion(QDataStream::Qt_6_4);
        in >> magic >> version >> length;
    }
    if (magic != kFileMagic) {
        setError(error, QStringLiteral("o ficheiro não é um ficheiro de dados deste programa"));
        return false;
    }
    if (version < 1 || version > kFileVersion) {
        setError(error, QStringLiteral("versão %1 do ficheiro de dados não suportada").arg(version));
        return false;
    }
    if (qint64(length) != qint64(bytes.size()) - kHeaderSize - kHashSize) {
        setError(error, damaged);
        return false;
    }
    const QByteArray payload = bytes.mid(kHeaderSize, qsizetype(length));
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256) != bytes.right(kHashSize)) {
        setError(error, damaged);
        return false;
    }

    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_4);
    QString storedName;
    quint32 fieldCount = 0;
    readText(in, storedName);
    in >> fieldCount;
    if (in.status() != QDataStream::Ok || fieldCount > kMaxFields) {
        setError(error, damaged);
        return false;
    }
    struct Stored
    {
        QString name;
        FieldType type;
        int own; // own field index, -1 when this dataset has no such field
    };
    QList<Stored> stored;
    int matched = 0;
    for (quint32 i = 0; i < fieldCount; ++i) {
        QString name;
        quint8 type = 0;
        qint32 size = 0;
        readText(in, name);
        in >> type >> size;
        if (in.status() != QDataStream::Ok || name.isEmpty() || !validType(type) || size < 0) {
            setError(error, damaged);
            return false;
        }
        for (const Stored &s : stored) {
            if (s.name.compare(name, Qt::CaseInsensitive) == 0) {
                setError(error, damaged);
                return false;
            }
        }
        const int own = fieldIndex(name);
        if (own >= 0) {
            if (typeFamily(FieldType(type)) != typeFamily(m_fields.at(own).type)) {
                setError(error, QStringLiteral("o campo \"%1\" do ficheiro de dados tem outro tipo").arg(name));
                return false;
            }
            ++matched;
        }
        stored.append(Stored{name, FieldType(type), own});
    }
    if (!stored.isEmpty() && matched == 0) {
        setError(error, QStringLiteral("o ficheiro de dados não tem nenhum campo de \"%1\"").arg(m_name));
        return false;
    }
    qint32 nextAutoInc = 1;
    quint32 recordCount = 0;
    in >> nextAutoInc >> recordCount;
    // Every record takes at least one byte per stored field, so the count is checked against the bytes left before
    // anything is made for it; a file without fields has nothing to carry a record in, so it holds none.
    const qint64 left = in.device()->bytesAvailable();
    if (in.status() != QDataStream::Ok || recordCount > kMaxRecords ||
        (fieldCount > 0 ? qint64(recordCount) * fieldCount > left : recordCount != 0 || left != 0)) {
        setError(error, damaged);
        return false;
    }

    std::vector<std::unique_ptr<Record>> records;
    records.reserve(recordCount);
    int maxAuto = 0;
    for (quint32 r = 0; r < recordCount; ++r) {
        auto rec = std::make_unique<Record>();
        rec->values = QList<QVariant>(m_fields.size());
        for (const Stored &s : stored) {
            quint8 present = 0;
            in >> present;
            if (present > 1) {
                setError(error, damaged);
                return false;
            }
            QVariant v;
            if (present) {
                switch (s.type) {
                case FieldType::AutoInc:
                case FieldType::SmallInt: {
                    qint16 n = 0;
                    in >> n;
                    v = int(n);
                    break;
                }
                case FieldType::String:
                case FieldType::WideMemo: {
                    QString t;
                    readText(in, t);
                    v = t;
                    break;
                }
                case FieldType::Date: {
                    qint64 jd = 0;
                    in >> jd;
                    const QDate d = QDate::fromJulianDay(jd);
                    if (!d.isValid() || d.year() < 1 || d.year() > 9999) {
                        setError(error, damaged);
                        return false;
                    }
                    v = d;
                    break;
                }
                case FieldType::Currency: {
                    qint64 units = 0;
                    in >> units;
                    v = double(units) / 10000.0;
                    break;
                }
                }
            }
            if (in.status() != QDataStream::Ok) {
                setError(error, damaged);
                return false;
            }
            if (s.own < 0 || !v.isValid())
                continue;
            const FieldDef &f = m_fields.at(s.own);
            if (f.type == FieldType::String) {
                QString t = v.toString();
                if (f.size > 0 && t.size() > f.size)
                    t.truncate(t.at(f.size - 1).isHighSurrogate() ? f.size - 1 : f.size);
                v = t;
            }
            if (f.type == FieldType::AutoInc)
                maxAuto = std::max(maxAuto, v.toInt());
            rec->values[s.own] = v;
        }
        records.push_back(std::move(rec));
    }
    if (!in.atEnd()) {
        setError(error, damaged);
        return false;
    }

    // Everything read: replace the records.
    m_state = State::Browse;
    m_buffer.clear();
    m_modified = false;
    m_insertBefore = nullptr;
    m_records = std::move(records);
    m_nextAutoInc = std::clamp(std::max(nextAutoInc, maxAuto + 1), 1, 32768);
    rebuildView(nullptr);
    notify(Change::Reset);
    notify(Change::State);
    notify(Change::Cursor);
    return true;
}

bool ClientDataSet::loadFromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("não foi possível abrir \"%1\" (%2)")
                            .arg(path, reasonPhrase(readFailureReason(path, file.error()))));
        return false;
    }
    // Dataset files are small; a huge one is not ours.
    if (file.size() > qint64(512) * 1024 * 1024) {
        setError(error, QStringLiteral("o ficheiro de dados \"%1\" é demasiado grande").arg(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("não foi possível ler \"%1\" (%2)")
                            .arg(path, reasonPhrase(readFailureReason(path, file.error()))));
        return false;
    }
    return loadFromBytes(bytes, error);
}

} // namespace tv
