#include "internal/ServerValues.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kes::detail {

TServerWire WireOfType(Oid Type, int ServerVersion, bool IntegerTimes) noexcept {
  // Type object ids are fixed for the built-in types; a domain's column is
  // described by its base type.
  switch (Type) {
  case 16: return TServerWire::Boolean;
  case 21: return TServerWire::Int2;
  case 23: return TServerWire::Int4;
  case 20: return TServerWire::Int8;
  case 700: return ServerVersion >= 120000 ? TServerWire::Float4 : TServerWire::Text;
  case 701: return ServerVersion >= 120000 ? TServerWire::Float8 : TServerWire::Text;
  case 1700: return TServerWire::Numeric;
  case 25: // text
  case 1043: // varchar
  case 1042: // bpchar, sent with its padding as printed
  case 19: return TServerWire::Bytes; // name
  case 1082: return TServerWire::Date;
  case 1083: return IntegerTimes ? TServerWire::Time : TServerWire::Text;
  case 1114: return IntegerTimes ? TServerWire::Timestamp : TServerWire::Text;
  default: return TServerWire::Text;
  }
}

namespace {

// A decimal Digits × 10^Exponent.
struct TDecimal {
  std::uint64_t Digits = 0;
  int Exponent = 0;
};

// The decimal of a positive text in std::to_chars' scientific form.
TDecimal ReadScientific(const char* Begin, const char* End) noexcept {
  TDecimal d;
  const char* p = Begin;
  int fraction = 0;
  bool point = false;
  for (; p != End && *p != 'e'; ++p) {
    if (*p == '.') {
      point = true;
      continue;
    }
    d.Digits = d.Digits * 10 + static_cast<unsigned>(*p - '0');
    fraction += point;
  }
  int exponent = 0;
  if (p != End) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::from_chars(p, End, exponent);
    if (negative) exponent = -exponent;
  }
  d.Exponent = exponent - fraction;
  return d;
}

// Whether D equals Odd × 2^Two exactly (Odd odd): with D's twos taken
// out, what is left and Odd differ by a factor of a power of five.
bool Equals(TDecimal D, std::uint64_t Odd, int Two) noexcept {
  if (D.Digits == 0) return false;
  const int twos = std::countr_zero(D.Digits);
  const std::uint64_t rest = D.Digits >> twos;
  if (twos + D.Exponent != Two) return false;
  const int fives = D.Exponent < 0 ? -D.Exponent : D.Exponent;
  if (fives > 27) return false;
  std::uint64_t power = 1;
  for (int i = 0; i < fives; ++i) power *= 5;
  if (D.Exponent >= 0) return Odd % power == 0 && rest == Odd / power;
  return power <= UINT64_MAX / Odd && rest == power * Odd;
}

// A positive finite float or double, and the bounds of the values that
// read back as it: every decimal strictly between them does.
template <class T> struct TBounds {
  std::uint64_t LowOdd, HighOdd;
  int LowTwo, HighTwo;
};

template <class T> TBounds<T> BoundsOf(T Value) noexcept {
  constexpr int fractionBits = std::numeric_limits<T>::digits - 1;
  constexpr int bias = std::numeric_limits<T>::max_exponent - 1 + fractionBits;
  std::uint64_t bits;
  if constexpr (sizeof(T) == 4)
    bits = std::bit_cast<std::uint32_t>(Value);
  else
    bits = std::bit_cast<std::uint64_t>(Value);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << fractionBits) - 1);
  const int field = static_cast<int>(bits >> fractionBits);
  const std::uint64_t m = field == 0 ? fraction : fraction | std::uint64_t{1} << fractionBits;
  const int e = (field == 0 ? 1 : field) - bias;
  TBounds<T> b{2 * m - 1, 2 * m + 1, e - 1, e - 1};
  // Below a power of two the values lie twice as close.
  if (fraction == 0 && field > 1) {
    b.LowOdd = 4 * m - 1;
    b.LowTwo = e - 2;
  }
  return b;
}

template <class T> bool OnBound(TDecimal D, const TBounds<T>& B) noexcept {
  return Equals(D, B.LowOdd, B.LowTwo) || Equals(D, B.HighOdd, B.HighTwo);
}

// The value D reads as, correctly rounded.
template <class T> T ValueOf(TDecimal D) noexcept {
  char text[48];
  // Twenty digits at most, then the exponent.
  char* end = std::to_chars(text, text + 24, D.Digits).ptr;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, D.Exponent).ptr;
  T value{};
  std::from_chars(text, end, value);
  return value;
}

template <class T> bool Inside(TDecimal D, T Value, const TBounds<T>& B) noexcept {
  return ValueOf<T>(D) == Value && !OnBound(D, B);
}

int DigitCount(std::uint64_t Digits) noexcept {
  int count = 1;
  while (Digits >= 10) {
    Digits /= 10;
    ++count;
  }
  return count;
}

