/*
 * Attachments come either from a path, whose file is read only when content is asked for, or from
 * bytes held in memory. content throws SoapError when a file source cannot be read. saveToFile
 * writes the held bytes through writeWholeFile.
 */
#include "platform/soap/attachment.h"

#include "platform/soap/soaperror.h"
#include "platform/text/filereason.h"

#include <QFile>

namespace tv::soap {

Attachment Attachment::fromFile(const QString &path)
{
    Attachment a;
    a.m_sourceFile = path;
    return a;
}

Attachment Attachment::fromData(const QByteArray &data)
{
    Attachment a;
    a.m_data = data;
    return a;
}

QByteArray Attachment::content() const
{
    // An empty source path marks an attachment made from data, or one made by default, which gives
    // no bytes. A file source is read again on each call, and a failed open or read both reach the
    // throw.
    if (m_sourceFile.isEmpty())
        return m_data;
    QFile f(m_sourceFile);
    QByteArray data;
    if (f.open(QIODevice::ReadOnly))
        data = f.readAll();
    if (!f.isOpen() || f.error() != QFileDevice::NoError)
        throw SoapError(SoapError::Kind::File,
                        QStringLiteral("Não foi possível ler o ficheiro \"%1\": %2")
                            .arg(m_sourceFile, reasonPhrase(readFailureReason(m_sourceFile, f.error()))));
    return data;
}

bool Attachment::saveToFile(const QString &path, QString *errorText, bool ownerOnly) const
{
    const QFileDevice::Permissions ownerMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return writeWholeFile(path, m_data, errorText, ownerOnly ? ownerMode : QFileDevice::Permissions());
}

} // namespace tv::soap
