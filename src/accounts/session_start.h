#pragma once
// The sign-in step of the main form's sign-in command (`BInicioSessaoClick` without a session, after the version
// check): empties the sign-in dialog's two inputs and the header's tax number, entity name and application kind,
// and shows the sign-in dialog modally. When it returns, the session state is whatever the dialog (or the first
// access behind it) wrote into the main form: the command then reads `cSessaoIniciada` and `TipoUser`.
class TTabbedForm;

namespace accounts {

// A password just changed from the tools menu with no session open is signed in with at once (the dialog shows
// only when a check keeps the sign-in back). Returns whether a session is open when the dialog has closed.
bool ShowSignIn(TTabbedForm &form);

} // namespace accounts
