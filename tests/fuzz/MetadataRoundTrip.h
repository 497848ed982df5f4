#pragma once
// One round trip of the metadata library over arbitrary bytes: load as an
// image, read every EXIF tag, set the three EXIF date tags, save to memory
// and load the result again. Errors the library raises on purpose
// (rtl::Exception) are expected for malformed input; anything else (a crash,
// a sanitizer report, another exception, a saved file that does not load
// back with the new date) is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/ImgJpegWriter.h"
#include "metadata/ImgMetadata.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/Stream.h"

namespace fuzz_support {

inline constexpr const char* DateTagNames[] = {"DateTimeOriginal", "DateTimeDigitized", "DateTime"};

// Reads each tag's value as text, as a viewer would.
inline void ReadAllTags(const TImageInfo& info) {
    if (!info.ExifData) return;
    for (int i = 0; i < info.ExifData->TagCount(); ++i) {
        try {
            (void)info.ExifData->TagByIndex(i)->GetAsString();
        } catch (const rtl::Exception&) {
        }
    }
}

[[noreturn]] inline void RoundTripFailed() { std::abort(); }

// Runs the round trip; returns whether the input loaded as a JPEG and was
// saved again.
inline bool MetadataRoundTrip(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    TImageInfo info;
    try {
        info.LoadFromBytes(bytes);
    } catch (const rtl::Exception&) {
        return false;
    }
    ReadAllTags(info);
    if (info.ImgFormat != ifJpeg) return false;

    // The last byte chooses whether missing date tags are added or only the
    // present ones changed.
    const bool add = size > 0 && (data[size - 1] & 1) != 0;
    const rtl::TDateTime newDate = rtl::EncodeDateTime(2021, 7, 14, 9, 26, 53, 0);
    std::vector<const char*> changed;
    try {
        if (add && !info.ExifData) info.CreateExifData(size > 1 && (data[size - 2] & 1) != 0);
        for (const char* name : DateTagNames) {
            TTag* tag = !info.ExifData ? nullptr
                        : add         ? info.ExifData->FindOrAddTagByName(name)
                                      : info.ExifData->TagByName(name);
            if (auto* date = dynamic_cast<TDateTimeTag*>(tag)) {
                date->SetAsDateTime(newDate);
                changed.push_back(name);
            }
        }
    } catch (const rtl::Exception&) {
        return false;
    }

    rtl::TByteViewStream source(bytes.data(), bytes.size());
    rtl::TMemoryStream target;
    try {
        SaveImageToStream(info, source, target);
    } catch (const rtl::Exception&) {
        return false;
    }

    // What was saved loads again, as a JPEG.
    TImageInfo again;
    try {
        again.LoadFromBytes(target.Bytes());
    } catch (const rtl::Exception&) {
        RoundTripFailed();
    }
    if (again.ImgFormat != ifJpeg) RoundTripFailed();
    ReadAllTags(again);
    for (const char* name : changed) {
        auto* date = again.ExifData ? dynamic_cast<TDateTimeTag*>(again.ExifData->TagByName(name)) : nullptr;
        if (!date || date->GetAsDateTime() != newDate) RoundTripFailed();
    }
    return true;
}

}  // namespace fuzz_support
