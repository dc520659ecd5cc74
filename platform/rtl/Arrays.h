#pragma once
// Fixed-capacity arrays with declared bounds. Every access is checked: an
// index outside Low..High raises ERangeError and reads or writes nothing.
// The storage lives inside the object, so a component that holds these
// allocates nothing per value.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

namespace KES_API kes {

// ERangeError "Range check error: index I outside LOW..HIGH", for the checks
// that the arrays' inline code makes.
[[noreturn]] void RaiseIndexError(long long index, long long low, long long high);

template <class T, long long Lo, long long Hi> class TStaticArray {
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
    if (index < Lo || index > Hi) RaiseIndexError(index, Lo, Hi);
  }

private:
  T FItems[Length]{};
};

// A value stored as its bytes, for records with a fixed byte layout that
// puts it off its natural alignment (a double at offset 4). Reads and writes
// copy the bytes, so no misaligned reference or pointer ever exists.
template <class T> class TPacked {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  TPacked() = default;
  TPacked(T Value) noexcept { std::memcpy(FBytes, &Value, sizeof(T)); }
  operator T() const noexcept {
    T v;
    std::memcpy(&v, FBytes, sizeof(T));
    return v;
  }
  TPacked& operator=(T Value) noexcept {
    std::memcpy(FBytes, &Value, sizeof(T));
    return *this;
  }

private:
  unsigned char FBytes[sizeof(T)]{};
};

// TStaticArray with its elements stored as bytes, for the same records.
template <class T, long long Lo, long long Hi> class TPackedStaticArray {
public:
  static constexpr long long Low = Lo;
  static constexpr long long High = Hi;
  static constexpr std::size_t Length = static_cast<std::size_t>(Hi - Lo + 1);

  TPacked<T>& operator[](long long index) {
    TStaticArray<T, Lo, Hi>::Check(index);
    return FItems[index - Lo];
  }
  T operator[](long long index) const {
    TStaticArray<T, Lo, Hi>::Check(index);
    return FItems[index - Lo];
  }

private:
  TPacked<T> FItems[Length]{};
};

} // namespace kes
