#pragma once
// Why a file could not be written, as a sentence for the user in Portuguese: what stands in the way (a folder that
// does not exist, a name taken by a folder, a file or folder that cannot be written), else what failed. The
// system's own text is not used: it comes in the system's language.
#include <QFileDevice>
#include <QString>

namespace tv {

QString writeFailureReason(const QString &fileName, QFileDevice::FileError error);

} // namespace tv