// The server's digits of a positive finite value: the shortest decimal
// strictly between the bounds, the nearest of them to the value. The
// shortest that reads back (std::to_chars) differs only when it lies on a
// bound, which reads back by rounding to even (1e23 is such a decimal);
// then more digits are needed.
template <class T> TDecimal ServerDigits(T Value) noexcept {
  char text[kFloatTextBytes];
  const auto scientific = [&](int Precision) {
    const char* end = Precision < 0
        ? std::to_chars(text, text + sizeof text, Value, std::chars_format::scientific).ptr
        : std::to_chars(text, text + sizeof text, Value, std::chars_format::scientific, Precision)
              .ptr;
    return ReadScientific(text, end);
  };
  const TDecimal shortest = scientific(-1);
  const TBounds<T> bounds = BoundsOf(Value);
  if (!OnBound(shortest, bounds)) return shortest;
  constexpr int most = std::numeric_limits<T>::max_digits10;
  for (int count = DigitCount(shortest.Digits) + 1; count <= most; ++count) {
    const TDecimal rounded = scientific(count - 1);
    if (Inside(rounded, Value, bounds)) return rounded;
    // The nearest at this length lies beyond a bound: its neighbour
    // towards the value may not.
    TDecimal next = rounded;
    const bool below = ValueOf<T>(rounded) < Value ||
        (ValueOf<T>(rounded) == Value && Equals(rounded, bounds.LowOdd, bounds.LowTwo));
    next.Digits = below ? next.Digits + 1 : next.Digits - 1;
    if (Inside(next, Value, bounds)) return next;
  }
  return scientific(most - 1);
}

} // namespace

std::size_t FloatText(double Value, bool Single, char* Out) noexcept {
  const auto put = [Out](const char* Text) {
    const std::size_t length = std::strlen(Text);
    std::memcpy(Out, Text, length);
    return length;
  };
  if (std::isnan(Value)) return put("NaN");
  if (std::isinf(Value)) return put(Value < 0 ? "-Infinity" : "Infinity");
  char* out = Out;
  if (std::signbit(Value)) *out++ = '-';
  if (Value == 0) {
    *out++ = '0';
    return static_cast<std::size_t>(out - Out);
  }
  TDecimal decimal =
      Single ? ServerDigits(static_cast<float>(std::fabs(Value))) : ServerDigits(std::fabs(Value));
  while (decimal.Digits % 10 == 0) {
    decimal.Digits /= 10;
    ++decimal.Exponent;
  }
  char digits[24] = {};
  const int count =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, decimal.Digits).ptr - digits);
  const int exponent = decimal.Exponent + count - 1;

  if (exponent >= -4 && exponent < (Single ? 6 : 15)) {
    if (exponent < 0) {
      *out++ = '0';
      *out++ = '.';
      for (int i = -1; i > exponent; --i) *out++ = '0';
      std::memcpy(out, digits, static_cast<std::size_t>(count));
      out += count;
    } else if (count <= exponent + 1) {
      std::memcpy(out, digits, static_cast<std::size_t>(count));
      out += count;
      for (int i = count; i <= exponent; ++i) *out++ = '0';
    } else {
      std::memcpy(out, digits, static_cast<std::size_t>(exponent + 1));
      out += exponent + 1;
      *out++ = '.';
      std::memcpy(out, digits + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
      out += count - exponent - 1;
    }
    return static_cast<std::size_t>(out - Out);
  }
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    std::memcpy(out, digits + 1, static_cast<std::size_t>(count - 1));
    out += count - 1;
  }
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) *out++ = '0';
  out = std::to_chars(out, Out + kFloatTextBytes, magnitude).ptr;
  return static_cast<std::size_t>(out - Out);
}

namespace {

constexpr std::int64_t kMicrosecondsPerDay = 86'400'000'000;

// Digits of Value, at least Width of them with zeros in front.
char* PutPadded(char* Out, std::int64_t Value, int Width) noexcept {
  char digits[24];
  const int count =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, Value).ptr - digits);
  for (int i = count; i < Width; ++i) *Out++ = '0';
  std::memcpy(Out, digits, static_cast<std::size_t>(count));
  return Out + count;
}

// The proleptic Gregorian date of Days from 2000-01-01, as the server
// counts them, at any distance.
void CivilDate(std::int64_t Days, std::int64_t& Year, int& Month, int& Day) noexcept {
  const std::int64_t z = Days + 10957 + 719468; // from 0000-03-01
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  Day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  Month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  Year = yearOfEra + era * 400 + (Month <= 2);
}

// "YYYY-MM-DD", its year before 1 counted back from 1 BC; whether it is so.
char* PutDate(char* Out, std::int64_t Days, bool& BeforeChrist) noexcept {
  std::int64_t year;
  int month, day;
  CivilDate(Days, year, month, day);
  BeforeChrist = year <= 0;
  Out = PutPadded(Out, BeforeChrist ? 1 - year : year, 4);
  *Out++ = '-';
  Out = PutPadded(Out, month, 2);
  *Out++ = '-';
  return PutPadded(Out, day, 2);
}

