#pragma once
// Design-time services: component palette, property editors, package loading.

namespace kes {}
