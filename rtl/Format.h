#pragma once
// Text formatting of numbers and dates with Format and FormatDateTime strings,
// built on std::to_chars so every build gives identical bytes.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"

namespace rtl {

// One argument of Format.
struct FormatArg {
    enum Kind { kInt, kUInt, kFloat, kText } kind;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    std::string_view s;

    FormatArg(int v) : kind(kInt), i(v) {}
    FormatArg(long v) : kind(kInt), i(v) {}
    FormatArg(long long v) : kind(kInt), i(v) {}
    FormatArg(unsigned v) : kind(kUInt), u(v) {}
    FormatArg(unsigned long v) : kind(kUInt), u(v) {}
    FormatArg(unsigned long long v) : kind(kUInt), u(v) {}
    FormatArg(double v) : kind(kFloat), f(v) {}
    FormatArg(std::string_view v) : kind(kText), s(v) {}
    FormatArg(const std::string& v) : kind(kText), s(v) {}
    FormatArg(const char* v) : kind(kText), s(v) {}
};

// Format: %[index:][-][width][.precision]type with the types d, u, x,
// s, f, e, g, n and %%. A placeholder without a matching argument, or whose
// type does not fit its argument, is left out: a translated text can never
// stop the program.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args,
                   const TFormatSettings& settings = DefaultFormatSettings());

std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);
// Whole text as a decimal integer (optional sign, or "$"/"0x" hexadecimal),
// blanks around it allowed; false on anything else or on overflow.
bool TryStrToInt64(std::string_view text, int64_t& out);
bool TryStrToInt(std::string_view text, int32_t& out);
int32_t StrToIntDef(std::string_view text, int32_t fallback);

// Shortest text with at most 15 significant digits, "E" exponent where the
// general format needs one (1.5E-5), with the settings' decimal separator.
std::string FloatToStr(double value, const TFormatSettings& settings = DefaultFormatSettings());
// Fixed notation with the given number of decimals.
std::string FloatToStrFixed(double value, int decimals,
                            const TFormatSettings& settings = DefaultFormatSettings());
// Decimal number with the settings' decimal separator, optional exponent;
// blanks around it allowed.
bool TryStrToFloat(std::string_view text, double& out,
                   const TFormatSettings& settings = DefaultFormatSettings());

// FormatDateTime's tokens: d dd ddd dddd ddddd dddddd, m mm mmm
// mmmm (minutes right after an hour), yy yyyy, h hh (12-hour when an am/pm
// token is present), n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, "/" and ":"
// as the settings' separators, quoted literals in '...' or "...".
std::string FormatDateTime(std::string_view fmt, TDateTime value,
                           const TFormatSettings& settings = DefaultFormatSettings());

}  // namespace rtl
