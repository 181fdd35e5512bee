/*
 * Fills one work-space row of the form from a data-service record. It shows the row's caption and
 * occupation radios before it sets the address and the choice.
 */
#include "mainform/identification/workspaces.h"
#include "platform/ui/form.h"
#include "service/records.h"

namespace mainform {

void showWorkSpace(tv::Form &f, int n, const tv::service::RecordReader &rec)
{
    f.get<tv::Label>(QStringLiteral("LTipo%1").arg(n)).setVisible(true);
    for (int k = 1; k <= 3; ++k)
        f.get<tv::RadioButton>(QStringLiteral("ETipoOcupacao%1%2").arg(n).arg(k)).setVisible(true);
    f.get<tv::Edit>(QStringLiteral("ETipo%1").arg(n)).setText(rec.text(u"morada"));
    QString occupation = rec.text(u"tipoocupacao").trimmed();
    if (occupation.isEmpty())
        occupation = QStringLiteral("A");
    // Radio k of row n is ETipoOcupacao<n><k>: "A" picks 1, "C" 2 and "P" 3. With n = 2 and "C",
    // ETipoOcupacao22 is checked; any other letter gives 0 and checks none.
    const int choice = occupation == QLatin1String("A")   ? 1
                       : occupation == QLatin1String("C") ? 2
                       : occupation == QLatin1String("P") ? 3
                                                          : 0;
    if (choice)
        f.get<tv::RadioButton>(QStringLiteral("ETipoOcupacao%1%2").arg(n).arg(choice)).setChecked(true);
    // "No" leaves the box as it is.
    if (rec.text(u"cedidocamara").trimmed() == QLatin1String("S"))
        f.get<tv::CheckBox>(QStringLiteral("ECedidoCamara%1").arg(n)).setChecked(true);
}

} // namespace mainform
