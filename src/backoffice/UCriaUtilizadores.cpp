#include "UCriaUtilizadores.h"

TFCriaUtilizadores *FCriaUtilizadores = nullptr;

TFCriaUtilizadores::TFCriaUtilizadores() : tv::Form(QStringLiteral("TFCriaUtilizadores"), QStringLiteral("FCriaUtilizadores"))
{
    setCaption(QStringLiteral("Criar Utilizadores"));
}
