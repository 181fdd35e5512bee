#pragma once
// Decoded operation parameters and the answers of the operations.
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace kzq {

class OpenFile; // http.h: a file an answer is sent from

// Answered to the client as a SOAP fault (HTTP 500) with this text, and this faultcode's local part when one is
// given (else "Server").
class Fault : public std::runtime_error
{
public:
    explicit Fault(const QString &text, const QString &code = QString())
        : std::runtime_error(text.toStdString()), m_text(text), m_code(code)
    {
    }
    const QString &text() const { return m_text; }
    const QString &code() const { return m_code; }

private:
    QString m_text;
    QString m_code;
};

// A TDateTime as it travelled: the instant and the UTC offset it was written in.
struct DateTimeValue
{
    qint64 utc = 0;
    int offsetMinutes = 0;
};

// A TDate: empty for "no date" (a day number before 1900-01-01).
using DateValue = std::optional<QDate>;

// An attachment that stayed in the request's temporary file: its bytes are length bytes from offset.
struct FileSlice
{
    QString path;
    qint64 offset = 0;
    qint64 length = 0;
};

// An xsd:double as it travelled: the value, and its text, from which an amount is read exactly (a double has too
// few digits for the cents of the largest sums).
struct RealValue
{
    double value = 0;
    QString text;
};

using ParamValue = std::variant<QString, qint32, RealValue, DateValue, DateTimeValue, QByteArray, FileSlice>;

class Params
{
public:
    void set(const QString &name, ParamValue value) { m_values.insert(name, std::move(value)); }
    bool has(const QString &name) const { return m_values.contains(name); }

    QString str(const char *name) const { return get<QString>(name); }
    qint32 integer(const char *name) const { return get<qint32>(name); }
    double real(const char *name) const { return get<RealValue>(name).value; }
    // The text of an xsd:double, trimmed, as the client wrote it.
    QString realText(const char *name) const { return get<RealValue>(name).text; }
    DateValue date(const char *name) const { return get<DateValue>(name); }
    DateTimeValue dateTime(const char *name) const { return get<DateTimeValue>(name); }
    QByteArray bytes(const char *name) const { return get<QByteArray>(name); }
    // An attachment: in memory (bytes) or in the request's file (slice).
    const ParamValue *value(const char *name) const
    {
        const auto it = m_values.constFind(QString::fromLatin1(name));
        return it == m_values.constEnd() ? nullptr : &*it;
    }

private:
    template <class T> T get(const char *name) const
    {
        const auto it = m_values.constFind(QString::fromLatin1(name));
        if (it == m_values.constEnd())
            throw Fault(QStringLiteral("Parâmetro em falta: ") + QString::fromLatin1(name));
        if (const T *v = std::get_if<T>(&*it))
            return *v;
        throw Fault(QStringLiteral("Parâmetro com tipo inválido: ") + QString::fromLatin1(name));
    }

    QHash<QString, ParamValue> m_values;
};

struct Answer
{
    enum class Kind { Text, Boolean, File };
    Kind kind = Kind::Text;
    QString text;
    bool flag = false;
    std::shared_ptr<const OpenFile> file; // sent as it is read, never loaded whole
    QString session; // a sign-in: the new session's token, which the answer sets as the program's cookie
    QString device;  // a sign-in: the program's new device token (DeviceTokens), set as a lasting cookie

    static Answer ofText(const QString &t) { return Answer{Kind::Text, t, false, {}, {}, {}}; }
    static Answer ok() { return ofText(QString()); }
    static Answer ofBool(bool b) { return Answer{Kind::Boolean, {}, b, {}, {}, {}}; }
    static Answer ofFile(std::shared_ptr<const OpenFile> file)
    {
        return Answer{Kind::File, {}, false, std::move(file), {}, {}};
    }
};

// Who calls: the client's address (the socket's peer, or what a trusted proxy says) and the program's session
// cookie and device token, when it sent them.
struct CallContext
{
    QString peer;
    bool loopback = false;
    QString sessionToken;
    QString deviceToken;
};

} // namespace kzq
