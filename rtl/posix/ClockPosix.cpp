#include <sys/time.h>

#include <ctime>

#include "rtl/Clock.h"

namespace rtl {

TDateTime Now() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    const time_t secs = tv.tv_sec;
    tm local;
    localtime_r(&secs, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec > 59 ? 59 : local.tm_sec, int(tv.tv_usec / 1000));
}

}  // namespace rtl
