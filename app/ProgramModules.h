#pragma once
// The start-up and shutdown steps of the program's modules, in their order:
// debug log (its lock), the user's formats, the process-wide dates, the text
// catalogue, the image metadata library; shutdown in reverse.
void StartProgramModules();
void StopProgramModules();
