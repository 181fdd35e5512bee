#include "UAlteraEMail.h"

TFAlteraEMail *FAlteraEMail = nullptr;

TFAlteraEMail::TFAlteraEMail() : tv::Form(QStringLiteral("TFAlteraEMail"), QStringLiteral("FAlteraEMail"))
{
    setCaption(QStringLiteral("Altera Entidades"));
}
