#include "fileio/UniqueFd.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace pagewright {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

int UniqueFd::Release() noexcept {
    return std::exchange(fd_, -1);
}

int UniqueFd::Close() noexcept {
    const int fd = Release();
    if (fd < 0 || ::close(fd) == 0) {
        return 0;
    }
    // EINTR: the descriptor is already released, and closing again is never right.
    return errno;
}

} // namespace pagewright
