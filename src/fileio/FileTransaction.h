#pragma once

#include "fileio/File.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace pagewright {

// A transaction that declined, the page being left as it was: its backup name is taken, it is
// being processed already, or another program changed it meanwhile. The text says which and ends
// without a full stop.
class TransactionDeclined : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The points between a transaction's steps at which a test may act: move a folder, make the next
// step fail by throwing, make the system calls after it fail, end the process, or wait for another
// run. No hook is set in the program. docs/file-states.md says which name holds what at each.
enum class TransactionStep {
    PageOpened,     // the page is open, not yet locked
    PageLocked,     // the page is locked, what an earlier run left is gone; nothing changed yet
    NewPageWritten, // the new page is whole, synced and under its hidden name
    CopyUpLinked,   // overlayfs only: the page has a passing hidden second name
    BackupMade,     // the backup name holds the old page as well; not synced
    OldPageClosed,  // the old page is closed; the new page takes its name next
    Exchanged,      // the new page has the page's name; what came back is not yet looked at
    PageTagged,     // the new page has the page's name for good; nothing synced yet
};

// Sets the function called at each step, or none; returns the one set before.
std::function<void(TransactionStep)>
SetTransactionStepHook(std::function<void(TransactionStep)> hook);

// Replaces a page by a new version of it and keeps the old one under a backup name, in the shape
// of a lock file: the constructor holds the page (opens and locks it, removes what an interrupted
// run on it left, checks that it may go ahead, and makes the new file), the caller reads the old
// page and writes the new one, and CommitKeepingBackup puts the new page in the old one's place
// in one step. Until then the page's name holds the old page, and a transaction that is rolled
// back, or destroyed, leaves the folder as it was. Throws InOutError when a file operation fails
// and TransactionDeclined when it declines.
class FileTransaction {
public:
    FileTransaction(const std::string& page, const std::string& backupPath);
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;
    ~FileTransaction();

    // A descriptor of the old page as locked, at its start, for the caller to read and close.
    File ReadOld() const;
    // A descriptor of the new page, empty, for the caller to write, flush and close.
    File WriteNew() const;

    // Puts the new page, made as open as the old one, in the old one's place, the old one kept
    // under the backup name, and makes both names durable. What ReadOld gave must be closed by
    // then. Once the new page has the page's name, nothing is taken back: a later failure says
    // that the page was tagged but may not be on the disk yet.
    void CommitKeepingBackup();

    // Takes back what the transaction made, as the destructor does when it was not committed.
    // Returns, as a clause to add to the error text, what could not be taken back, or nothing.
    std::string RollBack() noexcept;

private:
    struct Run;
    std::unique_ptr<Run> run_;
};

// Rethrows the InOutError or TransactionDeclined being handled with `left` (what RollBack could not
// take back) added to its text.
[[noreturn]] void RethrowAdding(const std::string& left);

} // namespace pagewright
