#pragma once
// Standard controls: STATIC labels, BUTTON kinds, EDIT fields and memos,
// and drop-down lists whose items carry integer ids.
#include "toolkit/Component.h"

namespace tk {

// STATIC text.
class TLabel : public TControl {
public:
    TLabel(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::Label; }
    std::span<const TTextProperty> TextProperties() const override { return CaptionHintProperties(); }
    void SetCaption(const std::string& text) override;
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wrap);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    // Sizes the label to its text (without word wrap: width and height;
    // with word wrap: the height for the current width).
    void AdjustSize();
    TNotifyEvent OnClick;

protected:
    bool HandleCommand(WORD code) override;
    bool Transparent() const override { return true; }

private:
    bool wordWrap_ = false;
    bool autoSize_ = false;
};

class TButton : public TControl {
public:
    TButton(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::Button; }
    std::span<const TTextProperty> TextProperties() const override { return CaptionHintProperties(); }
    // Raises OnClick and then sets the form's modal result when it has one.
    void Click();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int r) { modalResult_ = r; }
    bool Default() const;
    void SetDefault(bool isDefault);
    bool Cancel() const;
    void SetCancel(bool isCancel);
    TNotifyEvent OnClick;

protected:
    bool HandleCommand(WORD code) override;

private:
    int modalResult_ = mrNone;
};

enum class TCheckBoxState : uint8_t { Unchecked = 0, Checked = 1, Grayed = 2 };
constexpr TCheckBoxState cbUnchecked = TCheckBoxState::Unchecked;
constexpr TCheckBoxState cbChecked = TCheckBoxState::Checked;
constexpr TCheckBoxState cbGrayed = TCheckBoxState::Grayed;

// Check box with two or three states; OnClick fires for user changes only.
class TCheckBox : public TControl {
public:
    TCheckBox(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::CheckBox; }
    std::span<const TTextProperty> TextProperties() const override { return CaptionHintProperties(); }
    bool Checked() const { return State() == TCheckBoxState::Checked; }
    void SetChecked(bool checked) { SetState(checked ? TCheckBoxState::Checked : TCheckBoxState::Unchecked); }
    TCheckBoxState State() const;
    void SetState(TCheckBoxState state);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool allow);
    TNotifyEvent OnClick;

protected:
    bool HandleCommand(WORD code) override;
    bool Transparent() const override { return true; }

private:
    bool allowGrayed_ = false;
};

// Radio button; the radio buttons of one parent form one group unless a
// button starts a new group (fStartGroup).
class TRadioButton : public TControl {
public:
    TRadioButton(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::RadioButton; }
    std::span<const TTextProperty> TextProperties() const override { return CaptionHintProperties(); }
    bool Checked() const;
    void SetChecked(bool checked);  // unchecks the others of its group
    TNotifyEvent OnClick;

protected:
    bool HandleCommand(WORD code) override;
    bool Transparent() const override { return true; }

private:
    void UncheckGroup();
    void SetTabStop(bool stop);
    bool startGroup_ = false;
    bool checked_ = false;  // as last set or clicked: the button checks itself
};

class TGroupBox : public TControl {
public:
    TGroupBox(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::GroupBox; }
    std::span<const TTextProperty> TextProperties() const override { return CaptionHintProperties(); }

protected:
    bool Transparent() const override { return true; }
};

// A group box with a column of radio buttons made from its item list.
class TRadioGroup : public TGroupBox {
public:
    TRadioGroup(TForm* owner, TControl* parent, const TComponentDef& def);
    ~TRadioGroup() override;
    TKind Kind() const override { return TKind::RadioGroup; }
    int ItemCount() const { return int(items_.size()); }
    std::string ItemText(int i) const;
    void SetItemText(int i, const std::string& text);
    void SetItems(const std::vector<std::string>& items);
    int ItemIndex() const;
    void SetItemIndex(int i);
    TNotifyEvent OnClick;

protected:
    bool HandleCommandFrom(HWND child, WORD code);
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void LayoutItems();
    std::vector<HWND> items_;
};

// Single-line EDIT.
class TEdit : public TControl {
public:
    TEdit(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::Edit; }
    std::span<const TTextProperty> TextProperties() const override { return HintProperties(); }
    std::string Text() const { return Caption(); }
    void SetText(const std::string& text) { SetCaption(text); }
    void SetCaption(const std::string& text) override;  // no OnChange
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    void SelectAll();
    TNotifyEvent OnChange;  // user edits only

protected:
    bool HandleCommand(WORD code) override;
};

class TMemo;

// The lines of a memo; changes by the program raise no OnChange.
class TMemoLines {
public:
    explicit TMemoLines(TMemo& memo) : memo_(memo) {}
    int Count() const;
    std::string operator[](int i) const { return Get(i); }
    std::string Get(int i) const;
    void Set(int i, const std::string& line);
    void Add(const std::string& line);
    void Clear();
    void Assign(const std::vector<std::string>& lines);
    std::vector<std::string> ToVector() const;
    std::string Text() const;  // lines joined with CR LF
    // Update bracket of the memo (no drawing until the last EndUpdate).
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TMemo;
    void Load() const;
    void Store();
    TMemo& memo_;
    mutable std::vector<std::string> cache_;
    mutable bool valid_ = false;
    mutable bool trailingBreak_ = false;  // the window text ends with a line break
    int updating_ = 0;
    bool dirty_ = false;
};

// Multi-line EDIT without a text limit.
class TMemo : public TControl {
public:
    TMemo(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::Memo; }
    std::span<const TTextProperty> TextProperties() const override { return HintProperties(); }
    TMemoLines& Lines() { return lines_; }
    const TMemoLines& Lines() const { return lines_; }
    std::string Text() const { return Caption(); }
    void SetText(const std::string& text) { SetCaption(text); }
    void SetCaption(const std::string& text) override;  // no OnChange
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    bool WordWrap() const { return wordWrap_; }
    void ScrollToBottom();
    void BeginUpdate() { lines_.BeginUpdate(); }
    void EndUpdate() { lines_.EndUpdate(); }
    // Whether the text was changed from outside the program (typed, or set
    // with WM_SETTEXT by an assistive tool) since SetModified(false).
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    TNotifyEvent OnChange;  // user edits only

protected:
    bool HandleCommand(WORD code) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    friend class TMemoLines;
    TMemoLines lines_{*this};
    bool wordWrap_ = false;
    bool modified_ = false;
    unsigned changes_ = 0;  // user changes seen, to tell a WM_SETTEXT that reported one
};

// Drop-down list (no typing); every item carries an integer id.
class TComboBox : public TControl {
public:
    TComboBox(TForm* owner, TControl* parent, const TComponentDef& def);
    TKind Kind() const override { return TKind::ComboBox; }
    std::span<const TTextProperty> TextProperties() const override { return HintProperties(); }
    int Count() const;
    int Add(const std::string& text, intptr_t id = 0);
    void Insert(int index, const std::string& text, intptr_t id = 0);
    void Delete(int index);
    void Clear();
    std::string ItemText(int index) const;
    void SetItemText(int index, const std::string& text);  // keeps the id and the selection
    intptr_t ItemId(int index) const;
    int ItemIndex() const;
    void SetItemIndex(int index);  // -1: no selection; no OnChange
    std::string Text() const;      // the selected item's text
    void SetDropDownCount(int rows);
    void BeginUpdate();
    void EndUpdate();
    TNotifyEvent OnChange;  // user selection only

protected:
    bool HandleCommand(WORD code) override;

private:
    int updating_ = 0;
};

}  // namespace tk
