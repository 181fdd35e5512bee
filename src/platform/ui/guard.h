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
// elsewhere, a server that lost it). The call that was refused waits there for the program's one reaction (below);
// this error leaves it only when the session did not go on (another account, a declined sign-in) or when there was
// nothing to react (no reaction set, the reaction's own sign-in refused, a call off the user-interface thread). It
// ends the running command like any error, so that each command puts its work back as it does for a failure; once
// the reaction has said it, the guard shows nothing more, else the guard says it in a box of its own.
// It is not a std::exception: a command's `catch (const std::exception &)` never keeps it, so no command goes on
// past the end of its session; a command that puts work back for it catches it by name and rethrows it.
class SessionEnded
{
public:
    explicit SessionEnded(bool said = false) : m_said(said) {}
    virtual ~SessionEnded() = default;
    bool said() const { return m_said; }
    static QString text();
    QString message() const { return text(); }

private:
    bool m_said;
};

// The session the program's server state belonged to is gone while a run that depends on it was under way, and the
// same account has signed in again: the refused call is not sent again; the run that opened the scope (a
// SessionBoundScope) starts its server part again from its first call.
class SessionRenewed : public SessionEnded
{
public:
    SessionRenewed() : SessionEnded(true) {}
};

// The program's reaction to an ended session, in three parts. `resume` runs where the refused call waits, on the
// user-interface thread: it says so, offers the sign-in, and returns true when the same account signed in again
// (the call is then sent again and its answer given to the command as if nothing had happened). When it returns
// false (another account, or none), the previous account's commands end first, each putting its work back, while no
// call of theirs is sent (sessionEnding()): `leave` runs where each of them ended inside a modal run (its windows
// go, so that the run returns and the command that opened it ends in turn), and `settle` runs once the last has
// ended (at the end of the guard it was entered through from the program's own loop): what the previous account
// had open goes, the new account's session comes as a fresh sign-in gives it, or the signed-out face. Empty
// functions remove the reaction.
void setSessionEndedHandler(std::function<bool()> resume, std::function<void()> settle = {},
                            std::function<void()> leave = {});

// From a sign-in over a refused call that did not go on until every command of the previous account has ended: no
// call is sent (each is refused at once as an ended session already said), no modal form opens or goes on running.
bool sessionEnding();

// For the calls: the reaction to the session the server refused, run in place. Returns true when the refused call
// may be sent again; false when the caller throws SessionEnded(said()) with said() telling whether the user was
// told. A session-bound scope turns a resumed session into SessionRenewed, thrown from here.
struct SessionResume
{
    bool resumed = false;
    bool said = false;
};
SessionResume resumeEndedSession();

// While one lives, the server's state of the running command belongs to the session (a submission's draft): a new
// sign-in of the same account cannot go on from the refused call, and SessionRenewed is thrown in its place.
class SessionBoundScope
{
public:
    SessionBoundScope();
    ~SessionBoundScope();
    SessionBoundScope(const SessionBoundScope &) = delete;
    SessionBoundScope &operator=(const SessionBoundScope &) = delete;
};

// For a modal form about to run its loop, or whose loop has returned: when the previous account's commands are
// ending, its windows go (this form with them) and SessionEnded(true) is thrown, so that the command that opened
// the form ends too instead of going on under the next account.
void endModalIfSessionEnding();

// Marks the start of a modal loop: the commands entered from it are the ones whose end settles the reaction. Every
// modal loop of the program opens one: Form::showModal, and the Qt dialogs' own loops (message boxes, questions,
// file dialogs, the print preview), which give `end` to end their loop when the previous account's commands end
// inside it; the dialog then throws SessionEnded(true), so that the command that opened it ends too.
class ModalLoopLevel
{
public:
    explicit ModalLoopLevel(std::function<void()> end = {});
    ~ModalLoopLevel();
    ModalLoopLevel(const ModalLoopLevel &) = delete;
    ModalLoopLevel &operator=(const ModalLoopLevel &) = delete;

private:
    int m_saved;
    std::function<void()> m_savedEnd;
};

[[noreturn]] inline void abort()
{
    throw SilentAbort();
}

// The text of an error as the error box shows it: a "." is appended when the message is not empty and its last
// character's code is above that of ".".
QString errorBoxText(const QString &message);
QString messageOf(const std::exception &e);

// The hand-over from a session that ended to the next one rests on these rules, each held by a test:
//  - every entry from Qt into the program's code (input, timers, dialog completions, the first show) passes guard();
//    the views refuse user input to a window that a wait blocks before it gets there;
//  - every modal loop opens a ModalLoopLevel (Form::showModal and the Qt dialogs do), so that the guard's depth count
//    tells which command ends a run and which ends the last command of the previous account;
//  - every call passes service::Proxy::invoke, which waits for it (Application::waitFor) and is where a refused
//    call meets the reaction and where no call goes out while the previous account's commands end;
//  - SessionEnded is no std::exception: only a catch that names it (or catch (...)) sees it, and each such catch
//    puts its work back and rethrows; the one that lets it go is a step that itself puts work back (the settings
//    read of the form's reset, which must finish the reset while no call goes out);
//  - while another account's sign-in waits for the previous commands to end, the form, its header and its toolbar
//    are the previous account's (SessaoTerminada, SessaoSubstituida); the new account shows once settle() runs.
// Runs fn; a silent abort shows nothing, an ended session is said unless its reaction said it already, any other
// error shows the error box; the reaction's settling part runs last when the session did not go on. Returns false
// when fn failed.
bool guard(const std::function<void()> &fn);

} // namespace tv
