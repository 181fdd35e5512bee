#pragma once
// The one entry from the event loop into our code: user input, timer ticks, dialog completions, first show.
#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>

namespace tv {

// The silent abort: ends the running command without any message.
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// An error with a Portuguese message for the user (UTF-8 inside what()).
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// An error that ends the program when it leaves the first show (a working folder that cannot be made); any other
// error there is shown and the program goes on.
class FatalError : public Error
{
public:
    using Error::Error;
};

// A call refused because the server no longer keeps the program's session (its idle limit, a password changed
// elsewhere, a server that lost it). It ends the running command like any error, so that each command puts its
// work back as it does for a failure; where the command was entered (guard) the program's one reaction runs in
// place of the error box: the handler set here, or a message box with the text when there is none.
class SessionEnded : public Error
{
public:
    SessionEnded();
};

// The program's reaction to SessionEnded (say it, keep the work, offer the sign-in again); empty removes it. It
// returns true when the session goes on as it was (the same account signed in again): the refused command is then
// given again.
void setSessionEndedHandler(std::function<bool()> handler);

[[noreturn]] inline void abort()
{
    throw SilentAbort();
}

// The text of an error as the error box shows it: a "." is appended when the message is not empty and its last
// character's code is above that of ".".
QString errorBoxText(const QString &message);
QString messageOf(const std::exception &e);

// Runs fn; a silent abort shows nothing, an ended session runs its handler (and fn again once the session is
// resumed), any other error shows the error box. Returns false when fn failed.
bool guard(const std::function<void()> &fn);

} // namespace tv
