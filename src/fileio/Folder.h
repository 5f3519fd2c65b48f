#pragma once

#include "fileio/File.h"
#include "fileio/UniqueFd.h"

#include <string>
#include <sys/stat.h>

namespace pagewright {

// A folder opened once. Every later step on its names goes through the one descriptor, so a
// folder renamed, or replaced by a symbolic link, meanwhile is never followed to another place.
// The operations that change names return 0 or the errno of the failure, and leave it to the
// caller to decide what a failure means.
//
// The new files it makes are the process's own: each is locked (File::TryLock) from the moment
// it exists until it is closed, so that while its maker runs no other process takes it for one
// left behind. Those that need a name before they are finished get a hidden one, ".pagewright-"
// and six letters or digits, that no other program has reason to use.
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
    // the process should that end first (`hiddenName` is then empty), else under the free hidden
    // name it sets `hiddenName` to. `made` is set to what the file is, for RemoveIfStill. The
    // calls below keep `hiddenName` up to date. Should a step after the file exists fail, the file
    // is removed again before the InOutError is thrown, or the error's text names it, and
    // `hiddenName` is left empty either way.
    File CreateNewFile(std::string& hiddenName, struct stat& made) const;
    // Gives an unnamed new file a free hidden name, which it sets `hiddenName` to; one that has a
    // hidden name keeps it. A name is needed to put the file over another (RenameReplacing,
    // Exchange), as no call puts an unnamed file over a name.
    int GiveHiddenName(const File& file, std::string& hiddenName) const;
    // Gives the new file `name`, never replacing a file of that name: EEXIST when it exists.
    int Name(const File& file, std::string& hiddenName, const std::string& name) const;

    // Readies the file under `name` for a second name (LinkNoReplace) where the file system does
    // much at the first: overlayfs copies a file of its lower layer up into the upper one at the
    // first change of it, a link as well, bytes and all. This has it done now, by a link under a
    // hidden name that is removed again, and syncs the copy, which overlayfs over btrfs otherwise
    // loses in a power cut whatever folder is synced. Elsewhere it does nothing; where the link is
    // refused, the later one will be too. 0, else the errno of syncing the copy.
    int ReadyForLink(const std::string& name) const;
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

    // Removes the hidden files (see above) that processes which ended before finishing them left
    // in this folder: each only while no process holds its lock, so never one whose maker is
    // still at work, and only a regular file of the user's own (or any, for a privileged process,
    // which gives its new files their owners). Where the folder may not be listed, or a file
    // cannot be removed, it stays; nothing is reported, for this is tidying, not the task.
    void RemoveAbandonedFiles() const;

    // Makes the names in the folder durable: what was created, renamed or removed there is on
    // the medium once this returns.
    void Sync() const;

private:
    Folder(UniqueFd fd, std::string path, bool readable) noexcept
        : fd_(std::move(fd)), path_(std::move(path)), readable_(readable) {}
    // 0 when `name` is the file `made`, else ESTALE or the errno of looking.
    int IsStill(const std::string& name, const struct stat& made) const;
    // Removes the hidden file `name` when it is one left behind (RemoveAbandonedFiles).
    void RemoveIfAbandoned(const std::string& name) const;

    UniqueFd fd_;
    std::string path_;
    bool readable_ = true; // else opened only to reach its names: it cannot be synced alone
};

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
