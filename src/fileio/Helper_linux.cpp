#include "fileio/Helper_linux.h"

#include "fileio/FolderListing.h"
#include "fileio/InOutError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ; // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace pagewright {

namespace {

using Clock = std::chrono::steady_clock;

// The environment's mark of a helper: "<socket descriptor>:<the program's process id>".
constexpr const char* kHelperMark = "PAGEWRIGHT_FOLDER_HELPER";
// Its name, as ps shows it (the kernel keeps 15 characters of it: "pagewright-fold").
constexpr const char* kHelperName = "pagewright-folders";

// Bytes of the answer stream. Before the answer, one keep-alive byte whenever a call on the file
// system has answered after a while; then the answer's mark, its reply, and for a reading the
// sizes and contents of FolderEntries.
constexpr char kKeepAlive = '.';
constexpr char kAnswerMark = 'R';
// How often at most the helper says that it is still at work.
constexpr auto kKeepAliveEvery = std::chrono::milliseconds(100);
// How often a waiting call gives the window its turn.
constexpr std::chrono::milliseconds kWaitSlice{20};
// How long the helper, done with a request, and the program, waiting for an answer, look for the
// next bytes before they sleep (AwaitBriefly).
constexpr std::chrono::microseconds kHelperSpin{1000};
constexpr std::chrono::microseconds kProgramSpin{200};

struct EntrySizes {
    std::uint64_t nameBytes = 0;
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t unanswered = 0;
};

// The C library raises its threshold for mapping a large block each time one is freed, so after
// a re-read the next reading's buffers come from the heap, where freed ones stay as holes, and
// memory grows with each re-read of a large folder. At a fixed threshold (its default) every
// large buffer is mapped, and given back to the system when freed.
bool MapLargeBlocks() {
    return ::mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
}

void MapLargeBlocksOnce() {
    static const bool kMapped = MapLargeBlocks();
    (void)kMapped;
}

FolderWaitHook& WaitHook() {
    static FolderWaitHook hook;
    return hook;
}

std::string SecondsText(std::chrono::milliseconds limit) {
    const auto whole = limit.count() / 1000;
    const auto tenths = limit.count() % 1000 / 100;
    return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : "") + " s";
}

// ---- In the helper. ----

// Sends the parts in one go where they fit the socket, so that the program wakes once for a
// small answer; `passFd`, when open, goes with the first bytes.
bool SendAll(int socket, std::vector<iovec> parts, int passFd = -1) {
    std::erase_if(parts, [](const iovec& part) { return part.iov_len == 0; });
    std::size_t first = 0;
    while (first < parts.size()) {
        msghdr message{};
        message.msg_iov = parts.data() + first;
        message.msg_iovlen = std::min<std::size_t>(parts.size() - first, IOV_MAX);
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (passFd >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &passFd, sizeof passFd);
        }
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        passFd = -1; // it went with the first bytes
        auto done = std::size_t(sent);
        while (first < parts.size() && done >= parts[first].iov_len) {
            done -= parts[first].iov_len;
            ++first;
        }
        if (first < parts.size()) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
    return true;
}

template <typename Data> iovec Part(const Data* data, std::size_t count = 1) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): sendmsg only reads it
    return {const_cast<Data*>(data), count * sizeof(Data)};
}

bool ReceiveAll(int socket, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(socket, bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= std::size_t(got);
    }
    return true;
}

// The answer of one request, written to the program's socket.
class SocketSink final : public AnswerSink {
public:
    explicit SocketSink(int socket) : socket_(socket), last_(Clock::now()) {}

    void Answered() override {
        const auto now = Clock::now();
        if (now - last_ >= kKeepAliveEvery && ok_) {
            ok_ = SendAll(socket_, {Part(&kKeepAlive)});
            last_ = now;
        }
    }

