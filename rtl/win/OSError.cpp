#include "rtl/win/OSError.h"

#include <windows.h>

#include "rtl/StringUtils.h"
#include "rtl/Utf.h"

namespace rtl {

std::string SysErrorMessage(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n > 0 && buffer ? TrimRight(WideToUtf8(std::wstring_view(buffer, n))) : std::string();
    if (buffer) LocalFree(buffer);
    return text.empty() ? "Unknown error" : text;
}

EOSError MakeOSError(unsigned long code) {
    return EOSError("System error, code " + std::to_string(code) + ": " + SysErrorMessage(code), code);
}

void RaiseLastOSError() { throw MakeOSError(GetLastError()); }

}  // namespace rtl
