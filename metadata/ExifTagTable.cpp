// The EXIF and TIFF tag-definition table: one row per tag the library knows,
// in table order (every search returns the first row that matches).
#include "metadata/ExifTagTable.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/ExifTags.h"

namespace {

// Value names of the lookup lists ("value:text" pairs separated by ",").
constexpr std::string_view kSubfileTypes =
    "0:Full-resolution image,1:Reduced-resolution image,2:Single page of multi-page image,"
    "3:Single page of multi-page reduced-resolution image,4:Transparency mask,"
    "5:Transparency mask of reduced-resolution image,6:Transparency mask of multi-page image,"
    "7:Transparency mask of reduced-resolution multi-page image";
constexpr std::string_view kCompressions =
    "1:Uncompressed,2:CCITT 1D,3:T4/Group 3 Fax,4:T6/Group 4 Fax,5:LZW,6:JPEG (old-style),7:JPEG,"
    "8:Adobe Deflate,9:JBIG B&W,10:JBIG Color,99:JPEG,262:Kodak 262,32766:Next,32767:Sony ARW Compressed,"
    "32769:Packed RAW,32770:Samsung SRW Compressed,32771:CCIRLEW,32772:Samsung SRW Compressed 2,"
    "32773:PackBits,32809:Thunderscan,32867:Kodak KDC Compressed,32895:IT8CTPAD,32896:IT8LW,32897:IT8MP,"
    "32898:IT8BL,32908:PixarFilm,32909:PixarLog,32946:Deflate,32947:DCS,34661:JBIG,34676:SGILog,"
    "34677:SGILog24,34712:JPEG 2000,34713:Nikon NEF Compressed,34715:JBIG2 TIFF FX,34892:Lossy JPEG,"
    "65000:Kodak DCR Compressed,65535:Pentax PEF Compressed";
constexpr std::string_view kPhotometricInterpretations =
    "0:WhiteIsZero,1:BlackIsZero,2:RGB,3:RGB Palette,4:Transparency Mask,5:CMYK,6:YCbCr,8:CIELab,"
    "9:ICCLab,10:ITULab,32803:Color Filter Array,32844:Pixar LogL,32845:Pixar LogLuv,34892:Linear Raw";
constexpr std::string_view kExposurePrograms =
    "0:Not defined,1:Manual,2:Program AE,3:Aperture-priority AE,4:Shutter speed priority AE,"
    "5:Creative (slow speed),6:Action (high speed),7:Portrait,8:Landscape,9:Bulb";
constexpr std::string_view kSensitivityTypes =
    "0:Unknown,1:Standard output sensitivity,2:Recommended exposure index,3:ISO speed,"
    "4:Standard output sensitivity and recommended exposure index,"
    "5:Standard output sensitivity and ISO speed,6:Recommended exposure index and ISO speed,"
    "7:Standard output sensitivity; recommended exposure index and ISO speed";
constexpr std::string_view kMeteringModes =
    "0:Unknown,1:Average,2:Center-weighted average,3:Spot,4:Multi-spot,5:Multi-segment,6:Partial,255:Other";
constexpr std::string_view kLightSources =
    "0:Unknown,1:Daylight,2:Fluorescent,3:Tungsten (incandescent),4:Flash,9:Fine weather,10:Cloudy,"
    "11:Shade,12:Daylight fluorescent,13:Day white fluorescent,14:Cool white fluorescent,"
    "15:White fluorescent,16:Warm white fluorescent,17:Standard light A,18:Standard light B,"
    "19:Standard light C,20:D55,21:D65,22:D75,23:D50,24:ISO studio tungsten,255:Other";
constexpr std::string_view kFlashModes =
    "0:No flash,1:Fired,5:Fired; return not detected,7:Fired; return detected,8:On; did not fire,"
    "9:On; fired,13:On; return not detected,15:On; return detected,16:Off; did not fire,"
    "20:Off; did not fire; return not detected,24:Auto; did not fire,25:Auto; fired,"
    "29:Auto; fired; return not detected,31:Auto; fired; return detected,32:No flash function,"
    "48:Off; no flash function,65:Fired; red-eye reduction,69:Fired; red-eye reduction; return not detected,"
    "71:Fired; red-eye reduction; return detected,73:On; red-eye reduction,"
    "77:On; red-eye reduction; return not detected,79:On; red-eye reduction; return detected,"
    "80:Off; red-eye reduction,88:Auto; did not fire; red-eye reduction,89:Auto; fired; red-eye reduction,"
    "93:Auto; fired; red-eye reduction; return not detected,"
    "95:Auto; fired; red-eye reduction; return detected";
constexpr std::string_view kSensingMethods =
    "1:Not defined,2:One-chip color area,3:Two-chip color area,4:Three-chip color area,"
    "5:Color sequential area,7:Trilinear,8:Color sequential linear";
// Lists several rows share.
constexpr std::string_view kOrientations =
    "1:Horizontal (normal),2:Mirror horizontal,3:Rotate 180,4:Mirror vertical,"
    "5:Mirror horizontal and rotate 270 CW,6:Rotate 90 CW,7:Mirror horizontal and rotate 90 CW,8:Rotate 270 CW";
constexpr std::string_view kResolutionUnits = "1:None,2:inches,3:cm";
constexpr std::string_view kYCbCrPositionings = "1:Centered,2:Co-sited";
constexpr std::string_view kContrastLevels = "0:Normal,1:Low,2:High";
constexpr std::string_view kLatitudeRefs = "N:North,S:South";
constexpr std::string_view kLongitudeRefs = "E:East,W:West";
constexpr std::string_view kBearingRefs = "M:Magnetic north,T:True north";

struct ExifTagRow {
    TTagID id;
    std::string_view name;
    TTagType type;
    uint16_t count;
    std::string_view description;
    std::string_view lookup;
    std::string_view format;
    TTagClass tagClass;  // nullptr: the list's class for the type
    bool readOnly;
};

template <class T>
constexpr TTagClass Cls = TagClassOf<T>();
constexpr bool kReadOnly = true;
constexpr bool kWritable = false;

// clang-format off
constexpr ExifTagRow kExifTagRows[] = {
    // id        name  type  count  description  lookup list  format  class  read-only
    {0xA0050001, "InterOpIndex", ttAscii, 1, "Interoperability index", "", "", nullptr, kWritable},
    {0xA0050002, "InterOpVersion", ttUndefined, 1, "Interoperability version", "", "", Cls<TVersionTag>, kWritable},
    {0x000100FE, "SubfileType", ttLong, 1, "", kSubfileTypes, "", nullptr, kReadOnly},
    {0x00010100, "ImageWidth", ttLong, 1, "Image width", "", "", nullptr, kWritable},
    {0x87690100, "ImageWidth", ttLong, 1, "Image width", "", "", nullptr, kWritable},
    {0x00020100, "ThumbnailWidth", ttLong, 1, "Thumbnail width", "", "", nullptr, kWritable},
    {0x00010101, "ImageHeight", ttLong, 1, "Image height", "", "", nullptr, kWritable},
    {0x00010101, "ImageLength", ttLong, 1, "Image length", "", "", nullptr, kWritable},
    {0x87690101, "ImageHeight", ttLong, 1, "Image height", "", "", nullptr, kWritable},
    {0x00020101, "ThumbnailHeight", ttLong, 1, "Thumbnail height", "", "", nullptr, kWritable},
    {0x00020101, "ThumbnailLength", ttLong, 1, "Thumbnail length", "", "", nullptr, kWritable},
    {0x00010102, "BitsPerSample", ttShort, 1, "Bits per sample", "", "", nullptr, kWritable},
    {0x87690102, "BitsPerSample", ttShort, 1, "Bits per sample", "", "", nullptr, kWritable},
    {0x00010103, "Compression", ttShort, 1, "Compression", kCompressions, "", nullptr, kWritable},
    {0x87690103, "Compression", ttShort, 1, "Compression", kCompressions, "", nullptr, kWritable},
    {0x00020103, "ThumbnailCompression", ttShort, 1, "Thumbnail compression", kCompressions, "", nullptr, kWritable},
    {0x00010106, "PhotometricInterpretation", ttShort, 1, "Photometric interpretation", kPhotometricInterpretations, "", nullptr, kWritable},
    {0x00010107, "Thresholding", ttShort, 1, "Thresholding", "1:No dithering or halftoning,2:Ordered dither or halftone,3:Randomized dither", "", nullptr, kWritable},
    {0x00010108, "CellWidth", ttShort, 1, "Cell width", "", "", nullptr, kWritable},
    {0x00010109, "CellHeight", ttShort, 1, "Cell height", "", "", nullptr, kWritable},
    {0x0001010A, "FillOrder", ttShort, 1, "Fill order", "1:Normal,2:Reversed", "", nullptr, kWritable},
    {0x0001010D, "DocumentName", ttAscii, 1, "Document name", "", "", nullptr, kWritable},
    {0x0001010E, "ImageDescription", ttAscii, 1, "Image description", "", "", nullptr, kWritable},
    {0x0001010F, "Make", ttAscii, 1, "Make", "", "", nullptr, kWritable},
    {0x8769010F, "Make", ttAscii, 1, "Make", "", "", nullptr, kWritable},
    {0x00010110, "Model", ttAscii, 1, "Model", "", "", nullptr, kWritable},
    {0x87690110, "Model", ttAscii, 1, "Model", "", "", nullptr, kWritable},
    {0x00010111, "StripOffsets", ttLong, 1, "Strip offsets", "", "", nullptr, kWritable},
    {0x00010112, "Orientation", ttShort, 1, "Orientation", kOrientations, "", nullptr, kWritable},
    {0x87690112, "Orientation", ttShort, 1, "Orientation", kOrientations, "", nullptr, kWritable},
    {0x00020112, "Orientation", ttShort, 1, "Orientation", kOrientations, "", nullptr, kWritable},
    {0x00010115, "SamplesPerPixel", ttShort, 1, "Samples per pixel", "", "", nullptr, kWritable},
    {0x00010116, "RowsPerStrip", ttLong, 1, "Rows per strip", "", "", nullptr, kWritable},
    {0x00010117, "StripByteCounts", ttLong, 1, "Strip byte counts", "", "", nullptr, kWritable},
    {0x00010118, "MinSampleValue", ttShort, 1, "Min sample value", "", "", nullptr, kWritable},
    {0x00010119, "MaxSampleValue", ttShort, 1, "Max sample value", "", "", nullptr, kWritable},
    {0x0001011A, "XResolution", ttRational, 1, "X resolution", "", "", nullptr, kWritable},
    {0x8769011A, "XResolution", ttRational, 1, "X resolution", "", "", nullptr, kWritable},
    {0x0002011A, "ThumbnailXResolution", ttRational, 1, "Thumbnail x resolution", "", "", nullptr, kWritable},
    {0x0001011B, "YResolution", ttRational, 1, "Y resolution", "", "", nullptr, kWritable},
    {0x8769011B, "YResolution", ttRational, 1, "Y resolution", "", "", nullptr, kWritable},
    {0x0002011B, "ThumbnailYResolution", ttRational, 1, "Thumbnail y resolution", "", "", nullptr, kWritable},
    {0x0001011C, "PlanarConfiguration", ttShort, 1, "Planar configuration", "1:Chunky,2:Planar", "", nullptr, kWritable},
    {0x0001011D, "PageName", ttAscii, 1, "Page name", "", "", nullptr, kWritable},
    {0x0001011E, "XPosition", ttRational, 1, "X position", "", "", nullptr, kWritable},
    {0x0001011F, "YPosition", ttRational, 1, "Y position", "", "", nullptr, kWritable},
    {0x00010128, "ResolutionUnit", ttShort, 1, "Resolution unit", kResolutionUnits, "", nullptr, kWritable},
    {0x87690128, "ResolutionUnit", ttShort, 1, "Resolution unit", kResolutionUnits, "", nullptr, kWritable},
    {0x00020128, "ThumbnailResolutionUnit", ttShort, 1, "Thumbnail resolution unit", kResolutionUnits, "", nullptr, kWritable},
    {0x00010129, "PageNumber", ttShort, 2, "Page number", "", "", nullptr, kWritable},
    {0x0001012D, "TransferFunction", ttShort, 768, "Transfer function", "", "", nullptr, kWritable},
    {0x00010131, "Software", ttAscii, 1, "Software", "", "", nullptr, kWritable},
    {0x87690131, "Software", ttAscii, 1, "Software", "", "", nullptr, kWritable},
    {0x00020131, "Software", ttAscii, 1, "Software", "", "", nullptr, kWritable},
    {0x00010132, "DateTime", ttAscii, 1, "Date/time", "", "", Cls<TDateTimeTag>, kWritable},
    {0x87690132, "DateTime", ttAscii, 1, "Date/time", "", "", Cls<TDateTimeTag>, kWritable},
    {0x00020132, "DateTime", ttAscii, 1, "Date/time", "", "", Cls<TDateTimeTag>, kWritable},
    {0x0001013B, "Artist", ttAscii, 1, "Artist", "", "", nullptr, kWritable},
    {0x8769013B, "Artist", ttAscii, 1, "Artist", "", "", nullptr, kWritable},
    {0x0001013C, "HostComputer", ttAscii, 1, "Host computer", "", "", nullptr, kWritable},
    {0x0001013D, "Predictor", ttShort, 1, "Predictor", "1:None,2:Horizontal differencing", "", nullptr, kWritable},
    {0x0001013E, "WhitePoint", ttRational, 2, "White point", "", "", nullptr, kWritable},
    {0x0001013F, "PrimaryChromaticities", ttRational, 6, "Primary chromaticities", "", "", nullptr, kWritable},
    {0x00010141, "HalftoneHints", ttShort, 2, "Halftone hints", "", "", nullptr, kWritable},
    {0x00010142, "TileWidth", ttLong, 1, "Tile width", "", "", nullptr, kWritable},
    {0x00010143, "TileLength", ttLong, 1, "Tile length", "", "", nullptr, kWritable},
    {0x0001014C, "InkSet", ttLong, 1, "Ink set", "1:CMYK,2:Not CMYK", "", nullptr, kWritable},
    {0x00010151, "TargetPrinter", ttShort, 1, "Target printer", "", "", nullptr, kWritable},
    {0x00020201, "ThumbnailOffset", ttLong, 1, "Thumbnail offset", "", "", Cls<TOffsetTag>, kWritable},
    {0x00020202, "ThumbnailSize", ttLong, 1, "Thumbnail size", "", "", nullptr, kWritable},
    {0x00010211, "YCbCrCoefficients", ttRational, 3, "YCbCr coefficients", "", "", nullptr, kWritable},
    {0x00010212, "YCbCrSubsamping", ttShort, 2, "YCbCr subsampling", "", "", nullptr, kWritable},
    {0x00010213, "YCbCrPositioning", ttShort, 1, "YCbCr positioning", kYCbCrPositionings, "", nullptr, kWritable},
    {0x00020213, "YCbCrPositioning", ttShort, 1, "YCbCr positioning", kYCbCrPositionings, "", nullptr, kWritable},
    {0x00010214, "ReferenceBlackWhite", ttRational, 6, "Reference black white", "", "", nullptr, kWritable},
    {0x000102BC, "ExtensibleMetadataPlatform", ttAscii, 1, "XMP metadata", "", "", nullptr, kWritable},
    {0xA0051000, "RelatedImageFileFormat", ttAscii, 1, "Related image file format", "", "", nullptr, kWritable},
    {0xA0051001, "RelatedImageWidth", ttShort, 1, "Related image width", "", "", nullptr, kWritable},
    {0xA0051002, "RelatedImageHeight", ttShort, 1, "Related image height", "", "", nullptr, kWritable},
    {0x00014746, "Rating", ttShort, 1, "Rating", "", "", nullptr, kWritable},
    {0x87694746, "Rating", ttShort, 1, "Rating", "", "", nullptr, kWritable},
    {0x00014749, "RatingPercent", ttShort, 1, "Rating percent", "", "", nullptr, kWritable},
    {0x87694749, "RatingPercent", ttShort, 1, "Rating percent", "", "", nullptr, kWritable},
    {0x00018298, "Copyright", ttAscii, 1, "Copyright", "", "", nullptr, kWritable},
    {0x8769829A, "ExposureTime", ttRational, 1, "Exposure time", "", "", Cls<TExposureTimeTag>, kWritable},
    {0x8769829D, "FNumber", ttRational, 1, "F number", "", "", nullptr, kWritable},
    {0x000183BB, "IPTC/NAA", ttLong, 1, "IPTC/NAA", "", "", nullptr, kWritable},
    {0x00018546, "SEMInfo", ttAscii, 1, "SEM info", "", "", nullptr, kWritable},
    {0x00018649, "PhotoShopSettings", ttUndefined, 1, "", "", "", nullptr, kWritable},
    {0x00018769, "ExifOffset", ttLong, 1, "EXIF offset", "", "", Cls<TSubIFDTag>, kReadOnly},
    {0x000183BB, "IPTC", ttUndefined, 1, "IPTC data", "", "", nullptr, kWritable},
    {0x87698822, "ExposureProgram", ttShort, 1, "Exposure program", kExposurePrograms, "", nullptr, kWritable},
    {0x87698824, "SpectralSensitivity", ttAscii, 1, "Spectral sensitivity", "", "", nullptr, kWritable},
    {0x00018825, "GPSInfo", ttLong, 1, "GPS info", "", "", Cls<TSubIFDTag>, kWritable},
    {0x87698827, "ISO", ttLong, 1, "ISO speed ratings", "", "", nullptr, kWritable},
    {0x8769882A, "TimeZoneOffset", ttShort, 2, "Time zone offset", "", "", nullptr, kWritable},
    {0x8769882B, "SelfTimerMode", ttShort, 1, "Self timer mode", "", "", nullptr, kWritable},
    {0x87698830, "SensitivityType", ttShort, 1, "Sensitivity type", kSensitivityTypes, "", nullptr, kWritable},
    {0x87698831, "StandardOutputSensitivity", ttLong, 1, "Standard output sensitivity", "", "", nullptr, kWritable},
    {0x87698832, "RecommendedExposureIndex", ttLong, 1, "Recommended exposure index", "", "", nullptr, kWritable},
    {0x87698833, "ISOSpeed", ttLong, 1, "ISO speed", "", "", nullptr, kWritable},
    {0x87698834, "ISOSpeedLatitudeYYY", ttLong, 1, "ISO speed latitude yyy", "", "", nullptr, kWritable},
    {0x87698835, "ISOSpeedLatitudeZZZ", ttLong, 1, "ISO speed latitude zzz", "", "", nullptr, kWritable},
    {0x87699000, "ExifVersion", ttUndefined, 4, "EXIF version", "", "", Cls<TVersionTag>, kWritable},
    {0x87699003, "DateTimeOriginal", ttAscii, 1, "Date/time original", "", "", Cls<TDateTimeTag>, kWritable},
    {0x87699004, "DateTimeDigitized", ttAscii, 1, "Date/time digitized", "", "", Cls<TDateTimeTag>, kWritable},
    {0x87699010, "OffsetTime", ttAscii, 1, "Offset time", "", "", nullptr, kWritable},
    {0x87699011, "OffsetTimeOriginal", ttAscii, 1, "Offset time original", "", "", nullptr, kWritable},
    {0x87699012, "OffsetTimeDigitized", ttAscii, 1, "Offset time digitized", "", "", nullptr, kWritable},
    {0x87699101, "ComponentsConfiguration", ttUndefined, 1, "Components configuration", "", "", Cls<TComponentsConfigTag>, kReadOnly},
    {0x87699102, "CompressedBitsPerPixel", ttRational, 1, "Compressed bits per pixel", "", "", nullptr, kWritable},
    {0x87699201, "ShutterSpeedValue", ttSRational, 1, "Shutter speed value", "", "", Cls<TShutterSpeedTag>, kWritable},
    {0x87699202, "ApertureValue", ttRational, 1, "Aperture value", "", "F/%2:.1f", Cls<TApertureTag>, kWritable},
    {0x87699203, "BrightnessValue", ttSRational, 1, "Brightness value", "", "", nullptr, kWritable},
    {0x87699204, "ExposureBiasValue", ttSRational, 1, "Exposure bias value", "", "", nullptr, kWritable},
    {0x87699205, "MaxApertureValue", ttRational, 1, "Max aperture value", "", "F/%2:.1f", Cls<TApertureTag>, kWritable},
    {0x87699206, "SubjectDistance", ttRational, 1, "Subject distance", "", "", nullptr, kWritable},
    {0x87699207, "MeteringMode", ttShort, 1, "Metering mode", kMeteringModes, "", nullptr, kWritable},
    {0x87699208, "LightSource", ttShort, 1, "Light source", kLightSources, "", nullptr, kWritable},
    {0x87699209, "Flash", ttShort, 1, "Flash", kFlashModes, "", nullptr, kWritable},
    {0x8769920A, "FocalLength", ttRational, 1, "Focal length", "", "%2:.1f mm", nullptr, kWritable},
    {0x87699211, "ImageNumber", ttLong, 1, "Image number", "", "", nullptr, kWritable},
    {0x87699212, "SecurityClassification", ttAscii, 1, "Security classification", "", "", nullptr, kWritable},
    {0x87699213, "ImageHistory", ttAscii, 1, "Image history", "", "", nullptr, kWritable},
    {0x87699214, "SubjectArea", ttShort, 4, "Subject area", "", "", nullptr, kWritable},
    {0x8769927C, "MakerNote", ttUndefined, 1, "Maker note", "", "", Cls<TMakerNoteTag>, kReadOnly},
    {0x87699286, "UserComment", ttUndefined, 1, "User comment", "", "", Cls<TUserCommentTag>, kWritable},
    {0x87699290, "SubSecTime", ttAscii, 1, "Sub-second time", "", "", nullptr, kWritable},
    {0x87699291, "SubSecTimeOriginal", ttAscii, 1, "Sub-second time original", "", "", nullptr, kWritable},
    {0x87699292, "SubSecTimeDigitized", ttAscii, 1, "Sub-second time digitized", "", "", nullptr, kWritable},
    {0x87699400, "Temperature", ttRational, 1, "Temperature", "", "", nullptr, kWritable},
    {0x87699401, "Humidity", ttRational, 1, "Humidity", "", "", nullptr, kWritable},
    {0x87699402, "Pressure", ttRational, 1, "Pressure", "", "", nullptr, kWritable},
    {0x87699403, "WaterDepth", ttSRational, 1, "Water depth", "", "", nullptr, kWritable},
    {0x87699404, "Acceleration", ttRational, 1, "Acceleration", "", "", nullptr, kWritable},
    {0x87699405, "CameraElevationAngle", ttRational, 1, "Camera elevation angle", "", "", nullptr, kWritable},
    {0x00019C9B, "XPTitle", ttUndefined, 1, "", "", "", Cls<TXPTag>, kWritable},
    {0x00019C9C, "XPComment", ttUndefined, 1, "", "", "", Cls<TXPTag>, kWritable},
    {0x00019C9D, "XPAuthor", ttUndefined, 1, "", "", "", Cls<TXPTag>, kWritable},
    {0x00019C9E, "XPKeywords", ttUndefined, 1, "", "", "", Cls<TXPTag>, kWritable},
    {0x00019C9F, "XPSubject", ttUndefined, 1, "", "", "", Cls<TXPTag>, kWritable},
    {0x8769A000, "FlashPixVersion", ttUndefined, 1, "FlashPix version", "", "", Cls<TVersionTag>, kWritable},
    {0x8769A001, "ColorSpace", ttShort, 1, "Color space", "0:sBW,1:sRGB,2:Adobe RGB,65533:Wide Gamut RGB,65534:ICC Profile,65535:Uncalibrated", "", nullptr, kWritable},
    {0x8769A002, "ExifImageWidth", ttShort, 1, "EXIF image width", "", "", nullptr, kWritable},
    {0x8769A003, "ExifImageHeight", ttShort, 1, "EXIF image height", "", "", nullptr, kWritable},
    {0x8769A004, "RelatedSoundFile", ttAscii, 1, "Related sound file", "", "", nullptr, kWritable},
    {0x8769A005, "InterOperabilityOffset", ttLong, 1, "Interoperability offset", "", "", Cls<TSubIFDTag>, kReadOnly},
    {0x8769A20B, "FlashEnergy", ttRational, 1, "Flash energy", "", "", nullptr, kWritable},
    {0x8769A20C, "SpatialFrequencyResponse", ttUndefined, 1, "Spatial frequency response", "", "", nullptr, kWritable},
    {0x8769A20E, "FocalPlaneXResolution", ttRational, 1, "Focal plane x resolution", "", "%2:f", nullptr, kWritable},
    {0x8769A20F, "FocalPlaneYResolution", ttRational, 1, "Focal plane y resolution", "", "%2:f", nullptr, kWritable},
    {0x8769A210, "FocalPlaneResolutionUnit", ttShort, 1, "Focal plane resolution unit", "1:None,2:inches,3:cm,4:mm,5:um", "", nullptr, kWritable},
    {0x8769A211, "ImageNumber", ttUndefined, 1, "Image number", "", "", nullptr, kWritable},
    {0x8769A212, "SecurityClassification", ttAscii, 1, "Security classification", "", "", nullptr, kWritable},
    {0x8769A213, "ImageHistory", ttUndefined, 1, "Image history", "", "", nullptr, kWritable},
    {0x8769A214, "SubjectLocation", ttShort, 2, "Subject location", "", "", nullptr, kWritable},
    {0x8769A215, "ExposureIndex", ttRational, 1, "Exposure index", "", "", nullptr, kWritable},
    {0x8769A217, "SensingMethod", ttShort, 1, "Sensing method", kSensingMethods, "", nullptr, kWritable},
    {0x8769A300, "FileSource", ttUndefined, 1, "File source", "0:Unknown,1:Film scanner,2:Reflection print scanner,3:Digital camera", "", nullptr, kWritable},
    {0x8769A301, "SceneType", ttUndefined, 1, "Scene type", "0:Unknown,1:Directly photographed", "", nullptr, kWritable},
    {0x8769A302, "CFAPattern", ttUndefined, 1, "CFA pattern", "", "", nullptr, kWritable},
    {0x8769A401, "CustomRendered", ttShort, 1, "Custom rendered", "0:Normal,1:Custom", "", nullptr, kWritable},
    {0x8769A402, "ExposureMode", ttShort, 1, "Exposure mode", "0:Auto,1:Manual,2:Auto bracket", "", nullptr, kWritable},
    {0x8769A403, "WhiteBalance", ttShort, 1, "White balance", "0:Auto,1:Manual", "", nullptr, kWritable},
    {0x8769A404, "DigitalZoomRatio", ttRational, 1, "Digital zoom ratio", "", "", nullptr, kWritable},
    {0x8769A405, "FocalLengthIn35mmFilm", ttShort, 1, "Focal length in 35 mm film", "", "%d mm", nullptr, kWritable},
    {0x8769A406, "SceneCaptureType", ttShort, 1, "Scene capture type", "0:Standard,1:Landscape,2:Portrait,3:Night", "", nullptr, kWritable},
    {0x8769A407, "GainControl", ttShort, 1, "Gain control", "0:None,1:Low gain up,2:High gain up,3:Low gain down,4:High gain down", "", nullptr, kWritable},
    {0x8769A408, "Contrast", ttShort, 1, "Contrast", kContrastLevels, "", nullptr, kWritable},
    {0x8769A409, "Saturation", ttShort, 1, "Saturation", kContrastLevels, "", nullptr, kWritable},
    {0x8769A40A, "Sharpness", ttShort, 1, "Sharpness", "0:Normal,1:Soft,2:Hard", "", nullptr, kWritable},
    {0x8769A40B, "DeviceSettingDescription", ttUndefined, 1, "Device setting description", "", "", nullptr, kWritable},
    {0x8769A40C, "SubjectDistanceRange", ttShort, 1, "Subject distance range", "0:Unknown,1:Macro,2:Close,3:Distant", "", nullptr, kWritable},
    {0x8769A420, "ImageUniqueID", ttAscii, 1, "Unique image ID", "", "", nullptr, kWritable},
    {0x8769A430, "OwnerName", ttAscii, 1, "Owner name", "", "", nullptr, kWritable},
    {0x8769A431, "SerialNumber", ttAscii, 1, "Serial number", "", "", nullptr, kWritable},
    {0x8769A432, "LensInfo", ttRational, 4, "Lens info", "", "", nullptr, kWritable},
    {0x8769A433, "LensMake", ttAscii, 1, "Lens make", "", "", nullptr, kWritable},
    {0x8769A434, "LensModel", ttAscii, 1, "Lens model", "", "", nullptr, kWritable},
    {0x8769A435, "LensSerialNumber", ttAscii, 1, "Lens serial number", "", "", nullptr, kWritable},
    {0x8769A500, "Gamma", ttRational, 1, "Gamma", "", "", nullptr, kWritable},
    {0x0001C4A5, "PrintIM", ttUndefined, 65535, "", "", "", nullptr, kReadOnly},
    {0x0001C6D2, "PanasonicTitle", ttUndefined, 65535, "", "", "", nullptr, kReadOnly},
    {0x0001C6D3, "PanasonicTitle2", ttUndefined, 65535, "", "", "", nullptr, kReadOnly},
    {0x8769EA1C, "Padding", ttUndefined, 65535, "", "", "", nullptr, kReadOnly},
    {0x8769EA1D, "OffsetSchema", ttSLong, 1, "", "", "", nullptr, kReadOnly},
    {0x88250000, "GPSVersionID", ttByte, 4, "GPS version ID", "", "", Cls<TVersionTag>, kWritable},
    {0x88250001, "GPSLatitudeRef", ttAscii, 2, "GPS latitude reference", kLatitudeRefs, "", nullptr, kWritable},
    {0x88250002, "GPSLatitude", ttRational, 3, "GPS latitude", "", "%0:.0f\u00B0 %1:.0f' %2:.3f\"", Cls<TGPSPositionTag>, kWritable},
    {0x88250003, "GPSLongitudeRef", ttAscii, 2, "GPS longitude reference", kLongitudeRefs, "", nullptr, kWritable},
    {0x88250004, "GPSLongitude", ttRational, 3, "GPS longitude", "", "%0:.0f\u00B0 %1:.0f' %2:.3f\"", Cls<TGPSPositionTag>, kWritable},
    {0x88250005, "GPSAltitudeRef", ttByte, 1, "GPS altitude reference", "0: Above sea level,1:Below sea level", "", nullptr, kWritable},
    {0x88250006, "GPSAltitude", ttRational, 1, "GPS altitude", "", "", nullptr, kWritable},
    {0x88250007, "GPSTimeStamp", ttRational, 3, "GPS time stamp", "", "", nullptr, kWritable},
    {0x88250008, "GPSSatellites", ttAscii, 1, "GPS satellites", "", "", nullptr, kWritable},
    {0x88250009, "GPSStatus", ttAscii, 2, "GPS status", "", "", nullptr, kWritable},
    {0x8825000A, "GPSMeasureMode", ttAscii, 2, "GPS measure mode", "2:2-Dimensional Measurement,3:3-Dimensional Measurement", "", nullptr, kWritable},
    {0x8825000B, "GPSDOP", ttRational, 1, "GPS dilution of precision", "", "", nullptr, kWritable},
    {0x8825000C, "GPSSpeedRef", ttAscii, 2, "GPS speed reference", "K:km/h,M:mph,N:knots", "", nullptr, kWritable},
    {0x8825000D, "GPSSpeed", ttRational, 1, "GPS speed", "", "", nullptr, kWritable},
    {0x8825000E, "GPSTrackRef", ttAscii, 2, "GPS track reference", kBearingRefs, "", nullptr, kWritable},
    {0x8825000F, "GPSTrack", ttRational, 1, "GPS track", "", "", nullptr, kWritable},
    {0x88250010, "GPSImageDirectionRef", ttAscii, 2, "GPS image direction reference", kBearingRefs, "", nullptr, kWritable},
    {0x88250011, "GPSImageDirection", ttRational, 1, "GPS image direction", "", "", nullptr, kWritable},
    {0x88250012, "GPSMapDatum", ttAscii, 1, "GPS map datum", "", "", nullptr, kWritable},
    {0x88250013, "GPSDestLatitudeRef", ttAscii, 2, "GPS destination latitude reference", kLatitudeRefs, "", nullptr, kWritable},
    {0x88250014, "GPSDestLatitude", ttRational, 3, "GPS destination latitude", "", "%0:.0f\u00B0 %1:.0f' %2:.3f\"", Cls<TGPSPositionTag>, kWritable},
    {0x88250015, "GPSDestLongitudeRef", ttAscii, 2, "GPS destination longitude reference", kLongitudeRefs, "", nullptr, kWritable},
    {0x88250016, "GPSDestLongitude", ttRational, 3, "GPS destination longitude", "", "%0:.0f\u00B0 %1:.0f' %2:.3f\"", Cls<TGPSPositionTag>, kWritable},
    {0x88250017, "GPSDestBearingRef", ttAscii, 2, "GPS destination bearing reference", kBearingRefs, "", nullptr, kWritable},
    {0x88250018, "GPSDestBearing", ttRational, 1, "GPS destination bearing", "", "", nullptr, kWritable},
    {0x88250019, "GPSDestDistanceRef", ttAscii, 2, "GPS destination distance reference", "K:Kilometers,M:Miles,N:Nautical miles", "", nullptr, kWritable},
    {0x8825001A, "GPSDestDistance", ttRational, 1, "GPS destination distance", "", "", nullptr, kWritable},
    {0x8825001B, "GPSProcessingMode", ttUndefined, 1, "GPS processing mode", "", "", nullptr, kWritable},
    {0x8825001C, "GPSAreaInformation", ttUndefined, 1, "GPS area information", "", "", nullptr, kWritable},
    {0x8825001D, "GPSDateStamp", ttAscii, 11, "GPS date stamp", "", "", nullptr, kWritable},
    {0x8825001E, "GPSDifferential", ttShort, 1, "GPS differential", "0:No correction,1:Differential corrected", "", nullptr, kWritable},
    {0x8825001F, "GPSHPositioningError", ttRational, 1, "GPS horizontal positioning error", "", "", nullptr, kWritable},
};
// clang-format on
static_assert(std::size(kExifTagRows) == 218);

void AddRow(TTagDefList& list, const ExifTagRow& r) {
    switch (r.type) {
        case ttByte:
            list.AddByteRow(r.id, r.name, r.count, r.description, r.lookup, r.format, r.tagClass, r.readOnly);
            break;
        case ttAscii:
            list.AddAsciiRow(r.id, r.name, r.count, r.description, r.lookup, r.tagClass, r.readOnly);
            break;
        case ttShort:
            list.AddShortRow(r.id, r.name, r.count, r.description, r.lookup, r.format, r.tagClass, r.readOnly);
            break;
        case ttLong:
            list.AddLongRow(r.id, r.name, r.count, r.description, r.lookup, r.format, r.tagClass, r.readOnly);
            break;
        case ttRational:
            list.AddRationalRow(r.id, r.name, r.count, r.description, r.lookup, r.format, r.tagClass, r.readOnly);
            break;
        case ttUndefined:
            list.AddUndefinedRow(r.id, r.name, r.count, r.description, r.lookup, r.format, r.tagClass, r.readOnly);
            break;
        case ttSLong:
            list.AddSLongRow(r.id, r.name, r.count, r.description, r.lookup, r.format, r.tagClass, r.readOnly);
            break;
        case ttSRational:
            list.AddSRationalRow(r.id, r.name, r.count, r.description, r.lookup, r.format, r.tagClass,
                                 r.readOnly);
            break;
        default:
            list.AddTag(r.id, r.name, r.type, r.count, r.description, r.lookup, r.format, r.tagClass, r.readOnly);
    }
}

TTagDefList MakeExifTagDefs() {
    TTagDefList list;
    for (const ExifTagRow& row : kExifTagRows) AddRow(list, row);
    return list;
}

}  // namespace

const TTagDefList& ExifTagDefs() {
    // Built once, by the first caller; other threads wait until it is complete.
    static const TTagDefList table = MakeExifTagDefs();
    return table;
}

void BuildExifTagDefs() { (void)ExifTagDefs(); }

const TTagDef* FindExifTagDef(TTagID id) {
    // The first row of each ID, sorted by ID: every tag read looks its row up.
    static const std::vector<std::pair<TTagID, const TTagDef*>> byId = [] {
        std::vector<std::pair<TTagID, const TTagDef*>> index;
        for (const auto& def : ExifTagDefs()) index.emplace_back(def->TagID, def.get());
        std::stable_sort(index.begin(), index.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return index;
    }();
    const auto it = std::lower_bound(byId.begin(), byId.end(), id,
                                     [](const auto& entry, TTagID key) { return entry.first < key; });
    return it != byId.end() && it->first == id ? it->second : nullptr;
}

const TTagDef* FindExifTagDefByName(std::string_view name) { return ExifTagDefs().FindDefByName(name); }

const TTagDef* FindExifTagDefByNumber(uint16_t number) { return ExifTagDefs().FindDefByNumber(number); }