    void Finish(const FolderReply& reply, FolderEntries&& entries, UniqueFd folder) override {
        finished_ = true;
        const EntrySizes sizes{entries.names.size(), entries.files.size(), entries.folders.size(),
                               entries.unanswered.size()};
        std::vector<iovec> parts{Part(&kAnswerMark), Part(&reply)};
        if (reply.outcome == FolderOutcome::Read) {
            parts.insert(parts.end(), {Part(&entries.stamp), Part(&sizes),
                                       Part(entries.names.data(), entries.names.size()),
                                       Part(entries.files.data(), entries.files.size()),
                                       Part(entries.folders.data(), entries.folders.size()),
                                       Part(entries.unanswered.data(), entries.unanswered.size())});
        }
        ok_ = ok_ && SendAll(socket_, std::move(parts), folder.Get());
    }

    bool Ok() const { return ok_; }
    bool Finished() const { return finished_; }

private:
    int socket_;
    Clock::time_point last_;
    bool ok_ = true;
    bool finished_ = false;
};

// Waits a moment for the data before sleeping on it: on many machines a process woken on another
// processor starts tens of microseconds later, more than a small folder takes to read.
void AwaitBriefly(int socket, std::chrono::microseconds spin) {
    const auto until = Clock::now() + spin;
    pollfd ready{socket, POLLIN, 0};
    while (::poll(&ready, 1, 0) == 0 && Clock::now() < until) {
    }
}

// A request as it crosses the socket: this, then the path.
struct RequestHead {
    FolderStep step = FolderStep::Check;
    FolderStamp before;
    std::uint32_t pathLength = 0;
};

bool ReceiveRequest(int socket, FolderRequest& request) {
    AwaitBriefly(socket, kHelperSpin);
    RequestHead head;
    if (!ReceiveAll(socket, &head, sizeof head)) {
        return false;
    }
    request.step = head.step;
    request.before = head.before;
    request.path.resize(head.pathLength);
    return ReceiveAll(socket, request.path.data(), head.pathLength);
}

// The helper's start: while the binary starts, before main, when the environment carries the
// mark. Never returns there.
bool ServeIfMarked() {
    const char* mark = std::getenv(kHelperMark);
    if (mark == nullptr) {
        return false;
    }
    int socket = -1;
    long parent = -1;
    char colon = 0;
    const bool parsed = std::sscanf(mark, "%d%c%ld", &socket, &colon, &parent) == 3 && colon == ':';
    ::unsetenv(kHelperMark);
    struct stat st {};
    ucred maker{};
    socklen_t makerSize = sizeof maker;
    // The socket's maker tells a helper from a binary started with a mark of someone else's (a
    // mark left in the environment it was given): that one runs as itself.
    if (!parsed || ::fstat(socket, &st) != 0 || !S_ISSOCK(st.st_mode) ||
        ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &maker, &makerSize) != 0 ||
        long(maker.pid) != parent) {
        return false;
    }
    // A program that ended while its helper started has nothing left to serve; the helper must
    // not go on into main, which would start the program a second time, with a window of its
    // own. From here on the kernel ends the helper with the program.
    if (long(::getppid()) != parent || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
        long(::getppid()) != parent) {
        ::_exit(0);
    }
    ::prctl(PR_SET_NAME, kHelperName); // else "exe", from /proc/self/exe
    // Only the socket stays open; 0 to 2 lead nowhere, so that no file opened here takes them.
    const int keep = socket;
    if (keep > 0) {
        ::syscall(SYS_close_range, 0U, unsigned(keep) - 1, 0U);
    }
    ::syscall(SYS_close_range, unsigned(keep) + 1, ~0U, 0U);
    for (int fd = 0; fd < 3; ++fd) {
        if (fd != keep && ::fcntl(fd, F_GETFD) < 0) {
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0 && null != fd) {
                // Best effort: a standard descriptor left closed only loses the helper's remarks.
                (void)::dup2(null, fd);
                (void)::close(null);
            }
        }
    }
    MapLargeBlocks();
    if (::chdir("/") != 0) { // holds no mount busy
        ::_exit(1);
    }
    ServeFolderRequests(keep);
    ::_exit(0);
}

