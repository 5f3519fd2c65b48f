#include "fileio/Folder.h"
#include "fileio/InOutError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pagewright {

namespace {

constexpr int kHiddenNameTries = 100;
constexpr std::string_view kHiddenPrefix = ".pagewright-";
constexpr std::string_view kHiddenLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kHiddenLength = 6;

std::string FreshHiddenName() {
    // Drawn from the system each time: processes forked from one another share no sequence.
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kHiddenLetters.size() - 1);
    std::string name(kHiddenPrefix);
    for (std::size_t i = 0; i < kHiddenLength; ++i) {
        name += kHiddenLetters[pick(random)];
    }
    return name;
}

// A name FreshHiddenName may have made, and no other.
bool IsHiddenName(std::string_view name) {
    return name.size() == kHiddenPrefix.size() + kHiddenLength && name.starts_with(kHiddenPrefix) &&
           std::all_of(name.begin() + kHiddenPrefix.size(), name.end(),
                       [](char c) { return kHiddenLetters.find(c) != std::string_view::npos; });
}

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// True when the file system says that the file (`name` in `dirFd`, or `dirFd` itself for an
// empty name) is append-only or immutable; false where it cannot say.
bool AppendOnlyOrImmutable(int dirFd, const std::string& name) {
    struct statx stx {};
    const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name.c_str(), flags, 0, &stx) != 0) {
        return false;
    }
    constexpr auto kFixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    return (stx.stx_attributes_mask & stx.stx_attributes & kFixed) != 0;
}

// The unnamed file's own entry under /proc, through which it can be linked without privilege.
std::string ProcNameOf(const File& file) {
    return "/proc/self/fd/" + std::to_string(file.Descriptor());
}

} // namespace

Folder Folder::Open(const std::string& path) {
    bool readable = true;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen() && errno == EACCES) {
        // A folder that may be entered but not listed is still reached through a descriptor.
        readable = false;
        fd = UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!fd.IsOpen()) {
        throw InOutError(errno == ENOENT ? ErrorCode::InvalidFilename
                                         : ErrorCodeFromErrno(errno, path));
    }
    return Folder(std::move(fd), path, readable);
}

std::string Folder::PathOf(const std::string& name) const {
    return path_ + (path_.back() == '/' ? "" : "/") + name;
}

struct stat Folder::Status() const {
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) {
        ThrowLastError(path_);
    }
    return st;
}

