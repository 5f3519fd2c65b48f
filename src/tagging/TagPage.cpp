#include "tagging/TagPage.h"

#include "fileio/Attributes.h"
#include "fileio/Folder.h"
#include "fileio/LineReader.h"
#include "fileio/LineWriter.h"
#include "tagging/PageEncoding.h"
#include "tagging/TagPageSteps.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace pagewright {

namespace {

// Added to the text of a failure after the new page took the page's name.
const std::string kTaggedButNotOnDisk = "; the page was tagged, but may not be on the disk yet";

std::function<void(TagPageStep)>& StepHook() {
    static std::function<void(TagPageStep)> hook;
    return hook;
}

void Reached(TagPageStep step) {
    if (const auto& hook = StepHook()) {
        hook(step);
    }
}

TagPageError BackupNameTaken(const std::string& backup) {
    return TagPageError("A backup of this page already exists as \"" + backup +
                        "\"; the page was not changed");
}

TagPageError PageInUse() {
    return TagPageError("This page is being processed by another Pagewright, or another program "
                        "has locked it; the page was not changed");
}

TagPageError PageChanged() {
    return TagPageError("Another program changed the page while Pagewright was processing it; the "
                        "page is as that program left it");
}

TagPageError NoBodyTag() {
    return TagPageError(
        "No body tag (<body or <BODY) was found in the page; the page was not changed");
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
    return InOutErrorText(ErrorCodeFromErrno(err, path));
}

// Rethrows the error being handled with `left`, what could not be taken back, added to its text.
[[noreturn]] void RethrowAdding(const std::string& left) {
    if (left.empty()) {
        throw;
    }
    try {
        throw;
    } catch (const InOutError& error) {
        throw InOutError(error.code(), error.what() + left);
    } catch (const TagPageError& error) {
        throw TagPageError(error.what() + left);
    }
}

// The page is not there. A file under its backup name is then an older backup, which the user
// may take for the page, so the report says so; else it is what looking for the backup shows,
// the code the page's absence always gave (2, or 3 when the backup's directory is missing).
[[noreturn]] void ReportMissingPage(const std::string& backup) {
    struct stat st {};
    if (::stat(backup.c_str(), &st) == 0) {
        throw TagPageError("The page was not found, and an older backup of it exists as \"" +
                           backup + "\"; nothing was changed");
    }
    ThrowLastError(backup);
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
    throw InOutError(lookErr == ENOENT ? ErrorCode::FileNotFound
                                       : ErrorCodeFromErrno(lookErr, backup.path));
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
// its own end. A second run is refused at once: by a lock, or by the backup the first has made by
// the time it lets go of the page. One that opened the page just before another run replaced it
// finds the lock free but the name no longer the file it opened. Returns what the page was when
// locked.
struct stat LockPage(File& page, const Folder& folder, const std::string& name) {
    if (!page.TryLock()) {
        throw PageInUse();
    }
    const struct stat opened = page.Status();
    struct stat now {};
    if (folder.Look(name, now, true) != 0 || !SameFile(now, opened)) {
        throw PageInUse();
    }
    return opened;
}

// Whether the run may go ahead, asked before anything is made. The new page must be able to take
// the page's name, and a failure to take the backup name away again: in a sticky directory that
// allows neither, in an append-only or immutable folder and for an append-only or immutable page,
// the page is refused as a rename of it would be. The page's name must still be the page locked,
// and the backup name free. Returns the page's entry: the file under its name, or the symbolic
// link that is.
struct stat CheckMayGoAhead(const Folder& pageFolder, const std::string& pageName,
                            const struct stat& locked, const BackupPlace& backup) {
    struct stat pageEntry {};
    if (pageFolder.Look(pageName, pageEntry, false) != 0 || pageFolder.IsFixed(pageName) ||
        !pageFolder.MayTakeNamesAway(pageEntry) || !backup.folder.MayTakeNamesAway(pageEntry)) {
        ReportBackupNotMade(EPERM, backup);
    }
    if (!S_ISLNK(pageEntry.st_mode) && !SameFile(pageEntry, locked)) {
        throw PageChanged();
    }
    struct stat backupEntry {};
    if (const int err = backup.folder.Look(backup.name, backupEntry, false); err != ENOENT) {
        ReportBackupNotMade(err == 0 ? EEXIST : err, backup);
    }
    return pageEntry;
}

// A file this run makes: its folder, what it is, and the hidden name it has until it gets its own
// (empty while it has none, and once it has its own).
struct NewFile {
    const Folder* folder = nullptr;
    std::string hiddenName;
    struct stat made {};
};

// What TagPage has made on disk, each recorded as the call that makes it returns, so that a
// failure can take it back, and no more: each name is removed only while it is still the file
// this run made. Until the new page takes the page's name, the page is untouched, and the backup
// is a second name of it or a copy.
class Changes {
public:
    explicit Changes(const BackupPlace& backup) : backup_(backup) {}

    NewFile newPage;
    NewFile copy; // of the old page, where the backup cannot be a second name of it

    // The backup name holds the copy `made`.
    void BackupCopied(const struct stat& made) { backupMade_ = made; }
    // The backup name is a second name of the page's file, which `pageEntry` shows.
    void BackupLinked(const struct stat& pageEntry) {
        backupMade_ = pageEntry;
        linked_ = true;
    }
    // A backup that is a second name is then taken for what it shows under its own name, for some
    // file systems number a file's names apart. Looked at only once the page's name has gone to
    // the new page, or failed to, so that nothing needless lies between the folder's two states.
    void LookAtBackup() {
        struct stat made {};
        if (linked_ && backupMade_ && backup_.folder.Look(backup_.name, made, false) == 0) {
            backupMade_ = made;
        }
        linked_ = false;
    }
    // What the run made is to stay: from here on nothing is taken back.
    void Keep() {
        newPage.hiddenName.clear();
        copy.hiddenName.clear();
        backupMade_.reset();
    }

    // Takes back every change. Returns, as a clause to add to the error text, what could not be
    // taken back, or nothing.
    std::string TakeBack() {
        std::string left;
        for (NewFile* made : {&newPage, &copy}) {
            // One without a name vanishes as it is closed, which unwinding to here has done.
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
        if (backupMade_) {
            if (const int err = backup_.folder.RemoveIfStill(backup_.name, *backupMade_);
                err != 0 && err != ENOENT) {
                left += "; the page is as it was, but the backup \"" + backup_.path +
                        "\" made of it could not be removed (" + ReasonFor(err, backup_.path) + ")";
            }
            backupMade_.reset();
        }
        return left;
    }

private:
    const BackupPlace& backup_;
    std::optional<struct stat> backupMade_;
    bool linked_ = false; // and not yet looked at under its own name
};

// A new file in `folder`, recorded in `record` as it is made. A directory that may not be
// written, or a read-only medium, refuses it as it would refuse moving the page aside, and is
// reported as that was.
File CreateNewFileIn(const Folder& folder, NewFile& record, const BackupPlace& backup) {
    record.folder = &folder;
    try {
        return folder.CreateNewFile(record.hiddenName, record.made);
    } catch (const InOutError& error) {
        if (error.code() != ErrorCode::AccessDenied && error.code() != ErrorCode::WriteProtected) {
            throw;
        }
    }
    ReportBackupNotMade(EACCES, backup);
}

// Puts the old page under the backup name: a second name of its file, or where the file system
// or the kernel refuses that, a copy of it (its bytes, attributes and times) made whole and
// synced beside the name before it takes it. Either way the page's own name never goes missing.
void MakeBackup(LineReader& oldPage, const Folder& pageFolder, const std::string& pageName,
                const struct stat& pageEntry, const BackupPlace& backup, Changes& changes) {
    const int linkError = pageFolder.LinkNoReplace(pageName, backup.folder, backup.name);
    if (linkError == 0) {
        // The second name is of whatever file the page's name held at that moment, which is
        // looked at again as the new page takes the name (PutNewPageInPlace).
        changes.BackupLinked(pageEntry);
        return;
    }
    if (!HardLinkRefused(linkError)) {
        ReportBackupNotMade(linkError, backup);
    }
    File copy = CreateNewFileIn(backup.folder, changes.copy, backup);
    copy.CopyContentOf(oldPage.file());
    GiveAttributesOf(copy, oldPage.file(), Likeness::Copy);
    copy.Sync();
    if (const int err = backup.folder.Name(copy, changes.copy.hiddenName, backup.name); err != 0) {
        ReportBackupNotMade(err, backup);
    }
    changes.BackupCopied(changes.copy.made);
    copy.Close();
    // Unlike a second name, a copy's name is made durable before the page's name changes, at the
    // cost of a sync between the two states: a copy is made where the file system keeps one name
    // per file (FAT, exFAT, which keep no journal, and write changes back in any order) or on
    // another file system (and no order holds between two), so that after a power cut the page's
    // new name could be there without the backup's.
    backup.folder.Sync();
}

// Whether the file that `name` in `folder` holds is the page: the page's own entry under its
// name, and the page as it was locked. 0 when it is, ESTALE when not, or the errno of looking.
int IsThePage(const Folder& folder, const std::string& name, const struct stat& entry,
              const struct stat& locked) {
    struct stat now {};
    if (const int err = folder.Look(name, now, false); err != 0) {
        return err;
    }
    if (!SameFile(now, entry)) {
        return ESTALE;
    }
    if (S_ISLNK(entry.st_mode)) {
        if (const int err = folder.Look(name, now, true); err != 0) {
            return err;
        }
    }
    return AsLocked(now, locked) ? 0 : ESTALE;
}

// The last step that can fail and take everything back: the new page, whole, on the medium and
// under its hidden name, takes the page's name in one step, so that every reader finds the page
// under it throughout. Returns the hidden name the page's old file went to, where an exchange put
// the new page in place, or nothing.
std::string PutNewPageInPlace(const Folder& folder, const std::string& pageName,
                              const std::string& page, LineReader& oldPage,
                              const struct stat& entry, const struct stat& locked,
                              Changes& changes) {
    std::string& hidden = changes.newPage.hiddenName;
    // Closed before its name goes to the new page: the FUSE library (sshfs, bindfs) moves a file
    // that is open under a name another file is renamed over aside to a ".fuse_hidden" name
    // first, and the page's name would be missing for that instant. A second run that opens the
    // page from here on finds the backup made, or the new page, which stays locked.
    oldPage.Close();
    Reached(TagPageStep::OldPageClosed);

    // Another program may have put a file of its own under the page's name meanwhile, as an
    // editor saving the page does, or written in the page: the new page would take its name from
    // that file, which has no backup, or the backup would not be the page read. The exchange
    // swaps the two names in one step, and what comes back under the hidden name is what the
    // page's name held at that step: anything but the page as it was locked goes back.
    const int exchangeErr = folder.Exchange(hidden, pageName);
    changes.LookAtBackup();
    if (exchangeErr == 0) {
        const int back = IsThePage(folder, hidden, entry, locked);
        if (back == 0) {
            return std::exchange(hidden, {});
        }
        if (const int err2 = folder.Exchange(hidden, pageName); err2 != 0) {
            // The other program's file stays where it is, under the hidden name, and the new page
            // under the page's name, its backup beside it: nothing of this run is taken back.
            const std::string saved = folder.PathOf(hidden);
            changes.Keep();
            const int code = ErrorCodeFromErrno(err2, page);
            throw InOutError(code, InOutErrorText(code) +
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
    if (const int err = IsThePage(folder, pageName, entry, locked); err == ESTALE) {
        throw PageChanged();
    } else if (err != 0) {
        ThrowError(err, page);
    }
    if (const int err = folder.RenameReplacing(hidden, folder, pageName); err != 0) {
        ThrowError(err, page);
    }
    hidden.clear();
    return {};
}

// The new page has the page's name, and Process has succeeded: what is left cannot undo that,
// and a failure now is reported as such, nothing taken back. The old page's file goes from the
// hidden name the exchange left it under; then both names are made durable, and the new page is
// closed, which lets go of its lock.
//
// One sync makes both names durable, after both changes: a sync between them would keep the
// folder between its two states for as long as it takes, milliseconds on a disk, for a kill or a
// power cut to find it there. Their order holds without one. A journaled file system (ext4, xfs,
// btrfs, and overlayfs over one) keeps the changes to the names of all its folders in one journal
// in the order they were made, so that after a power cut the page's new name is there only with
// the backup's, wherever the backup's folder is; btrfs, which may log one folder's names apart
// when that folder is synced, has the backup's folder synced first. Network and FUSE file systems
// make each change on the server before they answer. A backup that is a copy is synced before,
// as MakeBackup says why.
void FinishTagging(const Folder& pageFolder, const BackupPlace& backup,
                   const std::string& oldPageHidden, const struct stat& pageEntry,
                   LineWriter& newPage) {
    int leftErr = 0;
    std::string left;
    try {
        Reached(TagPageStep::PageTagged);
        if (!oldPageHidden.empty()) {
            if (const int err = pageFolder.RemoveIfStill(oldPageHidden, pageEntry);
                err != 0 && err != ENOENT) {
                const std::string path = pageFolder.PathOf(oldPageHidden);
                leftErr = err;
                left = "; the old page's second name \"" + path + "\" could not be removed (" +
                       ReasonFor(err, path) + ")";
            }
        }
        if (&backup.folder != &pageFolder) {
            backup.folder.Sync();
        }
        pageFolder.Sync();
        newPage.Close();
    } catch (const InOutError& error) {
        throw InOutError(error.code(), error.what() + kTaggedButNotOnDisk + left);
    }
    if (leftErr != 0) {
        const int code = ErrorCodeFromErrno(leftErr, pageFolder.PathOf(oldPageHidden));
        throw InOutError(code, InOutErrorText(code) + "; the page was tagged" + left);
    }
}

} // namespace

std::function<void(TagPageStep)> SetTagPageStepHook(std::function<void(TagPageStep)> hook) {
    return std::exchange(StepHook(), std::move(hook));
}

void TagPage(const TagData& data) {
    // An empty path would make the backup name "-bak" in the current directory, a file that is
    // not this page's.
    if (data.PagePath.empty()) {
        throw InOutError(ErrorCode::FileNotFound);
    }
    const std::array<std::string, 9> block = BuildTagBlock(data);
    const std::string& page = data.PagePath;
    const std::string backupPath = BackupNameFor(page);
    const std::string pageName = NameOf(page);
    const FileSizeSignalIgnored fileSizeLimitIsAnError;

    // Each folder is found once, by its path, here; every later step goes through its descriptor.
    const Folder pageFolder = OpenPageFolder(page, backupPath);
    File oldFile = OpenPage(pageFolder, pageName, backupPath);
    LineReader oldPage(std::move(oldFile));
    const struct stat locked = LockPage(oldPage.file(), pageFolder, pageName);
    // Read once the page is locked, so that the page looked at is the one then tagged.
    const EncodingFound encoding = EncodingOfPage(oldPage.file());
    std::optional<Folder> otherFolder;
    if (DirectoryOf(backupPath) != DirectoryOf(page)) {
        otherFolder = Folder::Open(DirectoryOf(backupPath));
    }
    const BackupPlace backup{otherFolder ? *otherFolder : pageFolder, NameOf(backupPath),
                             backupPath};
    // What runs that ended before they finished left here goes first; a run still at work holds
    // its files' locks, and keeps them.
    pageFolder.RemoveAbandonedFiles();
    if (otherFolder) {
        otherFolder->RemoveAbandonedFiles();
    }
    Reached(TagPageStep::PageLocked);
    const struct stat pageEntry = CheckMayGoAhead(pageFolder, pageName, locked, backup);

    Changes changes(backup);
    try {
        // Written beside the page, unnamed where the file system allows it, the new page takes
        // the page's name only once it is whole and on the medium: until then the name holds the
        // old page. It is made first, so that a directory that may not be written changes
        // nothing.
        LineWriter newPage(CreateNewFileIn(pageFolder, changes.newPage, backup));
        if (!oldPage.SkipToLineContaining({"<body", "<BODY"})) {
            throw NoBodyTag();
        }

        const TagBlockBytes opening = EncodeTagBlock(block, encoding);
        newPage.Write(opening.start);
        for (const std::string& line : opening.lines) {
            newPage.WriteLine(line);
        }
        if (opening.firstLineSkipped > 0) {
            // The body line is the page's first, and its copy leaves out its first bytes (the
            // mark, written above). A LineReader cannot step over bytes: a new one starts past.
            oldPage.file().Seek(opening.firstLineSkipped);
            oldPage = LineReader(std::move(oldPage.file()));
        }
        oldPage.CopyRestTo(newPage);
        newPage.Flush();
        // Before it has any name of its own, the new page is as open as the old one and no more.
        GiveAttributesOf(newPage.file(), oldPage.file(), Likeness::NewVersion);
        newPage.file().Sync();
        Reached(TagPageStep::NewPageWritten);

        // From the backup until the new page has the page's name, the folder is between its two
        // states, so as little as can be lies between them. The slow part of linking the page
        // (overlayfs copies a page of its lower layer up at its first link) comes first, then the
        // hidden name the new page needs to take another's, so that a kill leaves one hidden file
        // at most; and nothing is synced until both names are in place (FinishTagging).
        if (const int err = pageFolder.ReadyForLink(pageName); err != 0) {
            ThrowError(err, page);
        }
        if (const int err = pageFolder.GiveHiddenName(newPage.file(), changes.newPage.hiddenName);
            err != 0) {
            ThrowError(err, page);
        }
        MakeBackup(oldPage, pageFolder, pageName, pageEntry, backup, changes);
        Reached(TagPageStep::BackupMade);
        const std::string oldPageHidden =
            PutNewPageInPlace(pageFolder, pageName, page, oldPage, pageEntry, locked, changes);

        // Process has succeeded: from here on nothing is taken back.
        changes.Keep();
        FinishTagging(pageFolder, backup, oldPageHidden, pageEntry, newPage);
    } catch (...) {
        RethrowAdding(changes.TakeBack());
    }
}

} // namespace pagewright
