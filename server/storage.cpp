/*
 * Stores uploaded bytes as files named by random keys in one owner-only folder, and writes
 * outgoing mails as files into another. Both kinds of file are created afresh with owner-only
 * permissions, and an existing file is never overwritten.
 */
#include "server/storage.h"
#include "server/security.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

namespace kzq {

namespace {

void makePrivateDir(const QString &dir)
{
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool isKey(const QString &key)
{
    // This is exactly the shape of randomToken(16): 32 lowercase hex characters.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
    return re.match(key).hasMatch();
}

void writeNewPrivateFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // NewOnly fails when the path already exists, so an existing file is never replaced.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error("cannot create " + path.toStdString());
    // A short or unflushed write leaves no partial file behind.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.close();
        QFile::remove(path);
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    f.close();
}

} // namespace

FileStore::FileStore(const QString &dir) : m_dir(dir)
{
    makePrivateDir(dir);
}

QString FileStore::pathOf(const QString &key) const
{
    if (!isKey(key))
        throw std::runtime_error("invalid file key");
    return m_dir + QLatin1Char('/') + key;
}

QString FileStore::put(const QByteArray &bytes)
{
    const QString key = randomToken(16);
    // The temporary name never matches isKey, so get and remove cannot reach a half-written file;
    // the rename then makes the finished file appear under its key.
    const QString tmp = m_dir + QStringLiteral("/.tmp-") + key;
    writeNewPrivateFile(tmp, bytes);
    if (!QFile::rename(tmp, pathOf(key))) {
        QFile::remove(tmp);
        throw std::runtime_error("cannot store file");
    }
    return key;
}

std::optional<QByteArray> FileStore::get(const QString &key) const
{
    if (!isKey(key))
        return std::nullopt;
    QFile f(pathOf(key));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

void FileStore::remove(const QString &key)
{
    if (isKey(key))
        QFile::remove(pathOf(key));
}

Outbox::Outbox(const QString &dir) : m_dir(dir)
{
    makePrivateDir(dir);
}

void Outbox::send(const QString &to, const QString &subject, const QString &body)
{
    // Carriage returns and line feeds become spaces, so a value cannot start new header lines.
    auto oneLine = [](QString s) {
        return s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    QString text;
    text += QStringLiteral("To: ") + oneLine(to) + QStringLiteral("\r\n");
    text += QStringLiteral("Subject: ") + oneLine(subject) + QStringLiteral("\r\n");
    text += QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::RFC2822Date) + QStringLiteral("\r\n");
    text += QStringLiteral("Content-Type: text/plain; charset=utf-8\r\n\r\n");
    QString b = body;
    // CR LF pairs first become LF so they are not doubled: a, CR LF, b, LF, c ends with two CR LF
    // pairs.
    b.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += b + QStringLiteral("\r\n");
    // The UTC timestamp prefix makes the names sort by time, and the random part keeps two mails
    // written in one second apart.
    const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-")) + randomToken(6) +
                         QStringLiteral(".eml");
    writeNewPrivateFile(m_dir + QLatin1Char('/') + name, text.toUtf8());
}

} // namespace kzq
