#pragma once
// Fixed-capacity arrays with declared bounds. Every access is checked: an
// index outside Low..High raises ERangeError and reads or writes nothing.
// The storage lives inside the object, so a component that holds these
// allocates nothing per value.

#include "platform/rtl/SysUtils.h"

#include <cstddef>
#include <string>

namespace kes {

namespace detail {
[[noreturn]] void RaiseIndexError(long long index, long long low, long long high);
}

template <class T, long long Lo, long long Hi>
class TStaticArray {
  static_assert(Hi >= Lo, "empty array");

public:
  static constexpr long long Low = Lo;
  static constexpr long long High = Hi;
  static constexpr std::size_t Length = static_cast<std::size_t>(Hi - Lo + 1);

  T& operator[](long long index) {
    Check(index);
    return FItems[index - Lo];
  }
  const T& operator[](long long index) const {
    Check(index);
    return FItems[index - Lo];
  }

  // Raw storage, for routines that address the elements themselves (the
  // sort works on a pointer to the first element).
  T* Data() noexcept { return FItems; }
  const T* Data() const noexcept { return FItems; }

  static void Check(long long index) {
    if (index < Lo || index > Hi) detail::RaiseIndexError(index, Lo, Hi);
  }

private:
  T FItems[Length]{};
};

} // namespace kes
