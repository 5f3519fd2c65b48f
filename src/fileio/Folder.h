#pragma once

#include "fileio/File.h"
#include "fileio/UniqueFd.h"

#include <string>
#include <sys/stat.h>

namespace pagewright {

// The hidden names of the files a run on one page makes: each run on a page uses the same few,
// derived from the page's name, so that a run finds what an earlier one left by looking those
// names up, never by listing the folder. Each is ".pagewright-" and six letters or digits, a name
// no other program has reason to use. docs/file-states.md says which holds what when.
enum class HiddenSlot {
    Exchange, // the new page (being written, where the file system has no unnamed files), and
              // what comes back from the page's name when it takes it
    Copy,     // the copy that is to be the backup, where the backup cannot be a second name
    CopyUp,   // a passing second name of the page, for overlayfs to copy it up before the backup
};
std::string HiddenNameOf(const std::string& name, HiddenSlot slot);

// A file found under a hidden name, held open and locked while the finder decides about it.
struct Leftover {
    enum State {
        None,      // nothing under the name
        InUse,     // its maker may still be at work, or it is not a file Pagewright makes
        Abandoned, // a file of Pagewright's whose maker ended before it finished
    };
    State state = None;
    struct stat found {};
    UniqueFd held; // the lock, for Abandoned
};

// A folder opened once. Every later step on its names goes through the one descriptor, so a
// folder renamed, or replaced by a symbolic link, meanwhile is never followed to another place.
// The operations that change names return 0 or the errno of the failure, and leave it to the
// caller to decide what a failure means.
//
// The new files it makes are the process's own: each is locked (File::TryLock) from the moment
// it exists until it is closed, so that while its maker runs no other process takes it for one
// left behind. Those that need a name before they are finished get a hidden one (HiddenNameOf).
class Folder {
public:
    // Throws the InOutError for a folder that cannot be opened: 3 when it is missing.
    static Folder Open(const std::string& path);

    const std::string& Path() const noexcept { return path_; }
    // `name` in this folder, for error texts.
    std::string PathOf(const std::string& name) const;
    struct stat Status() const;
    // The file under `name`, or the link itself when `followLink` is false: 0, else the errno.
    int Look(const std::string& name, struct stat& st, bool followLink) const;

    // Whether the process may take the name of a file like `file` (its owner counts) away from
    // this folder, by a rename over it or a removal: never from a folder that is append-only or
    // immutable (chattr +a, +i), and from a sticky one only when the process owns the file or the
    // folder, or is privileged. Where the file system does not say, true: the call will tell.
    bool MayTakeNamesAway(const struct stat& file) const;
    // True when the file under `name` is append-only or immutable, so that its name can neither be
    // removed nor replaced by a rename.
    bool IsFixed(const std::string& name) const;

    // As File::OpenRegularAt.
    File OpenRegularForReading(const std::string& name) const;
    // A new, empty file for writing, readable and writable by its owner only, locked, and not yet
    // under a name of its own: unnamed where the file system allows it, so that it vanishes with
    // the process should that end first (`hiddenName` is then empty), else under the hidden name
    // `slot`, which it sets `hiddenName` to. `made` is set to what the file is, for RemoveIfStill.
    // The calls below keep `hiddenName` up to date. Should a step after the file exists fail, the
    // file is removed again before the InOutError is thrown, or the error's text names it, and
    // `hiddenName` is left empty either way.
    File CreateNewFile(const std::string& slot, std::string& hiddenName, struct stat& made) const;
    // Puts the new file under the hidden name `slot`, from no name or the one it has; a name is
    // needed to put the file over another (RenameReplacing, Exchange), as no call puts an unnamed
    // file over a name.
    int MoveToHiddenName(const File& file, std::string& hiddenName, const std::string& slot) const;
    // Gives the new file `name`, never replacing a file of that name: EEXIST when it exists.
    int Name(const File& file, std::string& hiddenName, const std::string& name) const;

