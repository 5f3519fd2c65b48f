#pragma once

// The one way the tests run a case in a child process, and as an unprivileged user: permission
// checks never stop the superuser, and CI runs the suite as root. The core's tests run a function
// in a forked child (InChild); the window's tests, whose process has Qt's threads, start a fresh
// copy of the test program in that child (tests/lists/Unprivileged.h), as only a fresh program
// may use Qt after a fork. Standard C++ and POSIX only, so both kinds of test include it.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pagewright::testing {

// The unprivileged user and group the tests drop to when run as root ("nobody").
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Gives up root for nobody, with no supplementary groups; a user who is not root already is
// unprivileged and stays who they are. False when root could not be given up.
inline bool BecomeNobody() {
    if (::geteuid() != 0) {
        return true;
    }
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0 &&
           ::geteuid() == kNobody;
}

// Waits for the child `child` to end: its status, or -1 when it cannot be waited for.
inline int WaitForChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

// Reads `fd` until its end (every writer has closed it) and closes it: what was read.
inline std::string ReadToEnd(int fd) {
    std::string read;
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got > 0) {
            read.append(block, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    (void)::close(fd);
    return read;
}

// Runs `work` in a child process and returns what it returned. With `asNobody` the child first
// becomes the user nobody (BecomeNobody), so that permission checks bite also when the suite runs
// as root. A child still running after `seconds` is ended by SIGALRM, so a call that would wait
// for ever fails its test instead of hanging it: the result is then "hung". A child that ends by
// another signal gives "signal N", one that ends with a status other than 0 "exit N" after what
// it wrote.
inline std::string InChild(const std::function<std::string()>& work, bool asNobody = false,
                           unsigned seconds = 30) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // What is buffered now would otherwise be written twice, by both processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        (void)::close(fds[0]);
        ::alarm(seconds);
        std::string result;
        if (asNobody && !BecomeNobody()) {
            result = "cannot become nobody";
        } else {
            try {
                result = work();
            } catch (const std::exception& error) {
                result = std::string("exception: ") + error.what();
            }
        }
        for (std::size_t at = 0; at < result.size();) {
            const ssize_t put = ::write(fds[1], result.data() + at, result.size() - at);
            if (put <= 0) {
                break;
            }
            at += static_cast<std::size_t>(put);
        }
        ::_exit(0);
    }
    (void)::close(fds[1]);
    std::string result = ReadToEnd(fds[0]);
    const int status = WaitForChild(child);
    if (status < 0) {
        return "lost the child";
    }
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGALRM ? "hung" : "signal " + std::to_string(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) != 0) {
        return result + "exit " + std::to_string(WEXITSTATUS(status));
    }
    return result;
}

} // namespace pagewright::testing
