#include "core/UItemPhoto.h"

#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/ImgMetadata.h"

namespace {

// The photo-date tags in the order of precedence.
struct TDateTagRow {
    const char* Name;
    bool TPhotoDates::*Present;
    rtl::TDateTime TPhotoDates::*Value;
};
constexpr TDateTagRow kDateTags[] = {
    {"DateTimeOriginal", &TPhotoDates::HasDateTimeOriginal, &TPhotoDates::DateTimeOriginal},
    {"DateTimeDigitized", &TPhotoDates::HasDateTimeDigitized, &TPhotoDates::DateTimeDigitized},
    {"DateTime", &TPhotoDates::HasDateTime, &TPhotoDates::DateTime},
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
            const auto* tag = dynamic_cast<const TDateTimeTag*>(info.ExifData->TagByName(row.Name));
            if (tag == nullptr) continue;
            dates.*row.Value = tag->GetAsDateTime();
            dates.*row.Present = true;
        }
        return true;
    } catch (...) {
        // Unreadable or malformed files.
        return false;
    }
}
