#pragma once
// Reading a date and time back from the text the user's formats produce.
#include <string_view>

#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"

namespace rtl {

// A date, optionally followed by a time of day. The date's day, month and
// year come in the order of the settings' short date format, as numbers (a
// month also by its long or short name), separated by anything that is no
// letter or digit; the time is hours, minutes, seconds and milliseconds
// with an optional AM or PM designator anywhere. Day names and quoted
// literal words of the formats are passed over. A two-digit year lies
// between 1950 and 2049. False for anything else, "-" and the empty text
// included.
bool TryStrToDateTime(std::string_view text, TDateTime& out,
                      const TFormatSettings& settings = DefaultFormatSettings());

}  // namespace rtl
