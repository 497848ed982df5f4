#include "toolkit/Dialogs.h"

#include <shellapi.h>
#include <shobjidl.h>

#include "rtl/Utf.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"

namespace tk {

namespace {
std::string GetTitle(const TComponent& c) { return static_cast<const TFolderDialog&>(c).Title; }
void SetTitle(TComponent& c, const std::string& v) { static_cast<TFolderDialog&>(c).Title = v; }
constexpr TTextProperty kDialogProps[] = {{"Title", GetTitle, SetTitle}};

template <class T> struct TComPtr {
    T* p = nullptr;
    ~TComPtr() {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};
}  // namespace

TFolderDialog::TFolderDialog(TForm* owner, std::string_view name, std::string_view title)
    : TComponent(owner, name), Title(title) {}

std::span<const TTextProperty> TFolderDialog::TextProperties() const { return kDialogProps; }

bool TFolderDialog::Execute() {
    HWND owner = Owner() ? Owner()->Handle() : Application().MainFormHandle();
    if (Application().FolderDialogHook) return Application().FolderDialogHook(*this, owner);
    TComPtr<IFileOpenDialog> dlg;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&dlg))))
        return false;
    FILEOPENDIALOGOPTIONS opts = 0;
    dlg->GetOptions(&opts);
    dlg->SetOptions(opts | FOS_PICKFOLDERS | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM);
    if (!Title.empty()) dlg->SetTitle(rtl::Utf8ToWide(Title).c_str());
    if (!InitialDir.empty()) {
        TComPtr<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(rtl::Utf8ToWide(InitialDir).c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(&folder))))
            dlg->SetFolder(folder.p);
    }
    if (FAILED(dlg->Show(owner))) return false;
    TComPtr<IShellItem> result;
    if (FAILED(dlg->GetResult(&result))) return false;
    PWSTR path = nullptr;
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return false;
    FileName = rtl::WideToUtf8(path);
    CoTaskMemFree(path);
    return true;
}

bool OpenDocument(const std::string& target) {
    if (Application().OpenDocumentHook) return Application().OpenDocumentHook(target);
    auto r = reinterpret_cast<INT_PTR>(
        ShellExecuteW(Application().MainFormHandle(), L"open", rtl::Utf8ToWide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return r > 32;
}

}  // namespace tk
