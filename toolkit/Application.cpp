#include "toolkit/Application.h"

#include <commctrl.h>
#include <cxxabi.h>
#include <objbase.h>

#include <cstdlib>
#include <typeinfo>

#include "rtl/Exceptions.h"
#include "rtl/Utf.h"
#include "toolkit/Form.h"
#include "toolkit/Internal.h"

namespace tk {

LRESULT CALLBACK FormWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK PageWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

TApplication& Application() {
    static TApplication app;
    return app;
}

void TApplication::Initialize() {
    if (initialized_) return;
    initialized_ = true;
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_TAB_CLASSES |
                                              ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    // The folder dialog is a COM object of this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    HDC dc = GetDC(nullptr);
    if (dc) {
        dpi_ = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
    }
    if (dpi_ <= 0) dpi_ = 96;

    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = FormWindowProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.lpszClassName = L"TervaneForm";
    formClass_ = RegisterClassExW(&wc);
    wc.lpfnWndProc = PageWindowProc;
    wc.hIcon = nullptr;
    wc.lpszClassName = L"TervanePage";
    pageClass_ = RegisterClassExW(&wc);
}

HWND TApplication::MainFormHandle() const { return mainForm_ ? mainForm_->Handle() : nullptr; }

int TApplication::Scale(int designPixels) const { return MulDiv(designPixels, dpi_, 96); }

void TApplication::SetHintHidePause(int ms) {
    hintHidePause_ = ms;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM) -> BOOL {
            if (TForm* f = TForm::FromFormHandle(h))
                if (f->TooltipHandle())
                    SendMessageW(f->TooltipHandle(), TTM_SETDELAYTIME, TTDT_AUTOPOP,
                                  MAKELPARAM(Application().HintHidePause(), 0));
            return TRUE;
        },
        0);
}

void TApplication::DispatchOne(MSG& m) {
    HWND root = m.hwnd ? GetAncestor(m.hwnd, GA_ROOT) : nullptr;
    // A form disabled under a modal dialog has no dialog keys: a key typed
    // ahead into it neither presses its default nor its cancel button.
    if (root && IsWindowEnabled(root) && TForm::FromFormHandle(root)) {
        if (HandlePageKeys(m) || HandleTabKey(m, root) || IsDialogMessageW(root, &m)) return;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
}

void TApplication::Run() {
    Initialize();
    if (mainForm_ && !mainForm_->Visible()) Guarded([&] { mainForm_->Show(); });
    MSG m;
    while (!terminated_) {
        BOOL r = GetMessageW(&m, nullptr, 0, 0);
        if (r == 0 || r == -1) break;
        DispatchOne(m);
    }
    terminated_ = true;
}

void TApplication::ProcessMessages() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(int(m.wParam));
            break;
        }
        DispatchOne(m);
    }
}

void TApplication::Terminate() {
    if (terminated_) return;
    terminated_ = true;
    PostQuitMessage(0);
}

void TApplication::BeginWaitCursor() {
    if (waitCursor_++ == 0) ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void TApplication::EndWaitCursor() {
    if (waitCursor_ > 0 && --waitCursor_ == 0) {
        POINT p;
        GetCursorPos(&p);
        SetCursorPos(p.x, p.y);  // lets the window under the cursor set its own again
    }
}

uint64_t TApplication::TickCount() const { return ClockHook ? ClockHook() : GetTickCount64(); }

void TApplication::ShowException(const std::string& className, const std::string& message) {
    if (OnException) {
        OnException(className, message);
        return;
    }
    std::wstring text = rtl::Utf8ToWide(className + ": " + message);
    HWND owner = GetActiveWindow();
    MessageBoxW(owner, text.c_str(), rtl::Utf8ToWide(Title).c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

namespace {

// The program's own exceptions carry their class name; others are named by their type.
std::string ClassNameOf(const std::exception& e) {
    if (dynamic_cast<const rtl::Exception*>(&e)) return rtl::ExceptionClassName(e);
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    return result;
}

}  // namespace

void TApplication::HandleException(const std::exception& e) noexcept {
    try {
        ShowException(ClassNameOf(e), e.what());
    } catch (...) {
    }
}

void TApplication::HandleCurrentException() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        try {
            ShowException("Exception", "Unknown exception");
        } catch (...) {
        }
    }
}

}  // namespace tk
