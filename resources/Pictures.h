#pragma once
// Resource numbers of the program's icon and pictures. Each picture exists in
// four sizes, one per DPI class 1..4: its number is the base plus the class.
// The bitmaps are 32 bits per pixel with straight alpha; their colours are
// laid over the button-face grey, which fully transparent pixels show.
#define TV_ICON_MAIN 1
#define TV_PICTURE_DONATE 100    // 140 x 22 .. 245 x 38
#define TV_PICTURE_ADVANCED 300  // two glyphs side by side (up, down), 32 x 16 .. 96 x 48
#define TV_PICTURE_FILTER 400    // 16 x 16 .. 48 x 48
#define TV_PICTURE_ABOUT 500     // 48 x 48 .. 128 x 128
