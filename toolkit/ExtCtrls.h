#pragma once
// Panels, bevels, pictures, speed buttons and splitters.
#include "toolkit/Component.h"

namespace tk {

// STATIC container; fWhite gives it (and the texts on it) a white background.
class TPanel : public TControl {
public:
    TPanel(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::Panel; }
    std::span<const TTextProperty> TextProperties() const override { return CaptionHintProperties(); }
};

// An etched line (height 2 or less, or width 2 or less) or frame.
class TBevel : public TControl {
public:
    TBevel(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::Bevel; }
    std::span<const TTextProperty> TextProperties() const override { return HintProperties(); }
};

// A bitmap picture (STATIC SS_BITMAP); fAutoSize sizes it to the bitmap,
// fCenter centres the bitmap, fHandCursor shows the hand.
class TImage : public TControl {
public:
    TImage(TForm* owner, TControl* parent, const TComponentDef& def);
    ~TImage() override;
    TKind Kind() const override { return TKind::Image; }
    std::span<const TTextProperty> TextProperties() const override { return HintProperties(); }
    // A bitmap resource of the executable; false when it is missing.
    bool LoadBitmapResource(int resourceId);
    // One of the system's icons (IDI_INFORMATION ...) at the control's size;
    // false when the system has none.
    bool LoadSystemIcon(const wchar_t* iconId);
    // Shows the bitmap (which it takes over) flattened onto the background:
    // per-pixel alpha, else the bottom-left pixel's colour is transparent.
    void SetBitmap(HBITMAP bitmap);
    HBITMAP Bitmap() const { return bitmap_; }
    TNotifyEvent OnClick;

protected:
    bool HandleCommand(WORD code) override;
    bool Transparent() const override { return true; }

private:
    TColor BackgroundColor() const;
    HBITMAP bitmap_ = nullptr;
    bool autoSize_ = false;
    bool center_ = false;
};

// Flat toggle button with a glyph bitmap of two images side by side: the
// first shown while up, the second while down.
class TSpeedButton : public TControl {
public:
    TSpeedButton(TForm* owner, TControl* parent, const TComponentDef& def);
    ~TSpeedButton() override;
    TKind Kind() const override { return TKind::SpeedButton; }
    std::span<const TTextProperty> TextProperties() const override { return CaptionHintProperties(); }
    bool Down() const;
    void SetDown(bool down);  // no OnClick
    bool LoadGlyphResource(int resourceId, int numGlyphs = 2);
    void SetGlyph(HBITMAP bitmap, int numGlyphs = 2);  // takes ownership
    // The image list shown while up (0) or down (1): one image per button
    // state, the disabled one greyed.
    HIMAGELIST Glyph(int i) const { return glyphs_[i]; }
    TNotifyEvent OnClick;

protected:
    bool HandleCommand(WORD code) override;

private:
    void ShowGlyph();
    HIMAGELIST glyphs_[2] = {nullptr, nullptr};
};

// Drag bar that resizes the control aligned before it (top or left); the
// control after it (the one that takes the rest) gives or takes the room.
class TSplitter : public TControl {
public:
    TSplitter(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::Splitter; }
    std::span<const TTextProperty> TextProperties() const override { return HintProperties(); }
    // The least size, in design pixels, of the controls on both sides.
    int MinSize = 1;
    TNotifyEvent OnMoved;

protected:
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    TControl* Target() const;
    TControl* Rest() const;
    bool dragging_ = false;
    int startPos_ = 0, startSize_ = 0, restSize_ = 0;
};

}  // namespace tk
