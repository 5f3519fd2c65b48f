#include "fileio/RenameNoReplace.h"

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
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        // Leave the file under its old name alone, as a failed rename would.
        ::unlink(to.c_str());
        return err;
    }
    return 0;
}

} // namespace pagewright
