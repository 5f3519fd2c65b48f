#pragma once

// What the listing benchmark's parts share: timing, resident memory, and fresh copies of the
// benchmark run for one measure each, so that nothing measured before counts.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

[[noreturn]] inline void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

inline double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Best(int rounds, const std::function<void()>& work) {
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        best = std::min(best, Seconds(work));
    }
    return best;
}

inline long ResidentKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kib = std::atol(line + 6);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kib;
}

// Waits for the child `child` to end.
inline void Reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            Fail("waitpid");
        }
    }
}

// Runs this benchmark again with `args` and gives what it printed; `seconds`, when given, is set
// to how long it ran.
inline std::string RunCopy(const std::vector<std::string>& args, double* seconds = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        Fail("pipe");
    }
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        Fail("fork");
    }
    if (child == 0) {
        // Qt's remarks on the offscreen platform are no figures.
        const int null = ::open("/dev/null", O_WRONLY);
        if (::dup2(pipeFds[1], STDOUT_FILENO) < 0 || null < 0 || ::dup2(null, STDERR_FILENO) < 0) {
            ::_exit(127);
        }
        std::vector<char*> argv{const_cast<char*>("listing_bench")};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        // This program again, found by its own link: its folder may have moved since it started.
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    (void)::close(pipeFds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, std::size_t(got));
    }
    (void)::close(pipeFds[0]);
    Reap(child);
    if (seconds != nullptr) {
        *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return out;
}

// The time `ls -1` takes to list `dir`, its output dropped.
inline double ListingCommandSeconds(const std::string& dir) {
    return Seconds([&] {
        const pid_t child = ::fork();
        if (child < 0) {
            Fail("fork");
        }
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
                ::_exit(127);
            }
            ::execlp("ls", "ls", "-1", dir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        Reap(child);
    });
}

inline const char* Verdict(bool met) {
    return met ? "meets" : "MISSES";
}

} // namespace bench
