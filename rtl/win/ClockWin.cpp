#include <windows.h>

#include "rtl/Clock.h"

namespace rtl {

TDateTime Now() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

}  // namespace rtl
