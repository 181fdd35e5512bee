#pragma once
// The one error type of the SOAP layer. what() holds the message in UTF-8; message() the same text as a QString.
//
// Server side: parseEnvelope() and parseMultipartRelated() throw it with kind Malformed for a request that cannot
// be read; answer it with writeFault(e.message()) and HTTP 500.
#include <QString>
#include <stdexcept>

namespace tv::soap {

class SoapError : public std::runtime_error
{
public:
    enum class Kind {
        Malformed, // not a readable SOAP message (bad XML, DOCTYPE, missing Body, bad MIME)
        Fault,     // the peer answered a SOAP fault; the message is the fault's text
        Transport, // connection or transfer failure: "%s - URL:%s - SOAPAction:%s"
        NoNetwork, // no network at all (the network is unreachable); callers treat it as the silent abort
        Http,      // HTTP 404/405/410, a text/plain or text/html answer, or another status without an envelope
        File,      // a local file to send could not be read
    };

    SoapError(Kind kind, const QString &message, const QString &faultCode = {})
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_faultCode(faultCode)
    {
    }
    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // The SOAP fault code's local part: the one a server answers this error with ("VersionMismatch",
    // "MustUnderstand"; empty when the ordinary code applies), or the one of a fault the client received.
    const QString &faultCode() const { return m_faultCode; }

private:
    Kind m_kind;
    QString m_message;
    QString m_faultCode;
};

} // namespace tv::soap
