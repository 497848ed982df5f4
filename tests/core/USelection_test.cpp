// TV_TEST_USES_REGISTRY: switches the debug log on through HKCU\Software\Tervane and puts it back.
#include "core/USelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/UAppContext.h"
#include "core/UItem.h"
#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "rtl/win/Handles.h"
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/support/LogCapture.h"

using rtl::TDateTime;

using testing_support::DebugLogCapture;
using testing_support::ScratchDir;
using Lines = std::vector<std::string>;

namespace {

constexpr const char* kR = "ShellProcessItems: ";

std::string Prefixed(const std::string& path) { return "\\\\?\\" + path; }

std::string Line(const std::string& message) { return kR + message; }
std::string Warning(const std::string& message) { return std::string(kR) + "WARNING " + message; }
std::string Begin(const std::string& text) {
    return Line("Processing shell payload, length=" + std::to_string(text.size()));
}
std::string End(int files, int folders) {
    return Line("Shell payload processed: files=" + std::to_string(files) + ", folders=" + std::to_string(folders) +
                ", total items=" + std::to_string(files + folders));
}

void SetWriteTime(const std::string& path, TDateTime local) {
    const rtl::FileHandle h(CreateFileW(rtl::Utf8ToWide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(h.IsValid());
    const FILETIME t = LocalDateTimeToFileTime(local);
    ASSERT_TRUE(SetFileTime(h.Get(), nullptr, nullptr, &t));
}

class SelectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UtilsStartup(); }

    std::string File(const std::string& name, size_t size = 1) {
        const std::string p = dir_ / name;
        testing_support::WriteAll(p, std::vector<unsigned char>(size, 'x'));
        return p;
    }
    std::string Folder(const std::string& name) {
        const std::string p = dir_ / name;
        std::filesystem::create_directory(std::filesystem::u8path(p));
        return p;
    }
    // A selection text with the given command and one field per path.
    static std::string Text(int verb, const std::vector<std::string>& paths,
                            const std::string& head = "-99999|-99999|") {
        std::string t = head + std::to_string(verb) + "|";
        for (const std::string& p : paths) t += p + "|";
        return t;
    }

    ScratchDir dir_;
    TAppContext context_;
};

TEST_F(SelectionTest, OneFile) {
    const std::string f = File("one.txt", 5);
    const std::string text = Text(svDefault, {f});
    DebugLogCapture log;
    context_.ShellProcessItems(text);
    EXPECT_EQ(log.Lines(kR),
              (Lines{Begin(text), Line("Shell payload header: verb=0, position=(-99999,-99999), raw item count=1"),
                     Line("Selection item added: " + Prefixed(f)), End(1, 0)}));
    EXPECT_FALSE(context_.HasShellPosition());
    EXPECT_EQ(context_.Verb, svDefault);
    ASSERT_EQ(context_.Scope->Paths, Lines{Prefixed(f)});
    EXPECT_TRUE(context_.Scope->IsFile(0));
    EXPECT_EQ(context_.Scope->TotalSize, 5);
    EXPECT_EQ(context_.Scope->SinglePath, Prefixed(f));
    EXPECT_TRUE(context_.AllOnNtfs);  // Wine reports NTFS everywhere
    EXPECT_FALSE(context_.HasJpeg);
    EXPECT_EQ(context_.ReadOnly, asClear);
    EXPECT_EQ(context_.Hidden, asClear);

    ShellItemInfo info;
    ASSERT_TRUE(ProbeShellItem(Prefixed(f), info));
    EXPECT_EQ(context_.Modified, info.Modified);
    EXPECT_EQ(context_.Created, info.Created);
    EXPECT_EQ(context_.Photo, ReferenceNow);

    // Without the final separator the same.
    TAppContext other;
    other.ShellProcessItems(text.substr(0, text.size() - 1));
    EXPECT_EQ(other.Scope->Paths, context_.Scope->Paths);
    EXPECT_EQ(other.Scope->SinglePath, Prefixed(f));
}

TEST_F(SelectionTest, HeaderVariants) {
    struct Row {
        const char* text;
        bool accepted;
        int32_t x, y, verb;
    };
    constexpr Row rows[] = {
        {"", false, 0, 0, 0},
        {"|", false, 0, 0, 0},
        {"-99999|-99999|", false, 0, 0, 0},
        {"a|1|0|", false, 0, 0, 0},
        {"1|2|3|", false, 0, 0, 0},
        {"1|2|-1|", false, 0, 0, 0},
        {"1||0|", false, 0, 0, 0},
        {"2147483648|0|0|", false, 0, 0, 0},
        {"1|2|0|", true, 1, 2, 0},
        {"1|2|2", true, 1, 2, 2},
        {"-5|-6|1|", true, -5, -6, 1},
        {" 7|+8|0|", true, 7, 8, 0},
        {"$10|0x10|0|", true, 16, 16, 0},
    };
    for (const Row& r : rows) {
        TAppContext c;
        c.ShellProcessItems("1|1|1|");  // a header parsed before
        DebugLogCapture log;
        c.ShellProcessItems(r.text);
        const Lines lines = log.Lines(kR);
        ASSERT_EQ(lines.size(), 3u) << r.text;
        EXPECT_EQ(lines.front(), Begin(r.text));
        EXPECT_EQ(lines.back(), End(0, 0));
        if (r.accepted) {
            EXPECT_EQ(lines[1], Line("Shell payload header: verb=" + std::to_string(r.verb) + ", position=(" +
                                     std::to_string(r.x) + "," + std::to_string(r.y) + "), raw item count=0"))
                << r.text;
            EXPECT_EQ(c.ShellX, r.x);
            EXPECT_EQ(c.ShellY, r.y);
            EXPECT_EQ(c.Verb, r.verb);
        } else {
            EXPECT_EQ(lines[1], Warning("Rejected malformed shell payload header")) << r.text;
            EXPECT_EQ(c.ShellX, -99999);
            EXPECT_EQ(c.ShellY, -99999);
            EXPECT_EQ(c.Verb, -1);
        }
    }
}

TEST_F(SelectionTest, RejectedHeaderResetsTheSelection) {
    const std::string f = File("a.txt");
    ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(f).c_str(), FILE_ATTRIBUTE_READONLY));
    context_.ShellProcessItems(Text(0, {f}, "10|20|"));
    ASSERT_EQ(context_.Scope->Count(), 1);
    ASSERT_EQ(context_.ReadOnly, asSet);
    context_.ShellProcessItems("10|20|" + f + "|");
    EXPECT_EQ(context_.Scope->Count(), 0);
    EXPECT_EQ(context_.ReadOnly, asIgnored);
    EXPECT_FALSE(context_.HasShellPosition());
    EXPECT_EQ(context_.Modified, ReferenceNow);
    SetFileAttributesW(rtl::Utf8ToWide(f).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SelectionTest, EmptyFieldsAreWarnedAbout) {
    const std::string f = File("a.txt");
    const std::string text = "-99999|-99999|0||" + f + "||";
    DebugLogCapture log;
    context_.ShellProcessItems(text);
    EXPECT_EQ(log.Lines(kR),
              (Lines{Begin(text), Line("Shell payload header: verb=0, position=(-99999,-99999), raw item count=3"),
                     Warning("Ignored empty shell payload item"), Line("Selection item added: " + Prefixed(f)),
                     Warning("Ignored empty shell payload item"), End(1, 0)}));
}

