#pragma once
// The binary form of a server's values, for the types whose text this
// layer can write exactly as the server prints it (in the session the
// cursor sets up: UTF-8, extra_float_digits above 0). A result whose every
// column is of such a type travels in binary: the numbers arrive as the
// numbers they are, with nothing to print on the server or to parse here,
// while every text a field shows, a group is keyed by or a number is read
// from stays the server's. Used by the server cursor, not part of the
// layer's interface.

#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kes::detail {

// How one column's values arrive in a binary result. Text: the type has
// no binary form read here, and the whole result comes as text.
enum class TServerWire : unsigned char {
  Text,
  Bytes, // text, varchar, bpchar, name: the text itself
  Boolean,
  Int2,
  Int4,
  Int8,
  Float4,
  Float8,
  Numeric,
  Date, // days from 2000-01-01
  Time, // microseconds from midnight
  Timestamp // microseconds from 2000-01-01 00:00, without a zone
};

// The binary form of a column of Type, on a server of ServerVersion (as
// PQserverVersion gives it) whose times are integers (IntegerTimes, its
// integer_datetimes) or not. Floats only from version 12 on, which prints
// the shortest text that reads back as the value; older servers print a
// fixed number of digits. Times and timestamps only when they are
// integers; those with a time zone never, since their text depends on the
// session's zone.
TServerWire WireOfType(Oid Type, int ServerVersion, bool IntegerTimes) noexcept;

// Room for any text FloatText, DateText, TimeText or TimestampText writes.
inline constexpr std::size_t kFloatTextBytes = 32;

// The server's text of a float8 (Single false) or float4 value (Single
// true, Value being the float widened): the shortest digits that read back
// as the value, in fixed notation for decimal exponents from -4 below 15
// (below 6 for a float4), else as d.ddde+XX; "-0", "NaN", "Infinity" and
// "-Infinity" as the server writes them. Writes at most kFloatTextBytes to
// Out; returns the length.
std::size_t FloatText(double Value, bool Single, char* Out) noexcept;

// The server's text of a date, a time or a timestamp in the ISO style
// (DateStyle ISO): 2024-02-29, 13:45:00.5, 2024-02-29 13:45:00; years
// before 1 as "0044-03-15 BC"; the infinities as "infinity" and
// "-infinity". Each writes at most kFloatTextBytes to Out and returns the
// length.
std::size_t DateText(std::int32_t Days, char* Out) noexcept;
std::size_t TimeText(std::int64_t Microseconds, char* Out) noexcept;
std::size_t TimestampText(std::int64_t Microseconds, char* Out) noexcept;

// The server's text of a numeric from its binary form (digits in base
// 10000, the weight of the first, the sign, the scale): every digit up to
// the scale, no exponent, "NaN", "Infinity" and "-Infinity". False, Out
// in any state, when Data is not such a form.
bool NumericText(const char* Data, std::size_t Length, std::string& Out);

// Big-endian integers of the binary forms.
inline std::uint16_t Wire16(const char* Data) noexcept {
  const auto* b = reinterpret_cast<const unsigned char*>(Data);
  return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}
inline std::uint32_t Wire32(const char* Data) noexcept {
  return static_cast<std::uint32_t>(Wire16(Data)) << 16 | Wire16(Data + 2);
}
inline std::uint64_t Wire64(const char* Data) noexcept {
  return static_cast<std::uint64_t>(Wire32(Data)) << 32 | Wire32(Data + 4);
}

} // namespace kes::detail
