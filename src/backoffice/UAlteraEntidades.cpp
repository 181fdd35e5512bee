#include "UAlteraEntidades.h"

TFAlteraEntidades *FAlteraEntidades = nullptr;

TFAlteraEntidades::TFAlteraEntidades() : tv::Form(QStringLiteral("TFAlteraEntidades"), QStringLiteral("FAlteraEntidades"))
{
    setCaption(QStringLiteral("Altera Entidades"));
}
