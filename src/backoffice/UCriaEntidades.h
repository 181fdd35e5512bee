#pragma once
#include "platform/ui/form.h"

class TFCriaEntidades : public tv::Form
{
public:
    TFCriaEntidades();
};

extern TFCriaEntidades *FCriaEntidades;
