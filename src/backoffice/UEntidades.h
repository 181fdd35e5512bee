#pragma once
#include "platform/ui/form.h"

class TFEntidades : public tv::Form
{
public:
    TFEntidades();

    tv::ComboBox &CBAno;
    // The list has been read since the form was last shown.
    bool Mostrou = false;

    void FormCreate(tv::Form &Sender);
};

extern TFEntidades *FEntidades;
