#include "fileio/File.h"

#include "fileio/InOutError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace pagewright {

// Both opens leave other programs free to read and to write the file: POSIX has no share modes,
// and advisory locks would bind only programs that ask for them, so none is taken.

File File::OpenForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        ThrowLastError(path);
    }
    return File(fd, path);
}

File File::CreateForWriting(const std::string& path) {
    // 0666 less the umask: an ordinary file, whatever the file of that name was before.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        ThrowLastError(path);
    }
    return File(fd, path);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t File::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            ThrowLastError(path_);
        }
    }
}

void File::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd_, data, size);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowLastError(path_);
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

void File::Seek(std::uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        ThrowLastError(path_);
    }
}

void File::Close() {
    if (fd_ < 0) {
        return;
    }
    const int fd = std::exchange(fd_, -1);
    // The descriptor is gone after close() whatever it returns, so EINTR is not retried.
    if (::close(fd) != 0 && errno != EINTR) {
        ThrowLastError(path_);
    }
}

} // namespace pagewright
