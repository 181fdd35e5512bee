#include "UCriaEntidades.h"

TFCriaEntidades *FCriaEntidades = nullptr;

TFCriaEntidades::TFCriaEntidades() : tv::Form(QStringLiteral("TFCriaEntidades"), QStringLiteral("FCriaEntidades"))
{
    setCaption(QStringLiteral("Cria Entidades"));
}
