#pragma once
// What the account dialogs write into the main form: the signed-out look and the opened session (header labels,
// sign-in button, session fields). The main form is the program's one `TabbedForm`.
#include "platform/ui/application.h"
#include "service/kzqdata.h"

#include <QColor>
#include <QString>

class TTabbedForm;

namespace accounts {

// The sign-in button's colours: sea green without a session, red with one.
inline constexpr QRgb kSemSessaoCor = 0xFF2E8B57;
inline constexpr QRgb kComSessaoCor = 0xFFFF0000;
// Text colours of the dialogs' buttons and error labels.
inline constexpr QRgb kVerde = 0xFF008000;
inline constexpr QRgb kVermelho = 0xFFFF0000;

// The main form; a missing one is a programming error.
TTabbedForm &MainForm();

// Button "Iniciar sessão" in sea green, `LContribuinte` and `LEntidade` emptied, `cSessaoIniciada` false.
void ShowSignedOut(TTabbedForm &form);
// `cSessaoIniciada` true, button "Terminar sessão" in red, the header's tax number and entity name, the entity's
// kind. `TipoUser` and `User` are the caller's.
void ShowSessionOpen(TTabbedForm &form, const QString &nif, const QString &nomeEntidade, const QString &tipoEntidade);
// Only the session flag and the sign-in button (the header stays as it is).
void MarkSessionOpen(TTabbedForm &form);

// The name and kind of the entity of a tax number as the data service keeps them; both empty when it has no
// entity record (a back-office account), never those of an account read earlier.
struct AccountEntity
{
    QString nome;
    QString tipo;
};
AccountEntity ReadAccountEntity(const QString &nif);

// The main form's `ENIF` (the tax number typed into the application), as the form will hold it when the sign-in
// takes effect.
QString ApplicationNif(const TTabbedForm &form);

// The notice of a service that cannot be reached.
QString NoConnectionText();

// One data-service call of the sign-in or the password change on a fresh proxy over the program's connection. Like
// every call it is waited for with the windows drawn and refusing input, and the HTTP time-outs still end the wait.
//     const QString rec = accounts::withDataService([&](const tv::IKZQData &d) { return d.leConfiguracoes(); });
template <class Op> auto withDataService(Op op)
{
    // The proxy is made here, on the user-interface thread, from the settings and the endpoint in force.
    const auto data = tv::GetIKZQData();
    return op(*data);
}

} // namespace accounts
