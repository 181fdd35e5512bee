#pragma once
// What the back-office windows share: the main form they read and write, the closing of a reused modal window,
// the super-administrator test and the integer conversion of the settings window.
#include <QColor>
#include <QString>

class TTabbedForm;

namespace tv {
class Form;
class Button;
class Container;
class Edit;
class Label;
class RadioButton;
} // namespace tv

namespace backoffice {

// Button texts: green for "OK"/"Seleciona"/"Sair", red for "Cancelar", blue for the super-administrator tools.
inline constexpr QRgb kGreen = 0xFF008000;
inline constexpr QRgb kRed = 0xFFFF0000;
inline constexpr QRgb kBlue = 0xFF0000FF;

// The main form; a missing one is a programming error.
TTabbedForm &MainForm();

// Ends a window shown modally with that result, or closes it when it is shown modelessly.
void CloseWith(tv::Form &form, int modalResult);

// The "OK" and "Cancelar" pair of the small dialogs: "OK" green and default, "Cancelar" red.
void StyleOK(tv::Button &ok);
void StyleCancel(tv::Button &cancel);

// The required inputs of the entity windows: the tax number (nine digits) and the entity's name.
void StyleNIF(tv::Edit &nif);
void StyleEntityName(tv::Edit &name);
// The "Tipo Entidade" box of the entity windows (830 x 290), "Sem gestão de equipamentos" (RBN, checked) over
// "Com gestão de equipamentos" (RBE), and their bottom bar with "Cancelar" and "OK".
void LayOutEntityType(tv::Container &box, tv::Label &caption, tv::RadioButton &rbn, tv::RadioButton &rbe);
void LayOutEntityBar(tv::Container &panel, tv::Button &cancel, tv::Button &ok);

// Whether the signed-in account is the reserved super-administrator of the client settings (SuperAdminNif).
// The account is the one of the open back-office session, never the header label (the entity list overwrites
// it); an empty setting matches nobody.
bool IsSuperAdministrator(const TTabbedForm &main);

// The platform's integer conversion: a decimal 32-bit integer, blanks around it ignored; anything else raises
// tv::ConversionError with the platform's text.
qint32 StrToInt(const QString &text);

} // namespace backoffice
