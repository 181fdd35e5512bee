#pragma once
// Session start and end (the sign-in button), the toolbar faces of the three session states, the program's one
// reaction to a session the server no longer keeps, and the reset of the application form's layout (RepoeForms).
#include "mainform/concern.h"
#include <QColor>
#include <QHash>
#include <QList>

class LayoutCheck;

namespace mainform {

class Session : public Concern
{
public:
    explicit Session(Concerns &c) : Concern(c) {}

    // The reaction to an ended session, installed once for the program: it goes to the session of the main form
    // of the moment (currentSession).
    static void installEndedHandler();

    void BInicioSessaoClick();
    // The sign-out; the session's cookie is kept when another account's session is already in it.
    void signOut(bool endServiceSession = true);
    // The application's tax number a sign-in is checked against: the form's, none while a sign-in over a
    // back-office session's refused call is open (that session's sign-out clears the form).
    QString applicationNif() const;
    // Year captions of the application years and the budget columns, from vAno.
    void AtribuiAno(qint16 Ano);
    void RepoeForms(bool RepoeAno);
    void indicatorRules();

    // The program's one reaction to a session the server no longer keeps, run where the refused call waits: says
    // so, and offers the sign-in at once (also over an open evaluation grid), the sign-in button, the header and the
    // toolbar showing no session meanwhile. The same account (the same entity of the same kind, the same back-office
    // user) signing in again finds the form, its face and its header as they were, and true is returned so that
    // the refused call is sent again. Work the next account would lose (unsaved scores of an open evaluation grid,
    // an entity's form under a back-office session) goes only on the user's word; else the sign-in comes again.
    // Another account's session is kept aside, and the form is the previous account's again until its commands
    // have ended (sessionReplaced).
    bool sessionEnded();
    // The previous account's windows close, the grid without saving (its scores were let go on the user's word):
    // run where each of its commands ends inside a modal run, and before sessionReplaced.
    void closeSessionWindows();
    // What follows a sessionEnded that did not resume, once every command of the previous account has ended: it
    // signs out as "Terminar sessão" takes it (a back-office form cleared), then the account that signed in gets
    // what a fresh sign-in gives it; a cancelled sign-in leaves it signed out.
    void sessionReplaced();

private:
    friend class ::LayoutCheck;
    enum class Face { SignedOut, Entity, BackOffice };
    // A control of the toolbar faces as it stood.
    struct ControlState
    {
        QString name;
        bool visible = false;
        bool enabled = false;
        QString text;
    };
    // A session as the main form shows it.
    struct ShownSession
    {
        bool signedInOver = false; // another account signed in over it
        bool sessionOpen = false;
        qint16 userKind = 0;
        QString user;
        QString entityKind;
        QHash<QString, QString> header;
        QString buttonText; // the sign-in button's text
        QColor buttonColor; // and colour
        QList<ControlState> face;
    };
    // The session of the account that signed in over the refused call, until the previous account's commands end.
    struct IncomingSession
    {
        qint16 userKind = 0;
        QString user;
        QString entityKind;
        QString nif;
        QString entityName;
    };
    ShownSession m_previous;
    IncomingSession m_incoming;
    // A sign-in over a back-office session's refused call is open: the form goes with that session.
    bool m_formLeaves = false;

    void applyFace(Face face);
    void signIn();
    // What follows the sign-in dialog's opened session: the face and lock of the user's kind, the kind's layout and
    // the offer to load the entity.
    void sessionOpened();
    ShownSession shownSession();
    void showSession(const ShownSession &s);
};

// The session of the main form of the moment; nullptr when there is none.
Session *currentSession();

} // namespace mainform
