#include "platform/soap/attachment.h"

#include "platform/soap/soaperror.h"

#include <QFile>
#include <QSaveFile>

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
    if (m_sourceFile.isEmpty())
        return m_data;
    QFile f(m_sourceFile);
    if (!f.open(QIODevice::ReadOnly))
        throw SoapError(
            SoapError::Kind::File,
            QStringLiteral("Não foi possível ler o ficheiro \"%1\": %2").arg(m_sourceFile, f.errorString()));
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw SoapError(
            SoapError::Kind::File,
            QStringLiteral("Não foi possível ler o ficheiro \"%1\": %2").arg(m_sourceFile, f.errorString()));
    return data;
}

bool Attachment::saveToFile(const QString &path, QString *errorText, bool ownerOnly) const
{
    QSaveFile f(path);
    // The mode is set on the temporary file, which the commit renames: never readable by others on the way.
    if (f.open(QIODevice::WriteOnly) &&
        (!ownerOnly || f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) &&
        f.write(m_data) == m_data.size() && f.commit())
        return true;
    if (errorText)
        *errorText = f.errorString();
    return false;
}

} // namespace tv::soap
