#pragma once
#include "platform/ui/application.h"

// Registers the program's fourteen forms for creation, in their fixed order.
void RegisterForms(tv::Application &app);
