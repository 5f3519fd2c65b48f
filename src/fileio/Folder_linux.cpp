#include "fileio/Folder.h"
#include "fileio/InOutError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <utility>

namespace pagewright {

namespace {

constexpr int kHiddenNameTries = 100;

std::string FreshHiddenName() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Drawn from the system each time: processes forked from one another share no sequence.
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = ".pagewright-";
    for (int i = 0; i < 6; ++i) {
        name += kLetters[pick(random)];
    }
    return name;
}

// The unnamed file's own entry under /proc, through which it can be linked without privilege.
std::string ProcNameOf(const File& file) {
    return "/proc/self/fd/" + std::to_string(file.Descriptor());
}

} // namespace

Folder Folder::Open(const std::string& path) {
    bool readable = true;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        // A folder that may be entered but not listed is still reached through a descriptor.
        readable = false;
        fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        throw InOutError(errno == ENOENT ? 3 : ErrorCodeFromErrno(errno, path));
    }
    return Folder(fd, path, readable);
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), readable_(other.readable_) {
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        readable_ = other.readable_;
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string Folder::PathOf(const std::string& name) const {
    return path_ + (path_.back() == '/' ? "" : "/") + name;
}

struct stat Folder::Status() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ThrowLastError(path_);
    }
    return st;
}

int Folder::Look(const std::string& name, struct stat& st, bool followLink) const {
    return ::fstatat(fd_, name.c_str(), &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

File Folder::OpenRegularForReading(const std::string& name) const {
    return File::OpenRegularAt(fd_, name, PathOf(name));
}

File Folder::CreateNewFile(std::string& hiddenName) const {
    hiddenName.clear();
    const int unnamed = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        File file = File::Adopt(unnamed, path_);
        struct stat st {};
        if (::stat(ProcNameOf(file).c_str(), &st) == 0) {
            return file;
        }
        // Without /proc an unnamed file could never be given a name.
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS) {
        ThrowLastError(path_ + "/");
    }
    for (int tries = 0;; ++tries) {
        std::string name = FreshHiddenName();
        const int fd =
            ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            hiddenName = std::move(name);
            return File::Adopt(fd, PathOf(hiddenName));
        }
        if (errno != EEXIST || tries == kHiddenNameTries) {
            ThrowLastError(PathOf(name));
        }
    }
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
    if (::linkat(file.Descriptor(), "", fd_, name.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    if (errno != ENOENT && errno != EPERM) {
        return errno;
    }
    return ::linkat(AT_FDCWD, ProcNameOf(file).c_str(), fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
}

int Folder::PutOver(const File& file, std::string& hiddenName, const std::string& name) const {
    // An unnamed file cannot replace a name: it gets a hidden one first, an instant before.
    for (int tries = 0; hiddenName.empty(); ++tries) {
        std::string hidden = FreshHiddenName();
        std::string none;
        if (const int err = Name(file, none, hidden); err == 0) {
            hiddenName = std::move(hidden);
        } else if (err != EEXIST || tries == kHiddenNameTries) {
            return err;
        }
    }
    if (const int err = RenameReplacing(hiddenName, *this, name); err != 0) {
        return err;
    }
    hiddenName.clear();
    return 0;
}

int Folder::LinkNoReplace(const std::string& name, const Folder& to,
                          const std::string& toName) const {
    // No AT_SYMLINK_FOLLOW: the new name is a second name of the very file `name` is.
    return ::linkat(fd_, name.c_str(), to.fd_, toName.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::RenameReplacing(const std::string& name, const Folder& to,
                            const std::string& toName) const {
    return ::renameat(fd_, name.c_str(), to.fd_, toName.c_str()) == 0 ? 0 : errno;
}

int Folder::RenameNoReplace(const std::string& name, const Folder& to,
                            const std::string& toName) const {
    if (::renameat2(fd_, name.c_str(), to.fd_, toName.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // EINVAL: the file system does not know the flag; ENOSYS: the kernel does not.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A link refuses an existing name as the flag would; the old name then goes.
    const int linkErr = LinkNoReplace(name, to, toName);
    if (linkErr == 0) {
        if (::unlinkat(fd_, name.c_str(), 0) != 0) {
            const int err = errno;
            ::unlinkat(to.fd_, toName.c_str(), 0);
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

int Folder::RenameReplacingIfStill(const std::string& name, const struct stat& made,
                                   const Folder& to, const std::string& toName) const {
    if (const int err = IsStill(name, made); err != 0) {
        return err;
    }
    return RenameReplacing(name, to, toName);
}

int Folder::RemoveIfStill(const std::string& name, const struct stat& made) const {
    if (const int err = IsStill(name, made); err != 0) {
        return err;
    }
    return ::unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : errno;
}

int Folder::IsStill(const std::string& name, const struct stat& made) const {
    struct stat st {};
    if (const int err = Look(name, st, false); err != 0) {
        return err;
    }
    return st.st_dev == made.st_dev && st.st_ino == made.st_ino ? 0 : ESTALE;
}

void Folder::Sync() const {
    if (!readable_) {
        ::sync();
        return;
    }
    while (::fsync(fd_) != 0) {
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
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK || err == EXDEV;
}

} // namespace pagewright
