#include "app/ImgMetaStartup.h"

#include <windows.h>

#include <string>

#include "metadata/ImgMetaEnvironment.h"
#include "rtl/FormatSettings.h"
#include "rtl/Utf.h"

namespace {

int CurrentUtcBias() {
    TIME_ZONE_INFORMATION tz;
    switch (GetTimeZoneInformation(&tz)) {
        case TIME_ZONE_ID_DAYLIGHT: return int(tz.Bias + tz.DaylightBias);
        case TIME_ZONE_ID_STANDARD: return int(tz.Bias + tz.StandardBias);
        case TIME_ZONE_ID_UNKNOWN: return int(tz.Bias);
        default: return 0;
    }
}

std::string AnsiToUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return std::string(text);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), n);
    return rtl::WideToUtf8(wide);
}

}  // namespace

void ImgMetaStartup() {
    TImgMetaEnvironment& env = ImgMetaEnvironment();
    const rtl::TFormatSettings& fs = rtl::DefaultFormatSettings();
    env.TimeSeparator = fs.TimeSeparator;
    env.DecimalSeparator = fs.DecimalSeparator;
    env.UtcBiasMinutes = CurrentUtcBias;
    env.AnsiToUtf8 = AnsiToUtf8;
}
