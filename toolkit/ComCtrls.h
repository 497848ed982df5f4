#pragma once
// Common controls: page control with tab sheets, owner-data list view and
// the date-time picker.
#include "toolkit/Component.h"

#include "rtl/DateTime.h"

namespace tk {

class TTabSheet;

// SysTabControl32 whose pages are tab sheets; a sheet whose tab is hidden
// leaves the tab row and comes back at its place.
class TPageControl : public TControl {
public:
    TPageControl(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::PageControl; }
    std::span<const TTextProperty> TextProperties() const override { return HintProperties(); }
    int PageCount() const { return int(pages_.size()); }
    TTabSheet* Page(int i) const { return pages_[size_t(i)]; }
    TTabSheet* ActivePage() const { return active_; }
    void SetActivePage(TTabSheet* page);  // no OnChange
    // Index among all sheets (hidden tabs included); -1 for none.
    int ActivePageIndex() const;
    void SetActivePageIndex(int i);
    // Activates the next (or previous) sheet with a visible tab, wrapping.
    void SelectNextPage(bool forward);
    TNotifyEvent OnChange;  // the user picked another tab

protected:
    bool HandleNotify(NMHDR* n, LRESULT& result) override;
    void Resized() override;

private:
    friend class TTabSheet;
    void AddPage(TTabSheet* page);
    void SyncTabs();
    int TabIndexOf(const TTabSheet* page) const;
    RECT PageRect() const;
    std::vector<TTabSheet*> pages_;
    TTabSheet* active_ = nullptr;
};

// One page: its own window (a dialog-class container) inside the page control.
class TTabSheet : public TControl {
public:
    TTabSheet(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::TabSheet; }
    std::span<const TTextProperty> TextProperties() const override { return CaptionHintProperties(); }
    std::string Caption() const override { return caption_; }
    void SetCaption(const std::string& text) override;
    TPageControl* PageControl() const { return pageControl_; }
    int PageIndex() const;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool visible);
    // Tab sheets show and hide with their page control's selection.
    void SetVisible(bool visible) override;

protected:
    LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    std::string caption_;
    bool tabVisible_ = true;
};

enum class TViewStyle : uint8_t { Icon, SmallIcon, List, Report };
enum class TSortArrow : uint8_t { None, Up, Down };

// SysListView32 in report style with owner data: the list holds no items,
// it asks OnData for the text of each cell it draws.
class TListView : public TControl {
public:
    TListView(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::ListView; }
    std::span<const TTextProperty> TextProperties() const override { return HintProperties(); }
    TViewStyle ViewStyle() const { return TViewStyle::Report; }

    int AddColumn(const std::string& caption, int width);  // width in design pixels
    int ColumnCount() const { return int(columns_.size()); }
    std::string ColumnCaption(int i) const { return columns_[size_t(i)]; }
    void SetColumnCaption(int i, const std::string& caption);
    int ColumnWidth(int i) const;           // pixels
    void SetColumnWidth(int i, int width);  // pixels; 0 hides the column
    void SetSortArrow(int column, TSortArrow arrow);
    TSortArrow SortArrow(int column) const;

    int ItemCount() const;
    void SetItemCount(int count);
    int Selected() const;  // index of the first selected row, -1 for none
    void BeginUpdate();
    void EndUpdate();
    // The text of a cell as shown (what the list asks for).
    std::string CellText(int row, int column) const;

    // Owner data: the text of a cell (column 0 is the item's caption).
    std::function<std::string(int row, int column)> OnData;
    std::function<void(TListView&, int column)> OnColumnClick;

protected:
    bool HandleNotify(NMHDR* n, LRESULT& result) override;

private:
    std::vector<std::string> columns_;
    std::wstring cellBuffer_;
    int updating_ = 0;
};

// A null date shown as "NULL".
constexpr rtl::TDateTime NullDate = -700000.0;
enum class TTimeFormat : uint8_t { H24, H12 };

// SysDateTimePick32 for a date or a time. It keeps the whole date-and-time
// value: the date kind shows the date part, the time kind the time part,
// and the part it does not show survives a user change.
class TDateTimePicker : public TControl {
public:
    TDateTimePicker(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::DateTimePicker; }
    std::span<const TTextProperty> TextProperties() const override { return HintProperties(); }
    bool IsTimeKind() const { return timeKind_; }
    // The part the control shows as it shows it now (also when an assistive
    // tool set it with DTM_SETSYSTEMTIME), the other part as kept.
    rtl::TDateTime DateTime() const;
    // Sets the whole value; the check box keeps its state. NullDate shows "NULL".
    void SetDateTime(rtl::TDateTime v);
    rtl::TDateTime Date() const { return rtl::DateOf(DateTime()); }
    rtl::TDateTime Time() const { return rtl::TimeOf(DateTime()); }
    bool IsNull() const { return value_ == NullDate; }
    bool ShowCheckBox() const { return showCheckBox_; }
    bool Checked() const;
    void SetChecked(bool checked);  // no events
    TTimeFormat TimeFormat() const { return timeFormat_; }
    void SetTimeFormat(TTimeFormat f);
    // The width the control needs to show its longest text in its format,
    // with its buttons and check box; 0 when the control cannot tell.
    int IdealWidth() const;
    static constexpr rtl::TDateTime MinDate = -53780.0;   // 1752-10-01
    static constexpr rtl::TDateTime MaxDate = 2958465.0;  // 9999-12-31
    TNotifyEvent OnChange;          // the user changed the value
    TNotifyEvent OnCheckBoxChange;  // the user ticked or cleared the check box

protected:
    bool HandleNotify(NMHDR* n, LRESULT& result) override;

private:
    void ShowValue();
    void ApplyFormat();
    // The kept value with the shown part taken from `shown`; false when that
    // is no valid date (or time).
    bool WithShownPart(const SYSTEMTIME& shown, rtl::TDateTime& v) const;
    rtl::TDateTime value_ = 0;
    bool timeKind_ = false;
    bool showCheckBox_ = false;
    bool checked_ = true;
    TTimeFormat timeFormat_ = TTimeFormat::H24;
};

}  // namespace tk
