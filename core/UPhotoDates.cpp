#include "core/UPhotoDates.h"

#include <windows.h>

#include <algorithm>
#include <exception>

#include "core/UAppContext.h"
#include "core/UDiskPrimitives.h"
#include "core/UItem.h"
#include "core/UProfile.h"
#include "metadata/ExifData.h"
#include "metadata/ExifTags.h"
#include "metadata/ImgJpegWriter.h"
#include "metadata/ImgMetadata.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/Stream.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "runtime/UDebugLog.h"

namespace {

// Copies beyond this number are not tried beside the file.
constexpr int kMaxCopyNumber = 999;

std::string NameOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The user's temporary folder with a trailing delimiter; empty when unknown.
std::string TempFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) return {};
    return rtl::WideToUtf8(std::wstring_view(buffer, n));
}

// Writes the bytes to the first free copy name beside `path`, then in the
// temporary folder; the name of the copy, or empty when none could be made.
std::string SaveContentCopy(const std::string& path, std::span<const uint8_t> bytes, TPhotoDateWriter& writer) {
    const std::string temp = TempFolder();
    for (const std::string& base : {path, temp.empty() ? std::string() : temp + NameOf(path)}) {
        if (base.empty()) continue;
        for (int number = 1; number <= kMaxCopyNumber; ++number) {
            const std::string name = OriginalCopyName(base, number);
            if (GetFileAttributesW(rtl::Utf8ToWide(name).c_str()) != INVALID_FILE_ATTRIBUTES) continue;
            if (writer.CreateNew(name, bytes)) return name;
            break;  // this folder takes no copy: try the next one
        }
    }
    return {};
}

// Writes the saved streams back onto the file at `path`. A read-only file
// takes no new stream, nor, created anew, a hidden or system one: those
// flags are cleared first, and the write's (or the roll-back's) attribute
// step sets the attributes afterwards.
bool PutStreamsBack(const TItemData& item, const std::string& path, const TStreamList* streams) {
    if (streams == nullptr || streams->empty()) return true;
    constexpr DWORD kRefusing = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD now = GetFileAttributesW(rtl::Utf8ToWide(path).c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kRefusing) != 0 &&
        !DiskSetAttributes(item.Context, path, now & ~kRefusing))
        return false;
    return WriteAlternateStreams(path, streams, DiskApiOf(item.Context).Streams());
}

}  // namespace

