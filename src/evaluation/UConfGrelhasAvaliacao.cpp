#include "UConfGrelhasAvaliacao.h"

TFConfGrelhasAvaliacao *FConfGrelhasAvaliacao = nullptr;

TFConfGrelhasAvaliacao::TFConfGrelhasAvaliacao() : tv::Form(QStringLiteral("TFConfGrelhasAvaliacao"), QStringLiteral("FConfGrelhasAvaliacao"))
{
    setCaption(QStringLiteral("Configuração de grelhas de avaliação"));
}
