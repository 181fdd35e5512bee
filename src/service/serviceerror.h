#pragma once
// The error of a failed service call. what() is the message in UTF-8, message() the same text.
// A call with no network at all does not throw this: it throws the silent abort (tv::SilentAbort).
#include <QString>
#include <stdexcept>

namespace tv {

class ServiceError : public std::runtime_error
{
public:
    enum class Kind {
        Answer,    // raised by a caller with a service's error answer (a non-empty write answer)
        Transport, // "<reason> - URL:<url> - SOAPAction:<action>"
        Http,      // the SOAP client's error for 404/405/410 or a text/plain or text/html answer
        Fault,     // the text of a SOAP fault
        Malformed, // an answer that is not a SOAP envelope
        File,      // a local file to send could not be read
    };

    explicit ServiceError(const QString &message, Kind kind = Kind::Answer)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message)
    {
    }
    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// A fault of a server too busy for the call just now, or of a sign-in it holds back after too many failed ones:
// nothing was done, and the same call may succeed later (the message says when).
class ServerBusy : public ServiceError
{
public:
    explicit ServerBusy(const QString &message) : ServiceError(message, Kind::Fault) {}
};

} // namespace tv
