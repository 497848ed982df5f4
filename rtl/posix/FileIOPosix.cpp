#include "rtl/FileIO.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/FileIOFaults.h"
#include "rtl/Format.h"

namespace rtl {

namespace {

// Closes a file descriptor when it goes away.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }
    bool Close() {
        if (fd_ < 0) return true;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

TFileResult Fail(TFileStep step, int code, std::string_view what, const std::string& path) {
    TFileResult r;
    r.Ok = false;
    r.ErrorCode = unsigned(code);
    r.Step = step;
    r.Message = Format("%s \"%s\": %s", {what, path, std::generic_category().message(code)});
    return r;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

TFileResult TFileHeadReader::Open(const std::string& path) {
    Close();
    Bytes.clear();
    FileSize = 0;
    LastWriteTime = 0;
    AtEnd = false;
    path_ = path;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Fail(TFileStep::fsOpen, errno, "Cannot open", path);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return Fail(TFileStep::fsRead, errno, "Cannot read", path);
    if (S_ISDIR(st.st_mode)) return Fail(TFileStep::fsOpen, EISDIR, "Cannot open", path);
    FileSize = int64_t(std::max<off_t>(st.st_size, 0));
    tm local{};
    const time_t written = st.st_mtim.tv_sec;
    if (localtime_r(&written, &local))
        TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec > 59 ? 59 : local.tm_sec, int(st.st_mtim.tv_nsec / 1000000), LastWriteTime);
    handle_ = fd.Release();
    return {};
}

TFileResult TFileHeadReader::ReadTo(size_t size) {
    if (handle_ == -1) return Fail(TFileStep::fsRead, EBADF, "Cannot read", path_);
    size_t done = Bytes.size();
    if (AtEnd || size <= done) return {};
    Bytes.resize(size);
    while (done < size) {
        const ssize_t got = ::read(int(handle_), Bytes.data() + done, size - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            Bytes.resize(done);
            return Fail(TFileStep::fsRead, code, "Cannot read", path_);
        }
        if (got == 0) {
            AtEnd = true;
            break;
        }
        done += size_t(got);
    }
    Bytes.resize(done);
    return {};
}

void TFileHeadReader::Close() {
    if (handle_ == -1) return;
    ::close(int(handle_));
    handle_ = -1;
}

TFileResult ReplaceFileContent(const std::string& path, std::span<const std::span<const uint8_t>> parts,
                               const TReplaceOptions& options) {
    const TFileFaults& faults = ActiveFileFaults();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Fail(TFileStep::fsOpen, errno, "Cannot replace", path);
    if (!S_ISREG(st.st_mode)) return Fail(TFileStep::fsOpen, EISDIR, "Cannot replace", path);
    if ((st.st_mode & 0222) == 0 && !options.OverwriteReadOnly) {
        TFileResult r;
        r.Ok = false;
        r.ErrorCode = EACCES;
        r.Step = TFileStep::fsOpen;
        r.Message = Format("Cannot replace \"%s\": the file is read-only.", {path});
        return r;
    }

    if (faults.FailAt == TFileStep::fsCreateTemp)
        return Fail(TFileStep::fsCreateTemp, EACCES, "Cannot create a temporary file beside", path);
    // A short name in the same folder: a long file name cannot push it past
    // the name limit.
    std::string temp = FolderOf(path) + "/.~tvXXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (!fd) return Fail(TFileStep::fsCreateTemp, errno, "Cannot create a temporary file beside", path);

    auto failTemp = [&](TFileStep step, int code, std::string_view what) {
        fd.Close();
        ::unlink(temp.c_str());
        return Fail(step, code, what, path);
    };

    // All parts in one call where the system takes them at once.
    std::vector<iovec> pieces;
    for (const std::span<const uint8_t> bytes : parts)
        if (!bytes.empty()) pieces.push_back({const_cast<uint8_t*>(bytes.data()), bytes.size()});
    size_t first = 0;
    while (first < pieces.size()) {
        if (faults.FailAt == TFileStep::fsWrite) return failTemp(TFileStep::fsWrite, EIO, "Cannot write");
        const int n = int(std::min<size_t>(pieces.size() - first, IOV_MAX));
        ssize_t put = ::writev(fd.Get(), pieces.data() + first, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return failTemp(TFileStep::fsWrite, put < 0 ? errno : EIO, "Cannot write");
        // Past the pieces written whole; the rest of a piece written in part.
        while (first < pieces.size() && size_t(put) >= pieces[first].iov_len) put -= ssize_t(pieces[first++].iov_len);
        if (first < pieces.size()) {
            pieces[first].iov_base = static_cast<uint8_t*>(pieces[first].iov_base) + put;
            pieces[first].iov_len -= size_t(put);
        }
    }
    if (faults.FailAt == TFileStep::fsWrite) return failTemp(TFileStep::fsWrite, EIO, "Cannot write");
    // The original's permission bits, read-only ones included.
    ::fchmod(fd.Get(), st.st_mode & 07777);
    if (faults.FailAt == TFileStep::fsFlush) return failTemp(TFileStep::fsFlush, EIO, "Cannot flush");
    if (::fsync(fd.Get()) != 0) return failTemp(TFileStep::fsFlush, errno, "Cannot flush");
    if (!fd.Close()) return failTemp(TFileStep::fsFlush, errno, "Cannot flush");

    if (faults.FailAt == TFileStep::fsReplace) return failTemp(TFileStep::fsReplace, EACCES, "Cannot replace");
    if (::rename(temp.c_str(), path.c_str()) != 0) return failTemp(TFileStep::fsReplace, errno, "Cannot replace");
    // The new name is durable once the folder is flushed too.
    Fd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.Get());
    return {};
}

}  // namespace rtl
