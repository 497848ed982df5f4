#pragma once
// The EXIF date tags of one JPEG file, read through the metadata library.
#include <string>

#include "rtl/DateTime.h"

struct TPhotoDates {
    bool IsJpeg = false;  // the file loaded as a JPEG image
    rtl::TDateTime DateTime = 0;
    rtl::TDateTime DateTimeDigitized = 0;
    rtl::TDateTime DateTimeOriginal = 0;
    bool HasDateTime = false;  // the tag is present as a date-time tag
    bool HasDateTimeDigitized = false;
    bool HasDateTimeOriginal = false;
};

// Loads the metadata of the file at `path` (its head, not the image data) and
// reads "DateTimeOriginal", "DateTimeDigitized" and "DateTime" of IFD0 and
// the Exif directory (never the thumbnail's IFD1). False when
// loading or reading failed; what was found before the failure stays in
// `dates`. Writes no log line.
bool ReadPhotoDates(const std::string& path, TPhotoDates& dates);