[[maybe_unused]] const bool kServed = ServeIfMarked();

// ---- In the program. ----

// Helpers that were ended, or lost, but have not been waited for: a helper stuck in the kernel
// cannot be, until its call ends. Each start waits for those that can be.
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

struct HelperProcess {
    pid_t pid = -1;
    pid_t owner = -1; // the process that started it: a copy of the program (fork) has none
    UniqueFd socket;
};

std::optional<HelperProcess>& Current() {
    static std::optional<HelperProcess> helper;
    return helper;
}

bool& InUse() {
    static bool inUse = false;
    return inUse;
}

// Starts a helper: none where no process can be made.
std::optional<HelperProcess> StartHelper() {
    WaitForEnded();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return std::nullopt;
    }
    UniqueFd mine(fds[0]);
    UniqueFd theirs(fds[1]);
    const int target = theirs.Get() == 3 ? 4 : 3;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return std::nullopt;
    }
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return std::nullopt;
    }
    ::posix_spawn_file_actions_adddup2(&actions, theirs.Get(), target);
    // No handler or mask of the program's in the helper.
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string markEntry =
        std::string(kHelperMark) + '=' + std::to_string(target) + ':' + std::to_string(::getpid());
    std::vector<char*> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, kHelperMark, std::strlen(kHelperMark)) != 0) {
            environment.push_back(*entry);
        }
    }
    environment.push_back(markEntry.data());
    environment.push_back(nullptr);
    std::string name = kHelperName;
    char* arguments[] = {name.data(), nullptr};
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, arguments, environment.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        return std::nullopt;
    }
    return HelperProcess{pid, ::getpid(), std::move(mine)};
}

// The helper for the next request, started if there is none: nullptr where none can be made.
HelperProcess* TheHelper() {
    std::optional<HelperProcess>& helper = Current();
    if (helper && helper->owner != ::getpid()) {
        helper.reset(); // the parent's, inherited by fork: closing our copy leaves it be
    }
    if (!helper) {
        helper = StartHelper();
    }
    return helper ? &*helper : nullptr;
}

// Lets the helper go: ended first when `end`, else it has gone by itself.
void DropHelper(bool end) {
    std::optional<HelperProcess>& helper = Current();
    if (!helper) {
        return;
    }
    if (end) {
        // A helper that has already ended (ESRCH) is what was wanted.
        (void)::kill(helper->pid, SIGKILL);
    }
    LeaveToEnd(helper->pid);
    helper.reset();
}

struct HelperGone {}; // it ended before it had answered

// Reads the helper's answer stream: waits within the limit, passing the wait hook its turn.
class Receiver {
public:
    Receiver(int socket, const std::string& subject)
        : socket_(socket), subject_(subject), started_(Clock::now()), lastAnswer_(started_),
          lastTurn_(started_) {}

    // Reads `size` bytes; HelperGone when the stream ends first.
    void Read(void* data, std::size_t size) {
        auto* bytes = static_cast<char*>(data);
        while (size > 0) {
            const std::size_t staged = std::min(size, end_ - begin_);
            std::memcpy(bytes, buffer_ + begin_, staged);
            begin_ += staged;
            bytes += staged;
            size -= staged;
            if (size == 0) {
                break;
            }
            // Large parts go straight to where they are kept.
            if (size >= sizeof buffer_) {
                const std::size_t got = Receive(bytes, size);
                bytes += got;
                size -= got;
            } else {
                begin_ = 0;
                end_ = Receive(buffer_, sizeof buffer_);
            }
        }
    }

    char ReadMark() {
        for (;;) {
            char mark = 0;
            Read(&mark, 1);
            if (mark != kKeepAlive) {
                return mark;
            }
        }
    }

