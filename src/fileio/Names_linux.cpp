#include "fileio/Names.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace pagewright {

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int err = errno;
    // EINVAL: the file system does not know the flag; ENOSYS: the kernel does not.
    if (err == EINVAL || err == ENOSYS) {
        return LinkThenUnlink(from, to);
    }
    return err;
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
