#pragma once
// The run engine: one processing run over the selection of the application
// context. It walks the selected items and, with recursion, everything below
// the selected folders (a folder's entries before the folder, its reparse
// points after its other entries, never entered), loads and filters each
// item, lets the profile compute its new values, has them written, counts
// the outcome and sends one report row per reported item through the
// context's event. Between items it lets the window handle its messages and
// stops when the run state asks for a cancel.
#include <functional>
#include <string>
#include <vector>

class TAppContext;
class TPhotoDateWriter;
class TTimestampProfile;

// What the engine calls outside itself during a run.
struct TRunHooks {
    // Handles the window's pending messages; through it Cancel sets the
    // run state. Empty: nothing to pump.
    std::function<void()> ProcessMessages;
    // The photo-date writer; null for the metadata library's.
    TPhotoDateWriter* PhotoWriter = nullptr;
};

// The whole run. rtl::Exception "ProcessSelection requires an application
// context" for a null context. An exception from an item operation ends the
// run and reaches the caller.
void ProcessSelection(TAppContext* context, const TRunHooks& hooks = {});

// Per selected item: True when recursion is on and a walked folder of the
// selection reaches it (a selected folder above it that is no reparse point,
// with no reparse point between the two).
std::vector<bool> CoveredSelectionItems(const TAppContext& context);

// Debug-log lines of the run configuration and of one time-stamp target.
void LogRunConfiguration(const TAppContext& context);
void LogTimestampTarget(const std::string& label, const TTimestampProfile& target);
