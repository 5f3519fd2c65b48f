#include "fileio/FileTransaction.h"

#include "fileio/Attributes.h"
#include "fileio/Folder.h"
#include "fileio/InOutError.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <utility>

// Which name holds which file at each step, and why the order: docs/file-states.md.

namespace pagewright {

namespace {

// Added to the text of a failure after the new page took the page's name.
const std::string kTaggedButNotOnDisk = "; the page was tagged, but may not be on the disk yet";

std::function<void(TransactionStep)>& StepHook() {
    static std::function<void(TransactionStep)> hook;
    return hook;
}

void Reached(TransactionStep step) {
    if (const auto& hook = StepHook()) {
        hook(step);
    }
}

TransactionDeclined BackupNameTaken(const std::string& backup) {
    return TransactionDeclined("A backup of this page already exists as \"" + backup +
                               "\"; the page was not changed");
}

TransactionDeclined PageInUse() {
    return TransactionDeclined("This page is being processed by another Pagewright, or another "
                               "program has locked it; the page was not changed");
}

TransactionDeclined PageChanged() {
    return TransactionDeclined("Another program changed the page while Pagewright was processing "
                               "it; the page is as that program left it");
}

TransactionDeclined MayBeAnotherSave(const std::string& path) {
    return TransactionDeclined("A Pagewright that was ended left \"" + path +
                               "\", which may be what another program saved as the page; the page "
                               "was not changed, and that file is kept for you to look at");
}

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether `now` is the page as it was when locked: the same file, of the same size, and last
// written at the same time. Another program may write the page in place while it is processed;
// the new page would then hold a part of each, and the backup would not be the page read.
bool AsLocked(const struct stat& now, const struct stat& locked) {
    return SameFile(now, locked) && now.st_size == locked.st_size &&
           now.st_mtim.tv_sec == locked.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == locked.st_mtim.tv_nsec;
}

std::string ReasonFor(int err, const std::string& path) {
    if (err == ESTALE) {
        return "another file has taken that name";
    }
    return ErrnoText(err, path);
}

// Where the backup goes: its folder, opened once, and its name there.
struct BackupPlace {
    const Folder& folder;
    std::string name;
    std::string path;
};

// The backup name could not be made. Where the process may not make it (no permission, a
// read-only medium, a directory missing on the way), the call's own reason is not what the user
// is told: the backup name is taken, or what looking for the backup shows (a read-only medium or
// a directory that may not be written gives 2, a backup's directory that may not be searched 5).
// Any other reason, a full disk or an I/O error, is told as it is.
[[noreturn]] void ReportBackupNotMade(int err, const BackupPlace& backup) {
    if (err != EEXIST && err != EACCES && err != EPERM && err != EROFS && err != ENOENT &&
        err != ENOTDIR) {
        ThrowError(err, backup.path);
    }
    struct stat st {};
    const int lookErr = err == EEXIST ? 0 : backup.folder.Look(backup.name, st, false);
    if (lookErr == 0) {
        throw BackupNameTaken(backup.path);
    }
    if (lookErr == ENOENT) {
        throw InOutError(ErrorCode::FileNotFound);
    }
    ThrowError(lookErr, backup.path);
}

// The page is not there. A file under its backup name is then an older backup, which the user
// may take for the page, so the report says so; else it is what looking for the backup shows,
// the code the page's absence always gave (2, or 3 when the backup's directory is missing).
[[noreturn]] void ReportMissingPage(const std::string& backup) {
    struct stat st {};
    if (::stat(backup.c_str(), &st) == 0) {
        throw TransactionDeclined("The page was not found, and an older backup of it exists as \"" +
                                  backup + "\"; nothing was changed");
    }
    ThrowLastError(backup);
}

Folder OpenPageFolder(const std::string& page, const std::string& backup) {
    try {
        return Folder::Open(DirectoryOf(page));
    } catch (const InOutError& error) {
        if (error.code() != ErrorCode::FileNotFound && error.code() != ErrorCode::InvalidFilename) {
            throw;
        }
    }
    ReportMissingPage(backup);
}

File OpenPage(const Folder& folder, const std::string& name, const std::string& backup) {
    try {
        return folder.OpenRegularForReading(name);
    } catch (const InOutError& error) {
        if (error.code() != ErrorCode::FileNotFound && error.code() != ErrorCode::InvalidFilename) {
            throw;
        }
    }
    ReportMissingPage(backup);
}

// Two runs on one page: the first holds the page's lock until it closes the page, just before
// the new page takes the page's name, and the new page's lock, which it holds from its making to
// its own end. A second run is refused at once: by a lock, or by the hidden file the first holds.
// One that opened the page just before another run replaced it finds the lock free but the name
// no longer the file it opened. Returns what the page was when locked.
struct stat LockPage(File& page, const Folder& folder, const std::string& name) {
    if (!page.TryLock()) {
        throw PageInUse();
    }
    const struct stat opened = page.Status();
    struct stat now {};
    if (const int err = folder.Look(name, now, true); err != 0 && err != ENOENT) {
        ThrowError(err, folder.PathOf(name));
    } else if (err == ENOENT || !SameFile(now, opened)) {
        throw PageInUse();
    }
    return opened;
}

// A file this run makes: its folder, what it is, and the hidden name it has until it gets its own
// (empty while it has none, and once it has its own).
struct NewFile {
    const Folder* folder = nullptr;
    std::string hiddenName;
    struct stat made {};
};

// Whether the file `name` in `folder` is a regular file of the same bytes as `file`.
bool HoldsTheSameBytes(const Folder& folder, const std::string& name, const File& file) {
    struct stat st {};
    if (folder.Look(name, st, false) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const File other = folder.OpenRegularForReading(name);
    return SameFile(other.Status(), st) && other.SameContentAs(file);
}

} // namespace

std::function<void(TransactionStep)>
SetTransactionStepHook(std::function<void(TransactionStep)> hook) {
    return std::exchange(StepHook(), std::move(hook));
}

// What one transaction holds, and what it has made on disk, each recorded as the call that makes
// it returns, so that a rollback can take it back, and no more: each name is removed only while it
// is still the file this run made.
struct FileTransaction::Run {
    Run(const std::string& pagePath, const std::string& backupPath)
        : page(pagePath), pageName(NameOf(pagePath)), pageFolder(OpenPageFolder(page, backupPath)),
          old(OpenPage(pageFolder, pageName, backupPath)),
          otherFolder(DirectoryOf(backupPath) != DirectoryOf(pagePath)
                          ? std::optional<Folder>(Folder::Open(DirectoryOf(backupPath)))
                          : std::nullopt),
          backup{otherFolder ? *otherFolder : pageFolder, NameOf(backupPath), backupPath},
          exchangeSlot(HiddenNameOf(pageName, HiddenSlot::Exchange)) {}

