#pragma once
// Number formatting used by the windows and the command line.
//
// Rounding is half away from zero. The standard forms (FloatToStrF,
// FloatToStr) round the exact value of the double once: 1.005 (stored as
// 1.00499999999999989…) gives 1.00 in ffFixed with 2 decimals. Patterns
// (FormatFloat) round as spreadsheets show numbers: first to the 15-digit
// decimal form of the double, then that form to the pattern's places, so
// 1.005 with "0.00" gives 1.01 and 264.005 gives 264.01. Every function
// writes DecimalSeparator() for the decimal point, never writes "-0" (a
// negative value that rounds to zero is written as zero), and gives "NAN",
// "INF" or "-INF" for values that are not finite.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <string>

namespace KES_API kes {

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Formats Value by a pattern:
// - '0' is a digit place that is always shown, '#' one shown only when
//   significant. Before the decimal point, places from the first '0' on are
//   padded with zeros ("000.000" on 5.5 gives 005.500); integer digits beyond
//   the places are all shown ("#.000" on 1234567.8916 gives 1234567.892, on
//   0.5 gives .500). After the point, the digits up to the last '0' are
//   always shown and those of trailing '#' places only when not zero; the
//   point itself is left out when no decimal follows it. A number that would
//   show no digit at all shows a single 0.
// - The first '.' is the decimal point (a later one is literal text).
// - A ',' anywhere in the section (outside quotes), before or after the
//   decimal point, groups integer digits by three with ThousandSeparator()
//   ("0.00," on 1234567 gives 1,234,567.00); a ',' is never copied, so quote
//   commas in words.
// - "E+", "E-", "e+", "e-" after a digit place give scientific notation, the
//   '0's that follow being the minimum exponent digits; the mantissa has as
//   many integer digits as the pattern has places before the point. "E+"
//   always writes the sign, "E-" only a minus. The rest of the section after
//   the exponent is literal text.
// - Other characters, and strings in single or double quotes, are copied as
//   they are. A minus sign goes before the number, after leading words
//   ("Range: #.000" on -0.25 gives "Range: -.250"). A section without digit
//   places shows its text only.
// - Up to three sections separated by ';': positive; negative; zero. The
//   negative section is written without a minus sign; without one,
//   negatives use the first section with a leading '-'. An empty section
//   falls back to the first. A value that rounds to zero under its section
//   is written as 0 by the zero section, or by the first when there is none.
// An empty pattern (or an empty first section) gives FloatToStr(Value). From
// 1E+18 on (in the 15-digit form) a pattern without exponent shows
// FloatToStr(Value) in the place of its number and keeps its words:
// "Variance: #.000" on 1.08108000000001E+18 gives "Variance:
// 1.08108000000001E+18"; a negative section shows the magnitude.
std::string FormatFloat(const std::string& Format, double Value);

// The standard forms; Precision is clamped to 1..18 significant digits.
// - ffGeneral: the shorter of fixed and scientific with Precision
//   significant digits and no trailing zeros. Scientific when the decimal
//   exponent (of d.ddd x 10^x) is below -5 or at least Precision, so fixed
//   from 0.00001 upward; the exponent is written "E", always a sign, then
//   its digits without padding: 1E+20, 1.5E-7, 1E-6, but 0.00001,
//   0.0000231903772507 and 1000. Digits is not used.
// - ffExponent: d.ddd…E+xx with Precision significant digits (trailing zeros
//   kept) and at least Digits (0..4) exponent digits.
// - ffFixed: Digits (0..18) decimals, after rounding to at most Precision
//   significant digits, no thousands separators. When the integer part needs
//   more than Precision digits, the ffGeneral form with Precision digits
//   (hence scientific) instead.
// - ffNumber: ffFixed with ThousandSeparator() between groups of three.
// - ffCurrency: as ffNumber, with no currency symbol.
std::string FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits);

// The general form with 15 significant digits: FloatToStrF(Value, ffGeneral,
// 15, 0). 0.1 gives "0.1", 1e15 gives "1E+15", 1e-5 gives "0.00001", 1e-6
// gives "1E-6".
std::string FloatToStr(double Value);

// The decimal separator of formatted numbers; '.' by default. A process-wide
// setting, as is the thousands separator.
char DecimalSeparator() noexcept;
void SetDecimalSeparator(char Value) noexcept;
// The thousands separator; ',' by default.
char ThousandSeparator() noexcept;
void SetThousandSeparator(char Value) noexcept;

} // namespace kes
