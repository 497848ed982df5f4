#include "app/ProgramModules.h"

#include "app/ImgMetaStartup.h"
#include "rtl/FormatSettings.h"
#include "runtime/UDebugLog.h"
#include "runtime/UMessages.h"
#include "runtime/UUtilsDates.h"

void StartProgramModules() {
    DebugLogStartup();
    rtl::LoadUserFormatSettings();
    UtilsStartup();
    MessagesStartup();
    ImgMetaStartup();
}

void StopProgramModules() {
    MessagesShutdown();
    DebugLogShutdown();
}
