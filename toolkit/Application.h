#pragma once
// The application object: message loop, DPI scaling, the exception
// boundary's handler, the wait cursor, hint timing and the test seams.
#include "toolkit/Types.h"

#include <exception>

namespace tk {

class TFolderDialog;

class TApplication {
public:
    // Registers the window classes and loads common controls v6 (once; forms call it).
    void Initialize();

    // Shows the main form and runs the message loop until Terminate or the
    // main form closes.
    void Run();
    // Handles every pending message; a WM_QUIT met on the way is posted again
    // so the loop that owns it still sees it.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // One message through the dialog keys (Tab, Enter, Escape, mnemonics) of its form.
    void DispatchOne(MSG& m);

    TForm* MainForm() const { return mainForm_; }
    void SetMainForm(TForm* f) { mainForm_ = f; }
    HWND MainFormHandle() const;

    // Screen pixels per inch and scaling of design pixels (96 per inch).
    int Dpi() const { return dpi_; }
    int Scale(int designPixels) const;
    // Lays out the forms built from now on for another pixel density than
    // the screen's (tests check every form at several densities).
    void SetDpi(int dpi) {
        Initialize();
        dpi_ = dpi > 0 ? dpi : 96;
    }

    // Tooltip display time in ms (applies to every form's tooltips).
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int ms);

    // Global wait cursor (nests).
    void BeginWaitCursor();
    void EndWaitCursor();
    bool WaitCursor() const { return waitCursor_ > 0; }

    // The title of message boxes the toolkit shows.
    std::string Title = "Tervane";

    // The exception boundary: every window procedure and event dispatch ends
    // here with what escaped. The default shows a message box with the
    // exception's class name and text; the program goes on.
    void HandleException(const std::exception& e) noexcept;
    void HandleCurrentException() noexcept;  // inside a catch block
    void ShowException(const std::string& className, const std::string& message);
    // Replaces the message box (tests).
    std::function<void(const std::string& className, const std::string& message)> OnException;

    // Seams for tests: the folder dialog, the default-handler opener and the clock.
    std::function<bool(TFolderDialog& dialog, HWND owner)> FolderDialogHook;
    std::function<bool(const std::string& target)> OpenDocumentHook;
    std::function<uint64_t()> ClockHook;
    // Milliseconds since some fixed start (GetTickCount64 unless hooked).
    uint64_t TickCount() const;

    ATOM FormClass() const { return formClass_; }
    ATOM PageClass() const { return pageClass_; }

private:
    ATOM formClass_ = 0;
    ATOM pageClass_ = 0;
    bool initialized_ = false;
    bool terminated_ = false;
    int dpi_ = 96;
    int hintHidePause_ = 2500;
    int waitCursor_ = 0;
    TForm* mainForm_ = nullptr;
};

TApplication& Application();

// Brackets a block with the wait cursor.
class TWaitCursor {
public:
    TWaitCursor() { Application().BeginWaitCursor(); }
    ~TWaitCursor() { Application().EndWaitCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Runs f; an exception it throws goes to the application's handler.
template <class F> void Guarded(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        Application().HandleCurrentException();
    }
}

}  // namespace tk
