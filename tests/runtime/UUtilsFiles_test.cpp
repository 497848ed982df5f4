#include "runtime/UUtilsFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "rtl/Utf.h"
#include "tests/TestSupport.h"
#include "tests/runtime/support/MemoryStreams.h"

using testing_support::MemoryStreams;
using testing_support::ScratchDir;

namespace {

bool RunningUnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Whether named streams can be created beside the path. Wine claims stream
// support but turns "file:stream" into a separate file, so it is ruled out.
bool VolumeHoldsStreams(const std::string& path) {
    if (RunningUnderWine()) return false;
    const std::wstring w = rtl::Utf8ToWide(path);
    wchar_t volume[MAX_PATH + 1];
    DWORD flags = 0;
    return GetVolumePathNameW(w.c_str(), volume, MAX_PATH + 1) &&
           GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_NAMED_STREAMS) != 0;
}

std::string Utf8(const std::filesystem::path& p) { return rtl::WideToUtf8(p.wstring()); }
std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::path(rtl::Utf8ToWide(utf8)); }

void WriteText(const std::string& path, const std::string& text) {
    testing_support::WriteAll(FsPath(path), std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace

TEST(UUtilsFiles, AttributeBitsAndLetters) {
    struct Row {
        int kind;
        uint32_t bit;
        const char* letters;
    };
    static constexpr Row rows[] = {
        {akReadOnly, 0x1, "R-----"}, {akArchive, 0x20, "--A---"},   {akSystem, 0x4, "---S--"},
        {akHidden, 0x2, "-H----"},   {akCompress, 0x800, "----C-"}, {akIndex, 0x2000, "-----I"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(AttributeBit(r.kind), r.bit) << r.kind;
        EXPECT_EQ(AttributesToLetters(r.bit), r.letters) << r.kind;
        EXPECT_TRUE(AttributeIsSet(r.kind, r.bit)) << r.kind;
        EXPECT_FALSE(AttributeIsSet(r.kind, ~r.bit)) << r.kind;
    }
    EXPECT_EQ(AttributeBit(-1), 0u);
    EXPECT_EQ(AttributeBit(6), 0u);
    EXPECT_FALSE(AttributeIsSet(6, 0xFFFFFFFF));
    EXPECT_FALSE(AttributeIsSet(-1, 0xFFFFFFFF));
    EXPECT_EQ(AttributesToLetters(0), "------");
    EXPECT_EQ(AttributesToLetters(0x2827), "RHASCI");
    EXPECT_EQ(AttributesToLetters(0x21), "R-A---");
    EXPECT_EQ(AttributesToLetters(0x10 | 0x400), "------");  // directory and reparse point never show
}

TEST(UUtilsFiles, ApplyAttributeState) {
    struct Row {
        int kind, state;
        uint32_t in, out;
    };
    static constexpr Row rows[] = {
        {akReadOnly, asSet, 0x20, 0x21},      {akReadOnly, asClear, 0x21, 0x20},
        {akReadOnly, asIgnored, 0x21, 0x21},  {akReadOnly, asIgnored, 0x20, 0x20},
        {akHidden, asSet, 0x10, 0x12},        {akCompress, asClear, 0x2827, 0x2027},
        {akIndex, 7, 0x2010, 0x10},           {akIndex, -1, 0x2010, 0x10},  // any other state clears
        {6, asSet, 0x20, 0x20},               {6, asClear, 0xFFFFFFFF, 0xFFFFFFFF},
        {-1, asClear, 0x2827, 0x2827},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ApplyAttributeState(r.kind, r.state, r.in), r.out) << r.kind << "/" << r.state;
}

TEST(UUtilsFiles, ApplyLongPathPrefix) {
    struct Row {
        const char* path;
        bool add;
        const char* result;
    };
    static constexpr Row rows[] = {
        {"C:\\a", true, "\\\\?\\C:\\a"},
        {"\\\\server\\share\\a", true, "\\\\?\\UNC\\server\\share\\a"},
        {"\\\\?\\C:\\a", true, "\\\\?\\C:\\a"},
        {"\\\\?\\UNC\\server\\share", true, "\\\\?\\UNC\\server\\share"},
        {"rel\\a", true, "\\\\?\\rel\\a"},
        {"", true, "\\\\?\\"},
        {"\\\\?\\UNC\\server\\share", false, "\\\\server\\share"},
        {"\\\\?\\C:\\a", false, "C:\\a"},
        {"C:\\a", false, "C:\\a"},
        {"\\\\?\\unc\\server", false, "unc\\server"},  // the tests are case-sensitive
        {"\\\\server\\share", false, "\\\\server\\share"},
        {"", false, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(ApplyLongPathPrefix(r.path, r.add), r.result) << r.path;
}

TEST(UUtilsFiles, IsJpegFileName) {
    struct Row {
        const char* name;
        bool jpeg;
    };
    static constexpr Row rows[] = {
        {"IMG.JPG", true},    {"a.Jpe", true},         {"photo.jpeg", true},    {"C:\\x.y\\z.jpg", true},
        {".jpg", true},       {"a.jpeg.txt", false},   {"jpg", false},          {"a.jfif", false},
        {"a.jpgx", false},    {"C:\\x.jpg\\z", false}, {"C:/x.jpg/z", false},   {"", false},
    };
    for (const Row& r : rows) EXPECT_EQ(IsJpegFileName(r.name), r.jpeg) << r.name;
}

TEST(UUtilsFiles, CapitalizeWords) {
    struct Row {
        const char* text;
        const char* result;
    };
    static constexpr Row rows[] = {
        {"  HELLO   wORLD  ", "Hello   World"},
        {"ÉCOLE-été", "École-Été"},
        {"report.pdf", "Report.Pdf"},
        {"1st place", "1st Place"},
        {"o'neil", "O'neil"},
        {"a+b_c(d)e[f]g{h}i;j,k", "A+B_C(D)E[F]G{H}I;J,K"},
        {"\t\r\nmixed\x01", "Mixed"},
        {"straße ßtraße", "Straße ßtraße"},   // no one-code-point upper form: kept
        {"ǆemal", "Ǆemal"},
        {"σοφία λόγος", "Σοφία Λόγος"},
        {"x\xFFy", "X\xFFy"},                 // a malformed byte is kept and consumes the flag
        {"", ""},
        {"   ", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(CapitalizeWords(r.text), r.result) << r.text;
}

TEST(UUtilsFiles, ReadStreamsOfItemsWithoutNamedStreams) {
    ScratchDir dir;
    const std::string file = dir / "plain é.txt";
    WriteText(file, "content");
    for (const std::string& path : {file, Utf8(dir.Path()), ApplyLongPathPrefix(file, true)}) {
        TStreamList list;
        EXPECT_TRUE(ReadAlternateStreams(path, list)) << path;
        EXPECT_TRUE(list.empty()) << path;
    }
}

TEST(UUtilsFiles, ReadStreamsOfAMissingFileFails) {
    ScratchDir dir;
    TStreamList list;
    const DWORD before = GetFileAttributesW(rtl::Utf8ToWide(dir / "missing.jpg").c_str());
    ASSERT_EQ(before, INVALID_FILE_ATTRIBUTES);
    // A file that cannot be enumerated may have streams nobody saved.
    if (RunningUnderWine()) {
        WIN32_FIND_STREAM_DATA d;
        HANDLE h = FindFirstStreamW(rtl::Utf8ToWide(dir / "missing.jpg").c_str(), FindStreamInfoStandard, &d, 0);
        ASSERT_EQ(h, INVALID_HANDLE_VALUE);
        if (GetLastError() == ERROR_HANDLE_EOF) GTEST_SKIP() << "Wine reports no streams for a missing file";
    }
    EXPECT_FALSE(ReadAlternateStreams(dir / "missing.jpg", list));
    EXPECT_TRUE(list.empty());
}

TEST(UUtilsFiles, WriteStreamsWithoutAList) {
    ScratchDir dir;
    const std::string file = dir / "a.jpg";
    WriteText(file, "main");
    EXPECT_TRUE(WriteAlternateStreams(file, nullptr));
    TStreamList empty;
    EXPECT_TRUE(WriteAlternateStreams(file, &empty));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(UUtilsFiles, WriteStreamsRefusesNamesThatAreNoNamedStream) {
    ScratchDir dir;
    const std::string file = dir / "a.jpg";
    WriteText(file, "main");
    // Neither a name without its colon (another file) nor the main stream
    // (the file's content) is written; nothing is created.
    const TStreamList list{{"x.txt", {1, 2}}, {"::$data", {3}}, {"", {4}}};
    EXPECT_FALSE(WriteAlternateStreams(file, &list));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    const auto content = testing_support::ReadAll(FsPath(file));
    EXPECT_EQ(std::string(content.begin(), content.end()), "main");
}

TEST(UUtilsFiles, StreamsSurviveARewrite) {
    ScratchDir dir;
    if (!VolumeHoldsStreams(Utf8(dir.Path()))) GTEST_SKIP() << "the temporary folder's volume has no named streams";
    const std::string file = dir / "a.jpg";
    WriteText(file, "main");
    const TStreamList saved{{":Zone.Identifier:$DATA", {'[', 'Z', ']'}}, {":empty:$DATA", {}},
                            {":big:$DATA", std::vector<uint8_t>(3u << 20, 0x5A)}};
    ASSERT_TRUE(WriteAlternateStreams(file, &saved));
    WriteText(file, "rewritten");  // the main stream only; streams stay
    TStreamList read;
    ASSERT_TRUE(ReadAlternateStreams(file, read));
    ASSERT_EQ(read.size(), saved.size());
    for (const TStreamEntry& want : saved) {
        const auto it = std::find_if(read.begin(), read.end(), [&](const TStreamEntry& e) { return e.Name == want.Name; });
        ASSERT_NE(it, read.end()) << want.Name;
        EXPECT_EQ(it->Data, want.Data) << want.Name;
    }
}

// Every named stream is listed and read whole, the main stream left out, and
// written back with the same bytes; a stream that cannot be written fails
// the routine but not the others. Runs where the volume has no streams.
TEST(UUtilsFiles, StreamsAreSavedAndWrittenBackWhole) {
    ScratchDir dir;
    const std::string file = dir / "photo.jpg";
    const std::string other = dir / "photo.jpg.bak";
    WriteText(file, "jpeg");
    WriteText(other, "jpeg");
    const std::wstring base = rtl::Utf8ToWide(ApplyLongPathPrefix(file, true));
    MemoryStreams streams;
    const std::vector<uint8_t> zone = {'[', 'Z', 'o', 'n', 'e', ']', 0, 0xFF};
    const std::vector<uint8_t> big(3 << 20, 0xA5);
    streams.Streams[base + L":Zone.Identifier:$DATA"] = zone;
    streams.Streams[base + L":empty:$DATA"] = {};
    streams.Streams[base + L":big:$DATA"] = big;
    streams.Streams[rtl::Utf8ToWide(ApplyLongPathPrefix(other, true)) + L":x:$DATA"] = {1};

    TStreamList saved;
    ASSERT_TRUE(ReadAlternateStreams(file, saved, streams));
    ASSERT_EQ(saved.size(), 3u);
    for (const TStreamEntry& entry : saved)
        EXPECT_EQ(entry.Data, streams.Streams.at(base + rtl::Utf8ToWide(entry.Name))) << entry.Name;

    // The rewrite dropped them: all three come back as they were.
    const auto before = streams.Streams;
    streams.Streams.clear();
    ASSERT_TRUE(WriteAlternateStreams(file, &saved, streams));
    ASSERT_EQ(streams.Written.size(), 3u);
    for (const auto& [name, data] : streams.Written) EXPECT_EQ(data, before.at(name));

    streams.Written.clear();
    streams.RefusedName = L":empty:$DATA";
    EXPECT_FALSE(WriteAlternateStreams(file, &saved, streams));
    EXPECT_EQ(streams.Written.size(), 2u);

    // A listing that breaks off: what it reported is kept, the result is False.
    streams.ListingBreaksOff = true;
    TStreamList partial;
    EXPECT_FALSE(ReadAlternateStreams(file, partial, streams));
    EXPECT_EQ(partial.size(), 3u);
}

TEST(UUtilsFiles, FreeListWithObjects) {
    auto list = std::make_unique<TStreamList>(TStreamList{{":a:$DATA", {1, 2, 3}}});
    FreeListWithObjects(list);
    EXPECT_EQ(list, nullptr);
    FreeListWithObjects(list);
    EXPECT_EQ(list, nullptr);
}

TEST(UUtilsFiles, ExpandLongPathName) {
    ScratchDir dir;
    const std::string missing = dir / "no such folder\\LONGFI~1.TXT";
    EXPECT_EQ(ExpandLongPathName(missing), missing);
    EXPECT_EQ(ExpandLongPathName(""), "");

    const std::string file = dir / "a rather long file name é.jpeg";
    WriteText(file, "x");
    EXPECT_EQ(ExpandLongPathName(file), file);
    wchar_t shortName[MAX_PATH];
    const DWORD n = GetShortPathNameW(rtl::Utf8ToWide(file).c_str(), shortName, MAX_PATH);
    const std::string shortPath = rtl::WideToUtf8(std::wstring_view(shortName, n));
    if (n == 0 || n >= MAX_PATH || shortPath == file) GTEST_SKIP() << "the volume makes no short names";
    EXPECT_EQ(ExpandLongPathName(shortPath), file);
}

TEST(UUtilsFiles, IsNtfsVolume) {
    ScratchDir dir;
    const std::wstring tempW = rtl::Utf8ToWide(Utf8(dir.Path()));
    wchar_t volume[MAX_PATH + 1], fs[MAX_PATH + 1];
    ASSERT_TRUE(GetVolumePathNameW(tempW.c_str(), volume, MAX_PATH + 1));
    ASSERT_TRUE(GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, fs, MAX_PATH + 1));
    const bool ntfs = rtl::WideToUtf8(fs) == "NTFS";

    EXPECT_EQ(IsNtfsVolume(Utf8(dir.Path())), ntfs);
    EXPECT_EQ(IsNtfsVolume(dir / "missing.txt"), ntfs);
    EXPECT_FALSE(IsNtfsVolume(""));

    // A prefixed path far longer than MAX_PATH.
    std::string deep = ApplyLongPathPrefix(Utf8(dir.Path()), true);
    for (int i = 0; i < 12; ++i) {
        deep += "\\" + std::string(40, char('a' + i));
        ASSERT_TRUE(CreateDirectoryW(rtl::Utf8ToWide(deep).c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(deep.size(), 500u);
    EXPECT_EQ(IsNtfsVolume(deep), ntfs);
    EXPECT_EQ(IsNtfsVolume(deep + "\\file.jpg"), ntfs);

    // A volume root named without its closing backslash: the mount point
    // Windows reports is one character longer than the path.
    // (Wine refuses such a path altogether; the check runs where it does not.)
    const std::string root = ApplyLongPathPrefix(Utf8(dir.Path()).substr(0, 2), true);
    ASSERT_EQ(root.back(), ':');
    wchar_t rootVolume[MAX_PATH + 1];
    if (GetVolumePathNameW(rtl::Utf8ToWide(root).c_str(), rootVolume, MAX_PATH + 1)) {
        EXPECT_EQ(IsNtfsVolume(root), ntfs);
    }

    // A drive letter that does not exist.
    const DWORD drives = GetLogicalDrives();
    for (int letter = 25; letter >= 3; --letter)
        if (!(drives & (1u << letter))) {
            EXPECT_FALSE(IsNtfsVolume(std::string(1, char('A' + letter)) + ":\\x\\y.jpg"));
            break;
        }
}

TEST(UUtilsFiles, DirectoryExists) {
    ScratchDir dir;
    testing_support::WriteAll(dir.Path() / "file.txt", {1});
    std::filesystem::create_directory(dir.Path() / "folder");
    EXPECT_TRUE(DirectoryExists(dir / "folder"));
    EXPECT_TRUE(DirectoryExists(dir / "folder\\"));
    EXPECT_FALSE(DirectoryExists(dir / "file.txt"));
    EXPECT_FALSE(DirectoryExists(dir / "missing"));
    EXPECT_FALSE(DirectoryExists(""));
}

TEST(UUtilsFiles, ProgramFolderHoldsTheProgram) {
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(folder + "runtime_UUtilsFiles_test.exe")));
}
