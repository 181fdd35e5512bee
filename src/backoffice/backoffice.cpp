/*
 * Helpers shared by the back-office windows. They cover access to the main form, closing a window
 * according to how it was shown, the common styling of the OK/Cancelar buttons, the tax-number and
 * name edits, and the layout of the entity-type box. They also hold the super-administrator test
 * and a strict decimal integer conversion.
 */
#include "backoffice.h"

#include "mainform/TTabbedForm.h"
#include "platform/text/conversion.h"
#include "service/clientsettings.h"

#include <stdexcept>

namespace backoffice {

TTabbedForm &MainForm()
{
    // TabbedForm is a global; using a back-office window before it is set raises std::logic_error
    // instead of dereferencing null.
    if (!TabbedForm)
        throw std::logic_error("the back-office windows need the main form");
    return *TabbedForm;
}

void CloseWith(tv::Form &form, int modalResult)
{
    if (form.isModal())
        form.setModalResult(modalResult);
    else
        form.close();
}

void StyleOK(tv::Button &ok)
{
    ok.setText(QStringLiteral("OK"));
    ok.setFontColor(QColor::fromRgba(kGreen));
    ok.setDefault(true);
}

void StyleCancel(tv::Button &cancel)
{
    cancel.setText(QStringLiteral("Cancelar"));
    cancel.setFontColor(QColor::fromRgba(kRed));
    cancel.setCancel(true);
}

void StyleNIF(tv::Edit &nif)
{
    nif.setMaxLength(9);
    nif.setFilterChar(QStringLiteral("0123456789"));
    nif.setTag(1);
    nif.setHint(QStringLiteral("NIF"));
}

void StyleEntityName(tv::Edit &name)
{
    name.setMaxLength(200);
    name.setTag(1);
    name.setHint(QStringLiteral("Nome da entidade"));
}

void LayOutEntityType(tv::Container &box, tv::Label &caption, tv::RadioButton &rbn, tv::RadioButton &rbe)
{
    box.setGeometry(24, 136, 780, 96);
    caption.setText(QStringLiteral("Tipo Entidade"));
    caption.setGeometry(12, 4, 300, 21);
    rbn.setText(QStringLiteral("Sem gestão de equipamentos"));
    rbn.setGroupName(QStringLiteral("Tipo"));
    rbn.setGeometry(16, 32, 400, 24);
    rbe.setText(QStringLiteral("Com gestão de equipamentos"));
    rbe.setGroupName(QStringLiteral("Tipo"));
    rbe.setGeometry(16, 60, 400, 24);
    rbn.setChecked(true);
}

void LayOutEntityBar(tv::Container &panel, tv::Button &cancel, tv::Button &ok)
{
    // 290 - 44 = 246, which puts the 44-pixel bar flush with the bottom of the 830 x 290 entity
    // windows.
    panel.setGeometry(0, 290 - 44, 830, 44);
    panel.setAlign(tv::Align::Bottom);
    StyleCancel(cancel);
    cancel.setGeometry(600, 7, 100, 30);
    StyleOK(ok);
    ok.setGeometry(712, 7, 100, 30);
}

bool IsSuperAdministrator(const TTabbedForm &main)
{
    // The setting is trimmed first, so a setting made only of blanks also matches nobody.
    const QString reserved = tv::service::clientSettings().superAdminNif.trimmed();
    if (reserved.isEmpty())
        return false;
    // `User` holds the name the back office signed in with; for a back-office account it is also its NIF.
    return main.cSessaoIniciada && main.TipoUser >= 2 && main.User == reserved;
}

qint32 StrToInt(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    qint32 v = 0;
    // Optional sign, then decimal digits only (no grouping, no hexadecimal).
    static const auto digitsOnly = [](const QString &s) {
        if (s.isEmpty())
            return false;
        // The index starts past a leading sign, and a sign alone, such as "+", is refused by the
        // size check that follows.
        int i = (s.front() == QLatin1Char('+') || s.front() == QLatin1Char('-')) ? 1 : 0;
        if (i >= s.size())
            return false;
        for (; i < s.size(); ++i)
            if (s.at(i) < QLatin1Char('0') || s.at(i) > QLatin1Char('9'))
                return false;
        return true;
    };
    // toInt runs only on text that passed the check, so ok stays false for "1 000" or "0x10". A
    // digit string beyond the 32-bit range, such as "3000000000", also leaves ok false and raises
    // the error.
    if (digitsOnly(t))
        v = t.toInt(&ok, 10);
    if (!ok)
        throw tv::ConversionError::notAnInteger(text);
    return v;
}

} // namespace backoffice