TEST_F(SelectionTest, UseCurrentTakesTheFirstItemsValuesOnly) {
    const std::string a = File("a.txt"), b = File("b.txt"), c = Folder("c");
    ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(a).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    SetWriteTime(a, rtl::EncodeDateTime(2001, 2, 3, 4, 5, 6, 0));
    SetWriteTime(b, rtl::EncodeDateTime(2011, 2, 3, 4, 5, 6, 0));
    const std::string text = Text(svUseCurrent, {dir_ / "missing.txt", a, b, c});
    DebugLogCapture log;
    context_.ShellProcessItems(text);
    EXPECT_EQ(
        log.Lines(kR),
        (Lines{Begin(text), Line("Shell payload header: verb=1, position=(-99999,-99999), raw item count=4"),
               Warning("Shell payload item is no longer available: " + Prefixed(dir_ / "missing.txt")),
               Line("Selection item added: " + Prefixed(b)), Line("Selection item added: " + Prefixed(c)), End(1, 1)}));
    EXPECT_EQ(context_.Scope->Paths, (Lines{Prefixed(b), Prefixed(c)}));
    EXPECT_EQ(context_.ReadOnly, asSet);
    EXPECT_EQ(context_.Hidden, asSet);
    EXPECT_EQ(context_.Modified, rtl::EncodeDateTime(2001, 2, 3, 4, 5, 6, 0));
    EXPECT_EQ(context_.Scope->SinglePath, Prefixed(c));  // nothing merged
    SetFileAttributesW(rtl::Utf8ToWide(a).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SelectionTest, DefaultAndUseSavedMergeTheInitialValues) {
    for (int verb : {svDefault, svUseSaved}) {
        ScratchDir d;
        const std::string a = d / "a.txt", b = d / "b.txt", c = d / "c.txt";
        for (const std::string& p : {a, b, c}) testing_support::WriteAll(p, {'1'});
        ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(a).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
        ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(b).c_str(), FILE_ATTRIBUTE_ARCHIVE));
        const TDateTime same = rtl::EncodeDateTime(2015, 5, 5, 5, 5, 5, 0);
        SetWriteTime(a, same);
        SetWriteTime(b, same);
        TAppContext ctx;
        ctx.ShellProcessItems(Text(verb, {a, b}));
        EXPECT_EQ(ctx.ReadOnly, asIgnored);
        EXPECT_EQ(ctx.Archive, asSet);
        EXPECT_EQ(ctx.Modified, same);
        EXPECT_TRUE(ctx.Scope->SinglePath.empty());
        SetWriteTime(c, rtl::EncodeDateTime(2016, 5, 5, 5, 5, 5, 0));
        ctx.ResetShellSelection();
        ctx.ShellProcessItems(Text(verb, {a, b, c}));
        EXPECT_EQ(ctx.Modified, ReferenceNow);
        EXPECT_EQ(ctx.Scope->Count(), 3);
        SetFileAttributesW(rtl::Utf8ToWide(a).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Compressed and not-content-indexed states cannot be made on disk here.
TEST(SelectionMerge, StatesAndDatesInMemory) {
    UtilsStartup();
    TAppContext c;
    ShellItemInfo first;
    first.ReadOnly = asClear;
    first.Hidden = asClear;
    first.Archive = asSet;
    first.System = asClear;
    first.Compress = asSet;
    first.Index = asSet;
    first.Created = 100;
    first.Modified = 200;
    first.Accessed = 300;
    first.HasExifDate = true;
    first.Photo = 400;
    CopyInitialValues(c, first);
    EXPECT_EQ(c.Compress, asSet);
    EXPECT_EQ(c.Index, asSet);
    EXPECT_EQ(c.Photo, 400);

    ShellItemInfo second = first;
    second.Compress = asClear;
    second.Accessed = 301;
    second.Photo = 500;
    c.Scope->SinglePath = "x";
    MergeInitialValues(c, second);
    EXPECT_EQ(c.Compress, asIgnored);
    EXPECT_EQ(c.Index, asSet);
    EXPECT_EQ(c.Archive, asSet);
    EXPECT_EQ(c.Created, 100);
    EXPECT_EQ(c.Accessed, ReferenceNow);
    EXPECT_EQ(c.Photo, 400);  // never merged
    EXPECT_TRUE(c.Scope->SinglePath.empty());

    // Once mixed, always mixed; an item carrying exactly ReferenceNow keeps it.
    ShellItemInfo third = first;
    third.Accessed = ReferenceNow;
    MergeInitialValues(c, third);
    EXPECT_EQ(c.Compress, asIgnored);
    EXPECT_EQ(c.Accessed, ReferenceNow);

    ShellItemInfo noPhoto;
    TAppContext d;
    CopyInitialValues(d, noPhoto);
    EXPECT_EQ(d.Photo, ReferenceNow);
}

TEST_F(SelectionTest, DuplicatesIgnoreCaseAndTheTrailingDelimiter) {
    const std::string sub = Folder("Sub");
    const std::string upper = dir_ / "SUB";
    const std::string text = Text(svDefault, {sub + "\\", upper, sub});
    DebugLogCapture log;
    context_.ShellProcessItems(text);
    EXPECT_EQ(log.Lines(kR),
              (Lines{Begin(text), Line("Shell payload header: verb=0, position=(-99999,-99999), raw item count=3"),
                     Line("Selection item added: " + Prefixed(sub)),
                     Warning("Duplicate selection item ignored: " + Prefixed(ExpandLongPathName(upper))),
                     Warning("Duplicate selection item ignored: " + Prefixed(sub)), End(0, 1)}));
    EXPECT_EQ(context_.Scope->Paths, Lines{Prefixed(sub)});
    EXPECT_FALSE(context_.Scope->IsFile(0));
    EXPECT_EQ(context_.Scope->SinglePath, Prefixed(sub));  // duplicates are not merged
}

TEST_F(SelectionTest, WildcardsAndForbiddenCharactersAreNoPaths) {
    File("a.txt");
    std::string in = dir_ / "x";
    in.pop_back();  // the folder with its delimiter
    // Malformed UTF-8 would read as U+FFFD and name another item; control
    // characters show as "?" in the warning, so a line break cannot forge a
    // log line.
    const std::vector<std::string> fields = {in + "*.txt",  in + "a.tx?",    in + "a<b",          in + "a>b",
                                             in + "a\"b",   in + "a\tb.txt", in + "a\r\nb",       in + "\xC3.txt",
                                             in + "\xE9.txt", in + "\xC3\xA9\xFF", "\\\\?\\" + dir_ / "*"};
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"a\tb.txt", "a?b.txt"}, {"a\r\nb", "a??b"}, {"\xC3.txt", "?.txt"}, {"\xE9.txt", "?.txt"},
        {"\xC3\xA9\xFF", "\xC3\xA9?"}};
    const auto printable = [&](const std::string& field) {
        for (const auto& [raw, text] : shown)
            if (field == in + raw) return in + text;
        return field;
    };
    const std::string text = Text(svDefault, fields);
    DebugLogCapture log;
    context_.ShellProcessItems(text);
    Lines expected{Begin(text), Line("Shell payload header: verb=0, position=(-99999,-99999), raw item count=" +
                                     std::to_string(fields.size()))};
    for (size_t i = 0; i + 1 < fields.size(); ++i)
        expected.push_back(Warning("Shell payload item is no longer available: " + Prefixed(printable(fields[i]))));
    expected.push_back(Warning("Shell payload item is no longer available: " + fields.back()));
    expected.push_back(End(0, 0));
    EXPECT_EQ(log.Lines(kR), expected);
    EXPECT_EQ(context_.Scope->Count(), 0);
}

