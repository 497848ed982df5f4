#pragma once
// The optional debug log: "tvmain-debug.txt" in %TEMP%\Tervane, switched on
// by "DebugEnabled" under HKCU\Software\Tervane. Every call is harmless at
// any time and never raises.
#include <exception>
#include <string>

#include "rtl/DateTime.h"

// Module start-up and shutdown: create and delete the log's lock.
void DebugLogStartup();
void DebugLogShutdown();

void DebugLogInitialize();
void DebugLogFinalize();
void DebugLogInfo(const std::string& message, const std::string& routine);
void DebugLogWarning(const std::string& message, const std::string& routine);
// `error` may be null ("unknown exception").
void DebugLogError(const std::string& message, const std::exception* error, const std::string& routine);
bool IsDebugLogEnabled();
// "dd.mm.yyyy hh:nn:ss" with the user's time separator.
std::string FormatLogTimestamp(rtl::TDateTime value);
