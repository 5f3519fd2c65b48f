#include "fileio/Folder.h"
#include "fileio/InOutError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace pagewright {

namespace {

constexpr int kCreateTries = 3;
constexpr std::string_view kHiddenPrefix = ".pagewright-";
constexpr std::string_view kHiddenLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kHiddenLength = 6;

long& LeftoverAge() {
    static long seconds = kLeftoverAgeSeconds;
    return seconds;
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

// Whether a file system's locks bind only the one mount on the one machine: FUSE (sshfs, bindfs,
// smbnetfs) and the network file systems, reached from other machines and other mount paths.
bool LocksStayOnOneMount(long type) {
    constexpr long kFuse = 0x65735546;
    constexpr long kCifs = static_cast<long>(0xFF534D42);
    constexpr long kSmb2 = static_cast<long>(0xFE534D42);
    constexpr long kCeph = 0x00C36400;
    constexpr long kAfs = 0x6B414653;
    constexpr long kCoda = 0x73757245;
    constexpr long kNineP = 0x01021997;
    return type == kFuse || type == NFS_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == kCifs ||
           type == kSmb2 || type == kCeph || type == kAfs || type == AFS_SUPER_MAGIC ||
           type == kCoda || type == kNineP;
}

bool ChangedWithin(const struct stat& st, long seconds) {
    const time_t now = ::time(nullptr);
    const time_t last = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    return now - last < seconds;
}

} // namespace

std::string HiddenNameOf(const std::string& name, HiddenSlot slot) {
    // FNV-1a over the name and the slot: the same on every machine and in every build.
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (const char c : name) {
        add(static_cast<unsigned char>(c));
    }
    add(0);
    add(static_cast<unsigned char>(slot));
    std::string hidden(kHiddenPrefix);
    for (std::size_t i = 0; i < kHiddenLength; ++i) {
        hidden += kHiddenLetters[hash % kHiddenLetters.size()];
        hash /= kHiddenLetters.size();
    }
    return hidden;
}

long SetLeftoverAgeForTests(long seconds) {
    return std::exchange(LeftoverAge(), seconds);
}

Folder Folder::Open(const std::string& path) {
    bool readable = true;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen() && errno == EACCES) {
        // A folder that may be entered but not listed is still reached through a descriptor.
        readable = false;
        fd = UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!fd.IsOpen()) {
        if (errno == ENOENT) {
            throw InOutError(ErrorCode::InvalidFilename);
        }
        ThrowLastError(path);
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

File Folder::CreateNewFile(const std::string& slot, std::string& hiddenName,
                           struct stat& made) const {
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
    for (int tries = 1;; ++tries) {
        UniqueFd fd(::openat(fd_.Get(), slot.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
        if (!fd.IsOpen()) {
            ThrowLastError(PathOf(slot));
        }
        File file = File::Adopt(std::move(fd), PathOf(slot));
        try {
            // Locked at once, and looked at again under the lock: a process tidying the folder
            // may have taken it for one left behind in the instant before it was locked
            // (FindLeftover), and it is then made again.
            if (file.TryLock()) {
                made = file.Status();
                const int err = IsStill(slot, made);
                if (err == 0) {
                    hiddenName = slot;
                    return file;
                }
                if (err != ENOENT && err != ESTALE) {
                    ThrowError(err, PathOf(slot));
                }
            }
        } catch (const InOutError& error) {
            // Made a moment ago (O_EXCL), and no process tidying takes it away without holding
            // the lock that was to be taken: removed by that name.
            if (::unlinkat(fd_.Get(), slot.c_str(), 0) != 0 && errno != ENOENT) {
                const int err = errno;
                throw InOutError(error.code(), error.what() +
                                                   std::string("; the unfinished file \"") +
                                                   PathOf(slot) + "\" could not be removed (" +
                                                   ErrnoText(err) + ")");
            }
            throw;
        }
        if (tries == kCreateTries) {
            ThrowError(EWOULDBLOCK, PathOf(slot));
        }
    }
}

int Folder::MoveToHiddenName(const File& file, std::string& hiddenName,
                             const std::string& slot) const {
    if (hiddenName == slot) {
        return 0;
    }
    std::string none;
    const int err = hiddenName.empty() ? Name(file, none, slot) : Name(file, hiddenName, slot);
    if (err == 0) {
        hiddenName = slot;
    }
    return err;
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

bool Folder::CopiesUpAtFirstLink() const {
    struct statfs fileSystem {};
    return ::fstatfs(fd_.Get(), &fileSystem) == 0 && fileSystem.f_type == OVERLAYFS_SUPER_MAGIC;
}

bool Folder::LocksBindEveryone() const {
    struct statfs fileSystem {};
    // Where the file system cannot be told, as on one whose locks are not shared.
    return ::fstatfs(fd_.Get(), &fileSystem) == 0 && !LocksStayOnOneMount(fileSystem.f_type);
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
            // The first failure is the one to report; should taking the new name back fail too,
            // the file keeps both names, which loses nothing.
            (void)::unlinkat(to.fd_.Get(), toName.c_str(), 0);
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

Leftover Folder::FindLeftover(const std::string& name) const {
    Leftover leftover;
    if (const int err = Look(name, leftover.found, false); err == ENOENT) {
        return leftover;
    } else if (err != 0) {
        ThrowError(err, PathOf(name));
    }
    leftover.state = Leftover::InUse;
    if (const uid_t self = ::geteuid();
        !S_ISREG(leftover.found.st_mode) || (self != 0 && leftover.found.st_uid != self)) {
        return leftover;
    }
    UniqueFd fd(::openat(fd_.Get(), name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        if (errno == ENOENT) {
            leftover.state = Leftover::None;
            return leftover;
        }
        ThrowLastError(PathOf(name));
    }
    // A lock held means a maker still at work; one free, a maker that ended before it finished,
    // where locks bind every maker. Still the file looked at once it is locked: a maker that made
    // it a moment ago and finds the lock taken makes it again.
    struct stat locked {};
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.Get(), &locked) != 0 ||
        !SameFile(locked, leftover.found)) {
        return leftover;
    }
    if (const int err = IsStill(name, locked); err == ENOENT) {
        leftover.state = Leftover::None;
        return leftover;
    } else if (err != 0) {
        return leftover;
    }
    if (!LocksBindEveryone() && ChangedWithin(locked, LeftoverAge())) {
        return leftover;
    }
    leftover.state = Leftover::Abandoned;
    leftover.found = locked;
    leftover.held = std::move(fd);
    return leftover;
}

void Folder::Sync(const File& fileOnIt) const {
    if (!readable_) {
        while (::syncfs(fileOnIt.Descriptor()) != 0) {
            if (errno != EINTR) {
                ThrowLastError(path_);
            }
        }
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
