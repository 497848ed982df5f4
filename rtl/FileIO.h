#pragma once
// Whole-file and head reading and safe replacement of a file's content. The only
// platform-specific file code the metadata library uses; the Windows build
// implements it in win/FileIOWin.cpp, the native build in posix/.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rtl {

// The step of a file operation that failed.
enum class TFileStep {
    fsNone,
    fsOpen,        // the original: opened for reading, or looked at before a replace
    fsRead,
    fsCreateTemp,  // the temporary file beside the original
    fsWrite,
    fsFlush,
    fsReplace,     // putting the temporary file in the original's place
};

struct TFileResult {
    bool Ok = true;
    // The system's error code (Windows error or errno); 0 when Ok.
    unsigned long ErrorCode = 0;
    TFileStep Step = TFileStep::fsNone;
    // When not Ok: what failed, with the path and the system's text.
    std::string Message;
    // When not empty: the replace failed after the original had been moved
    // to this name (UTF-8, full path) and it could not be moved back.
    std::string OriginalNowAt;

    explicit operator bool() const { return Ok; }
    // The open step failed because the path, or a folder on it, is not
    // there. A folder where a file was asked for exists: not this.
    bool NotFound() const;
};

struct TReplaceOptions {
    // A read-only original is refused unless this is set; when set, the
    // replaced file is read-only again afterwards.
    bool OverwriteReadOnly = false;
};

// Reads the whole file (UTF-8 path) into bytes; bytes is emptied first.
TFileResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// A file opened for reading from its start in steps: each ReadTo appends
// to Bytes, so a caller reads only as much of the head as it needs.
class TFileHeadReader {
public:
    TFileHeadReader() = default;
    ~TFileHeadReader() { Close(); }
    TFileHeadReader(const TFileHeadReader&) = delete;
    TFileHeadReader& operator=(const TFileHeadReader&) = delete;

    // Opens the file (UTF-8 path) for reading, sharing it with others;
    // empties Bytes and notes the file's size.
    TFileResult Open(const std::string& path);
    // Reads until Bytes holds size bytes or the file has ended.
    TFileResult ReadTo(size_t size);
    // Reads the rest of the file, also when it has grown since Open.
    TFileResult ReadAll() {
        while (!AtEnd) {
            // The size noted at Open and one byte more, which finds the end;
            // a file that has grown is read on in steps of 64 KB.
            const int64_t left = FileSize - int64_t(Bytes.size());
            TFileResult r = ReadTo(Bytes.size() + size_t(left > 0 ? left + 1 : 65536));
            if (!r) return r;
        }
        return {};
    }
    void Close();

    // The bytes read so far, from the file's first byte.
    std::vector<uint8_t> Bytes;
    // The file's size when it was opened.
    int64_t FileSize = 0;
    // Its last-write time then, local, to the millisecond; 0 when unknown.
    double LastWriteTime = 0;
    // The last read met the end of the file.
    bool AtEnd = false;

private:
    std::string path_;
    intptr_t handle_ = -1;  // a HANDLE on Windows, a descriptor elsewhere
};

// Replaces the content of an existing file: the bytes (given in parts, which
// follow one another) go to a temporary file
// in the same folder, are flushed to the disk and only then take the
// original's place, keeping its attributes (hidden, system) and, on Windows,
// its creation time and named streams. On any failure the original is
// unchanged and no temporary file is left, except when the original was
// moved aside and could not be moved back: OriginalNowAt then names it.
TFileResult ReplaceFileContent(const std::string& path, std::span<const std::span<const uint8_t>> parts,
                               const TReplaceOptions& options = {});
// The same with the content in one piece.
inline TFileResult ReplaceFileContent(const std::string& path, std::span<const uint8_t> bytes,
                                      const TReplaceOptions& options = {}) {
    const std::span<const uint8_t> one[1] = {bytes};
    return ReplaceFileContent(path, std::span<const std::span<const uint8_t>>(one), options);
}

}  // namespace rtl
