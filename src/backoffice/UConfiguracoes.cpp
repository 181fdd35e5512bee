#include "UConfiguracoes.h"

TFConfiguracoes *FConfiguracoes = nullptr;

TFConfiguracoes::TFConfiguracoes() : tv::Form(QStringLiteral("TFConfiguracoes"), QStringLiteral("FConfiguracoes"))
{
    setCaption(QStringLiteral("Configurações"));
}
