#pragma once
// Dataset files as the tests and fuzz targets make them: a payload wrapped as the writer wraps it (its length before
// and its SHA-256 after), and one that is whole on the outside but declares no fields and `records` records: with
// DSCamposMemos as its name it is 84 bytes long, however many records it announces.
#include "platform/data/dataset.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>

namespace tvtest {

// The bytes of the header before a payload and of the checksum after it.
constexpr int kDataSetHeaderSize = 4 + 2 + 4;
constexpr int kDataSetHashSize = 32;

inline QByteArray wrappedDataSetFile(const QByteArray &payload)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << tv::ClientDataSet::kFileMagic << tv::ClientDataSet::kFileVersion << quint32(payload.size());
    bytes.append(payload);
    bytes.append(QCryptographicHash::hash(payload, QCryptographicHash::Sha256));
    return bytes;
}

inline QByteArray fieldlessDataSetFile(const QString &name, quint32 records)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << name << quint32(0) << qint32(1) << records;
    return wrappedDataSetFile(payload);
}

// Every value of every record, in order.
inline QList<QList<QVariant>> dataSetRows(const tv::ClientDataSet &ds)
{
    QList<QList<QVariant>> out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QList<QVariant> row;
        for (int f = 0; f < ds.fieldCount(); ++f)
            row << ds.valueAt(r, f);
        out << row;
    }
    return out;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace tvtest
