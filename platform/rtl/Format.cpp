#include <kestrel/platform/rtl/Format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace kes {
namespace {

std::atomic<char> GDecimalSeparator{'.'};
std::atomic<char> GThousandSeparator{','};

// Significant digits of the decimal form that patterns round from.
constexpr int kPatternPrecision = 15;

// A magnitude as 0.Digits x 10^Exponent. Digits has no leading or trailing
// zeros and is empty for zero, so "rounds to zero" is Digits.empty().
struct TDecimal {
  std::string Digits;
  int Exponent = 0;
  bool Negative = false;

  bool IsZero() const noexcept { return Digits.empty(); }
  // Digit I of the expansion (0 is the first significant one); zeros on
  // both sides of the stored digits.
  char DigitAt(int I) const noexcept {
    return I >= 0 && I < static_cast<int>(Digits.size()) ? Digits[static_cast<size_t>(I)] : '0';
  }
};

// The exact decimal expansion of Value. Every double is a finite binary
// fraction, and 767 significant digits hold the longest such expansion, so
// no digit here has been rounded: rounding half away from zero afterwards is
// rounding of the true value, never a second rounding of a rounded one.
TDecimal ToDecimal(double Value) {
  TDecimal d;
  d.Negative = std::signbit(Value);
  if (Value == 0) return d;
  char buf[800];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(Value), std::chars_format::scientific, 767);
  // The text is "d.ddd…e±xx" whatever the C locale says.
  char* const e = std::find(buf, res.ptr, 'e');
  d.Digits.push_back(buf[0]);
  d.Digits.append(buf + 2, e);
  int exp10 = 0;
  std::from_chars(e + 2, res.ptr, exp10);
  if (e[1] == '-') exp10 = -exp10;
  d.Exponent = exp10 + 1;
  d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
  return d;
}

// Keeps Keep significant digits, rounding half away from zero. Keep may be 0
// or negative (rounding at or above the first digit's place).
void RoundDigits(TDecimal& d, int Keep) {
  if (Keep >= static_cast<int>(d.Digits.size())) return;
  if (Keep < 0) {
    d.Digits.clear();
    return;
  }
  const bool up = d.Digits[static_cast<size_t>(Keep)] >= '5';
  d.Digits.resize(static_cast<size_t>(Keep));
  if (up) {
    int i = Keep - 1;
    while (i >= 0 && d.Digits[static_cast<size_t>(i)] == '9') --i;
    if (i < 0) {
      d.Digits = "1";
      ++d.Exponent;
    } else {
      d.Digits.resize(static_cast<size_t>(i) + 1);
      ++d.Digits[static_cast<size_t>(i)];
    }
  }
  d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
}

void AppendExponent(std::string& out, char Letter, int Exp, bool ForceSign, int MinDigits) {
  out += Letter;
  if (Exp < 0)
    out += '-';
  else if (ForceSign)
    out += '+';
  const std::string digits = std::to_string(std::abs(Exp));
  if (static_cast<int>(digits.size()) < MinDigits)
    out.append(static_cast<size_t>(MinDigits) - digits.size(), '0');
  out += digits;
}

// Integer digits with a separator between groups of three.
void AppendGrouped(std::string& out, const std::string& Digits, bool Thousands) {
  const char sep = ThousandSeparator();
  for (size_t i = 0; i < Digits.size(); ++i) {
    out += Digits[i];
    const size_t left = Digits.size() - i - 1;
    if (Thousands && left > 0 && left % 3 == 0) out += sep;
  }
}

const char* NonFinite(double Value) {
  if (std::isnan(Value)) return "NAN";
  return Value < 0 ? "-INF" : "INF";
}

