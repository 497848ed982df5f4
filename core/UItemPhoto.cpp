#include "core/UItemPhoto.h"

#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/ImgMetadata.h"

namespace {

// The photo-date tags in the order of precedence.
struct TDateTagRow {
    uint16_t Number;
    bool TPhotoDates::*Present;
    rtl::TDateTime TPhotoDates::*Value;
};
constexpr TDateTagRow kDateTags[] = {
    {PhotoDateNumbers[0], &TPhotoDates::HasDateTimeOriginal, &TPhotoDates::DateTimeOriginal},
    {PhotoDateNumbers[1], &TPhotoDates::HasDateTimeDigitized, &TPhotoDates::DateTimeDigitized},
    {PhotoDateNumbers[2], &TPhotoDates::HasDateTime, &TPhotoDates::DateTime},
};

}  // namespace

bool ReadPhotoDates(const std::string& path, TPhotoDates& dates) {
    dates = TPhotoDates{};
    try {
        TImageInfo info;
        // Only the head up to the image data is read.
        info.LoadMetadataFromFile(path);
        if (info.ImgFormat != ifJpeg) return true;
        dates.IsJpeg = true;
        if (!info.ExifData) return true;
        for (const TDateTagRow& row : kDateTags) {
            const TTag* tag = info.ExifData->PhotoDateTag(row.Number);
            if (tag == nullptr) continue;
            dates.*row.Value = PhotoDateOf(*tag);
            dates.*row.Present = true;
        }
        return true;
    } catch (...) {
        // Unreadable or malformed files.
        return false;
    }
}
