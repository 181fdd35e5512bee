#pragma once
// A dataset file that is whole on the outside (right length, right SHA-256) and declares no fields but `records`
// records: with DSCamposMemos as its name it is 84 bytes long, however many records it announces.
#include "platform/data/dataset.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QString>

namespace tvtest {

inline QByteArray fieldlessDataSetFile(const QString &name, quint32 records)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << name << quint32(0) << qint32(1) << records;
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << tv::ClientDataSet::kFileMagic << tv::ClientDataSet::kFileVersion << quint32(payload.size());
    bytes.append(payload);
    bytes.append(QCryptographicHash::hash(payload, QCryptographicHash::Sha256));
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace tvtest
