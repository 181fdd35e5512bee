#pragma once
// Stored documents under server-made names, and the mail outbox folder.
#include <QByteArray>
#include <QString>
#include <optional>

namespace kzq {

// Files live in one folder under random names; no client text ever becomes part of a path.
class FileStore
{
public:
    explicit FileStore(const QString &dir);
    // Writes the bytes and answers their new key; throws on an I/O failure.
    QString put(const QByteArray &bytes);
    std::optional<QByteArray> get(const QString &key) const;
    void remove(const QString &key);
    QString dir() const { return m_dir; }

private:
    QString pathOf(const QString &key) const;
    QString m_dir;
};

// Mails are written as files (0600) into outbox/ (0700); an SMTP relay can pick them up.
class Outbox
{
public:
    explicit Outbox(const QString &dir);
    void send(const QString &to, const QString &subject, const QString &body);
    QString dir() const { return m_dir; }

private:
    QString m_dir;
};

} // namespace kzq