// "HH:MM:SS", with the fraction of a second when there is one, to the
// microsecond without its trailing zeros.
char* PutTime(char* Out, std::int64_t Microseconds) noexcept {
  const std::int64_t seconds = Microseconds / 1'000'000;
  Out = PutPadded(Out, seconds / 3600, 2);
  *Out++ = ':';
  Out = PutPadded(Out, seconds / 60 % 60, 2);
  *Out++ = ':';
  Out = PutPadded(Out, seconds % 60, 2);
  std::int64_t fraction = Microseconds % 1'000'000;
  if (fraction == 0) return Out;
  *Out++ = '.';
  int width = 6;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --width;
  }
  return PutPadded(Out, fraction, width);
}

std::size_t PutText(char* Out, const char* Text) noexcept {
  const std::size_t length = std::strlen(Text);
  std::memcpy(Out, Text, length);
  return length;
}

} // namespace

std::size_t DateText(std::int32_t Days, char* Out) noexcept {
  if (Days == std::numeric_limits<std::int32_t>::min()) return PutText(Out, "-infinity");
  if (Days == std::numeric_limits<std::int32_t>::max()) return PutText(Out, "infinity");
  bool beforeChrist = false;
  char* out = PutDate(Out, Days, beforeChrist);
  if (beforeChrist) out += PutText(out, " BC");
  return static_cast<std::size_t>(out - Out);
}

std::size_t TimeText(std::int64_t Microseconds, char* Out) noexcept {
  return static_cast<std::size_t>(PutTime(Out, Microseconds) - Out);
}

std::size_t TimestampText(std::int64_t Microseconds, char* Out) noexcept {
  if (Microseconds == std::numeric_limits<std::int64_t>::min()) return PutText(Out, "-infinity");
  if (Microseconds == std::numeric_limits<std::int64_t>::max()) return PutText(Out, "infinity");
  std::int64_t days = Microseconds / kMicrosecondsPerDay;
  std::int64_t time = Microseconds % kMicrosecondsPerDay;
  if (time < 0) {
    time += kMicrosecondsPerDay;
    --days;
  }
  bool beforeChrist = false;
  char* out = PutDate(Out, days, beforeChrist);
  *out++ = ' ';
  out = PutTime(out, time);
  if (beforeChrist) out += PutText(out, " BC");
  return static_cast<std::size_t>(out - Out);
}

bool NumericText(const char* Data, std::size_t Length, std::string& Out) {
  if (Length < 8) return false;
  const int count = static_cast<std::int16_t>(Wire16(Data));
  const int weight = static_cast<std::int16_t>(Wire16(Data + 2));
  const unsigned sign = Wire16(Data + 4);
  const int scale = static_cast<std::int16_t>(Wire16(Data + 6));
  if (count < 0 || scale < 0 || Length != 8 + 2 * static_cast<std::size_t>(count)) return false;
  switch (sign) {
  case 0xC000: Out = "NaN"; return true;
  case 0xD000: Out = "Infinity"; return true;
  case 0xF000: Out = "-Infinity"; return true;
  case 0x0000:
  case 0x4000: break;
  default: return false;
  }
  const char* digits = Data + 8;
  bool valid = true;
  const auto digit = [&](int Index) -> unsigned {
    if (Index < 0 || Index >= count) return 0;
    const unsigned d = Wire16(digits + 2 * Index);
    if (d > 9999) valid = false;
    return d;
  };
  Out.clear();
  Out.reserve(static_cast<std::size_t>(std::max(weight, 0)) * 4 + static_cast<std::size_t>(scale) +
              8);
  if (sign == 0x4000) Out += '-';
  int d = 0;
  if (weight < 0) {
    d = weight + 1;
    Out += '0';
  } else {
    for (; d <= weight; ++d) {
      unsigned value = digit(d);
      // The first group without its leading zeros.
      bool put = d > 0;
      for (unsigned unit = 1000; unit > 1; unit /= 10) {
        const unsigned figure = value / unit;
        value -= figure * unit;
        put = put || figure > 0;
        if (put) Out += static_cast<char>('0' + figure);
      }
      Out += static_cast<char>('0' + value);
    }
  }
  if (scale > 0) {
    Out += '.';
    const std::size_t end = Out.size() + static_cast<std::size_t>(scale);
    for (int i = 0; i < scale; ++d, i += 4) {
      unsigned value = digit(d);
      for (unsigned unit = 1000; unit > 0; unit /= 10) {
        const unsigned figure = value / unit;
        value -= figure * unit;
        Out += static_cast<char>('0' + figure);
      }
    }
    Out.resize(end);
  }
  return valid;
}

} // namespace kes::detail