TEST_F(SelectionTest, DriveRootIsNotAvailable) {
    DebugLogCapture log;
    context_.ShellProcessItems(Text(svDefault, {"C:\\"}));
    EXPECT_EQ(log.Lines(kR)[2], Warning("Shell payload item is no longer available: \\\\?\\C:\\"));
    EXPECT_EQ(context_.Scope->Count(), 0);
}

TEST_F(SelectionTest, PhotoDatesAndJpegNames) {
    const std::string jpg = File("IMG_1.JPG"), jpe = File("b.jpe"), txt = File("c.txt");
    const std::string jpgFolder = Folder("folder.jpg");
    const TDateTime shot = rtl::EncodeDateTime(2019, 7, 14, 18, 30, 5, 0);
    std::vector<std::string> asked;
    const TPhotoDateReader reader = [&](const std::string& path, TDateTime& photo) {
        asked.push_back(path);
        if (path == Prefixed(jpe)) throw std::runtime_error("unreadable");
        photo = shot;
        return true;
    };

    context_.ShellProcessItems(Text(svDefault, {jpgFolder, txt}), reader);
    EXPECT_TRUE(asked.empty());  // a folder named like a photo is not opened
    EXPECT_FALSE(context_.HasJpeg);

    context_.ResetShellSelection();
    context_.ShellProcessItems(Text(svDefault, {jpe, jpg}), reader);
    EXPECT_EQ(asked, (Lines{Prefixed(jpe), Prefixed(jpg)}));
    EXPECT_EQ(context_.Scope->Count(), 2);    // the unreadable one is still selected
    EXPECT_EQ(context_.Photo, ReferenceNow);  // the first item had none, later ones are not merged
    EXPECT_TRUE(context_.HasJpeg);

    context_.ResetShellSelection();
    context_.ShellProcessItems(Text(svDefault, {jpg, txt}), reader);
    EXPECT_EQ(context_.Photo, shot);

    ShellItemInfo info;
    ASSERT_TRUE(ProbeShellItem(Prefixed(jpg), info));  // not a real JPEG: no photo date
    EXPECT_TRUE(info.IsJpeg);
    EXPECT_FALSE(info.HasExifDate);

    // A real camera file gives its DateTimeOriginal.
    const std::string photo = dir_ / "canon.jpg";
    std::filesystem::copy_file(std::filesystem::u8path(testing_support::PhotoPath("Canon_40D.jpg")),
                               std::filesystem::u8path(photo));
    ASSERT_TRUE(ProbeShellItem(Prefixed(photo), info));
    EXPECT_TRUE(info.HasExifDate);
    EXPECT_EQ(info.Photo, rtl::EncodeDateTime(2008, 5, 30, 15, 56, 1, 0));
}

