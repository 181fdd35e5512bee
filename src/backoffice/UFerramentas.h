#pragma once
#include "platform/ui/form.h"

class TFFerramentas : public tv::Form
{
public:
    TFFerramentas();
};

extern TFFerramentas *FFerramentas;
