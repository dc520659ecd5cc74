#pragma once
// Error classes of the runtime layer. Every failure the package reports is one
// of these; Message() names what failed in plain English.

#include <kestrel/platform/rtl/Export.h>

#include <exception>
#include <string>

namespace KES_API kes {

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

#define KES_DECLARE_EXCEPTION(Name, Base)                                                          \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    using Base::Base;                                                                              \
  }

// Index outside an array's declared bounds, or a value that does not fit the
// integer type it is narrowed to.
KES_DECLARE_EXCEPTION(ERangeError, Exception);
// Floating-point faults; intermediate results never become inf or NaN.
KES_DECLARE_EXCEPTION(EMathError, Exception);
KES_DECLARE_EXCEPTION(EZeroDivide, EMathError);
KES_DECLARE_EXCEPTION(EInvalidOp, EMathError);
KES_DECLARE_EXCEPTION(EOverflow, EMathError);
KES_DECLARE_EXCEPTION(EInvalidCast, Exception);
KES_DECLARE_EXCEPTION(EListError, Exception);
KES_DECLARE_EXCEPTION(EConvertError, Exception);
KES_DECLARE_EXCEPTION(EDatabaseError, Exception);
KES_DECLARE_EXCEPTION(EReadError, Exception);

#undef KES_DECLARE_EXCEPTION

// Narrowing to the 16-bit unsigned type of counts and class numbers.
using Word = unsigned short;

// Converts v to Word, raising ERangeError past 0..65535.
Word ToWord(long long v);

// Text after the last '/', '\' or ':' of a file name.
std::string ExtractFileName(const std::string& fileName);

// Decimal digits of v, with a leading '-' for negatives.
std::string IntToStr(long long v);

} // namespace kes
