#include "fileio/Attributes.h"
#include "fileio/InOutError.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace pagewright {

namespace {

// The access ACL is an extended attribute of its own, given apart: its order with the mode
// matters.
constexpr const char* kAccessAcl = "system.posix_acl_access";

bool NoneKept(int err) {
    return err == ENODATA || err == ENOTSUP || err == ENOSYS;
}

// Calls `call(buffer, size)` until the buffer holds what it returns: false, with errno set, when
// it fails otherwise.
template <typename Call> bool ReadGrowing(std::vector<char>& buffer, Call call) {
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) {
            return false;
        }
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = call(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) { // grown in between
            return false;
        }
    }
}

// The names of `file`'s extended attributes into `names`, none where the file system keeps none.
// False, with errno set, where they cannot be listed.
bool ListAttributes(const File& file, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> list;
    if (!ReadGrowing(list, [&](char* buffer, std::size_t size) {
            return ::flistxattr(file.Descriptor(), buffer, size);
        })) {
        return NoneKept(errno);
    }
    for (std::size_t at = 0; at < list.size();) {
        std::string name(list.data() + at);
        at += name.size() + 1;
        names.push_back(std::move(name));
    }
    return true;
}

// False when `file` has no attribute `name`.
bool ReadAttribute(const File& file, const std::string& name, std::vector<char>& value) {
    if (ReadGrowing(value, [&](char* buffer, std::size_t size) {
            return ::fgetxattr(file.Descriptor(), name.c_str(), buffer, size);
        })) {
        return true;
    }
    if (NoneKept(errno)) {
        return false;
    }
    ThrowLastError(file.Path());
}

void CopyExtendedAttributes(File& to, const File& from, const std::vector<std::string>& names) {
    std::vector<char> value;
    for (const std::string& name : names) {
        if (name == kAccessAcl || !ReadAttribute(from, name, value)) {
            continue;
        }
        if (::fsetxattr(to.Descriptor(), name.c_str(), value.data(), value.size(), 0) == 0) {
            continue;
        }
        // Only user attributes are the user's own to give; the system's and the security
        // modules' may be beyond the process.
        const bool userAttribute = std::string_view(name).starts_with("user.");
        if (userAttribute ||
            (errno != EPERM && errno != EACCES && errno != ENOTSUP && errno != EINVAL)) {
            ThrowLastError(to.Path());
        }
    }
}

// Readies the new file `to` for what it is given. The ACL its folder's default gave it goes
// first, for it takes room that the old file's own attributes may need. And its owner must be
// able to read and write it, or could set no user attributes: a default ACL or the umask may
// have left the owner only reading. Nobody else may meanwhile, as it was created for its owner.
// Where the file system lists no attributes at all, it keeps no ACL either, and answers anything.
void ReadyForAttributes(File& to, bool attributesListed) {
    if (::fremovexattr(to.Descriptor(), kAccessAcl) != 0 && !NoneKept(errno) && attributesListed) {
        ThrowLastError(to.Path());
    }
    const mode_t mode = to.Status().st_mode & 07777;
    if ((mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) {
        to.ChangeMode(mode | S_IRUSR | S_IWUSR);
    }
}

// `to` has no ACL of its own by now (ReadyForAttributes).
void CopyAccessAcl(File& to, const File& from) {
    std::vector<char> acl;
    if (ReadAttribute(from, kAccessAcl, acl) &&
        ::fsetxattr(to.Descriptor(), kAccessAcl, acl.data(), acl.size(), 0) != 0) {
        ThrowLastError(to.Path());
    }
}

} // namespace

void GiveAttributesOf(File& to, const File& from, Likeness likeness) {
    const struct stat old = from.Status();
    const struct stat now = to.Status();
    // Apart, so that a user who may not give the file away still gives it a group of the user's.
    // First, for a change of owner drops attributes tied to the owner.
    bool sameOwners = true;
    if (now.st_uid != old.st_uid) {
        sameOwners = to.ChangeOwner(old.st_uid, static_cast<gid_t>(-1));
    }
    if (now.st_gid != old.st_gid) {
        sameOwners = to.ChangeOwner(static_cast<uid_t>(-1), old.st_gid) && sameOwners;
    }
    // Some file systems list the attributes of no file at all: an SMB share through smbnetfs
    // answers EIO for every one. There are then none to keep. Where the new file's can be listed,
    // the old file's own could not be read, and going on would drop them unseen.
    std::vector<std::string> names;
    const bool listed = ListAttributes(from, names);
    if (!listed) {
        const int err = errno;
        if (std::vector<std::string> ignored; ListAttributes(to, ignored)) {
            ThrowError(err, from.Path());
        }
    }
    ReadyForAttributes(to, listed);
    if (listed) {
        CopyExtendedAttributes(to, from, names);
        // The ACL before the mode: setting the mode then sets the ACL's owner entry and mask from
        // it, as the old file's mode stands for its own.
        CopyAccessAcl(to, from);
    }
    mode_t mode = old.st_mode & 07777;
    if (likeness == Likeness::NewVersion) {
        mode = (mode & 0777) | S_IRUSR | S_IWUSR;
    } else if (!sameOwners) {
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID); // not another's rights for a file of ours
    }
    // Only when it differs: some file systems refuse any change of mode they cannot keep.
    if ((to.Status().st_mode & 07777) != mode) {
        to.ChangeMode(mode);
    }
    if (likeness == Likeness::Copy) {
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        if (::futimens(to.Descriptor(), times) != 0) {
            ThrowLastError(to.Path());
        }
    }
}

} // namespace pagewright
