#pragma once
#include "platform/ui/form.h"

class TFCriaUtilizadores : public tv::Form
{
public:
    TFCriaUtilizadores();
};

extern TFCriaUtilizadores *FCriaUtilizadores;
