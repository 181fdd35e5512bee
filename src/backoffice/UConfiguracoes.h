#pragma once
#include "platform/ui/form.h"

class TFConfiguracoes : public tv::Form
{
public:
    TFConfiguracoes();
};

extern TFConfiguracoes *FConfiguracoes;
