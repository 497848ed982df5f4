#pragma once
// Foundation of the image metadata library: exceptions, tag groups, value
// types, the library's format settings and free helpers for byte order,
// streams, texts, lookup lists, rationals, GPS positions and IPTC dates.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/FormatSettings.h"

namespace rtl {
class TStream;
}

// Errors of the tag model, tag sets, container and rewriter.
class EImgMeta : public rtl::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EImgMeta"; }
};
// Errors reported by the metadata readers.
RTL_EXCEPTION_CLASS(EImgMetaReader, EImgMeta);
// Errors reported by the metadata writers.
RTL_EXCEPTION_CLASS(EImgMetaWriter, EImgMeta);

// The part of an image's metadata a tag belongs to.
enum TTagGroup : uint8_t {
    tgUnknown = 0,
    tgJFIF = 1,
    tgExifPrimary = 2,
    tgExifThumbnail = 3,
    tgExifSub = 4,
    tgExifInterop = 5,
    tgExifGps = 6,
    tgExifMakerNote = 7,
    tgExifMakerNoteSub = 8,
    tgIPTC = 9,
};
constexpr int TagGroupCount = 10;

inline constexpr std::string_view GroupShortNames[TagGroupCount] = {
    "", "JFIF", "IFD0", "IFD1", "EXIF", "INTEROP", "GPS", "MAKERNOTE", "MAKERNOTE_SUBIFD", "IPTC"};
inline constexpr std::string_view GroupLongNames[TagGroupCount] = {
    "", "JPEG", "Primary", "Thumbnail", "EXIF", "InterOperability", "GPS", "Maker Notes", "Maker Notes Subdir",
    "IPTC"};

// Signed numerator and denominator, also for unsigned RATIONAL values; a
// denominator of 0 marks a missing value.
struct TExifRational {
    int32_t Numerator = 0;
    int32_t Denominator = 0;
    friend bool operator==(const TExifRational&, const TExifRational&) = default;
};

using TExifIntegerArray = std::vector<int32_t>;
using TExifDoubleArray = std::vector<double>;
using TExifRationalArray = std::vector<TExifRational>;
using TBytes = std::vector<uint8_t>;
using TStringArray = std::vector<std::string>;

// Number of values a shortened display shows before " [...]".
constexpr int MaxShownValues = 10;
// Separator of repeated IPTC values.
inline constexpr std::string_view IptcValueSeparator = ", ";
// Lookup lists: "1:Normal,2:Reversed".
constexpr char LookupPairSeparator = ',';
constexpr char LookupKeySeparator = ':';

// The library's own settings: "." decimal point, "," list separator,
// yyyy-mm-dd dates and hh:nn:ss times; built on first use.
const rtl::TFormatSettings& LibraryFormatSettings();

// Comparers for the lookup routines.
using TLookupComparer = bool (*)(std::string_view a, std::string_view b);
// Both texts are integers (as rtl::TryStrToInt reads them) and equal.
bool SameIntegerText(std::string_view a, std::string_view b);
// Equal without regard to ASCII case.
bool SameTextNoCase(std::string_view a, std::string_view b);

// Stream access in memory order (no byte swap); missing bytes count as 0.
uint8_t ReadStreamByte(rtl::TStream& stream);
uint16_t ReadStreamWord(rtl::TStream& stream);
uint32_t ReadStreamDWord(rtl::TStream& stream);
void WriteStreamByte(rtl::TStream& stream, uint8_t value);
void WriteStreamWord(rtl::TStream& stream, uint16_t value);
void WriteStreamDWord(rtl::TStream& stream, uint32_t value);

// Byte swaps.
constexpr uint16_t SwapBytes16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
constexpr uint32_t SwapBytes32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// UTF-16 texts stored in either byte order, to and from machine order.
std::u16string WideFromBigEndian(std::u16string_view text);
std::u16string WideFromLittleEndian(std::u16string_view text);
std::u16string WideToBigEndian(std::u16string_view text);
std::u16string WideToLittleEndian(std::u16string_view text);

int CountChar(char c, std::string_view text);
// Parts between whole occurrences of the separator; an empty text gives none.
TStringArray SplitText(std::string_view text, std::string_view separator);
// A blank before each capital that starts a new word: YCbCr -> Y Cb Cr.
std::string InsertWordBlanks(std::string_view text);
// Index of the pattern's bytes in the array, -1 when absent or either is empty.
int PosInBytes(std::string_view pattern, const TBytes& bytes);

// Lookup lists. Mode 0 finds the text of a key equal to the value, mode 1 the
// key of a text equal to the value.
bool LookupSearch(std::string_view value, std::string_view list, TLookupComparer comparer, int mode,
                  std::string& result);
// The text of the matching key, else the value itself.
std::string LookupTextOf(std::string_view value, std::string_view list, TLookupComparer comparer);
// The key of the matching text, else an empty text.
std::string LookupKeyOf(std::string_view text, std::string_view list, TLookupComparer comparer);

// Continued-fraction approximation within the tolerance; not-a-number gives
// 1/0; rtl::ERangeError beyond the signed 32-bit range.
TExifRational FloatToRational(double x, double tolerance);
// Whole degrees and minutes with fraction of abs(x).
void SplitDegreesMinutes(double x, double& degrees, double& minutes);
// Whole degrees, whole minutes and seconds with fraction of abs(x).
void SplitDegreesMinutesSeconds(double x, double& degrees, double& minutes, double& seconds);
// Degrees, optional minutes and seconds as text ("48 51 30", "48,5",
// 48°51'30"); the value is never negative. The value is not-a-number when
// no number was found.
bool ParseGpsPosition(std::string_view text, double& value);

// Size from the first SOF0-SOF3 segment of JPEG bytes, or of a JPEG stream
// from its position (which is restored).
bool JpegImageSize(std::span<const uint8_t> bytes, int& width, int& height);
bool JpegImageSize(rtl::TStream& stream, int& width, int& height);

// "+0100", "-0500": the local offset from UTC.
std::string TimeZoneText();
// "yyyymmdd" to a date; 0 when invalid.
rtl::TDateTime ParseIptcDate(std::string_view text);
// "hhnnss" to a time of day; 0 when invalid.
rtl::TDateTime ParseIptcTime(std::string_view text);