std::string FormatGeneral(const TDecimal& Exact, int Precision) {
  TDecimal d = Exact;
  RoundDigits(d, Precision);
  if (d.IsZero()) return "0";
  std::string out;
  if (d.Negative) out += '-';
  const int size = static_cast<int>(d.Digits.size());
  const int x = d.Exponent - 1; // value = d.ddd x 10^x
  // Fixed from 0.00001 upward: a scale factor of 1E-5 reads 0.00001.
  if (x < -5 || x >= Precision) {
    out += d.Digits[0];
    if (size > 1) {
      out += DecimalSeparator();
      out.append(d.Digits, 1);
    }
    AppendExponent(out, 'E', x, true, 1);
    return out;
  }
  if (d.Exponent <= 0) out += '0';
  for (int i = 0; i < d.Exponent; ++i) out += d.DigitAt(i);
  if (size > d.Exponent) {
    out += DecimalSeparator();
    for (int i = d.Exponent; i < size; ++i) out += d.DigitAt(i);
  }
  return out;
}

std::string FormatExponent(const TDecimal& Exact, int Precision, int Digits) {
  TDecimal d = Exact;
  RoundDigits(d, Precision);
  std::string out;
  if (d.Negative && !d.IsZero()) out += '-';
  out += d.DigitAt(0);
  if (Precision > 1) {
    out += DecimalSeparator();
    for (int i = 1; i < Precision; ++i) out += d.DigitAt(i);
  }
  AppendExponent(out, 'E', d.IsZero() ? 0 : d.Exponent - 1, true, Digits);
  return out;
}

std::string FormatFixed(const TDecimal& Exact, int Precision, int Digits, bool Thousands) {
  TDecimal d = Exact;
  RoundDigits(d, std::min(Precision, d.Exponent + Digits));
  if (d.Exponent > Precision && !d.IsZero()) return FormatGeneral(Exact, Precision);
  std::string out;
  if (d.Negative && !d.IsZero()) out += '-';
  std::string integer;
  for (int i = 0; i < d.Exponent; ++i) integer += d.DigitAt(i);
  if (integer.empty()) integer = "0";
  AppendGrouped(out, integer, Thousands);
  if (Digits > 0) {
    out += DecimalSeparator();
    for (int j = 0; j < Digits; ++j) out += d.DigitAt(d.Exponent + j);
  }
  return out;
}

// ---- Patterns ---------------------------------------------------------------

enum class TTokenKind { Literal, IntDigit, Point, DecDigit, Exponent };

struct TToken {
  TTokenKind Kind;
  std::string Text; // Literal
  char Letter = 'E'; // Exponent
  bool ForceSign = true; // Exponent: "E+" rather than "E-"
  int MinDigits = 0; // Exponent
};

// One section of a pattern, split into tokens and measured.
struct TLayout {
  std::vector<TToken> Tokens;
  int IntPlaces = 0; // digit places before the decimal point
  int MinInt = 0; // of them, from the first '0' on
  int DecPlaces = 0; // digit places after the point
  int MinDec = 0; // up to the last '0' after the point
  bool Thousands = false;
  bool Scientific = false;
};

void AddLiteral(TLayout& layout, std::string_view Text) {
  if (Text.empty()) return;
  if (layout.Tokens.empty() || layout.Tokens.back().Kind != TTokenKind::Literal)
    layout.Tokens.push_back({TTokenKind::Literal, {}});
  layout.Tokens.back().Text.append(Text);
}

