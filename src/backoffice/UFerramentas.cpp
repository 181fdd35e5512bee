#include "UFerramentas.h"

TFFerramentas *FFerramentas = nullptr;

TFFerramentas::TFFerramentas() : tv::Form(QStringLiteral("TFFerramentas"), QStringLiteral("FFerramentas"))
{
    setCaption(QStringLiteral("Ferramentas"));
}
