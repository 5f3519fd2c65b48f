#include "fileio/Helper_linux.h"

#include "fileio/FolderListing.h"
#include "fileio/InOutError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace pagewright {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kHeaderSize = 3; // tag, then the payload's length in two bytes
// The pipe holds this much, so that a large folder's names flow without the helper waiting for
// the program at every few pages.
constexpr int kPipeSize = 1 << 20;
constexpr std::size_t kReadBlock = 1 << 16;

// Helpers that were ended, or finished, but have not been waited for: a helper stuck in the
// kernel cannot be, until its call ends. Each start waits for those that can be.
std::mutex endedMutex;
std::vector<pid_t> ended;

void WaitForEnded() {
    const std::lock_guard lock(endedMutex);
    std::erase_if(ended, [](pid_t pid) {
        const pid_t got = ::waitpid(pid, nullptr, WNOHANG);
        return got == pid || (got < 0 && errno == ECHILD);
    });
}

void LeaveToEnd(pid_t pid) {
    const pid_t got = ::waitpid(pid, nullptr, WNOHANG);
    if (got == pid || (got < 0 && errno == ECHILD)) {
        return;
    }
    const std::lock_guard lock(endedMutex);
    ended.push_back(pid);
}

// A copy of the calling process, as fork makes, that shares `flags` with it. Made with the raw
// call, as the C library's fork would share no current folder.
pid_t Clone(unsigned long flags) noexcept {
    return pid_t(::syscall(SYS_clone, flags | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

// In a new helper, or a copy of one: it ends when the process that made it does, and sees that
// one end already if it did before this call.
void EndWithParent(pid_t parent) noexcept {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        ::_exit(1);
    }
}

// Closes every descriptor but `keep`: a helper stuck in the kernel then holds none of the
// program's files, nor the pipes its caller reads its output from.
void CloseAllBut(int keep) noexcept {
    const auto closeRange = [](unsigned first, unsigned last) {
        if (first > last) {
            return;
        }
        if (::syscall(SYS_close_range, first, last, 0) == 0) {
            return;
        }
        rlimit limit{};
        const unsigned highest =
            ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                ? unsigned(std::min<rlim_t>(limit.rlim_cur, 1U << 20))
                : 1U << 16;
        for (unsigned fd = first; fd <= last && fd < highest; ++fd) {
            ::close(int(fd));
        }
    };
    if (keep > 0) {
        closeRange(0, unsigned(keep) - 1);
    }
    closeRange(unsigned(keep) + 1, ~0U);
}

[[noreturn]] void RunHelper(Helper::Work work, const void* job, int out, pid_t parent) noexcept {
    EndWithParent(parent);
    CloseAllBut(out);
    AnswerWriter answers(out);
    work(job, answers);
    answers.Flush();
    ::_exit(0);
}

FolderWaitHook& WaitHook() {
    static FolderWaitHook hook;
    return hook;
}

// How often a waiting call gives the window its turn.
constexpr std::chrono::milliseconds kWaitSlice{20};

std::string SecondsText(std::chrono::milliseconds limit) {
    const auto whole = limit.count() / 1000;
    const auto tenths = limit.count() % 1000 / 100;
    return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : "") + " s";
}

} // namespace

bool AnswerWriter::Put(char tag, const void* payload, std::size_t size) noexcept {
    if (size > kLargestPayload || (used_ + kHeaderSize + size > kCapacity && !Flush())) {
        return false;
    }
    const auto length = std::uint16_t(size);
    buffer_[used_] = tag;
    std::memcpy(buffer_ + used_ + 1, &length, sizeof length);
    if (size > 0) {
        std::memcpy(buffer_ + used_ + kHeaderSize, payload, size);
    }
    used_ += kHeaderSize + size;
    return true;
}

bool AnswerWriter::Flush() noexcept {
    // Up to PIPE_BUF bytes go into a pipe in one piece, or not at all.
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t put = ::write(fd_, buffer_ + done, used_ - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += std::size_t(put);
    }
    used_ = 0;
    return true;
}

pid_t StartHelperCopy() noexcept {
    const pid_t parent = ::getpid();
    const pid_t pid = Clone(0);
    if (pid == 0) {
        EndWithParent(parent);
    }
    return pid;
}

Helper::Helper(Work work, const void* job, std::string subject) : subject_(std::move(subject)) {
    WaitForEnded();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw InOutError(ErrorCodeFromErrno(errno));
    }
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    ::fcntl(readEnd.Get(), F_SETPIPE_SZ, kPipeSize); // a smaller pipe only costs time
    // The helper starts with every signal blocked: no handler of the program's may run in it.
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t parent = ::getpid();
    const pid_t pid = Clone(CLONE_FS);
    if (pid == 0) {
        RunHelper(work, job, writeEnd.Get(), parent);
    }
    const int err = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) {
        throw InOutError(ErrorCodeFromErrno(err));
    }
    pid_ = pid;
    answers_ = std::move(readEnd);
    buffer_.resize(kReadBlock * 2);
}

Helper::~Helper() {
    if (pid_ <= 0) {
        return;
    }
    if (!finished_) {
        ::kill(pid_, SIGKILL);
    }
    LeaveToEnd(pid_);
}

bool Helper::Next(Answer& answer) {
    for (;;) {
        const std::size_t waiting = end_ - begin_;
        if (waiting >= kHeaderSize) {
            std::uint16_t length = 0;
            std::memcpy(&length, buffer_.data() + begin_ + 1, sizeof length);
            if (waiting >= kHeaderSize + length) {
                answer.tag = buffer_[begin_];
                answer.payload = {buffer_.data() + begin_ + kHeaderSize, length};
                begin_ += kHeaderSize + length;
                return true;
            }
        }
        if (finished_) {
            if (waiting != 0) {
                throw InOutError(ErrorCode::GeneralFailure); // it ended within an answer
            }
            return false;
        }
        if (!ReadMore()) {
            finished_ = true;
        }
    }
}

bool Helper::ReadMore() {
    if (buffer_.size() - end_ < kReadBlock) {
        std::copy(buffer_.begin() + std::ptrdiff_t(begin_), buffer_.begin() + std::ptrdiff_t(end_),
                  buffer_.begin());
        end_ -= begin_;
        begin_ = 0;
        if (buffer_.size() - end_ < kReadBlock) {
            buffer_.resize(end_ + kReadBlock);
        }
    }
    const auto started = Clock::now();
    const auto deadline = started + kFolderAnswerLimit;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{answers_.Get(), POLLIN, 0};
        const int got =
            left > 0 ? ::poll(&ready, 1, int(std::min<long long>(left, kWaitSlice.count()))) : 0;
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0 && left > kWaitSlice.count()) {
            if (const FolderWaitHook& hook = WaitHook()) {
                hook(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
            }
            continue;
        }
        if (got == 0) {
            ::kill(pid_, SIGKILL);
            throw InOutError(ErrorCode::NotReady, InOutErrorText(ErrorCode::NotReady) + ": " +
                                                      subject_ + " did not answer within " +
                                                      SecondsText(kFolderAnswerLimit));
        }
        if (got < 0) {
            throw InOutError(ErrorCodeFromErrno(errno));
        }
        const ssize_t read = ::read(answers_.Get(), buffer_.data() + end_, buffer_.size() - end_);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            throw InOutError(ErrorCodeFromErrno(errno));
        }
        end_ += std::size_t(read);
        return read > 0;
    }
}

FolderWaitHook SetFolderWaitHook(FolderWaitHook hook) {
    return std::exchange(WaitHook(), std::move(hook));
}

} // namespace pagewright
