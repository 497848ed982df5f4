#pragma once
// Start-up step of the image metadata library: hands it the user's
// separators, the local UTC offset and the ANSI code page conversion.
void ImgMetaStartup();
