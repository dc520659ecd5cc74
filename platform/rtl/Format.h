#pragma once
// Number formatting used by the windows and the command line.

#include "platform/rtl/SysUtils.h"

#include <string>

namespace kes {

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Formats Value by a pattern: '0' and '#' digit places, '.' decimal point,
// ',' thousands separator, "E+"/"E-" exponents, literal text and quoted
// strings, and up to three ';'-separated sections (positive; negative; zero).
// Decimal digits are rounded half away from zero.
std::string FormatFloat(const std::string& Format, double Value);

// General, fixed, number and exponent forms with Precision significant
// digits and Digits decimals (exponent digits for ffExponent). Fixed and
// number forms fall back to the exponent form when the integer part needs
// more digits than Precision.
std::string FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits);

// The general form with 15 significant digits.
std::string FloatToStr(double Value);

// The decimal separator of formatted numbers; '.' by default.
char DecimalSeparator() noexcept;
void SetDecimalSeparator(char Value) noexcept;
// The thousands separator; ',' by default.
char ThousandSeparator() noexcept;
void SetThousandSeparator(char Value) noexcept;

} // namespace kes
