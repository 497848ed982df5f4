#pragma once
// The photo date of a JPEG item written into its EXIF block during the
// item's write, and the file's content put back by the roll-back. The file
// is rewritten whole through the safe replace; the original content stays in
// memory (`TItemData::ContentBackup`) until the item's write ends.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/FileIO.h"
#include "runtime/UUtilsFiles.h"

class TItemData;

// What the metadata edit of one photo is asked to do.
struct TPhotoDateRequest {
    rtl::TDateTime Photo = 0;
    // "DateTimeOriginal" may be added when none of the three tags exists.
    bool AddExif = false;
    // A file without an EXIF block may get a new one: the photo date
    // changed, adding is on and all six mask parts are set.
    bool MayAddBlock = false;
};

// How the metadata edit went.
enum TPhotoEditOutcome : uint8_t {
    peRewritten,        // `rewritten` holds the new file
    peNoWritableTag,    // EXIF block present, no date tag and adding off
    peCannotCreateTag,  // the new block could not take "DateTimeOriginal"
    peNoNewBlock,       // no EXIF block and a new one is not allowed
};

struct TPhotoEdit {
    TPhotoEditOutcome Outcome = peNoWritableTag;
    bool HadExifBlock = false;  // the file had an EXIF block before the edit
    // The new file is `rewritten` followed by the original from this
    // position on (its image data, written from the original's bytes); past
    // the original's end when `rewritten` is the whole file.
    size_t TailFrom = SIZE_MAX;
};

// The metadata edit and the file replacement behind the photo-date write.
// The base class uses the metadata library and the safe replace; a test
// derives from it to change or fail either step.
class TPhotoDateWriter {
public:
    virtual ~TPhotoDateWriter() = default;
    // The file's new content with the photo date set in every present date
    // tag (or in an added "DateTimeOriginal"): `rewritten`, then the
    // original from the edit's TailFrom on. Raises the metadata library's
    // exceptions for files it cannot read or write.
    virtual TPhotoEdit Edit(const std::vector<uint8_t>& original, const TPhotoDateRequest& request,
                            std::vector<uint8_t>& rewritten);
    // Replaces the whole content of the file by the parts, one after the
    // other; on failure the file is as it was (or OriginalNowAt says where
    // it went).
    virtual rtl::TFileResult Replace(const std::string& path, std::span<const std::span<const uint8_t>> parts);
    // Creates a new file holding the bytes; False when it exists or cannot
    // be written completely (nothing is left then).
    virtual bool CreateNew(const std::string& path, std::span<const uint8_t> bytes);
};

// The metadata library's writer.
TPhotoDateWriter& SystemPhotoDateWriter();

// Writes `Photo` into the file at `OriginalPath` and then its three time
// stamps again. The whole file is read into `ContentBackup` and its named
// streams into `streams`, both kept for the roll-back; `ExifRewritten` is
// set once the file was replaced. True when suppressed. When the replace
// failed after moving the original aside and could not move it back,
// `originalNowAt` receives where the original now is.
bool WriteExifRestoreDateTime(TItemData& item, std::unique_ptr<TStreamList>& streams, TPhotoDateWriter& writer,
                              std::string* originalNowAt = nullptr);

// Puts `ContentBackup` back at `path` byte for byte through the safe replace
// and then the stream list. When the content cannot be put back it is saved
// beside the file (its name + ".original", numbered when taken) and
// `savedAs` names that copy. False when anything failed.
bool RestoreOriginalContent(TItemData& item, const std::string& path, const TStreamList* streams,
                            TPhotoDateWriter& writer, std::string& savedAs);

// False, with a warning, when replacing the photo at `OriginalPath` by a new
// file would touch more than the listed entry: its folder holds another entry
// whose name differs from the photo's in letter case only, or the photo has
// other names (hard links) that would keep the old content.
bool PhotoMayBeReplaced(const TItemData& item);

// "<path>.original", or "<path>.<n>.original" with the first free n from 2.
std::string OriginalCopyName(const std::string& path, int number);
