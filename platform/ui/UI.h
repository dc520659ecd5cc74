#pragma once
// User-interface layer over Qt 6 Widgets.

#include <kestrel/platform/rtl/Screen.h>
#include <kestrel/platform/ui/Application.h>
#include <kestrel/platform/ui/Buttons.h>
#include <kestrel/platform/ui/Controls.h>
#include <kestrel/platform/ui/ExtCtrls.h>
#include <kestrel/platform/ui/FormLoader.h>
#include <kestrel/platform/ui/Forms.h>
#include <kestrel/platform/ui/Gauges.h>
#include <kestrel/platform/ui/Graphics.h>
#include <kestrel/platform/ui/Grids.h>
#include <kestrel/platform/ui/Menus.h>
#include <kestrel/platform/ui/QtDialogs.h>
#include <kestrel/platform/ui/StdCtrls.h>
