#include "runtime/UUtilsWindows.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

#include "rtl/Utf.h"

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

}  // namespace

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
