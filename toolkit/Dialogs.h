#pragma once
// The folder selection dialog and opening documents with their default handler.
#include "toolkit/Component.h"

namespace tk {

// IFileOpenDialog picking an existing file-system folder.
class TFolderDialog : public TComponent {
public:
    TFolderDialog(TForm* owner, std::string_view name, std::string_view title);
    TKind Kind() const override { return TKind::FolderDialog; }
    std::span<const TTextProperty> TextProperties() const override;
    std::string Title;
    std::string InitialDir;
    std::string FileName;  // the chosen folder after Execute returned true
    // Shows the dialog owned by the form's window; true when a folder was chosen.
    bool Execute();
};

// Opens a document, folder or web address with the system's default handler
// (ShellExecuteW "open"); false when Windows found no handler.
bool OpenDocument(const std::string& target);

}  // namespace tk
