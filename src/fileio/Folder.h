#pragma once

#include "fileio/File.h"

#include <string>
#include <sys/stat.h>

namespace pagewright {

// A folder opened once. Every later step on its names goes through the one descriptor, so a
// folder renamed, or replaced by a symbolic link, meanwhile is never followed to another place.
// The operations that change names return 0 or the errno of the failure, and leave it to the
// caller to decide what a failure means.
class Folder {
public:
    // Throws the InOutError for a folder that cannot be opened: 3 when it is missing.
    static Folder Open(const std::string& path);

    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    const std::string& Path() const noexcept { return path_; }
    // `name` in this folder, for error texts.
    std::string PathOf(const std::string& name) const;
    struct stat Status() const;
    // The file under `name`, or the link itself when `followLink` is false: 0, else the errno.
    int Look(const std::string& name, struct stat& st, bool followLink) const;

    // As File::OpenRegularAt.
    File OpenRegularForReading(const std::string& name) const;
    // A new, empty file for writing, readable and writable by its owner only, and not yet under
    // a name of its own: unnamed where the file system allows it, so that it vanishes with the
    // process should that end first (`hiddenName` is then empty), else under the free hidden
    // name it sets `hiddenName` to. The calls below keep `hiddenName` up to date.
    File CreateNewFile(std::string& hiddenName) const;

    // Gives the new file `name`, never replacing a file of that name: EEXIST when it exists.
    int Name(const File& file, std::string& hiddenName, const std::string& name) const;
    // Gives the new file `name` in one step, replacing the file under it.
    int PutOver(const File& file, std::string& hiddenName, const std::string& name) const;

    // Gives the file under `name` (a symbolic link itself, not its target) the second name
    // `toName` in `to`. Never replaces a file: EEXIST when `toName` exists.
    int LinkNoReplace(const std::string& name, const Folder& to, const std::string& toName) const;
    // Renames `name` to `toName` in `to`, replacing a file of that name in one step.
    int RenameReplacing(const std::string& name, const Folder& to, const std::string& toName) const;
    // The same if `name` is still the file `made`: ESTALE when another file has taken the name.
    int RenameReplacingIfStill(const std::string& name, const struct stat& made, const Folder& to,
                               const std::string& toName) const;
    // Renames `name` to `toName` in `to` and never replaces a file under `toName`: EEXIST when
    // it exists. On a file system that offers neither a rename that refuses to replace nor hard
    // links, it looks before it renames.
    int RenameNoReplace(const std::string& name, const Folder& to, const std::string& toName) const;
    // Removes `name` if it is still the file `made` (the same device and file number), else
    // ESTALE.
    int RemoveIfStill(const std::string& name, const struct stat& made) const;

    // Makes the names in the folder durable: what was created, renamed or removed there is on
    // the medium once this returns.
    void Sync() const;

private:
    Folder(int fd, std::string path, bool readable) noexcept
        : fd_(fd), path_(std::move(path)), readable_(readable) {}
    // 0 when `name` is the file `made`, else ESTALE or the errno of looking.
    int IsStill(const std::string& name, const struct stat& made) const;

    int fd_ = -1;
    std::string path_;
    bool readable_ = true; // else opened only to reach its names: it cannot be synced alone
};

// The last part of `path`, the name it has in its folder ("." when it ends in a slash).
std::string NameOf(const std::string& path);

// True for a failure of LinkNoReplace after which a copy may still work: the file system keeps
// one name per file (vfat, exfat, some network file systems), the kernel refuses to link a file
// the user does not own, the file has as many names as it may have, or the new name lies on
// another file system.
bool HardLinkRefused(int err);

} // namespace pagewright