    UniqueFd TakeFolder() { return std::move(folder_); }
    bool FolderLost() const { return folderLost_; }

private:
    std::size_t Receive(char* into, std::size_t size) {
        for (;;) {
            WaitForData();
            iovec part{into, size};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t got = ::recvmsg(socket_, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                throw HelperGone{};
            }
            if ((message.msg_flags & MSG_CTRUNC) != 0) {
                folderLost_ = true; // no descriptor was left to take it
            }
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
                 header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
                    folder_ = UniqueFd(fd);
                }
            }
            lastAnswer_ = Clock::now();
            return std::size_t(got);
        }
    }

    // The window's turn comes every slice of the wait, also while a large folder's answers keep
    // coming, so that it repaints and takes Exit during a long read too.
    void GiveTurnIfDue() {
        const auto now = Clock::now();
        if (now - lastTurn_ < kWaitSlice) {
            return;
        }
        lastTurn_ = now;
        if (const FolderWaitHook& hook = WaitHook()) {
            hook(std::chrono::duration_cast<std::chrono::milliseconds>(now - started_));
        }
    }

    void WaitForData() {
        GiveTurnIfDue();
        AwaitBriefly(socket_, kProgramSpin);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                                  lastAnswer_ + kFolderAnswerLimit - Clock::now())
                                  .count();
            pollfd ready{socket_, POLLIN, 0};
            const int got =
                left > 0 ? ::poll(&ready, 1, int(std::min<long long>(left, kWaitSlice.count())))
                         : 0;
            if (got > 0) {
                return;
            }
            if (got < 0 && errno != EINTR) {
                throw ErrorFromErrno(errno);
            }
            if (got == 0 && left <= 0) {
                DropHelper(true);
                throw InOutError(ErrorCode::NotReady, InOutErrorText(ErrorCode::NotReady) + ": " +
                                                          subject_ + " did not answer within " +
                                                          SecondsText(kFolderAnswerLimit));
            }
            GiveTurnIfDue();
        }
    }

    int socket_;
    const std::string& subject_;
    Clock::time_point started_;
    Clock::time_point lastAnswer_;
    Clock::time_point lastTurn_;
    char buffer_[16 * 1024];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    UniqueFd folder_;
    bool folderLost_ = false;
};

template <typename Span> void ReadSpans(Receiver& in, std::vector<Span>& spans, std::uint64_t n) {
    spans.resize(std::size_t(n));
    in.Read(spans.data(), spans.size() * sizeof(Span));
}

// One request to the helper: its answer, or nothing when it ended first.
std::optional<FolderAnswer> AskHelper(HelperProcess& helper, const FolderRequest& request,
                                      const std::string& subject) {
    std::string path = request.path;
    if (!path.starts_with('/')) {
        // The helper works in a folder of its own: the program's, as the kernel keeps it.
        path = "/proc/" + std::to_string(::getpid()) + "/cwd/" + path;
    }
    const RequestHead head{request.step, request.before, std::uint32_t(path.size())};
    if (!SendAll(helper.socket.Get(), {Part(&head), Part(path.data(), path.size())})) {
        return std::nullopt;
    }
    try {
        Receiver in(helper.socket.Get(), subject);
        if (in.ReadMark() != kAnswerMark) {
            DropHelper(true);
            throw InOutError(ErrorCode::GeneralFailure);
        }
        FolderAnswer answer;
        in.Read(&answer.reply, sizeof answer.reply);
        if (answer.reply.outcome == FolderOutcome::Read) {
            EntrySizes sizes;
            in.Read(&answer.entries.stamp, sizeof answer.entries.stamp);
            in.Read(&sizes, sizeof sizes);
            // Each buffer made at its final size once: re-reading a large folder leaves no
            // spare capacity, and no pieces of grown buffers behind.
            answer.entries.names.resize(std::size_t(sizes.nameBytes));
            in.Read(answer.entries.names.data(), answer.entries.names.size());
            ReadSpans(in, answer.entries.files, sizes.files);
            ReadSpans(in, answer.entries.folders, sizes.folders);
            ReadSpans(in, answer.entries.unanswered, sizes.unanswered);
        }
        answer.folder = in.TakeFolder();
        const bool needsFolder = answer.reply.outcome == FolderOutcome::Read ||
                                 answer.reply.outcome == FolderOutcome::Unchanged;
        if (needsFolder && !answer.folder.IsOpen()) {
            // The descriptor could not be taken: none was left to spare.
            answer.reply = FolderReply{FolderOutcome::Failed, in.FolderLost() ? EMFILE : EIO};
        }
        return answer;
    } catch (const HelperGone&) {
        return std::nullopt;
    } catch (...) {
        // Stopped in the middle of the answer (the wait hook threw): the rest would be taken
        // for the next answer.
        DropHelper(true);
        throw;
    }
}

