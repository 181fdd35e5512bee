#include "UAvaliacaoCandidaturas.h"

TFAvaliacaoCandidaturas *FAvaliacaoCandidaturas = nullptr;

TFAvaliacaoCandidaturas::TFAvaliacaoCandidaturas() : tv::Form(QStringLiteral("TFAvaliacaoCandidaturas"), QStringLiteral("FAvaliacaoCandidaturas"))
{
    setCaption(QStringLiteral("Grelha de avaliação"));
}
