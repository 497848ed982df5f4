#pragma once
// The utility routines shared by the processing core and the window.
#include "runtime/UUtilsDates.h"
#include "runtime/UUtilsFiles.h"
#include "runtime/UUtilsWindows.h"
