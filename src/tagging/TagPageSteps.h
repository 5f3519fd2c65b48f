#pragma once

#include <functional>

namespace pagewright {

// The points between TagPage's steps at which a test may act: move a folder, make the next step
// fail by throwing, make the system calls after it fail, end the process, or wait for another
// run. No hook is set in the program.
enum class TagPageStep {
    PageLocked,     // the page is open and locked; nothing has been changed
    NewPageWritten, // the new page is whole, synced and unnamed or hidden
    BackupMade,     // the backup name holds the old page, the new page a hidden name; not synced
    OldPageClosed,  // the old page is closed; the new page takes its name next
    PageTagged,     // the new page has the page's name: Process has succeeded; nothing synced yet
};

// Sets the function called at each step, or none; returns the one set before.
std::function<void(TagPageStep)> SetTagPageStepHook(std::function<void(TagPageStep)> hook);

} // namespace pagewright
