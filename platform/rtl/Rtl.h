#pragma once
// Runtime layer: errors, checked floating point, bounded arrays, string
// lists, components, formatting, random numbers, published properties, the
// message-box seam and the screen cursor.

#include <kestrel/platform/rtl/Arrays.h>
#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/FloatMath.h>
#include <kestrel/platform/rtl/FormFile.h>
#include <kestrel/platform/rtl/Format.h>
#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/rtl/Random.h>
#include <kestrel/platform/rtl/Screen.h>
#include <kestrel/platform/rtl/SysUtils.h>
