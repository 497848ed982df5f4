#include "app/UDLG_Form.h"

#include <algorithm>
#include <memory>

#include "runtime/UFormTranslation.h"
#include "runtime/UMessages.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/ExtCtrls.h"
#include "toolkit/StdCtrls.h"

namespace {

constexpr tk::TFormDef kForm{.Name = "DLG_Form",
                             .Caption = "Processing Confirmation",
                             .ClientWidth = 374,
                             .ClientHeight = 90,
                             .BorderStyle = tk::TBorderStyle::Dialog,
                             .BorderIcons = tk::biSystemMenu,
                             .Position = tk::poOwnerFormCenter,
                             .ActiveControl = "MN_ButtonOK",
                             .OnCreate = "FormCreate",
                             .OnShow = "FormShow"};

constexpr tk::TComponentDef kRows[] = {
    // name             kind               parent      left top   w    h   caption
    {"MN_Panel",        tk::TKind::Panel,  "",           0,   0, 374, 42, "", "", tk::fWhite},
    {"MN_LProcess",     tk::TKind::Label,  "MN_Panel",  26,  10, 322, 13, "< Text goes here >", "", tk::fWordWrap},
    {"MN_LLinkPrefix",  tk::TKind::Label,  "MN_Panel",  26,  33,  41, 13, "in folder", "", tk::fHidden},
    {"MN_LLink",        tk::TKind::Label,  "MN_Panel",  70,  33, 278, 13, "< Folder path >", "",
     tk::fHidden | tk::fWordWrap | tk::fHandCursor, "OpenLink"},
    {"MN_ButtonOK",     tk::TKind::Button, "",         291,  54,  75, 23, "OK"},
};

// Layout figures, in design pixels.
constexpr int kTextLeft = 26;      // also the margin right of the texts
constexpr int kTextTop = 10;
constexpr int kMinTextHeight = 13;
constexpr int kLinkGap = 10;       // between the message and the link, and below the link
constexpr int kPanelPadding = 20;  // above and below the message without a link
constexpr int kButtonGap = 12;     // between the panel and the button
constexpr int kButtonRight = 8;
constexpr int kBottom = 10;

// The information message.
constexpr tk::TFormDef kInfoForm{.Name = "MSG_Form",
                                 .Caption = "Tervane 11",
                                 .ClientWidth = 374,
                                 .ClientHeight = 90,
                                 .BorderStyle = tk::TBorderStyle::Dialog,
                                 .BorderIcons = tk::biSystemMenu,
                                 .Position = tk::poOwnerFormCenter,
                                 .ActiveControl = "MN_ButtonOK",
                                 .OnShow = "FormShow"};

constexpr tk::TComponentDef kInfoRows[] = {
    // name             kind               parent  left top   w    h   caption
    {"MN_Image",        tk::TKind::Image,  "",       16,  16,  32,  32},
    {"MN_LProcess",     tk::TKind::Label,  "",       64,  16, 294,  13, "< Text goes here >", "", tk::fWordWrap},
    {"MN_ButtonOK",     tk::TKind::Button, "",      150,  56,  75,  25, "OK"},
};

// Its layout figures, in design pixels.
constexpr int kInfoMargin = 16;    // around the icon and the text, above the button
constexpr int kInfoTextLeft = 64;  // right of the icon
constexpr int kInfoBottom = 12;

int Px(int designPixels) { return tk::Application().Scale(designPixels); }

// Puts a word-wrapping label at (left, top), as wide as the panel allows,
// and as high as its text needs (at least one line).
void PlaceLabel(tk::TLabel& label, const tk::TControl& panel, int left, int top) {
    const int width = std::max(1, panel.ClientWidth() - left - Px(kTextLeft));
    const int height = std::max(Px(kMinTextHeight), label.Canvas().WrappedTextHeight(label.Caption(), width));
    label.SetBounds(left, top, width, height);
}

}  // namespace

TDLG_Form::TDLG_Form(tk::TForm* owner) : TForm(owner) {
    Build(kForm, kRows,
          {{{"FormCreate", [this](tk::TComponent&) { FormCreate(); }},
            {"FormShow", [this](tk::TComponent&) { FormShow(); }},
            {"OpenLink", [this](tk::TComponent&) { OpenLink(); }}}});
}

