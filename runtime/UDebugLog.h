#pragma once
// The optional debug log: "tvmain-debug.txt" in %TEMP%\Tervane, switched on
// by "DebugEnabled" under HKCU\Software\Tervane. Every call is harmless at
// any time and never raises; before DebugLogInitialize and after
// DebugLogFinalize the calls write nothing. A write that fails switches the
// log off for the rest of the process.
#include <exception>
#include <string>
#include <string_view>

#include "rtl/DateTime.h"

// The product's key; a leading "\" starts at HKEY_CURRENT_USER. The log's
// switch and the stored settings live below it.
inline constexpr std::string_view ProductKey = "\\Software\\Tervane";

// Module start-up and shutdown: create and delete the log's lock (shutdown
// also forgets the path).
void DebugLogStartup();
void DebugLogShutdown();

// Reads the switch (creating the key, and the value as 0 when missing),
// prepares the file and writes the banner and three start lines.
void DebugLogInitialize();
// Writes "Debug logging finalized", then switches the log off.
void DebugLogFinalize();
void DebugLogInfo(const std::string& message, const std::string& routine);
void DebugLogWarning(const std::string& message, const std::string& routine);
// `error` may be null ("unknown exception").
void DebugLogError(const std::string& message, const std::exception* error, const std::string& routine);
// One line with the given level word (trimmed; blanks only mean none), flushed
// when there is a level word. The three calls above go through it.
void DebugLogWrite(const std::string& level, const std::string& message, const std::string& routine);
bool IsDebugLogEnabled();
// An info line whose text `build()` makes only while the log is on.
template <class BuildMessage>
void DebugLogTrace(const std::string& routine, BuildMessage build) {
    if (IsDebugLogEnabled()) DebugLogInfo(build(), routine);
}

// "dd.mm.yyyy hh:nn:ss" with the user's time separator.
std::string FormatLogTimestamp(rtl::TDateTime value);
// One log line as written at `when`: time stamp, " routine:" when there is a
// routine, " LEVEL" when the trimmed level word is not empty, " message", CR LF.
std::string FormatDebugLogLine(rtl::TDateTime when, std::string_view level, std::string_view message,
                               std::string_view routine);
// %TEMP% (with a trailing "\") + "Tervane\tvmain-debug.txt"; empty when TEMP is.
std::string GetDebugLogPath();
