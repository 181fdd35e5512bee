#pragma once
#include "platform/ui/form.h"

class TFAvaliacaoCandidaturas : public tv::Form
{
public:
    TFAvaliacaoCandidaturas();
};

extern TFAvaliacaoCandidaturas *FAvaliacaoCandidaturas;
