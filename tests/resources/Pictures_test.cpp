// The icon and pictures built into an executable: every picture in its four
// sizes, 32 bits per pixel with a transparent background.
#include <windows.h>

#include <gtest/gtest.h>

#include "resources/Pictures.h"

namespace {

// One expected bitmap; base + dpiClass is its resource number.
struct PictureSize {
    int base;
    int dpiClass;
    int width;
    int height;
};

constexpr PictureSize kSizes[] = {
    {TV_PICTURE_DONATE, 1, 140, 22},   {TV_PICTURE_DONATE, 2, 175, 28},   {TV_PICTURE_DONATE, 3, 210, 33},
    {TV_PICTURE_DONATE, 4, 245, 38},   {TV_PICTURE_ADVANCED, 1, 32, 16},  {TV_PICTURE_ADVANCED, 2, 48, 24},
    {TV_PICTURE_ADVANCED, 3, 64, 32},  {TV_PICTURE_ADVANCED, 4, 96, 48},  {TV_PICTURE_FILTER, 1, 16, 16},
    {TV_PICTURE_FILTER, 2, 24, 24},    {TV_PICTURE_FILTER, 3, 32, 32},    {TV_PICTURE_FILTER, 4, 48, 48},
    {TV_PICTURE_ABOUT, 1, 48, 48},     {TV_PICTURE_ABOUT, 2, 72, 72},     {TV_PICTURE_ABOUT, 3, 96, 96},
    {TV_PICTURE_ABOUT, 4, 128, 128},
};

TEST(Pictures, EveryPictureInFourSizesWithAlpha) {
    for (const PictureSize& s : kSizes) {
        SCOPED_TRACE(s.base + s.dpiClass);
        // With LR_CREATEDIBSECTION and a size of 0 x 0 the bitmap keeps its stored size and pixel
        // format, so the checks below see the resource itself and not a copy converted for the
        // screen.
        const HANDLE h = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(s.base + s.dpiClass), IMAGE_BITMAP, 0,
                                    0, LR_CREATEDIBSECTION);
        ASSERT_NE(h, nullptr);
        DIBSECTION dib{};
        // GetObjectW fills a whole DIBSECTION only for a DIB section. For another kind of bitmap
        // it returns a smaller size, and there would be no bmBits to read.
        ASSERT_EQ(GetObjectW(h, sizeof(dib), &dib), int(sizeof(dib)));
        EXPECT_EQ(dib.dsBm.bmWidth, s.width);
        EXPECT_EQ(dib.dsBm.bmHeight, s.height);
        EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
        // The top-left corner is background (fully transparent), and some
        // pixel is opaque.
        const auto* bits = static_cast<const unsigned char*>(dib.dsBm.bmBits);
        const int stride = dib.dsBm.bmWidthBytes;
        // The top row is last in memory: at 140 x 22 the stride is 560 bytes and the row starts at
        // 21 * 560 = 11760. Byte 3 of a pixel is its alpha.
        const unsigned char* topLeft = bits + (s.height - 1) * stride;  // bottom-up rows
        EXPECT_EQ(topLeft[3], 0);
        bool opaque = false;
        // Rows of 32-bit pixels have no padding, so the division gives the pixel count: 22 * 560 /
        // 4 = 3080 = 140 * 22.
        for (int i = 0; i < s.height * stride / 4 && !opaque; ++i) opaque = bits[i * 4 + 3] == 255;
        EXPECT_TRUE(opaque);
        DeleteObject(h);
    }
}

TEST(Pictures, ProgramIconInCommonSizes) {
    for (const int size : {16, 24, 32, 48, 256}) {
        SCOPED_TRACE(size);
        const HANDLE h =
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TV_ICON_MAIN), IMAGE_ICON, size, size, 0);
        ASSERT_NE(h, nullptr);
        ICONINFO info{};
        // GetIconInfo creates new bitmaps that the caller must delete, apart from the icon.
        ASSERT_TRUE(GetIconInfo(static_cast<HICON>(h), &info));
        BITMAP bm{};
        // An icon without a colour bitmap has a mask of double height, but the width is right in
        // either bitmap.
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, size);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(static_cast<HICON>(h));
    }
}

}  // namespace
