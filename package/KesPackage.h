#pragma once
// Package identity and the start-up and shut-down glue of its modules.

#include <string>

namespace kes {

// The package's description for a design environment's package list.
const char* PackageDescription() noexcept;
const char* PackageVersion() noexcept;

} // namespace kes