void TDLG_Form::FormCreate() {
    SetBorderStyle(tk::TBorderStyle::Dialog);
    SetBorderIcons(tk::biSystemMenu);
    auto& ok = Get<tk::TButton>("MN_ButtonOK");
    ok.SetModalResult(tk::mrOK);
    SetDefaultButton(&ok);
    SetCancelButton(&ok);
    Get<tk::TPanel>("MN_Panel").SetAnchors(tk::fAkTop | tk::fAkLeft | tk::fAkRight);
    ok.SetAnchors(tk::fAkTop | tk::fAkRight);
    auto& link = Get<tk::TLabel>("MN_LLink");
    link.SetFontColor(tk::clBlue);
    link.SetCursor(tk::TCursor::HandPoint);
}

void TDLG_Form::FormShow() {
    TranslateForm(this);
    auto& panel = Get<tk::TPanel>("MN_Panel");
    auto& message = Get<tk::TLabel>("MN_LProcess");
    auto& prefix = Get<tk::TLabel>("MN_LLinkPrefix");
    auto& link = Get<tk::TLabel>("MN_LLink");
    auto& ok = Get<tk::TButton>("MN_ButtonOK");
    message.SetCaption(MessageText);
    prefix.SetCaption(LinkPrefix);
    link.SetCaption(LinkCaption);

    PlaceLabel(message, panel, Px(kTextLeft), Px(kTextTop));
    const bool hasLink = !LinkCaption.empty();
    prefix.SetVisible(hasLink);
    link.SetVisible(hasLink);
    if (hasLink) {
        const int top = message.Top() + message.Height() + Px(kLinkGap);
        prefix.SetLeft(Px(kTextLeft));
        prefix.SetTop(top);
        prefix.AdjustSize();
        PlaceLabel(link, panel, prefix.Left() + prefix.Width() + prefix.Canvas().TextWidth(" "), top);
        panel.SetHeight(top + link.Height() + Px(kLinkGap));
    } else {
        panel.SetHeight(message.Height() + Px(kPanelPadding));
    }
    ok.SetTop(panel.Top() + panel.Height() + Px(kButtonGap));
    ok.SetLeft(ClientWidth() - ok.Width() - Px(kButtonRight));
    SetClientSize(ClientWidth(), ok.Top() + ok.Height() + Px(kBottom));
}

void TDLG_Form::OpenLink() {
    if (!LinkTarget.empty()) tk::OpenDocument(LinkTarget);
}

void ShowMessageDialog(tk::TForm* owner, const std::string& text, const std::string& linkPrefix,
                       const std::string& linkCaption, const std::string& linkTarget) {
    const auto dialog = std::make_unique<TDLG_Form>(owner);
    dialog->MessageText = text;
    dialog->LinkPrefix = linkPrefix;
    dialog->LinkCaption = linkCaption;
    dialog->LinkTarget = linkTarget;
    dialog->ShowModal();
}

TMSG_Form::TMSG_Form(tk::TForm* owner) : TForm(owner) {
    Build(kInfoForm, kInfoRows, {{{"FormShow", [this](tk::TComponent&) { FormShow(); }}}});
    auto& ok = Get<tk::TButton>("MN_ButtonOK");
    ok.SetModalResult(tk::mrOK);
    SetDefaultButton(&ok);
    SetCancelButton(&ok);
    Get<tk::TImage>("MN_Image").LoadSystemIcon(IDI_INFORMATION);
}

void TMSG_Form::FormShow() {
    TranslateForm(this);
    auto& image = Get<tk::TImage>("MN_Image");
    auto& message = Get<tk::TLabel>("MN_LProcess");
    auto& ok = Get<tk::TButton>("MN_ButtonOK");
    message.SetCaption(MessageText);
    ok.SetCaption(MSG_GLButOK);

    // The text beside the icon, centred on it while it is shorter.
    const int width = std::max(1, ClientWidth() - Px(kInfoTextLeft) - Px(kInfoMargin));
    const int height = std::max(Px(kMinTextHeight), message.Canvas().WrappedTextHeight(MessageText, width));
    const int top = Px(kInfoMargin) + std::max(0, (image.Height() - height) / 2);
    message.SetBounds(Px(kInfoTextLeft), top, width, height);
    const int contentBottom = std::max(image.Top() + image.Height(), top + height);
    ok.SetTop(contentBottom + Px(kInfoMargin));
    ok.SetLeft((ClientWidth() - ok.Width()) / 2);
    SetClientSize(ClientWidth(), ok.Top() + ok.Height() + Px(kInfoBottom));
}

void ShowInformationDialog(tk::TForm* owner, const std::string& text) {
    const auto dialog = std::make_unique<TMSG_Form>(owner);
    dialog->MessageText = text;
    dialog->ShowModal();
}