TLayout ParseSection(std::string_view s) {
  TLayout layout;
  bool seenPoint = false;
  bool afterExponent = false;
  int firstIntZero = -1;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      size_t end = s.find(c, i + 1);
      if (end == std::string_view::npos) end = s.size();
      AddLiteral(layout, s.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (afterExponent) {
      AddLiteral(layout, s.substr(i, 1));
    } else if (c == '0' || c == '#') {
      if (!seenPoint) {
        ++layout.IntPlaces;
        if (c == '0' && firstIntZero < 0) firstIntZero = layout.IntPlaces;
        layout.Tokens.push_back({TTokenKind::IntDigit, {}});
      } else {
        ++layout.DecPlaces;
        if (c == '0') layout.MinDec = layout.DecPlaces;
        layout.Tokens.push_back({TTokenKind::DecDigit, {}});
      }
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
      layout.Tokens.push_back({TTokenKind::Point, {}});
    } else if (c == ',') {
      // Never literal text: a comma in the words of a pattern must be quoted.
      // Where it stands does not matter; any one asks for grouping.
      layout.Thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-') &&
               layout.IntPlaces + layout.DecPlaces > 0) {
      TToken t{TTokenKind::Exponent, {}};
      t.Letter = c;
      t.ForceSign = s[i + 1] == '+';
      i += 2;
      while (i < s.size() && s[i] == '0') {
        ++t.MinDigits;
        ++i;
      }
      layout.Tokens.push_back(t);
      layout.Scientific = true;
      afterExponent = true;
      continue;
    } else {
      AddLiteral(layout, s.substr(i, 1));
    }
    ++i;
  }
  layout.MinInt = firstIntZero < 0 ? 0 : layout.IntPlaces - firstIntZero + 1;
  if (layout.Scientific) layout.Thousands = false;
  return layout;
}

// Splits at ';' outside quotes; up to three sections count.
std::vector<std::string_view> SplitSections(std::string_view Pattern) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < Pattern.size(); ++i) {
    const char c = Pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(Pattern.substr(start, i - start));
      start = i + 1;
      if (sections.size() == 3) return sections;
    }
  }
  sections.push_back(Pattern.substr(start));
  return sections;
}

// Rounds Exact to the digit places of Layout.
TDecimal RoundToLayout(const TDecimal& Exact, const TLayout& layout) {
  TDecimal d = Exact;
  if (layout.Scientific)
    RoundDigits(d, layout.IntPlaces + layout.DecPlaces);
  else
    RoundDigits(d, d.Exponent + layout.DecPlaces);
  return d;
}

// Writes Rounded (already rounded by RoundToLayout) into the section. With
// General set, that text stands where the number's digits would go, and the
// section's words stay around it.
std::string RenderSection(const TLayout& layout, const TDecimal& d, bool Minus,
                          const std::string* General = nullptr) {
  const int places = layout.IntPlaces;
  std::string integer; // all integer digits to show, zero-padded to MinInt
  int exponent = 0;
  int firstDecimal = 0; // index in d of the first decimal digit
  if (layout.Scientific) {
    for (int i = 0; i < places; ++i) integer += d.DigitAt(i);
    exponent = d.IsZero() ? 0 : d.Exponent - places;
    firstDecimal = places;
  } else {
    for (int i = 0; i < d.Exponent; ++i) integer += d.DigitAt(i);
    if (static_cast<int>(integer.size()) < layout.MinInt)
      integer.insert(0, static_cast<size_t>(layout.MinInt) - integer.size(), '0');
    firstDecimal = d.Exponent;
  }
  int shownDec = layout.DecPlaces;
  while (shownDec > layout.MinDec && d.DigitAt(firstDecimal + shownDec - 1) == '0') --shownDec;
  // A number that would show no digit at all shows a 0.
  if (integer.empty() && shownDec == 0) integer = "0";

  const int length = static_cast<int>(integer.size());
  const char thousandSep = ThousandSeparator();
  std::string out;
  bool started = false;
  int intSeen = 0;
  int decSeen = 0;
  // Digit at place p (1 = units) followed by its group separator.
  auto emitPlace = [&](int p) {
    out += integer[static_cast<size_t>(length - p)];
    if (layout.Thousands && p > 1 && (p - 1) % 3 == 0) out += thousandSep;
  };
  // The sign and the digits beyond the pattern's places go before the
  // first place, so that a pattern's leading words stay in front.
  auto startNumber = [&] {
    if (started) return;
    started = true;
    if (General) {
      out += *General;
      return;
    }
    if (Minus) out += '-';
    for (int p = length; p > places; --p) emitPlace(p);
  };
  for (const TToken& t : layout.Tokens) {
    switch (t.Kind) {
    case TTokenKind::Literal: out += t.Text; break;
    case TTokenKind::IntDigit: {
      startNumber();
      if (General) break;
      const int p = places - intSeen++;
      if (p <= length) emitPlace(p);
      break;
    }
    case TTokenKind::Point:
      startNumber();
      if (General) break;
      if (shownDec > 0) out += DecimalSeparator();
      break;
    case TTokenKind::DecDigit:
      startNumber();
      if (General) break;
      if (++decSeen <= shownDec) out += d.DigitAt(firstDecimal + decSeen - 1);
      break;
    case TTokenKind::Exponent:
      AppendExponent(out, t.Letter, exponent, t.ForceSign, std::max(t.MinDigits, 1));
      break;
    }
  }
  return out;
}

} // namespace