int Folder::Look(const std::string& name, struct stat& st, bool followLink) const {
    return ::fstatat(fd_.Get(), name.c_str(), &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0
               ? 0
               : errno;
}

bool Folder::MayTakeNamesAway(const struct stat& file) const {
    if (AppendOnlyOrImmutable(fd_.Get(), {})) {
        return false;
    }
    const struct stat st = Status();
    if ((st.st_mode & S_ISVTX) == 0) {
        return true; // the call itself will tell
    }
    const uid_t self = ::geteuid();
    return self == 0 || self == file.st_uid || self == st.st_uid;
}

bool Folder::IsFixed(const std::string& name) const {
    return AppendOnlyOrImmutable(fd_.Get(), name);
}

File Folder::OpenRegularForReading(const std::string& name) const {
    return File::OpenRegularAt(fd_.Get(), name, PathOf(name));
}

File Folder::CreateNewFile(std::string& hiddenName, struct stat& made) const {
    hiddenName.clear();
    UniqueFd unnamed(::openat(fd_.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (unnamed.IsOpen()) {
        File file = File::Adopt(std::move(unnamed), path_);
        // Without /proc an unnamed file could never be given a name.
        if (::stat(ProcNameOf(file).c_str(), &made) == 0) {
            // No other process can reach it yet: the lock is for when it has a name.
            if (!file.TryLock()) {
                ThrowError(EWOULDBLOCK, path_ + "/");
            }
            return file;
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) {
        ThrowLastError(path_ + "/");
    }
    for (int tries = 0;; ++tries) {
        std::string name = FreshHiddenName();
        UniqueFd fd(::openat(fd_.Get(), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
        if (!fd.IsOpen()) {
            if (errno != EEXIST || tries == kHiddenNameTries) {
                ThrowLastError(PathOf(name));
            }
            continue;
        }
        File file = File::Adopt(std::move(fd), PathOf(name));
        try {
            // Locked at once, and looked at again under the lock: a process tidying the folder
            // may have taken it for one left behind in the instant before it was locked
            // (RemoveAbandonedFiles), and another name is then made.
            if (file.TryLock()) {
                made = file.Status();
                const int err = IsStill(name, made);
                if (err == 0) {
                    hiddenName = std::move(name);
                    return file;
                }
                if (err != ENOENT && err != ESTALE) {
                    ThrowError(err, PathOf(name));
                }
            }
        } catch (const InOutError& error) {
            // Made a moment ago under a name that no other process makes (O_EXCL), and that no
            // process tidying takes away without holding the lock that was to be taken: removed
            // by that name.
            if (::unlinkat(fd_.Get(), name.c_str(), 0) != 0 && errno != ENOENT) {
                const int err = errno;
                throw InOutError(error.code(), error.what() +
                                                   std::string("; the unfinished file \"") +
                                                   PathOf(name) + "\" could not be removed (" +
                                                   InOutErrorText(ErrorCodeFromErrno(err)) + ")");
            }
            throw;
        }
        if (tries == kHiddenNameTries) {
            ThrowError(EEXIST, PathOf(name));
        }
    }
}

int Folder::GiveHiddenName(const File& file, std::string& hiddenName) const {
    for (int tries = 0; hiddenName.empty(); ++tries) {
        std::string hidden = FreshHiddenName();
        std::string none;
        if (const int err = Name(file, none, hidden); err == 0) {
            hiddenName = std::move(hidden);
        } else if (err != EEXIST || tries == kHiddenNameTries) {
            return err;
        }
    }
    return 0;
}

int Folder::Name(const File& file, std::string& hiddenName, const std::string& name) const {
    if (!hiddenName.empty()) {
        const int err = RenameNoReplace(hiddenName, *this, name);
        if (err == 0) {
            hiddenName.clear();
        }
        return err;
    }
    // A privileged process may link the descriptor itself; any other goes through /proc.
    if (::linkat(file.Descriptor(), "", fd_.Get(), name.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno != ENOENT && errno != EPERM) {
        return errno;
    }
    return ::linkat(AT_FDCWD, ProcNameOf(file).c_str(), fd_.Get(), name.c_str(),
                    AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
}

int Folder::ReadyForLink(const std::string& name) const {
    struct statfs fileSystem {};
    if (::fstatfs(fd_.Get(), &fileSystem) != 0 || fileSystem.f_type != OVERLAYFS_SUPER_MAGIC) {
        return 0;
    }
    for (int tries = 0; tries < kHiddenNameTries; ++tries) {
        const std::string hidden = FreshHiddenName();
        if (const int err = LinkNoReplace(name, *this, hidden); err == EEXIST) {
            continue;
        } else if (err != 0) {
            return 0;
        }
        // Opened before the hidden name goes, and synced after, so that the sync makes its going
        // durable too. A symbolic link has no bytes to sync, and is not opened.
        const UniqueFd copy(::openat(fd_.Get(), hidden.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        // A name made a moment ago that no other process makes: removed by that name.
        ::unlinkat(fd_.Get(), hidden.c_str(), 0);
        if (copy.IsOpen()) {
            while (::fsync(copy.Get()) != 0) {
                if (errno != EINTR) {
                    return errno;
                }
            }
        }
        return 0;
    }
    return 0;
}

int Folder::LinkNoReplace(const std::string& name, const Folder& to,
                          const std::string& toName) const {
    // No AT_SYMLINK_FOLLOW: the new name is a second name of the very file `name` is.
    return ::linkat(fd_.Get(), name.c_str(), to.fd_.Get(), toName.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::RenameReplacing(const std::string& name, const Folder& to,
                            const std::string& toName) const {
    return ::renameat(fd_.Get(), name.c_str(), to.fd_.Get(), toName.c_str()) == 0 ? 0 : errno;
}

int Folder::RenameNoReplace(const std::string& name, const Folder& to,
                            const std::string& toName) const {
    if (::renameat2(fd_.Get(), name.c_str(), to.fd_.Get(), toName.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (!RenameFlagRefused(errno)) {
        return errno;
    }
    // A link refuses an existing name as the flag would; the old name then goes.
    const int linkErr = LinkNoReplace(name, to, toName);
    if (linkErr == 0) {
        if (::unlinkat(fd_.Get(), name.c_str(), 0) != 0) {
            const int err = errno;
            ::unlinkat(to.fd_.Get(), toName.c_str(), 0);
            return err;
        }
        return 0;
    }
    if (!HardLinkRefused(linkErr)) {
        return linkErr;
    }
    // Nothing on this file system refuses to replace (exfat through FUSE, for one): look, then
    // rename. Only a file another program creates under `toName` in between could be replaced.
    struct stat st {};
    if (const int err = to.Look(toName, st, false); err != ENOENT) {
        return err == 0 ? EEXIST : err;
    }
    return RenameReplacing(name, to, toName);
}

int Folder::Exchange(const std::string& name, const std::string& otherName) const {
    return ::renameat2(fd_.Get(), name.c_str(), fd_.Get(), otherName.c_str(), RENAME_EXCHANGE) == 0
               ? 0
               : errno;
}

int Folder::RemoveIfStill(const std::string& name, const struct stat& made) const {
    if (const int err = IsStill(name, made); err != 0) {
        return err;
    }
    return ::unlinkat(fd_.Get(), name.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::IsStill(const std::string& name, const struct stat& made) const {
    struct stat st {};
    if (const int err = Look(name, st, false); err != 0) {
        return err;
    }
    return SameFile(st, made) ? 0 : ESTALE;
}

void Folder::RemoveAbandonedFiles() const {
    if (!readable_) {
        return;
    }
    // Listed through a descriptor of its own, which the listing then owns.
    UniqueFd listed(::openat(fd_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed.IsOpen()) {
        return;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listed.Get()), ::closedir);
    if (!dir) {
        return;
    }
    listed.Release();
    std::vector<std::string> hidden;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsHiddenName(entry->d_name) &&
            (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)) {
            hidden.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : hidden) {
        RemoveIfAbandoned(name);
    }
}

void Folder::RemoveIfAbandoned(const std::string& name) const {
    struct stat entry {};
    if (Look(name, entry, false) != 0 || !S_ISREG(entry.st_mode)) {
        return;
    }
    if (const uid_t self = ::geteuid(); self != 0 && entry.st_uid != self) {
        return;
    }
    const UniqueFd fd(::openat(fd_.Get(), name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // A lock held means a maker still at work; one free, a maker that ended before it finished.
    if (!fd.IsOpen() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    // Still the file looked at, now that it is locked: a maker that made it a moment ago and
    // finds the lock taken makes another, and leaves this one to be removed.
    struct stat locked {};
    if (::fstat(fd.Get(), &locked) != 0 || !SameFile(locked, entry) || IsStill(name, locked) != 0) {
        return;
    }
    ::unlinkat(fd_.Get(), name.c_str(), 0);
}

void Folder::Sync() const {
    if (!readable_) {
        ::sync();
        return;
    }
    while (::fsync(fd_.Get()) != 0) {
        // A file system that keeps its folders durable by itself may answer EINVAL.
        if (errno == EINVAL) {
            return;
        }
        if (errno != EINTR) {
            ThrowLastError(path_);
        }
    }
}

std::string NameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? "." : name;
}

bool HardLinkRefused(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOTTY || err == EINVAL || err == ENOSYS ||
           err == EMLINK || err == EXDEV;
}

bool RenameFlagRefused(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTTY;
}

} // namespace pagewright
