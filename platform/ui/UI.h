#pragma once
// User-interface layer over Qt 6 Widgets.

#include "platform/ui/Dialogs.h"
#include "platform/ui/Screen.h"