char DecimalSeparator() noexcept { return GDecimalSeparator.load(std::memory_order_relaxed); }
void SetDecimalSeparator(char Value) noexcept {
  GDecimalSeparator.store(Value, std::memory_order_relaxed);
}
char ThousandSeparator() noexcept { return GThousandSeparator.load(std::memory_order_relaxed); }
void SetThousandSeparator(char Value) noexcept {
  GThousandSeparator.store(Value, std::memory_order_relaxed);
}

std::string FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits) {
  if (!std::isfinite(Value)) return NonFinite(Value);
  Precision = std::clamp(Precision, 1, 18);
  const TDecimal exact = ToDecimal(Value);
  switch (Format) {
  case TFloatFormat::ffGeneral: return FormatGeneral(exact, Precision);
  case TFloatFormat::ffExponent: return FormatExponent(exact, Precision, std::clamp(Digits, 0, 4));
  case TFloatFormat::ffFixed:
    return FormatFixed(exact, Precision, std::clamp(Digits, 0, 18), false);
  case TFloatFormat::ffNumber:
  case TFloatFormat::ffCurrency:
    return FormatFixed(exact, Precision, std::clamp(Digits, 0, 18), true);
  }
  return FormatGeneral(exact, Precision);
}

std::string FloatToStr(double Value) { return FloatToStrF(Value, TFloatFormat::ffGeneral, 15, 0); }

std::string FormatFloat(const std::string& Format, double Value) {
  if (!std::isfinite(Value)) return NonFinite(Value);
  if (Format.empty()) return FloatToStr(Value);
  const std::vector<std::string_view> sections = SplitSections(Format);
  auto hasSection = [&](size_t i) { return i < sections.size() && !sections[i].empty(); };

  size_t chosen = 0;
  if (Value == 0 && hasSection(2))
    chosen = 2;
  else if (Value < 0 && hasSection(1))
    chosen = 1;
  if (sections[chosen].empty()) return FloatToStr(Value);
  TLayout layout = ParseSection(sections[chosen]);

  // The value as its 15-digit decimal form, which is then rounded to the
  // pattern: 1.005 (stored as 1.00499999999999989…) reads 1.00500000000000
  // and gives 1.01 with "0.00", as users of spreadsheets expect.
  TDecimal decimal = ToDecimal(Value);
  RoundDigits(decimal, kPatternPrecision);
  // From 1E+18 on a fixed layout would print more digits than the value
  // has; the general form takes the number's place, the words stay.
  if (!layout.Scientific && decimal.Exponent > 18) {
    const std::string general = FloatToStr(chosen == 1 ? std::fabs(Value) : Value);
    return RenderSection(layout, decimal, false, &general);
  }
  TDecimal rounded = RoundToLayout(decimal, layout);
  if (rounded.IsZero() && chosen != 2) {
    // A value that shows as zero is zero: no "-0", and the zero section
    // (or the first one) rather than the negative one.
    const size_t zeroSection = hasSection(2) ? 2 : 0;
    if (zeroSection != chosen) layout = ParseSection(sections[zeroSection]);
    if (sections[zeroSection].empty()) return FloatToStr(0);
    rounded = TDecimal{};
  }
  const bool minus = chosen == 0 && decimal.Negative && !rounded.IsZero();
  return RenderSection(layout, rounded, minus);
}

} // namespace kes
