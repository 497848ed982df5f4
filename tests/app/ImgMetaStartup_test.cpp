#include "app/ImgMetaStartup.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "metadata/ImgMetaBase.h"
#include "metadata/ImgMetaEnvironment.h"

TEST(ImgMetaStartup, HandsTheLibraryTheMachineSettings) {
    ImgMetaStartup();
    TIME_ZONE_INFORMATION tz;
    const DWORD zone = GetTimeZoneInformation(&tz);
    const int expected = int(tz.Bias) + (zone == TIME_ZONE_ID_DAYLIGHT ? int(tz.DaylightBias)
                                         : zone == TIME_ZONE_ID_STANDARD ? int(tz.StandardBias)
                                                                         : 0);
    EXPECT_EQ(ImgMetaUtcBiasMinutes(), expected);
    // Europe/Berlin is one or two hours ahead of UTC.
    const std::string zoneText = TimeZoneText();
    EXPECT_TRUE(zoneText == "+0100" || zoneText == "+0200") << zoneText;
    // Code page 1252 (the prefix's ANSI page): 0xE9 is e acute.
    if (GetACP() == 1252) {
        EXPECT_EQ(ImgMetaAnsiToUtf8("caf\xE9"), "caf\xC3\xA9");
    }
}
