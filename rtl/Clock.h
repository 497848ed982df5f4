#pragma once
// The current local date and time as a day count.
#include "rtl/DateTime.h"

namespace rtl {

// Now in the local time zone, to the millisecond the system gives.
TDateTime Now();

}  // namespace rtl
