#pragma once

namespace pagewright {

// The one owner of an open file descriptor: a file, a folder or a listing holds one of these, and
// the descriptor is closed exactly once, when its owner goes or asks. Move only.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    // Closed quietly: a failure unwinding past an open descriptor has its own error to report.
    ~UniqueFd() { Close(); }

    int Get() const noexcept { return fd_; }
    bool IsOpen() const noexcept { return fd_ >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    int Release() noexcept;
    // Closes the descriptor: 0, else the errno of the close. Either way it is gone (Linux frees a
    // descriptor even when close reports an error, so closing it again could close another's).
    int Close() noexcept;

private:
    int fd_ = -1;
};

} // namespace pagewright
