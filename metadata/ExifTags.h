#pragma once
// EXIF tag classes with a value form of their own: date-time texts, version
// digits, the components configuration, GPS positions, exposure times, the
// APEX shutter-speed and aperture values, the user comment and the Windows
// text tags.
#include <string>
#include <string_view>

#include "metadata/TagClasses.h"
#include "rtl/DateTime.h"
#include "rtl/FormatSettings.h"

// Version digits, one byte each: the digit's value in a BYTE tag ("2200"
// from 2, 2, 0, 0), else its character ("0230").
class TVersionTag : public TBinaryTag {
public:
    static constexpr const char* StaticClassName = "TVersionTag";
    using TBinaryTag::TBinaryTag;

    std::string GetAsString() const override;
    void SetAsString(std::string_view text) override;

    // Shown between the digits and skipped when assigning; empty by default.
    std::string Separator;
};

// Four component codes shown as letters: 1, 2, 3, 0 is "YCbCr".
class TComponentsConfigTag : public TBinaryTag {
public:
    static constexpr const char* StaticClassName = "TComponentsConfigTag";
    using TBinaryTag::TBinaryTag;

    std::string GetAsString() const override;
    void SetAsString(std::string_view text) override;
};

// A date and time stored as "yyyy:mm:dd hh:nn:ss" and a zero byte.
class TDateTimeTag : public TStringTag {
public:
    static constexpr const char* StaticClassName = "TDateTimeTag";
    using TStringTag::TStringTag;

    // The stored text read by fixed character positions (any separators; a
    // date alone counts as midnight); 0.0 when it is no valid date and time.
    rtl::TDateTime GetAsDateTime() const;
    // Stores the 19 characters with colons whatever the locale, milliseconds
    // dropped; the tag becomes an ASCII tag of count 20. EImgMeta for a value
    // outside 0001-01-01 .. 9999-12-31.
    void SetAsDateTime(rtl::TDateTime value);

    // The date in the display pattern with the user's separators; all digits
    // 0 when the stored text is no valid date.
    std::string GetAsString() const override;
    // Reads a text in the display pattern; rtl::EConvertError when it does
    // not fit.
    void SetAsString(std::string_view text) override;

    // Fixed-position reading of a stored date text.
    static rtl::TDateTime ParseExifDateTime(std::string_view text);
    // The 19 characters "yyyy:mm:dd hh:nn:ss"; EImgMeta naming the tag for a
    // value outside 0001-01-01 .. 9999-12-31.
    static std::string ExifText(rtl::TDateTime value, const std::string& name);

private:
    // FormatText, else the library's short date and long time formats.
    std::string GetFormat() const;
};

// Degrees, minutes and seconds as three rationals; the value form is the
// decimal degrees, never negative (the hemisphere is a separate tag).
class TGPSPositionTag : public TFloatTag {
public:
    static constexpr const char* StaticClassName = "TGPSPositionTag";
    using TFloatTag::TFloatTag;

    double GetAsFloat() const override;
    std::string GetAsString() const override;
    void SetAsFloat(double value) override;
    void SetAsString(std::string_view text) override;
};

// An exposure time in seconds, shown as "1/250s", "2.5s" or "30s".
class TExposureTimeTag : public TFloatTag {
public:
    static constexpr const char* StaticClassName = "TExposureTimeTag";
    using TFloatTag::TFloatTag;

    std::string GetAsString() const override;
    void SetAsString(std::string_view text) override;
};

// Stores the APEX time value Tv; every value form is the exposure time
// t = 2^(-Tv) seconds.
class TShutterSpeedTag : public TExposureTimeTag {
public:
    static constexpr const char* StaticClassName = "TShutterSpeedTag";
    using TExposureTimeTag::TExposureTimeTag;

    bool GetRationalAt(int index, TExifRational& value) const override;
    void SetFloatAt(int index, double value) override;
    void SetRationalAt(int index, const TExifRational& value) override;
};

// Stores the APEX aperture value Av; every value form is the f-number
// N = 2^(Av/2).
class TApertureTag : public TFloatTag {
public:
    static constexpr const char* StaticClassName = "TApertureTag";
    using TFloatTag::TFloatTag;

    bool GetFloatAt(int index, double& value) const override;
    bool GetRationalAt(int index, TExifRational& value) const override;
    void SetFloatAt(int index, double value) override;
    void SetRationalAt(int index, const TExifRational& value) override;
};

// An 8-byte character-code header ("ASCII", "UNICODE", "JIS" or zeros for
// the ANSI code page) and the text.
class TUserCommentTag : public TBinaryTag {
public:
    static constexpr const char* StaticClassName = "TUserCommentTag";
    using TBinaryTag::TBinaryTag;

    std::string GetAsString() const override;
    void SetAsString(std::string_view text) override;
};

// Windows text tags: UTF-16 little-endian.
class TXPTag : public TBinaryTag {
public:
    static constexpr const char* StaticClassName = "TXPTag";
    using TBinaryTag::TBinaryTag;

    std::string GetAsString() const override;
};

// Reads a text written with the numeric tokens of a date-time pattern (y, m,
// d, h, n, s, z; "/" and ":" the settings' separators; quoted literals; a
// blank matching a run of blanks; every other character itself). False when
// the text does not fit the pattern or gives no valid date and time.
bool TryScanDateTime(std::string_view pattern, std::string_view text, const rtl::TFormatSettings& settings,
                     rtl::TDateTime& value);
