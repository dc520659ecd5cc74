#pragma once
// Runtime layer: errors, checked floating point, bounded arrays, string
// lists, components, formatting, random numbers, published properties, the
// message-box seam and the screen cursor.

#include "platform/rtl/Arrays.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/FloatMath.h"
#include "platform/rtl/FormFile.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Published.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Screen.h"
#include "platform/rtl/SysUtils.h"
