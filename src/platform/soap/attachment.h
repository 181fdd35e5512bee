#pragma once
// A file that travels with a SOAP call: for sending, an attachment whose source is a local file (read when the
// call is made); for receiving, an attachment holding the received bytes, which the caller writes where it wants.
#include <QByteArray>
#include <QString>

namespace tv::soap {

class Attachment
{
public:
    Attachment() = default;
    static Attachment fromFile(const QString &path);
    static Attachment fromData(const QByteArray &data);

    const QString &sourceFile() const { return m_sourceFile; }
    bool hasSourceFile() const { return !m_sourceFile.isEmpty(); }
    // The bytes held (for a file source: empty until loaded).
    const QByteArray &data() const { return m_data; }

    // The bytes to send: the source file's content, or the held bytes. Throws SoapError(File) when the file
    // cannot be read ("Não foi possível ler o ficheiro \"<path>\": <reason>").
    QByteArray content() const;

    // Writes the held bytes to path whole (tv::writeWholeFile): on failure the earlier file stays, the answer is
    // false and errorText, when given, says why in Portuguese. ownerOnly: the file can be read and written by its owner
    // only, from the moment it exists under its name.
    bool saveToFile(const QString &path, QString *errorText = nullptr, bool ownerOnly = false) const;

private:
    QString m_sourceFile;
    QByteArray m_data;
};

} // namespace tv::soap
