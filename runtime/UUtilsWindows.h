#pragma once
// Window placement, screen DPI class, the desktop folder and the Windows
// version test.
#include <cstdint>
#include <string>

// A window rectangle in screen pixels.
struct TWindowBounds {
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Height = 0;
    int32_t Width = 0;
};

// Bounds moved into the work area of the nearest monitor.
TWindowBounds ClampToWorkArea(const TWindowBounds& bounds);
// The same arithmetic against a given work area (left, top, right, bottom).
TWindowBounds ClampToArea(const TWindowBounds& bounds, int32_t left, int32_t top, int32_t right, int32_t bottom);
// 1..4 from the screen's pixels per inch: below 120, 168, 288, and above.
int GetDpiClass();
int DpiClassOf(int pixelsPerInch);
std::string GetDesktopFolder();
bool IsWindows10OrNewer();