    void Begin();
    // Removes what an ended run on this page left under its hidden names, or declines while one
    // may still be at work or a file there may be another program's.
    void TidyUp();
    void TidyExchangeSlot(Leftover& leftover);
    // Whether the run may go ahead, asked before anything is made; sets pageEntry.
    void CheckMayGoAhead();
    File CreateNewFileIn(const Folder& folder, const std::string& slot, NewFile& record);
    void CopyUp();
    void MakeBackup();
    void PutNewPageInPlace();
    void Finish();
    // What the run made is to stay: from here on nothing is taken back.
    void Keep() {
        newPage.hiddenName.clear();
        copy.hiddenName.clear();
        backupMade.reset();
    }
    std::string TakeBack();

    std::string page;
    std::string pageName;
    Folder pageFolder;
    File old;
    std::optional<Folder> otherFolder;
    BackupPlace backup;
    std::string exchangeSlot;
    struct stat locked {};    // the page's file, as locked
    struct stat pageEntry {}; // the file under its name, or the symbolic link that is
    NewFile newPage;
    NewFile copy; // of the old page, where the backup cannot be a second name of it
    File newFile = File::Adopt(UniqueFd(), {});
    File copyFile = File::Adopt(UniqueFd(), {});
    std::optional<struct stat> backupMade;
    bool backupIsACopy = false;
    bool linked = false;     // the backup is a second name, not yet looked at under its own name
    std::string oldPageLeft; // the hidden name the exchange left the old page under, or nothing
    bool committed = false;
};

void FileTransaction::Run::Begin() {
    Reached(TransactionStep::PageOpened);
    locked = LockPage(old, pageFolder, pageName);
    TidyUp();
    Reached(TransactionStep::PageLocked);
    CheckMayGoAhead();
    // Written beside the page, unnamed where the file system allows it, the new page takes the
    // page's name only once it is whole and on the medium. It is made first, so that a directory
    // that may not be written changes nothing.
    newFile = CreateNewFileIn(pageFolder, exchangeSlot, newPage);
}

void FileTransaction::Run::TidyUp() {
    struct stat entry {};
    if (const int err = pageFolder.Look(pageName, entry, false); err != 0) {
        ThrowError(err, page);
    }
    const struct {
        const Folder& folder;
        std::string slot;
    } slots[] = {
        {pageFolder, HiddenNameOf(pageName, HiddenSlot::CopyUp)},
        {backup.folder, HiddenNameOf(backup.name, HiddenSlot::Copy)},
        {pageFolder, exchangeSlot},
    };
    for (const auto& s : slots) {
        Leftover leftover = s.folder.FindLeftover(s.slot);
        if (leftover.state == Leftover::None) {
            continue;
        }
        // A second name of the page itself (overlayfs's copy-up name) loses nothing when it goes,
        // and is never free of a lock, for this run holds the page's.
        const bool secondName = SameFile(leftover.found, entry);
        if (!secondName && leftover.state == Leftover::InUse) {
            throw PageInUse();
        }
        if (!secondName && s.slot == exchangeSlot) {
            TidyExchangeSlot(leftover);
        }
        if (const int err = s.folder.RemoveIfStill(s.slot, leftover.found);
            err != 0 && err != ENOENT) {
            ThrowError(err, s.folder.PathOf(s.slot));
        }
    }
}

// The exchange's hidden name holds the new page before it takes the page's name, and afterwards
// what came back from the page's name: the old page, or, should another program have saved the
// page in that instant, its save, until the run puts that back. Left by an ended run, it goes only
// where nothing can be lost with it: it is the backup, or of the backup's bytes; or no exchange
// can have happened, for there is no backup, or the page's name still holds the backup's file or
// its bytes. Else it may be another program's save, and it stays.
void FileTransaction::Run::TidyExchangeSlot(Leftover& leftover) {
    struct stat backupEntry {};
    if (const int err = backup.folder.Look(backup.name, backupEntry, false); err == ENOENT) {
        return;
    } else if (err != 0) {
        ThrowError(err, backup.path);
    }
    struct stat entry {};
    if (SameFile(leftover.found, backupEntry) ||
        (pageFolder.Look(pageName, entry, false) == 0 && SameFile(entry, backupEntry))) {
        return;
    }
    const File left = File::Adopt(std::move(leftover.held), pageFolder.PathOf(exchangeSlot));
    if (HoldsTheSameBytes(backup.folder, backup.name, left) ||
        HoldsTheSameBytes(backup.folder, backup.name, old)) {
        // The lock is let go of as `left` closes: looked at again by the removal.
        return;
    }
    throw MayBeAnotherSave(pageFolder.PathOf(exchangeSlot));
}

// The new page must be able to take the page's name, and a failure to take the backup name away
// again: in a sticky directory that allows neither, in an append-only or immutable folder and for
// an append-only or immutable page, the page is refused as a rename of it would be. The page's
// name must still be the page locked, and the backup name free, or hold what an ended run made
// of this very page (a second name of it, or a copy of its bytes), which then goes: nothing is lost
// with it, and the run makes it again.
void FileTransaction::Run::CheckMayGoAhead() {
    if (const int err = pageFolder.Look(pageName, pageEntry, false); err != 0 && err != ENOENT) {
        ThrowError(err, page);
    } else if (err == ENOENT || pageFolder.IsFixed(pageName) ||
               !pageFolder.MayTakeNamesAway(pageEntry) ||
               !backup.folder.MayTakeNamesAway(pageEntry)) {
        ReportBackupNotMade(EPERM, backup);
    }
    if (!S_ISLNK(pageEntry.st_mode) && !SameFile(pageEntry, locked)) {
        throw PageChanged();
    }
    struct stat backupEntry {};
    const int err = backup.folder.Look(backup.name, backupEntry, false);
    if (err == ENOENT) {
        return;
    }
    if (err != 0) {
        ReportBackupNotMade(err, backup);
    }
    if (!SameFile(backupEntry, pageEntry) && !HoldsTheSameBytes(backup.folder, backup.name, old)) {
        ReportBackupNotMade(EEXIST, backup);
    }
    if (const int removeErr = backup.folder.RemoveIfStill(backup.name, backupEntry);
        removeErr == ESTALE) {
        ReportBackupNotMade(EEXIST, backup);
    } else if (removeErr != 0 && removeErr != ENOENT) {
        ThrowError(removeErr, backup.path);
    }
}

// A new file in `folder`, recorded in `record` as it is made. A directory that may not be
// written, or a read-only medium, refuses it as it would refuse moving the page aside, and is
// reported as that was.
File FileTransaction::Run::CreateNewFileIn(const Folder& folder, const std::string& slot,
                                           NewFile& record) {
    record.folder = &folder;
    try {
        return folder.CreateNewFile(slot, record.hiddenName, record.made);
    } catch (const InOutError& error) {
        if (error.code() != ErrorCode::AccessDenied && error.code() != ErrorCode::WriteProtected) {
            throw;
        }
    }
    ReportBackupNotMade(EACCES, backup);
}

// overlayfs copies a page of its lower layer up into the upper one at its first link, bytes and
// all: done now, by a second name that goes again at once, and not inside the backup's link. The
// copy is synced, as overlayfs over btrfs otherwise loses it in a power cut whatever folder is
// synced. Where the link is refused, the backup's will be too.
void FileTransaction::Run::CopyUp() {
    if (!pageFolder.CopiesUpAtFirstLink()) {
        return;
    }
    const std::string hidden = HiddenNameOf(pageName, HiddenSlot::CopyUp);
    if (pageFolder.LinkNoReplace(pageName, pageFolder, hidden) != 0) {
        return;
    }
    Reached(TransactionStep::CopyUpLinked);
    struct stat st {};
    if (const int err = pageFolder.Look(hidden, st, false); err == ENOENT) {
        return;
    } else if (err != 0) {
        ThrowError(err, pageFolder.PathOf(hidden));
    }
    // Opened before the name goes, and synced after, so that the sync makes its going durable
    // too. A symbolic link has no bytes to sync, and is not opened.
    std::optional<File> upper;
    if (S_ISREG(st.st_mode)) {
        upper = pageFolder.OpenRegularForReading(hidden);
    }
    if (const int err = pageFolder.RemoveIfStill(hidden, st); err != 0 && err != ENOENT) {
        ThrowError(err, pageFolder.PathOf(hidden));
    }
    if (upper) {
        upper->Sync();
        upper->Close();
    }
}

// Puts the old page under the backup name: a second name of its file, or a copy of it (its bytes,
// attributes and times) made whole and synced beside the name before it takes it, where the file
// system or the kernel refuses a second name, or where the page is a symbolic link and the backup
// goes into another folder, where the link's second name could point at nothing. Either way the
// page's own name never goes missing.
void FileTransaction::Run::MakeBackup() {
    const bool linkLeadsElsewhere = S_ISLNK(pageEntry.st_mode) && otherFolder.has_value();
    if (!linkLeadsElsewhere) {
        const int linkError = pageFolder.LinkNoReplace(pageName, backup.folder, backup.name);
        if (linkError == 0) {
            // The second name is of whatever file the page's name held at that moment, which is
            // looked at again as the new page takes the name (PutNewPageInPlace).
            backupMade = pageEntry;
            linked = true;
            return;
        }
        if (!HardLinkRefused(linkError)) {
            ReportBackupNotMade(linkError, backup);
        }
    }
    const std::string slot = HiddenNameOf(backup.name, HiddenSlot::Copy);
    copyFile = CreateNewFileIn(backup.folder, slot, copy);
    copyFile.CopyContentOf(old);
    GiveAttributesOf(copyFile, old, Likeness::Copy);
    // Named before it is synced, so that the sync writes the link count its name needs.
    if (const int err = backup.folder.MoveToHiddenName(copyFile, copy.hiddenName, slot); err != 0) {
        ThrowError(err, backup.folder.PathOf(slot));
    }
    copyFile.Sync();
    if (const int err = backup.folder.Name(copyFile, copy.hiddenName, backup.name); err != 0) {
        ReportBackupNotMade(err, backup);
    }
    backupMade = copy.made;
    backupIsACopy = true;
    // Unlike a second name, a copy's name is made durable before the page's name changes, at the
    // cost of a sync between the two states: a copy is made where the file system keeps one name
    // per file (FAT, exFAT, which keep no journal, and write changes back in any order) or on
    // another file system (and no order holds between two), so that after a power cut the page's
    // new name could be there without the backup's.
    backup.folder.Sync(copyFile);
    copyFile.Close();
}

// The last step that can fail and take everything back: the new page, whole, on the medium and
// under its hidden name, takes the page's name in one step, so that every reader finds the page
// under it throughout.
void FileTransaction::Run::PutNewPageInPlace() {
    std::string& hidden = newPage.hiddenName;
    // Closed before its name goes to the new page: the FUSE library (sshfs, bindfs) moves a file
    // that is open under a name another file is renamed over aside to a ".fuse_hidden" name
    // first, and the page's name would be missing for that instant. A second run that opens the
    // page from here on finds the new page's hidden name held, or the new page, which stays locked.
    old.Close();
    Reached(TransactionStep::OldPageClosed);

    // Another program may have put a file of its own under the page's name meanwhile, as an
    // editor saving the page does, or written in the page: the new page would take its name from
    // that file, which has no backup, or the backup would not be the page read. The exchange
    // swaps the two names in one step, and what comes back under the hidden name is what the
    // page's name held at that step: anything but the page as it was locked goes back.
    const int exchangeErr = pageFolder.Exchange(hidden, pageName);
    if (exchangeErr == 0) {
        Reached(TransactionStep::Exchanged);
    }
    // A backup that is a second name is then taken for what it shows under its own name, for some
    // file systems number a file's names apart; looked at only now, so that nothing needless lies
    // between the folder's two states.
    if (struct stat made{}; linked && backup.folder.Look(backup.name, made, false) == 0) {
        backupMade = made;
    }
    linked = false;
    const auto isThePage = [&](const std::string& name) {
        struct stat now {};
        if (const int err = pageFolder.Look(name, now, false); err != 0) {
            return err;
        }
        if (!SameFile(now, pageEntry)) {
            return ESTALE;
        }
        if (const int err = S_ISLNK(pageEntry.st_mode) ? pageFolder.Look(name, now, true) : 0;
            err != 0) {
            return err;
        }
        return AsLocked(now, locked) ? 0 : ESTALE;
    };
    if (exchangeErr == 0) {
        const int back = isThePage(hidden);
        if (back == 0) {
            oldPageLeft = std::exchange(hidden, {});
            return;
        }
        if (const int err2 = pageFolder.Exchange(hidden, pageName); err2 != 0) {
            // The other program's file stays where it is, under the hidden name, and the new page
            // under the page's name, its backup beside it: nothing of this run is taken back.
            const std::string saved = pageFolder.PathOf(hidden);
            Keep();
            throw InOutError(ErrorCodeFromErrno(err2, page),
                             ErrnoText(err2, page) +
                                 "; another program saved the page while Pagewright was "
                                 "processing it, and what it saved is now \"" +
                                 saved + "\": the page was tagged from what it held before");
        }
        if (back != ESTALE) {
            ThrowError(back, page);
        }
        throw PageChanged();
    }
    if (!RenameFlagRefused(exchangeErr)) {
        ThrowError(exchangeErr, page);
    }
    // Without an exchange (FUSE and network file systems, exFAT), the page's name is looked at,
    // then renamed over. The instant between the two stays open, for no other call checks what it
    // replaces: a file renamed to the page's name in it is replaced, and lost. It lasts from the
    // look to the moment the rename takes effect, at most the rename's own time: measured, 20 to
    // 50 us on an ext4 disk, 250 to 700 us through FUSE (bindfs), where it goes to the server.
    if (const int err = isThePage(pageName); err == ESTALE) {
        throw PageChanged();
    } else if (err != 0) {
        ThrowError(err, page);
    }
    if (const int err = pageFolder.RenameReplacing(hidden, pageFolder, pageName); err != 0) {
        ThrowError(err, page);
    }
    hidden.clear();
}

// The new page has the page's name, and Process has succeeded: what is left cannot undo that, and
// a failure now is reported as such, nothing taken back. The old page's file goes from the hidden
// name the exchange left it under; then both folders are synced, the backup's first (its inode
// was synced before it took its name), and the new page is closed, which lets go of its lock.
void FileTransaction::Run::Finish() {
    int leftErr = 0;
    std::string left;
    try {
        Reached(TransactionStep::PageTagged);
        if (!oldPageLeft.empty()) {
            if (const int err = pageFolder.RemoveIfStill(oldPageLeft, pageEntry);
                err != 0 && err != ENOENT) {
                const std::string path = pageFolder.PathOf(oldPageLeft);
                leftErr = err;
                left = "; the old page's second name \"" + path + "\" could not be removed (" +
                       ReasonFor(err, path) + ")";
            }
        }
        // A copy's folder was synced before the copy took its name.
        if (otherFolder && !backupIsACopy) {
            backup.folder.Sync(newFile);
        }
        pageFolder.Sync(newFile);
        newFile.Close();
    } catch (const InOutError& error) {
        throw InOutError(error.code(), error.what() + kTaggedButNotOnDisk + left);
    }
    if (leftErr != 0) {
        const std::string path = pageFolder.PathOf(oldPageLeft);
        throw InOutError(ErrorCodeFromErrno(leftErr, path),
                         ErrnoText(leftErr, path) + "; the page was tagged" + left);
    }
}

std::string FileTransaction::Run::TakeBack() {
    // Closed before their names go: a FUSE file system would move an open file aside instead.
    { const File closedQuietly[] = {std::move(newFile), std::move(copyFile)}; }
    std::string left;
    for (NewFile* made : {&newPage, &copy}) {
        // One without a name vanishes as it is closed.
        if (made->hiddenName.empty()) {
            continue;
        }
        const std::string path = made->folder->PathOf(made->hiddenName);
        if (const int err = made->folder->RemoveIfStill(made->hiddenName, made->made);
            err != 0 && err != ENOENT) {
            left += "; the unfinished file \"" + path + "\" could not be removed (" +
                    ReasonFor(err, path) + ")";
        }
        made->hiddenName.clear();
    }
    if (backupMade) {
        if (const int err = backup.folder.RemoveIfStill(backup.name, *backupMade);
            err != 0 && err != ENOENT) {
            left += "; the page is as it was, but the backup \"" + backup.path +
                    "\" made of it could not be removed (" + ReasonFor(err, backup.path) + ")";
        }
        backupMade.reset();
    }
    return left;
}

FileTransaction::FileTransaction(const std::string& page, const std::string& backupPath)
    : run_(std::make_unique<Run>(page, backupPath)) {
    try {
        run_->Begin();
    } catch (...) {
        RethrowAdding(run_->TakeBack());
    }
}

void RethrowAdding(const std::string& left) {
    if (left.empty()) {
        throw;
    }
    try {
        throw;
    } catch (const InOutError& error) {
        throw InOutError(error.code(), error.what() + left);
    } catch (const TransactionDeclined& error) {
        throw TransactionDeclined(error.what() + left);
    }
}

FileTransaction::~FileTransaction() {
    static_cast<void>(RollBack());
}

File FileTransaction::ReadOld() const {
    File file = run_->old.Duplicate();
    file.Seek(0);
    return file;
}

File FileTransaction::WriteNew() const {
    return run_->newFile.Duplicate();
}

void FileTransaction::CommitKeepingBackup() {
    Run& run = *run_;
    // Before it has any name of its own, the new page is as open as the old one and no more.
    GiveAttributesOf(run.newFile, run.old, Likeness::NewVersion);
    // From the backup until the new page has the page's name, the folder is between its two
    // states, so as little as can be lies between them: the slow copy-up comes first, then the
    // hidden name the new page needs to take another's, and its sync, made once it has that name
    // so that it writes the link count the name needs (a file system without a journal would
    // otherwise find a named page with no link after a power cut); nothing is synced then until
    // both names are in place.
    run.CopyUp();
    if (const int err =
            run.pageFolder.MoveToHiddenName(run.newFile, run.newPage.hiddenName, run.exchangeSlot);
        err != 0) {
        ThrowError(err, run.page);
    }
    run.newFile.Sync();
    Reached(TransactionStep::NewPageWritten);
    run.MakeBackup();
    Reached(TransactionStep::BackupMade);
    run.PutNewPageInPlace();
    run.Keep();
    run.committed = true;
    run.Finish();
}

std::string FileTransaction::RollBack() noexcept {
    if (!run_ || run_->committed) {
        return {};
    }
    run_->committed = true;
    try {
        return run_->TakeBack();
    } catch (...) {
        return "; what the run made could not all be taken back";
    }
}

} // namespace pagewright
