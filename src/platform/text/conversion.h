#pragma once
// The run-time library's conversion failure: raised when a text does not denote a value of the wanted kind.
// Its message is the library's own text; the error box adds the final full stop.
#include <QString>
#include <stdexcept>

namespace tv {

class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

    // "'<text>' is not a valid date", "... valid integer value", "... valid floating point value".
    static ConversionError notADate(const QString &text);
    static ConversionError notAnInteger(const QString &text);
    static ConversionError notAFloat(const QString &text);

private:
    QString m_message;
};

} // namespace tv
