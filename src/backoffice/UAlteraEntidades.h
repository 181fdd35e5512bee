#pragma once
#include "platform/ui/form.h"

class TFAlteraEntidades : public tv::Form
{
public:
    TFAlteraEntidades();
};

extern TFAlteraEntidades *FAlteraEntidades;
