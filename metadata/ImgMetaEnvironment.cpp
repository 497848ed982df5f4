#include "metadata/ImgMetaEnvironment.h"

#include "rtl/Utf.h"

TImgMetaEnvironment& ImgMetaEnvironment() {
    static TImgMetaEnvironment env;
    return env;
}

rtl::TFormatSettings ImgMetaUserFormatSettings() {
    rtl::TFormatSettings fs = rtl::DefaultFormatSettings();
    const TImgMetaEnvironment& env = ImgMetaEnvironment();
    fs.TimeSeparator = env.TimeSeparator;
    fs.DecimalSeparator = env.DecimalSeparator;
    return fs;
}

int ImgMetaUtcBiasMinutes() {
    const TImgMetaEnvironment& env = ImgMetaEnvironment();
    return env.UtcBiasMinutes ? env.UtcBiasMinutes() : 0;
}

std::string ImgMetaAnsiToUtf8(std::string_view text) {
    const TImgMetaEnvironment& env = ImgMetaEnvironment();
    if (env.AnsiToUtf8) return env.AnsiToUtf8(text);
    std::string out;
    out.reserve(text.size());
    for (char c : text) rtl::AppendUtf8(out, char32_t(static_cast<unsigned char>(c)));
    return out;
}
