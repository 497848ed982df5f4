#pragma once
// What the library takes from the user's machine. The program fills it at
// start-up (from the Windows locale and time zone); tests set what they need.
#include <functional>
#include <string>
#include <string_view>

#include "rtl/FormatSettings.h"

struct TImgMetaEnvironment {
    // The user's separators for the locale-dependent display texts (date-time
    // and exposure time).
    std::string TimeSeparator = ":";
    char DecimalSeparator = '.';
    // Local offset as Windows reports it: UTC minus local time in minutes,
    // daylight or standard adjustment included. None: 0 (UTC).
    std::function<int()> UtcBiasMinutes;
    // Text in the Windows ANSI code page to UTF-8. None: bytes from 128 on are
    // taken as Latin-1.
    std::function<std::string(std::string_view)> AnsiToUtf8;
};

// The one process-wide record.
TImgMetaEnvironment& ImgMetaEnvironment();

// rtl/'s DefaultFormatSettings() with the environment's separators: the
// settings of the locale-dependent display texts.
rtl::TFormatSettings ImgMetaUserFormatSettings();

// Helpers that fall back to the defaults above when a callback is missing.
int ImgMetaUtcBiasMinutes();
std::string ImgMetaAnsiToUtf8(std::string_view text);
