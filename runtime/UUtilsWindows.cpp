#include "runtime/UUtilsWindows.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "rtl/StringUtils.h"
#include "rtl/Utf.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/StdCtrls.h"

namespace {

// Keeps a window at least this far from the edge it crossed.
constexpr int64_t kEdgeMargin = 15;

// One axis of ClampToArea: the new position of an extent of `size` at `pos`
// inside [low, high).
int32_t ClampAxis(int32_t pos, int32_t size, int32_t low, int32_t high) {
    const int64_t span = int64_t(high) - low;
    if (int64_t(size) >= span) return low;
    int64_t p = pos;
    if (p < low) p = low + kEdgeMargin;
    if (p + size > high) {
        p = high - int64_t(size) - kEdgeMargin;
        if (p < low) p = low;
    }
    return int32_t(p);
}

// The screen's device context, released when it goes away.
class ScreenDC {
public:
    ScreenDC() : dc_(GetDC(nullptr)) {}
    ~ScreenDC() {
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

struct CoTaskMemDeleter {
    void operator()(wchar_t* p) const { CoTaskMemFree(p); }
};

// A function of a loaded system module, or null.
template <class Fn>
Fn SystemFunction(const wchar_t* module, const char* name) {
    const HMODULE h = GetModuleHandleW(module);
    if (!h) return nullptr;
    // Through void(*)() so that the cast between function types is explicit.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(h, name)));
}

// Length of the drive part at the start of `path`: "C:" or "\\server\share".
size_t DrivePartLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        return 2;
    if (path.size() >= 2 && rtl::IsPathDelimiter(path[0]) && rtl::IsPathDelimiter(path[1])) {
        size_t i = 2;
        for (int part = 0; part < 2; ++part) {  // server, then share
            while (i < path.size() && !rtl::IsPathDelimiter(path[i])) ++i;
            if (part == 0 && i < path.size()) ++i;
        }
        return i;
    }
    return 0;
}

// The smallest k in [first, last] for which fits(k) holds, found by halving:
// removing text from a path never makes it wider. `found` tells whether any
// k fits; when none does the result is `last`.
template <class Fits>
size_t FirstFitting(size_t first, size_t last, Fits fits, bool& found) {
    size_t lo = first, hi = last + 1;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (fits(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    found = lo <= last;
    return found ? lo : last;
}

// The screen DC of a window with the window's font selected.
class WindowFontDC {
public:
    explicit WindowFontDC(HWND window) : window_(window), dc_(GetDC(window)) {
        const HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
        if (dc_ && font) old_ = SelectObject(dc_, font);
    }
    ~WindowFontDC() {
        if (!dc_) return;
        if (old_) SelectObject(dc_, old_);
        ReleaseDC(window_, dc_);
    }
    WindowFontDC(const WindowFontDC&) = delete;
    WindowFontDC& operator=(const WindowFontDC&) = delete;

    int TextWidth(std::string_view utf8) const {
        if (!dc_ || utf8.empty()) return 0;
        const std::wstring text = rtl::Utf8ToWide(utf8);
        RECT r{0, 0, 0, 0};
        DrawTextW(dc_, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
        return int(r.right - r.left);
    }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

}  // namespace

int ComboIndexOfValue(const tk::TComboBox& combo, intptr_t id) {
    const int count = combo.Count();
    for (int i = 0; i < count; ++i)
        if (combo.ItemId(i) == id) return i;
    return -1;
}

intptr_t ComboSelectedValue(const tk::TComboBox& combo) {
    const int index = combo.ItemIndex();
    return index < 0 ? -1 : combo.ItemId(index);
}

void ComboRemoveValue(tk::TComboBox& combo, intptr_t id) {
    const int index = ComboIndexOfValue(combo, id);
    if (index >= 0) combo.Delete(index);
}

void ComboRemoveValues(tk::TComboBox& combo, std::span<const intptr_t> ids) {
    for (const intptr_t id : ids) ComboRemoveValue(combo, id);
}

void ComboRemoveValues(tk::TComboBox& combo, std::initializer_list<intptr_t> ids) {
    ComboRemoveValues(combo, std::span<const intptr_t>(ids.begin(), ids.size()));
}

void ComboLoadValues(tk::TComboBox& combo, const TValueList& values, const std::function<bool(int)>& keep) {
    combo.BeginUpdate();
    combo.Clear();
    for (const TValueListEntry& entry : values)
        if (!keep || keep(entry.Id)) combo.Add(entry.Text, entry.Id);
    combo.EndUpdate();
}

std::string EllipsizePath(const std::string& path, const TTextWidthFn& textWidth, int maxWidth) {
    if (textWidth(path) <= maxWidth) return path;

    // Drive part, folder part (up to and including the last separator) and
    // file name; separators that open the folder part join the drive part.
    const std::string_view whole(path);
    size_t driveLength = DrivePartLength(whole);
    size_t fileStart = driveLength;
    for (size_t i = driveLength; i < whole.size(); ++i)
        if (rtl::IsPathDelimiter(whole[i])) fileStart = i + 1;
    while (driveLength < fileStart && rtl::IsPathDelimiter(whole[driveLength])) ++driveLength;
    const std::string_view drive = whole.substr(0, driveLength);
    const std::string_view folder = whole.substr(driveLength, fileStart - driveLength);
    const std::string_view file = whole.substr(fileStart);

    // Removing k folder names leaves folder.substr(cuts[k - 1]); a name ends
    // at either separator, so a folder part written with "/" shortens too.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < folder.size(); ++i)
        if (rtl::IsPathDelimiter(folder[i])) cuts.push_back(i + 1);
    if (cuts.empty()) cuts.push_back(folder.size());  // nothing to remove: one try

    const auto candidate = [&](size_t removed) {
        std::string c(drive);
        c += "...\\";
        c += folder.substr(cuts[removed - 1]);
        return c;
    };
    bool found = false;
    const size_t removed = FirstFitting(
        1, cuts.size(), [&](size_t k) { return textWidth(candidate(k) + std::string(file)) <= maxWidth; }, found);
    const std::string head = candidate(removed);
    if (found) return head + std::string(file);

    // The file name's leading code points give way, never part of one.
    std::vector<size_t> starts;  // start of the rest after removing 1, 2, ... code points
    for (size_t i = 0; i < file.size();) {
        rtl::DecodeUtf8(file, i);
        starts.push_back(i);
    }
    if (starts.empty()) return head + "...";
    const auto shortened = [&](size_t k) { return head + "..." + std::string(file.substr(starts[k - 1])); };
    const size_t cut = FirstFitting(
        1, starts.size(), [&](size_t k) { return textWidth(shortened(k)) <= maxWidth; }, found);
    return shortened(cut);
}

std::string EllipsizePath(const std::string& path, HWND label, int maxWidth) {
    const WindowFontDC dc(label);
    return EllipsizePath(path, [&dc](std::string_view text) { return dc.TextWidth(text); }, maxWidth);
}

int TextWidthIn(HWND window, std::string_view utf8) { return WindowFontDC(window).TextWidth(utf8); }

int FitPickerRow(std::span<tk::TControl* const> row) {
    int shift = 0, right = 0;
    for (tk::TControl* c : row) {
        const int before = c->Width();
        int width = before;
        if (auto* picker = c->As<tk::TDateTimePicker>()) width = std::max(width, picker->IdealWidth());
        if (shift != 0 || width != before) c->SetBounds(c->Left() + shift, c->Top(), width, c->Height());
        shift += width - before;
        right = std::max(right, c->Left() + c->Width());
    }
    return right;
}

TWindowBounds ClampToArea(const TWindowBounds& bounds, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TWindowBounds b = bounds;
    b.Left = ClampAxis(bounds.Left, bounds.Width, left, right);
    b.Top = ClampAxis(bounds.Top, bounds.Height, top, bottom);
    return b;
}

TWindowBounds ClampToWorkArea(const TWindowBounds& bounds) {
    const RECT r{bounds.Left, bounds.Top, LONG(int64_t(bounds.Left) + bounds.Width),
                 LONG(int64_t(bounds.Top) + bounds.Height)};
    const HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    if (!monitor) return bounds;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return bounds;
    return ClampToArea(bounds, info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom);
}

TWindowBounds WorkAreaOfWindow(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    RECT work{};
    if (window && GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        work = info.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return {work.top, work.left, work.bottom - work.top, work.right - work.left};
}

int DpiClassOf(int pixelsPerInch) {
    if (pixelsPerInch < 120) return 1;
    if (pixelsPerInch < 168) return 2;
    if (pixelsPerInch < 288) return 3;
    return 4;
}

int GetDpiClass() {
    using GetDpiForSystemFn = UINT(WINAPI*)();
    int ppi = 0;
    if (const auto getDpiForSystem = SystemFunction<GetDpiForSystemFn>(L"user32.dll", "GetDpiForSystem"))
        ppi = int(getDpiForSystem());
    if (ppi <= 0) {
        const ScreenDC dc;
        if (dc.Get()) ppi = GetDeviceCaps(dc.Get(), LOGPIXELSY);
    }
    return DpiClassOf(ppi > 0 ? ppi : USER_DEFAULT_SCREEN_DPI);
}

std::string GetDesktopFolder() {
    wchar_t* raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &raw);
    const std::unique_ptr<wchar_t, CoTaskMemDeleter> path(raw);  // freed even on failure
    if (FAILED(hr) || !path) return {};
    return rtl::WideToUtf8(path.get());
}

bool IsWindows10OrNewer() {
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    const auto rtlGetVersion = SystemFunction<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    if (!rtlGetVersion) return false;
    RTL_OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    static_assert(sizeof(RTL_OSVERSIONINFOW) == 276);
    return rtlGetVersion(&info) == 0 && info.dwMajorVersion >= 10;
}
