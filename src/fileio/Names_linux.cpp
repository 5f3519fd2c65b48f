#include "fileio/Names.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagewright {

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int err = errno;
    // EINVAL: the file system does not know the flag; ENOSYS: the kernel does not.
    if (err != EINVAL && err != ENOSYS) {
        return err;
    }
    const int linkErr = LinkThenUnlink(from, to);
    if (!HardLinkRefused(linkErr)) {
        return linkErr;
    }
    // Nothing on this file system refuses to replace (exfat through FUSE, for one): look, then
    // rename. Only a file created under `to` in between could be replaced.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        return EEXIST;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return RenameReplacing(from, to);
}

int LinkThenUnlink(const std::string& from, const std::string& to) {
    if (const int err = LinkNoReplace(from, to); err != 0) {
        return err;
    }
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        // Leave the file under its old name alone, as a failed rename would.
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

int LinkNoReplace(const std::string& from, const std::string& to) {
    // No AT_SYMLINK_FOLLOW: the new name is a second name of the very file `from` names.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
        return errno;
    }
    return 0;
}

bool HardLinkRefused(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
}

int RenameReplacing(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveName(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

} // namespace pagewright
