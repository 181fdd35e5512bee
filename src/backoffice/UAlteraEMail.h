#pragma once
#include "platform/ui/form.h"

class TFAlteraEMail : public tv::Form
{
public:
    TFAlteraEMail();
};

extern TFAlteraEMail *FAlteraEMail;