bool PhotoMayBeReplaced(const TItemData& item) {
    static const std::string kRoutine = "Write";
    const std::string& path = item.OriginalPath;
    if (DiskHasCaseOnlySibling(item.Context, path)) {
        DebugLogWarning("Photo not rewritten: its folder holds another entry of the same name in other letter case: " +
                            path,
                        kRoutine);
        return false;
    }
    if (DiskApiOf(item.Context).LinkCount(path) > 1) {
        DebugLogWarning("Photo not rewritten: it has more than one name (hard links), which would keep the old "
                        "content: " +
                            path,
                        kRoutine);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// TPhotoDateWriter

TPhotoEdit TPhotoDateWriter::Edit(const std::vector<uint8_t>& original, const TPhotoDateRequest& request,
                                  std::vector<uint8_t>& rewritten) {
    TImageInfo info;
    info.LoadFromBytes(TBytes(original));
    if (info.ImgFormat != ifJpeg) info.Error("The file is no JPEG image.");
    TPhotoEdit edit;
    edit.HadExifBlock = info.ExifData != nullptr;

    // DateTimeOriginal in the Exif directory, added with its pointer; False
    // when it cannot be placed.
    auto addOriginal = [&] {
        TTag* tag = info.ExifData->FindOrAddTagByID(MakeTagID(TagParentExif, PhotoDateNumbers[0]));
        if (tag == nullptr) return false;
        SetPhotoDate(*tag, request.Photo);
        return true;
    };
    if (edit.HadExifBlock) {
        // Every date entry of IFD0 and the Exif directory; a date of the
        // thumbnail's IFD1 leaves the photo undated.
        const std::vector<TTag*> dates = info.ExifData->PhotoDateTags();
        for (TTag* tag : dates) SetPhotoDate(*tag, request.Photo);
        if (dates.empty() && !(request.AddExif && addOriginal())) {
            edit.Outcome = peNoWritableTag;
            return edit;
        }
    } else {
        info.CreateExifData(false);
        if (!addOriginal()) {
            edit.Outcome = peCannotCreateTag;
            return edit;
        }
        if (!request.MayAddBlock) {
            edit.Outcome = peNoNewBlock;
            return edit;
        }
    }
    info.WriteJfifSegment = true;
    rtl::TMemoryStream target;
    const std::span<const uint8_t> tail = SaveImageHeadToStream(info, original, target);
    rewritten = std::move(target.Bytes());
    edit.TailFrom = size_t(tail.data() - original.data());
    edit.Outcome = peRewritten;
    return edit;
}

rtl::TFileResult TPhotoDateWriter::Replace(const std::string& path, std::span<const std::span<const uint8_t>> parts) {
    rtl::TReplaceOptions options;
    options.OverwriteReadOnly = true;
    return rtl::ReplaceFileContent(path, parts, options);
}

bool TPhotoDateWriter::CreateNew(const std::string& path, std::span<const uint8_t> bytes) {
    const std::wstring wide = rtl::Utf8ToWide(path);
    rtl::FileHandle file(
        CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const DWORD want = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD put = 0;
        ok = WriteFile(file.Get(), bytes.data() + done, want, &put, nullptr) != FALSE && put != 0;
        done += put;
    }
    ok = ok && FlushFileBuffers(file.Get()) != FALSE;
    ok = file.Close() && ok;
    if (!ok) DeleteFileW(wide.c_str());
    return ok;
}

TPhotoDateWriter& SystemPhotoDateWriter() {
    static TPhotoDateWriter writer;
    return writer;
}

std::string OriginalCopyName(const std::string& path, int number) {
    if (number <= 1) return path + ".original";
    return path + "." + rtl::IntToStr(number) + ".original";
}

// ---------------------------------------------------------------------------
// Writing

namespace {

const std::string kWriteRoutine = "WriteExifRestoreDateTime";

// A file step of the rewrite that failed, logged as the writer's failure.
bool FileStepFailed(const std::string& path, const rtl::TFileResult& failed) {
    const rtl::EOSError error(failed.Message, failed.ErrorCode);
    DebugLogError("EXIF writer failed for " + path, &error, kWriteRoutine);
    return false;
}

// Reads the photo into the item's content backup, rewrites its dates and
// puts the result in its place; True when the new content is there.
bool RewritePhotoDates(TItemData& item, std::unique_ptr<TStreamList>& streams, TPhotoDateWriter& writer,
                       std::string* originalNowAt) {
    const std::string& path = item.OriginalPath;
    // The original stays whole in memory for the roll-back.
    std::vector<uint8_t> original;
    if (const rtl::TFileResult read = rtl::ReadWholeFile(path, original); !read) return FileStepFailed(path, read);
    item.ContentBackup = std::make_unique<rtl::TMemoryStream>(std::move(original));

    const TDateTimeProfile& dt = item.Context->Profile->DateTime;
    TPhotoDateRequest request;
    request.Photo = item.Photo;
    request.AddExif = dt.PhotoAddExif;
    request.MayAddBlock = item.PhotoChanged && dt.PhotoAddExif && dt.MaskDay && dt.MaskMonth && dt.MaskYear &&
                          dt.MaskHour && dt.MaskMinute && dt.MaskSecond;
    std::vector<uint8_t> rewritten;
    const TPhotoEdit edit = writer.Edit(item.ContentBackup->Bytes(), request, rewritten);
    const char* step = edit.HadExifBlock ? "WriteExistingExifHeader" : "WriteNewExifHeader";
    DebugLogInfo((edit.HadExifBlock ? "Updating existing EXIF header: " : "Creating new EXIF header: ") + path, step);
    switch (edit.Outcome) {
        case peNoWritableTag: DebugLogWarning("No writable EXIF datetime tag found: " + path, step); break;
        case peCannotCreateTag: DebugLogWarning("Unable to create EXIF datetime tag: " + path, step); break;
        case peNoNewBlock: item.HasExifDate = false; break;
        case peRewritten: {
            if (!streams) streams = std::make_unique<TStreamList>();
            if (!ReadAlternateStreams(path, *streams, DiskApiOf(item.Context).Streams())) {
                DebugLogWarning("Unable to preserve alternate data streams; EXIF write aborted: " + path, step);
                break;
            }
            const std::vector<uint8_t>& original = item.ContentBackup->Bytes();
            const std::span<const uint8_t> parts[2] = {
                rewritten, std::span<const uint8_t>(original).subspan(std::min(edit.TailFrom, original.size()))};
            const rtl::TFileResult replaced = writer.Replace(path, parts);
            if (!replaced && !replaced.OriginalNowAt.empty()) {
                DebugLogError("Original file is now " + replaced.OriginalNowAt + ": " + path, nullptr, step);
                if (originalNowAt != nullptr) *originalNowAt = replaced.OriginalNowAt;
            }
            if (!replaced) return FileStepFailed(path, replaced);
            item.ExifRewritten = true;
            if (!PutStreamsBack(item, path, streams.get())) {
                DebugLogWarning("Unable to restore alternate data streams after EXIF write: " + path, step);
                break;
            }
            item.HasExifDate = true;
            DebugLogInfo((edit.HadExifBlock ? "Existing EXIF header updated: " : "New EXIF header written: ") + path,
                         step);
            return true;
        }
    }
    return false;
}

}  // namespace

bool WriteExifRestoreDateTime(TItemData& item, std::unique_ptr<TStreamList>& streams, TPhotoDateWriter& writer,
                              std::string* originalNowAt) {
    if (IsWriteSuppressed(item.Context)) return true;
    const std::string& path = item.OriginalPath;
    DebugLogInfo("Calling EXIF writer: " + path, kWriteRoutine);
    DebugLogInfo("EXIF writer started: " + path, kWriteRoutine);

    bool result = false;
    try {
        result = RewritePhotoDates(item, streams, writer, originalNowAt);
    } catch (const std::exception& e) {
        DebugLogError("EXIF writer failed for " + path, &e, kWriteRoutine);
        result = false;
    }
    DebugLogInfo("EXIF writer completed: " + path + ", success=" + rtl::BoolText(result), kWriteRoutine);
    DebugLogInfo(std::string("EXIF writer result=") + rtl::BoolText(result), kWriteRoutine);
    if (!result) return false;

    // The replace left its own time stamps on the file.
    TItemHandle handle = DiskOpenItem(item.Context, path);
    if (!handle.IsValid()) return false;
    const bool written = WriteTimestamps(item, handle);
    CloseItemHandle(handle);
    return written;
}

bool RestoreOriginalContent(TItemData& item, const std::string& path, const TStreamList* streams,
                            TPhotoDateWriter& writer, std::string& savedAs) {
    static const std::string kRoutine = "RestoreOriginalState";
    if (!item.ContentBackup) return false;
    const std::vector<uint8_t>& bytes = item.ContentBackup->Bytes();
    const std::span<const uint8_t> whole[1] = {bytes};
    const rtl::TFileResult replaced = writer.Replace(path, whole);
    if (!replaced) {
        const rtl::EOSError error(replaced.Message, replaced.ErrorCode);
        DebugLogError("Unable to restore original file content: " + path, &error, kRoutine);
        if (!replaced.OriginalNowAt.empty())
            DebugLogError("Rewritten file is now " + replaced.OriginalNowAt + ": " + path, nullptr, kRoutine);
        savedAs = SaveContentCopy(path, bytes, writer);
        if (!savedAs.empty())
            DebugLogWarning("Original file content saved as " + savedAs, kRoutine);
        else
            DebugLogError("Unable to save original file content of " + path, nullptr, kRoutine);
        return false;
    }
    return PutStreamsBack(item, path, streams);
}
