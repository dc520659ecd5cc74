#pragma once
// Design-time services: component palette, property editors, package loading.

#include "platform/design/Packages.h"
#include "platform/design/PropEdit.h"
#include "platform/design/Registry.h"
