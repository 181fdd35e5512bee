#pragma once
// Files written whole, and why one could not be written or read, as a sentence for the user in Portuguese: what
// stands in the way (a folder that does not exist, a name taken by a folder, a file or folder that cannot be
// written or read, a disk without room), else what failed. The system's own text is not used: it comes in the
// system's language.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace tv {

// Why fileName could not be written. `needed` is how many bytes the write had to put on the disk (-1 when not
// known): a folder with less room than that is told as a full disk, whatever the device said.
QString writeFailureReason(const QString &fileName, QFileDevice::FileError error, qint64 needed = -1);

// Whether the disk that holds `folder` has less room left than `needed` bytes (false when not known).
bool lacksRoom(const QString &folder, qint64 needed);

// Why fileName could not be read.
QString readFailureReason(const QString &fileName, QFileDevice::FileError error);

// A reason as a phrase to follow a colon or stand in brackets: its first letter small, without the full stop.
QString reasonPhrase(const QString &sentence);

// True when every byte written to a file reached it: each write took all its bytes, the buffer went out, the
// device reports no error and the file holds `expected` bytes. Checked before a file is put in place, since a
// device's own error does not cover a write the disk took only in part.
bool wroteWhole(QFileDevice &file, qint64 expected);

// Writes `bytes` as fileName: under a temporary name beside it, checked whole (wroteWhole), then put in place in
// one step. On failure the earlier file stays as it was, nothing is left beside it, and `reason` says why.
// `permissions`, when given, are set on the temporary file before a byte is written.
bool writeWholeFile(const QString &fileName, const QByteArray &bytes, QString *reason,
                    QFileDevice::Permissions permissions = {});

} // namespace tv
