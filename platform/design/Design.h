#pragma once
// Design-time services: component palette, property editors, package loading.

#include <kestrel/platform/design/Packages.h>
#include <kestrel/platform/design/PropEdit.h>
#include <kestrel/platform/design/Registry.h>
