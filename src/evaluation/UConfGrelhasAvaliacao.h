#pragma once
#include "platform/ui/form.h"

class TFConfGrelhasAvaliacao : public tv::Form
{
public:
    TFConfGrelhasAvaliacao();
};

extern TFConfGrelhasAvaliacao *FConfGrelhasAvaliacao;