TEST_F(SelectionTest, ReparsePointNamedLikeAPhotoIsNotOpened) {
    const std::string target = File("target.jpg"), link = dir_ / "link.jpg";
    if (!CreateSymbolicLinkW(rtl::Utf8ToWide(link).c_str(), rtl::Utf8ToWide(target).c_str(), 0))
        GTEST_SKIP() << "no symbolic links here";
    WIN32_FIND_DATAW entry{};
    const rtl::FindHandle search(FindFirstFileW(rtl::Utf8ToWide(link).c_str(), &entry));
    if (!search.IsValid() || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "a directory search does not report the link as a reparse point";
    ShellItemInfo info;
    bool asked = false;
    ASSERT_TRUE(ProbeShellItem(Prefixed(link), info, [&](const std::string&, TDateTime&) { return asked = true; }));
    EXPECT_TRUE(info.IsJpeg);
    EXPECT_TRUE(info.IsReparsePoint);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(info.HasExifDate);
}

TEST_F(SelectionTest, ProbeReadsTheDirectoryEntry) {
    const std::string f = File("p.txt", 3);
    ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(f).c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    ShellItemInfo info;
    ASSERT_TRUE(ProbeShellItem(Prefixed(f), info));
    EXPECT_TRUE(info.IsFile);
    EXPECT_FALSE(info.IsJpeg);
    EXPECT_EQ(info.Size, 3);
    EXPECT_EQ(info.ReadOnly, asClear);
    EXPECT_EQ(info.Hidden, asSet);
    EXPECT_EQ(info.System, asSet);
    EXPECT_EQ(info.Archive, asSet);
    EXPECT_EQ(info.Compress, asClear);
    SetFileAttributesW(rtl::Utf8ToWide(f).c_str(), FILE_ATTRIBUTE_NORMAL);

    EXPECT_FALSE(ProbeShellItem(Prefixed(dir_ / "gone.txt"), info));
    EXPECT_EQ(info.Modified, ReferenceNow);

    ASSERT_TRUE(ProbeShellItem(Prefixed(Folder("d")), info));
    EXPECT_FALSE(info.IsFile);
}

TEST_F(SelectionTest, TheVolumeIsExaminedOncePerFolder) {
    std::vector<std::string> paths;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) paths.push_back(File(name));
    paths.push_back(Folder("sub"));
    paths.push_back(File("sub\\d.txt"));
    paths.push_back(File("sub\\e.txt"));
    TItemCache volumes;
    context_.ShellProcessItems(Text(svDefault, paths), ReadExifPhotoDate, &volumes);
    ASSERT_EQ(context_.Scope->Count(), 6);
    EXPECT_EQ(volumes.VolumeLookups(), 2);
    bool all = true;
    for (const std::string& p : context_.Scope->Paths) all = all && IsNtfsVolume(p);
    EXPECT_EQ(context_.AllOnNtfs, all);

    ShellItemInfo info;
    ASSERT_TRUE(ProbeShellItem(Prefixed(paths[0]), info));
    EXPECT_FALSE(info.IsReparsePoint);
}

