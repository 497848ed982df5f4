#pragma once
// Shared vocabulary of the GUI layer: modal results, component kinds, the
// rows a form is declared with, and the handler type every event uses.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class TComponent;
class TControl;
class TForm;

// Dialog results; the numbers are the system's dialog command ids.
enum TModalResult : int {
    mrNone = 0,
    mrOK = IDOK,
    mrCancel = IDCANCEL,
    mrAbort = IDABORT,
    mrRetry = IDRETRY,
    mrIgnore = IDIGNORE,
    mrYes = IDYES,
    mrNo = IDNO,
};

enum class TKind : uint8_t {
    Form,
    Label,
    Button,
    CheckBox,
    RadioButton,
    GroupBox,
    RadioGroup,
    Edit,
    Memo,
    ComboBox,
    DateTimePicker,
    SpeedButton,
    Image,
    Bevel,
    Panel,
    PageControl,
    TabSheet,
    Splitter,
    ListView,
    PopupMenu,
    MenuItem,
    FolderDialog,
};

// Style flags of a component row. Each kind reads the ones that apply to it.
enum TFlag : uint32_t {
    fHidden = 1u << 0,        // not visible at start
    fDisabled = 1u << 1,      // not enabled at start
    fChecked = 1u << 2,       // check box, radio button, speed button (down), menu item
    fAllowGrayed = 1u << 3,   // check box with three states
    fGrayed = 1u << 4,        // check box starts grayed (implies fAllowGrayed)
    fReadOnly = 1u << 5,      // edit, memo
    fWordWrap = 1u << 6,      // label, memo
    fAutoSize = 1u << 7,      // label, image: size follows the content
    fScrollBars = 1u << 8,    // memo: both scroll bars as needed
    fTimeKind = 1u << 9,      // date-time picker shows the time part
    fShowCheckBox = 1u << 10, // date-time picker with its own check box
    fCenter = 1u << 11,       // label text centred; image centred
    fDefault = 1u << 12,      // button: the form's default button (Enter)
    fCancel = 1u << 13,       // button: the form's cancel button (Escape)
    fFlat = 1u << 14,         // speed button
    fWhite = 1u << 15,        // panel with a white background
    fHandCursor = 1u << 16,   // hand-point cursor over the control
    fShowAccelChar = 1u << 17,// label shows "&" mnemonics
    fNoBorder = 1u << 18,     // list view, edit without border
    // Alignment inside the parent (one of them at most).
    fAlTop = 1u << 19,
    fAlBottom = 1u << 20,
    fAlLeft = 1u << 21,
    fAlRight = 1u << 22,
    fAlClient = 1u << 23,
    // Anchors; none of them given means left and top.
    fAkLeft = 1u << 24,
    fAkTop = 1u << 25,
    fAkRight = 1u << 26,
    fAkBottom = 1u << 27,
    fAkAll = fAkLeft | fAkTop | fAkRight | fAkBottom,
    fBold = 1u << 28,         // bold variant of the form's font
    fStartGroup = 1u << 29,   // radio button starts a new group among its siblings
};

// One component of a form: the C++ form of a stored form definition.
// Bounds are design pixels (96 DPI), relative to the parent's client area.
// Handler names the owner's handler for the kind's main event (OnClick of
// buttons, check boxes, radio buttons, labels, pictures, speed buttons and
// menu items; OnChange of edits, memos, lists, pickers and page controls,
// a picker's OnCheckBoxChange too; OnPopup of a popup menu).
// A menu item's parent is its popup menu; the caption "-" makes a separator.
// A folder dialog's caption is its title.
struct TComponentDef {
    std::string_view Name;
    TKind Kind;
    std::string_view Parent;  // empty: the form itself
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::string_view Caption = {};
    std::string_view Hint = {};
    uint32_t Flags = 0;
    std::string_view Handler = {};
    std::string_view PopupMenu = {};  // name of a popup menu of the same form
};

// Every event handler: the component that raised it.
using TNotifyEvent = std::function<void(TComponent& sender)>;

// A named handler the form's table refers to.
struct THandler {
    std::string_view Name;
    TNotifyEvent Handler;
};

using TColor = COLORREF;  // 0x00BBGGRR
constexpr TColor clDefault = 0x1FFFFFFF;
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clBlack = RGB(0, 0, 0);

enum class TCursor : uint8_t { Default, Arrow, HandPoint, Wait, SizeNS, SizeWE, IBeam };

}  // namespace tk
