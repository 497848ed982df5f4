// photo-dates [--add] [--set "yyyy:mm:dd hh:nn:ss"] FILE...
//
// Shows the photo date of each JPEG file (DateTimeOriginal, else
// DateTimeDigitized, else DateTime) and, with --set, writes the new date into
// every date tag present; --add gives a file without one a DateTimeOriginal
// tag (and a new EXIF block when it has none). One line per file:
// "FILE: OLD -> NEW" or "FILE: failed: CLASS - MESSAGE". Exit status 1 when
// any file failed, 2 for a wrong command line.
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/ImgJpegReader.h"
#include "metadata/ImgJpegWriter.h"
#include "metadata/ImgMetadata.h"
#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"
#include "rtl/FileIO.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"
#ifdef _WIN32
#include "rtl/Utf.h"
#endif

namespace {

struct TOptions {
    bool Add = false;
    bool Set = false;
    rtl::TDateTime NewDate = 0;
    std::vector<std::string> Files;
};

std::string DateText(rtl::TDateTime value) { return rtl::FormatDateTime("yyyy':'mm':'dd hh':'nn':'ss", value); }

// The line for one file after its colon.
std::string Process(const std::string& file, const TOptions& options) {
    TImageInfo info;
    info.LoadFromFile(file);
    if (info.ImgFormat != ifJpeg) {
        if (options.Set) throw EImgMeta("Not a JPEG image.");
        return "- -> -";
    }
    // The photo's dates: those of IFD0 and the Exif directory.
    TTag* shown = nullptr;
    for (const uint16_t number : PhotoDateNumbers)
        if (!shown && info.ExifData) shown = info.ExifData->PhotoDateTag(number);
    const std::string old = shown ? DateText(PhotoDateOf(*shown)) : "-";
    if (!options.Set) return old + " -> " + old;

    std::vector<TTag*> present = info.ExifData ? info.ExifData->PhotoDateTags() : std::vector<TTag*>();
    if (present.empty()) {
        if (!options.Add) throw EImgMeta("No EXIF date tag found; --add adds DateTimeOriginal.");
        if (!info.ExifData) info.CreateExifData(false);
        TTag* tag = info.ExifData->FindOrAddTagByID(MakeTagID(TagParentExif, PhotoDateNumbers[0]));
        if (!tag) throw EImgMeta("Unable to create EXIF datetime tag.");
        present.push_back(tag);
    }
    for (TTag* tag : present) SetPhotoDate(*tag, options.NewDate);
    info.WriteJfifSegment = true;
    // As the program does: the bytes read once are the source of the new
    // file, which replaces the old one through the safe replace.
    rtl::TMemoryStream head;
    const std::span<const uint8_t> tail = SaveImageHeadToStream(info, info.JpegLayout->Bytes, head);
    const std::span<const uint8_t> parts[2] = {head.Bytes(), tail};
    const rtl::TFileResult replaced = rtl::ReplaceFileContent(file, parts);
    if (!replaced) throw rtl::EOSError(replaced.Message, replaced.ErrorCode);
    return old + " -> " + DateText(options.NewDate);
}

void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "photo-dates: %s\nusage: photo-dates [--add] [--set \"yyyy:mm:dd hh:nn:ss\"] FILE...\n",
                 problem.c_str());
    return 2;
}

std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> args;
#ifdef _WIN32
    // The command line as UTF-16, so that any file name comes through.
    (void)argc, (void)argv;
    int n = 0;
    if (LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 1; i < n; ++i) args.push_back(rtl::WideToUtf8(w[i]));
        LocalFree(w);
    }
#else
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
#endif
    return args;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
    TOptions options;
    const std::vector<std::string> args = Arguments(argc, argv);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--add") {
            options.Add = true;
        } else if (a == "--set") {
            if (i + 1 >= args.size()) return Usage("--set needs a date");
            const std::string& text = args[++i];
            const rtl::TDateTime value = TDateTimeTag::ParseExifDateTime(text);
            if (text.size() != 19 || value == 0 || DateText(value) != text)
                return Usage("not a date in the form yyyy:mm:dd hh:nn:ss: " + text);
            options.Set = true;
            options.NewDate = value;
        } else if (a == "--") {
            options.Files.insert(options.Files.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            break;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else {
            options.Files.push_back(a);
        }
    }
    if (options.Files.empty()) return Usage("no file given");

    int status = 0;
    for (const std::string& file : options.Files) {
        try {
            PrintLine(file + ": " + Process(file, options));
        } catch (const std::exception& e) {
            PrintLine(file + ": failed: " + rtl::ExceptionClassName(e) + " - " + e.what());
            status = 1;
        }
    }
    std::fflush(stdout);
    return status;
}