// Many items of one folder: the same paths, entries and log lines as
// expanding and searching for each one by itself, whatever form a field has.
TEST_F(SelectionTest, ManyItemsOfOneFolderGiveWhatEachItemGivesByItself) {
    std::vector<std::string> fields;
    for (int i = 0; i < 12; ++i) fields.push_back(File("Item " + std::to_string(i) + ".txt", size_t(i + 1)));
    const std::string photo = File("Photo.jpg");
    const std::string sub = Folder("Sub Folder");
    ASSERT_TRUE(SetFileAttributesW(rtl::Utf8ToWide(fields[3]).c_str(), FILE_ATTRIBUTE_READONLY));
    SetWriteTime(fields[5], rtl::EncodeDateTime(2011, 1, 2, 3, 4, 5, 0));
    fields.insert(fields.begin(), photo);
    fields.push_back(sub);
    fields.push_back(dir_ / "item 7.TXT");       // another letter case
    fields.push_back(dir_ / "Vanished.txt");      // not there
    fields.push_back(dir_ / "Item 2.txt");        // a duplicate
    fields.push_back(sub + "\\");                 // a duplicate with the trailing delimiter
    fields.push_back((dir_ / "Item 1.txt") + "."); // a name ending in a dot
    std::wstring shortName(MAX_PATH, L'\0');
    const DWORD n = GetShortPathNameW(rtl::Utf8ToWide(fields[9]).c_str(), shortName.data(), MAX_PATH);
    shortName.resize(n);
    if (n > 0) fields.push_back(rtl::WideToUtf8(shortName));  // the 8.3 form, where there is one

    // What each field gives by itself.
    const TDateTime shot = rtl::EncodeDateTime(2020, 2, 3, 4, 5, 6, 0);
    const TPhotoDateReader reader = [&](const std::string& path, TDateTime& date) {
        date = shot;
        return path == Prefixed(photo);
    };
    const std::string text = Text(svDefault, fields);
    Lines expected{Begin(text), Line("Shell payload header: verb=0, position=(-99999,-99999), raw item count=" +
                                     std::to_string(fields.size()))};
    std::vector<std::string> keys;
    int64_t total = 0;
    int files = 0, folders = 0;
    for (const std::string& field : fields) {
        const std::string path = Prefixed(RemoveTrailingDelimiter(ExpandLongPathName(field)));
        ShellItemInfo info;
        if (!ProbeShellItem(path, info, reader)) {
            expected.push_back(Warning("Shell payload item is no longer available: " + path));
            continue;
        }
        const std::string key = rtl::AsciiLower(path);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            expected.push_back(Warning("Duplicate selection item ignored: " + path));
            continue;
        }
        keys.push_back(key);
        expected.push_back(Line("Selection item added: " + path));
        total += info.IsFile ? info.Size : 0;
        (info.IsFile ? files : folders) += 1;
    }
    expected.push_back(End(files, folders));

    DebugLogCapture log;
    context_.ShellProcessItems(text, reader);
    EXPECT_EQ(log.Lines(kR), expected);
    EXPECT_EQ(context_.Scope->TotalSize, total);
    EXPECT_EQ(context_.ReadOnly, asIgnored);
    EXPECT_EQ(context_.Hidden, asClear);
    EXPECT_EQ(context_.Modified, ReferenceNow);
    EXPECT_EQ(context_.Photo, shot);
    EXPECT_TRUE(context_.HasJpeg);
    SetFileAttributesW(rtl::Utf8ToWide(fields[4]).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(SelectionPaths, TrailingDelimiterAndPlainText) {
    struct Row {
        const char* in;
        const char* out;
    };
    constexpr Row rows[] = {
        {"C:\\a\\", "C:\\a"},     {"C:\\a", "C:\\a"},
        {"C:\\", "C:\\"},         {"\\\\?\\C:\\", "\\\\?\\C:\\"},
        {"C:\\a\\\\", "C:\\a\\"}, {"\\\\?\\UNC\\s\\h\\", "\\\\?\\UNC\\s\\h"},
        {"C:/a/", "C:/a"},        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(RemoveTrailingDelimiter(r.in), r.out) << r.in;
    EXPECT_TRUE(IsPlainPathText("\\\\?\\C:\\x y\\\xC3\xA9.txt"));
    EXPECT_FALSE(IsPlainPathText("C:\\a\x1f"));
    EXPECT_FALSE(IsPlainPathText("C:\\?"));
}

}  // namespace
