#pragma once
// Writes the values the calculation asked for onto one item as a unit, in
// the order compression, time stamps, EXIF photo date, new name, attributes.
// When a step fails, or an exception leaves the write, the roll-back puts
// back what the write had changed. Every change goes through the disk
// primitives and the photo-date writer.
#include <string>

class TItemData;
class TPhotoDateWriter;

// What one write left behind beyond its result.
struct TItemWriteOutcome {
    bool RolledBack = false;        // the roll-back ran
    bool RollbackComplete = true;   // everything the write changed was put back
    bool Reached = false;           // a change reached the item on disk, so it was there
    // The copy of a photo whose content could not be put back, or where the
    // original photo is when a replace moved it aside and could not move it
    // back.
    std::string ContentSavedAs;
};

// True when every change was written (or writes are suppressed). A null
// `photoWriter` means the metadata library's.
bool WriteItem(TItemData& item, TPhotoDateWriter* photoWriter = nullptr, TItemWriteOutcome* outcome = nullptr);
