#pragma once
// Windows error codes as texts and as an EOSError (rtl/Exceptions.h).
#include <string>

#include "rtl/Exceptions.h"

namespace rtl {

// The system's message text for a Windows error code, without the line
// break at its end; "Unknown error" when the system has none.
std::string SysErrorMessage(unsigned long code);

// EOSError whose message is "System error, code N: <system text>".
EOSError MakeOSError(unsigned long code);
// Raises MakeOSError(GetLastError()).
[[noreturn]] void RaiseLastOSError();

}  // namespace rtl