    // What the hidden name `name` holds: nothing; a file in use, whose lock is held, or, on a
    // file system whose locks other machines and mount paths do not see (FUSE, network shares),
    // that changed in the last kLeftoverAge, or anything but a regular file of the user's own (any
    // owner's for a privileged process, which gives its new files their owners); else a file left
    // by a maker that ended, held locked. Throws the InOutError of a look that fails.
    Leftover FindLeftover(const std::string& name) const;

    // True where the file system copies a file up at its first link (overlayfs, for a file of its
    // lower layer): bytes and all, which is slow, and done before the backup's link.
    bool CopiesUpAtFirstLink() const;
    // Gives the file under `name` (a symbolic link itself, not its target) the second name
    // `toName` in `to`. Never replaces a file: EEXIST when `toName` exists.
    int LinkNoReplace(const std::string& name, const Folder& to, const std::string& toName) const;
    // Renames `name` to `toName` in `to`, replacing a file of that name in one step.
    int RenameReplacing(const std::string& name, const Folder& to, const std::string& toName) const;
    // Renames `name` to `toName` in `to` and never replaces a file under `toName`: EEXIST when
    // it exists. On a file system that offers neither a rename that refuses to replace nor hard
    // links, it looks before it renames.
    int RenameNoReplace(const std::string& name, const Folder& to, const std::string& toName) const;
    // Swaps the files under the two names in one step, each name holding a file throughout. Where
    // the file system or the kernel offers no such swap, the errno is one RenameFlagRefused knows.
    int Exchange(const std::string& name, const std::string& otherName) const;
    // Removes `name` if it is still the file `made` (the same device and file number), else
    // ESTALE.
    int RemoveIfStill(const std::string& name, const struct stat& made) const;

    // Makes the names in the folder durable: what was created, renamed or removed there is on
    // the medium once this returns. A folder that may not be read cannot be synced by itself: its
    // whole file system is, through `fileOnIt`, an open file on the same file system; never the
    // whole machine's. Throws the InOutError of the sync that fails.
    void Sync(const File& fileOnIt) const;

private:
    Folder(UniqueFd fd, std::string path, bool readable) noexcept
        : fd_(std::move(fd)), path_(std::move(path)), readable_(readable) {}
    // 0 when `name` is the file `made`, else ESTALE or the errno of looking.
    int IsStill(const std::string& name, const struct stat& made) const;
    // False on FUSE and network file systems, whose locks bind only the one mount on one machine.
    bool LocksBindEveryone() const;

    UniqueFd fd_;
    std::string path_;
    bool readable_ = true; // else opened only to reach its names: it cannot be synced alone
};

// How long a file on a file system whose locks other machines do not see must be left unchanged
// before it counts as left behind: a run at work writes its files without a pause that long.
inline constexpr long kLeftoverAgeSeconds = 120;
// For tests: the age above, from here on in this process; returns the one before.
long SetLeftoverAgeForTests(long seconds);

// The last part of `path`, the name it has in its folder ("." when it ends in a slash).
std::string NameOf(const std::string& path);

// True for a failure of LinkNoReplace after which a copy may still work: the file system keeps
// one name per file (vfat, exfat, some network and FUSE file systems, which answer EPERM,
// EOPNOTSUPP, ENOTTY or EINVAL), the kernel does not know the call, the kernel refuses to link a
// file the user does not own, the file has as many names as it may have, or the new name lies
// on another file system.
bool HardLinkRefused(int err);

// True for a failure of a rename with a flag (RenameNoReplace's own, Exchange) that means only
// that the file system or the kernel does not offer that rename: EINVAL where the file system
// does not know the flag, ENOSYS where the kernel does not know the call, EOPNOTSUPP or ENOTTY
// where a FUSE or network file system answers so (as systemd's rename_noreplace takes them).
bool RenameFlagRefused(int err);

} // namespace pagewright
