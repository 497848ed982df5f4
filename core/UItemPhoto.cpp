#include "core/UItemPhoto.h"

// The metadata library cannot load image files yet: every file reads as one
// without EXIF data.
bool ReadPhotoDates(const std::string& /*path*/, TPhotoDates& dates) {
    dates = TPhotoDates{};
    return true;
}
