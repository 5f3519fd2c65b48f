#pragma once

// slowfs (slowfs.cpp) mounted for a test or the benchmark, in a mount namespace of the caller's
// own, so that nothing outside it sees the mount, and released whatever happens: the daemon is
// killed, which fails every request waiting on it, and ends with its caller.

#include "MountNamespace.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pagewright::testing {

// The slowfs program the build made: PAGEWRIGHT_SLOWFS in the tests' environment, or where the
// benchmark was told it is; empty when there is none.
inline std::string SlowFsProgram() {
    if (const char* program = std::getenv("PAGEWRIGHT_SLOWFS"); program != nullptr) {
        return program;
    }
#ifdef PAGEWRIGHT_SLOWFS_PROGRAM
    return PAGEWRIGHT_SLOWFS_PROGRAM;
#else
    return {};
#endif
}

// One slowfs mount. Mount() starts the daemon; the destructor ends it and unmounts.
class SlowMount {
public:
    // `options` as slowfs takes them ("--delay-ms", "300", "--hang", ...).
    SlowMount(std::string dir, std::vector<std::string> options)
        : dir_(std::move(dir)), options_(std::move(options)) {}
    SlowMount(const SlowMount&) = delete;
    SlowMount& operator=(const SlowMount&) = delete;
    ~SlowMount() { Release(); }

    // Mounts it on its folder (made if missing): nothing, or why it cannot be done.
    std::string Mount() {
        const std::string program = SlowFsProgram();
        if (program.empty()) {
            return "slowfs was not built (libfuse3-dev is not installed)";
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            return "/dev/fuse cannot be opened here: " + std::string(std::strerror(errno));
        }
        (void)::mkdir(dir_.c_str(), 0755);
        const std::string ready = dir_ + ".ready";
        const std::string log = dir_ + ".log";
        (void)::unlink(ready.c_str());
        (void)::unlink(StatsFile().c_str());
        std::vector<std::string> args{program,   dir_,        "--ready",          ready,
                                      "--stats", StatsFile(), "--die-with-parent"};
        args.insert(args.end(), options_.begin(), options_.end());
        pid_ = ::fork();
        if (pid_ < 0) {
            return "cannot start slowfs: " + std::string(std::strerror(errno));
        }
        if (pid_ == 0) {
            std::vector<char*> argv;
            argv.reserve(args.size() + 1);
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out >= 0) {
                (void)::dup2(out, STDOUT_FILENO);
                (void)::dup2(out, STDERR_FILENO);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        for (int tries = 0; tries < 500; ++tries) {
            struct stat st {};
            if (::stat(ready.c_str(), &st) == 0 && st.st_size > 0) {
                deviceId_ = DeviceIdInMountTable();
                return {};
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                std::ifstream in(log);
                std::stringstream text;
                text << in.rdbuf();
                return "slowfs could not mount: " + text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Release();
        return "slowfs did not mount within 5 s";
    }

    // From now on no request is answered (SIGUSR1), or every one again (SIGUSR2).
    void Hang() const { Signal(SIGUSR1); }
    void Answer() const { Signal(SIGUSR2); }

    // Ends the daemon, which fails every request still waiting on it, and unmounts.
    void Release() {
        if (pid_ > 0) {
            Abort();
            (void)::kill(pid_, SIGKILL);
            (void)::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            (void)::umount2(dir_.c_str(), MNT_DETACH);
        }
    }

    const std::string& Dir() const { return dir_; }

    // How many requests of a kind ("lookup", "readdir", "opendir", ...) it has answered so far.
    unsigned Answered(const std::string& kind) const {
        std::ifstream stats(StatsFile());
        std::string name;
        unsigned count = 0;
        while (stats >> name >> count) {
            if (name == kind) {
                return count;
            }
        }
        return 0;
    }

private:
    std::string StatsFile() const { return dir_ + ".stats"; }

    // The daemon takes a signal only when it next runs, which on a busy machine may be after the
    // test's next request: so the signal counts as sent once it is no longer pending.
    void Signal(int signal) const {
        if (::kill(pid_, signal) != 0) {
            return; // the daemon has ended: there is no state left to change
        }
        const unsigned long long bit = 1ULL << (signal - 1);
        for (int i = 0; i < 5000 && Pending(bit); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    bool Pending(unsigned long long bit) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
                if ((std::stoull(line.substr(7), nullptr, 16) & bit) != 0) {
                    return true;
                }
            }
        }
        return false;
    }

    // The device of the mount, "major:minor", read from the mount table: the mount itself may
    // not be looked at once it hangs.
    std::string DeviceIdInMountTable() const {
        std::ifstream table("/proc/self/mountinfo");
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string id;
            std::string parent;
            std::string device;
            std::string root;
            std::string point;
            fields >> id >> parent >> device >> root >> point;
            if (point == dir_) {
                return device;
            }
        }
        return {};
    }

    // Where the kernel's FUSE control file system is mounted, its abort file fails every waiting
    // request at once, even before the daemon is gone.
    void Abort() const {
        const std::size_t colon = deviceId_.find(':');
        if (colon == std::string::npos) {
            return;
        }
        std::ofstream abort("/sys/fs/fuse/connections/" + deviceId_.substr(colon + 1) + "/abort");
        abort << "1";
    }

    std::string dir_;
    std::vector<std::string> options_;
    pid_t pid_ = -1;
    std::string deviceId_;
};

} // namespace pagewright::testing
