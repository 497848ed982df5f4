#pragma once
// Failures the tests make the file layer meet. While a TFileFaultScope lives,
// ReplaceFileContent on its thread fails as set, as if the system had refused;
// outside one nothing is injected. Program code does not include this header.
#include "rtl/FileIO.h"

namespace rtl {

struct TFileFaults {
    // The operation fails at this step (fsCreateTemp, fsWrite, fsFlush or
    // fsReplace).
    TFileStep FailAt = TFileStep::fsNone;
    // (Windows) ReplaceFileW reports "not supported", so the MoveFileExW path
    // runs.
    bool SimulateReplaceUnsupported = false;
    // (Windows) ReplaceFileW moves the original to the backup name and then
    // fails with "access denied".
    bool SimulateMovedToBackup = false;
    // (Windows) Moving the original back from the backup name fails with a
    // sharing violation.
    bool FailMoveBack = false;
    // (Windows) ReplaceFileW moves the original to the backup name, puts the
    // new content under another name beside it and reports success.
    bool SimulateReplaceElsewhere = false;
};

class TFileFaultScope {
public:
    explicit TFileFaultScope(const TFileFaults& faults);
    ~TFileFaultScope();
    TFileFaultScope(const TFileFaultScope&) = delete;
    TFileFaultScope& operator=(const TFileFaultScope&) = delete;

private:
    TFileFaults faults_;
    const TFileFaults* previous_;
};

// The faults in force on this thread: none outside a scope.
const TFileFaults& ActiveFileFaults();

}  // namespace rtl
