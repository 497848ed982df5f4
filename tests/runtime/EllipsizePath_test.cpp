// Path shortening measured with a real label's font.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "rtl/Utf.h"
#include "runtime/UUtilsWindows.h"

namespace {

// A label window with the dialogs' font, and the width of a text in it
// measured independently of the code under test.
class Label {
public:
    Label() {
        font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Microsoft Sans Serif");
        hwnd_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 20, nullptr, nullptr, nullptr, nullptr);
        SendMessageW(hwnd_, WM_SETFONT, WPARAM(font_), FALSE);
    }
    ~Label() {
        DestroyWindow(hwnd_);
        DeleteObject(font_);
    }
    HWND Handle() const { return hwnd_; }
    int Width(const std::string& text) const {
        const std::wstring w = rtl::Utf8ToWide(text);
        const HDC dc = GetDC(hwnd_);
        const HGDIOBJ old = SelectObject(dc, font_);
        SIZE size{};
        GetTextExtentPoint32W(dc, w.c_str(), int(w.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        return size.cx;
    }

private:
    HFONT font_;
    HWND hwnd_;
};

TEST(EllipsizePath, ShortensToTheFirstFittingStep) {
    const Label label;
    ASSERT_GT(label.Width("C:\\Users"), 0) << "no font to measure with";
    struct Row {
        const char* path;
        const char* fitsExactly;  // the expected result; the maximum is its width
    };
    static const Row rows[] = {
        // A path exactly as wide as the maximum stays.
        {"C:\\Users\\ann\\Documents\\Reports\\2026\\summary.txt", "C:\\Users\\ann\\Documents\\Reports\\2026\\summary.txt"},
        // Folder names after the drive give way, one by one.
        {"C:\\Users\\ann\\Documents\\Reports\\2026\\summary.txt", "C:\\...\\ann\\Documents\\Reports\\2026\\summary.txt"},
        {"C:\\Users\\ann\\Documents\\Reports\\2026\\summary.txt", "C:\\...\\Documents\\Reports\\2026\\summary.txt"},
        {"C:\\Users\\ann\\Documents\\Reports\\2026\\summary.txt", "C:\\...\\2026\\summary.txt"},
        {"C:\\Users\\ann\\Documents\\Reports\\2026\\summary.txt", "C:\\...\\summary.txt"},
        // A network path keeps its server and share.
        {"\\\\server\\share\\alpha\\beta\\gamma\\report.txt", "\\\\server\\share\\...\\gamma\\report.txt"},
        {"\\\\server\\share\\alpha\\beta\\gamma\\report.txt", "\\\\server\\share\\...\\report.txt"},
        // A file name too wide alone loses its first characters.
        {"C:\\data\\a-very-long-file-name-that-never-fits.txt", "C:\\...\\...never-fits.txt"},
        {"C:\\only-a-very-long-file-name.txt", "C:\\...\\...name.txt"},
        // Whole code points only: a surrogate pair or a CJK character stays whole.
        {"C:\\photos\\\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82\xE5\x86\x99\xE7\x9C\x9F.jpg",
         "C:\\...\\...\xF0\x9F\x98\x82\xE5\x86\x99\xE7\x9C\x9F.jpg"},
        // Folders written with "/" shorten as well.
        {"C:/alpha/beta/gamma/file.txt", "C:/...\\gamma/file.txt"},
        {"D:relative\\folder\\name.txt", "D:...\\folder\\name.txt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fitsExactly);
        EXPECT_EQ(EllipsizePath(r.path, label.Handle(), label.Width(r.fitsExactly)), r.fitsExactly);
    }
}

TEST(EllipsizePath, AlwaysEnds) {
    const Label label;
    struct Row {
        const char* path;
        const char* atWorst;  // what a maximum of 0 pixels leaves
    };
    static const Row rows[] = {
        {"C:\\Users\\ann\\summary.txt", "C:\\...\\..."},
        {"\\\\server\\share\\a\\b.txt", "\\\\server\\share\\...\\..."},
        {"C:/a/b/c/d/e/f/g/file.txt", "C:/...\\..."},
        {"one-single-over-long-name-without-any-separator", "...\\..."},
        {"\\\\server-only", "\\\\server-only...\\..."},
        {"", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        const std::string shortened = EllipsizePath(r.path, label.Handle(), 0);
        if (*r.path == 0) {
            EXPECT_EQ(shortened, "");  // an empty text is no wider than anything
            continue;
        }
        EXPECT_EQ(shortened, r.atWorst);
    }
}

TEST(EllipsizePath, ResultIsNoWiderThanTheMaximumWhenItCanBe) {
    const Label label;
    const std::string path = "C:\\Program Files\\Tervane\\Reports\\2026\\\xC3\xA9t\xC3\xA9\\r\xC3\xA9sum\xC3\xA9-final.txt";
    const int floor = label.Width("C:\\...\\...");
    for (int max = floor; max <= label.Width(path) + 2; max += 3) {
        const std::string shortened = EllipsizePath(path, label.Handle(), max);
        EXPECT_LE(label.Width(shortened), max) << shortened;
        EXPECT_EQ(rtl::WideToUtf8(rtl::Utf8ToWide(shortened)), shortened) << "split code point";
    }
}

TEST(EllipsizePath, MeasuresThroughAnyWidthFunction) {
    // One pixel per byte: the arithmetic alone.
    const TTextWidthFn bytes = [](std::string_view s) { return int(s.size()); };
    EXPECT_EQ(EllipsizePath("C:\\aa\\bb\\cc\\f.txt", bytes, 15), "C:\\...\\cc\\f.txt");
    EXPECT_EQ(EllipsizePath("C:\\aa\\bb\\cc\\f.txt", bytes, 14), "C:\\...\\f.txt");
    EXPECT_EQ(EllipsizePath("\\folder\\sub\\name.txt", bytes, 13), "\\...\\name.txt");
    EXPECT_EQ(TextWidthIn(nullptr, ""), 0);
}

}  // namespace