// In the program itself: the wait hook has its turn between calls, never during one.
class InProcessSink final : public AnswerSink {
public:
    explicit InProcessSink(FolderAnswer& answer) : answer_(answer), started_(Clock::now()) {
        lastTurn_ = started_;
    }

    void Answered() override {
        const auto now = Clock::now();
        if (now - lastTurn_ >= kWaitSlice) {
            lastTurn_ = now;
            if (const FolderWaitHook& hook = WaitHook()) {
                hook(std::chrono::duration_cast<std::chrono::milliseconds>(now - started_));
            }
        }
    }

    void Finish(const FolderReply& reply, FolderEntries&& entries, UniqueFd folder) override {
        answer_.reply = reply;
        answer_.entries = std::move(entries);
        answer_.folder = std::move(folder);
    }

private:
    FolderAnswer& answer_;
    Clock::time_point started_;
    Clock::time_point lastTurn_;
};

} // namespace

void ServeFolderRequests(int socket) {
    for (;;) {
        FolderRequest request;
        if (!ReceiveRequest(socket, request)) {
            return; // the program has gone, or let this helper go
        }
        SocketSink sink(socket);
        try {
            AnswerFolderRequest(request, sink, true);
        } catch (const std::bad_alloc&) {
            if (!sink.Finished()) {
                sink.Finish(FolderReply{FolderOutcome::Failed, ENOMEM}, {}, {});
            }
        } catch (const std::system_error& error) {
            if (!sink.Finished()) {
                sink.Finish(FolderReply{FolderOutcome::Failed, error.code().value()}, {}, {});
            }
        }
        if (!sink.Ok() || !sink.Finished()) {
            return;
        }
    }
}

FolderAnswer AskFolderHelper(const FolderRequest& request, const std::string& subject) {
    MapLargeBlocksOnce();
    // The wait hook may not read a folder: the answer under way would be lost in the middle.
    static bool asking = false;
    if (asking) {
        throw std::logic_error("a folder was read from within the folder wait hook");
    }
    asking = true;
    const struct Done {
        ~Done() { asking = false; }
    } done;
    // A helper that ends before it answers (killed from outside, out of memory) is replaced
    // once; the program reads the folder itself where none will answer.
    for (int tries = 0; tries < 2; ++tries) {
        HelperProcess* helper = TheHelper();
        if (helper == nullptr) {
            break;
        }
        if (std::optional<FolderAnswer> answer = AskHelper(*helper, request, subject)) {
            InUse() = true;
            return std::move(*answer);
        }
        DropHelper(false);
    }
    InUse() = false;
    FolderAnswer answer;
    InProcessSink sink(answer);
    AnswerFolderRequest(request, sink, false);
    return answer;
}

void StartFolderHelper() {
    MapLargeBlocksOnce();
    TheHelper();
}

bool FolderHelperInUse() {
    return InUse();
}

FolderWaitHook SetFolderWaitHook(FolderWaitHook hook) {
    return std::exchange(WaitHook(), std::move(hook));
}

} // namespace pagewright
