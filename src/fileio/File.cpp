#include "fileio/File.h"

#include "fileio/InOutError.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pagewright {

namespace {

// A read cut short by a signal is made again; a failure is thrown, never taken for the end.
template <typename ReadCall> std::size_t RetriedRead(ReadCall read, const std::string& path) {
    for (;;) {
        const ssize_t got = read();
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            ThrowLastError(path);
        }
    }
}
constexpr std::size_t kCopyBlockSize = 64 * 1024;
} // namespace

// The opens leave other programs free to read and to write the file: POSIX has no share modes.
// TryLock's advisory lock binds only programs that ask for it, as Pagewright itself does.

File File::OpenForReading(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen()) {
        ThrowLastError(path);
    }
    return File(std::move(fd), path);
}

File File::OpenRegularAt(int dirFd, const std::string& name, const std::string& path) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, 0) != 0) {
        ThrowLastError(path);
    }
    if (!S_ISREG(st.st_mode)) {
        throw InOutError(ErrorCode::AccessDenied);
    }
    // Should another kind of file take the name between the look and the open, O_NONBLOCK keeps
    // the open from waiting, and the second look refuses it; on a regular file it changes nothing.
    UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsOpen()) {
        ThrowLastError(path);
    }
    File file(std::move(fd), path);
    if (!S_ISREG(file.Status().st_mode)) {
        throw InOutError(ErrorCode::AccessDenied);
    }
    return file;
}

File File::CreateForWriting(const std::string& path) {
    // 0666 less the umask: an ordinary file, whatever the file of that name was before.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd.IsOpen()) {
        ThrowLastError(path);
    }
    return File(std::move(fd), path);
}

std::size_t File::Read(char* buffer, std::size_t size) {
    return RetriedRead([&] { return ::read(Descriptor(), buffer, size); }, path_);
}

std::size_t File::ReadAt(char* buffer, std::size_t size, std::uint64_t offset) const {
    return RetriedRead(
        [&] { return ::pread(Descriptor(), buffer, size, static_cast<off_t>(offset)); }, path_);
}

void File::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(Descriptor(), data, size);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowLastError(path_);
        }
        if (put == 0) {
            // The system took nothing and named no reason (seen on FUSE and network file systems);
            // as systemd's loop_write does, taken for an I/O error.
            ThrowError(EIO, path_);
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

void File::CopyContentOf(const File& from) {
    std::vector<char> block(kCopyBlockSize);
    std::uint64_t offset = 0;
    while (const std::size_t got = from.ReadAt(block.data(), block.size(), offset)) {
        Write(block.data(), got);
        offset += got;
    }
}

bool File::SameContentAs(const File& other) const {
    if (Status().st_size != other.Status().st_size) {
        return false;
    }
    std::vector<char> mine(kCopyBlockSize);
    std::vector<char> theirs(kCopyBlockSize);
    for (std::uint64_t offset = 0;;) {
        const std::size_t got = ReadAt(mine.data(), mine.size(), offset);
        std::size_t gotToo = 0;
        while (gotToo < got) {
            const std::size_t more =
                other.ReadAt(theirs.data() + gotToo, got - gotToo, offset + gotToo);
            if (more == 0) {
                return false;
            }
            gotToo += more;
        }
        if (got == 0) {
            return other.ReadAt(theirs.data(), 1, offset) == 0;
        }
        if (!std::equal(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(got),
                        theirs.begin())) {
            return false;
        }
        offset += got;
    }
}

File File::Duplicate() const {
    UniqueFd fd(::fcntl(Descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!fd.IsOpen()) {
        ThrowLastError(path_);
    }
    return File(std::move(fd), path_);
}

void File::Seek(std::uint64_t offset) {
    if (::lseek(Descriptor(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        ThrowLastError(path_);
    }
}

void File::Sync() {
    while (::fsync(Descriptor()) != 0) {
        if (errno != EINTR) {
            ThrowLastError(path_);
        }
    }
}

struct stat File::Status() const {
    struct stat st {};
    if (::fstat(Descriptor(), &st) != 0) {
        ThrowLastError(path_);
    }
    return st;
}

void File::ChangeMode(mode_t mode) {
    if (::fchmod(Descriptor(), mode) != 0) {
        ThrowLastError(path_);
    }
}

bool File::ChangeOwner(uid_t owner, gid_t group) {
    if (::fchown(Descriptor(), owner, group) == 0) {
        return true;
    }
    if (errno != EPERM) {
        ThrowLastError(path_);
    }
    return false;
}

bool File::TryLock() {
    while (::flock(Descriptor(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            ThrowLastError(path_);
        }
    }
    return true;
}

void File::Close() {
    // The descriptor is gone after close() whatever it returns, so EINTR is not retried.
    if (const int err = fd_.Close(); err != 0 && err != EINTR) {
        ThrowError(err, path_);
    }
}

FileSizeSignalIgnored::FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &before_);
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
    ::sigaction(SIGXFSZ, &before_, nullptr);
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace pagewright
