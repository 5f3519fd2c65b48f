#pragma once

// Permission checks never stop the superuser, and CI runs the suite as root. A permission case
// therefore runs in a fresh copy of its test program whose tests give up root before they make
// anything, so the case's files are the unprivileged user's own and its modes bind there too.
//
// A test class calls GiveUpRootInChild() from initTestCase(); a permission case starts with
//     if (!testing::InUnprivilegedChild()) { QVERIFY(testing::PassesInUnprivilegedChild()); return;
//     }

#include <QByteArray>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pagewright::testing {

// The user the child's tests run as when the suite runs as root ("nobody").
constexpr uid_t kUnprivileged = 65534;
constexpr const char* kChildVariable = "PAGEWRIGHT_UNPRIVILEGED_CHILD";

inline bool InUnprivilegedChild() {
    return std::getenv(kChildVariable) != nullptr;
}

// In the child, before any test makes its files: gives up root (there is nothing to give up when
// the suite runs as another user).
inline void GiveUpRootInChild() {
    if (!InUnprivilegedChild() || ::geteuid() != 0) {
        return;
    }
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivileged) != 0 ||
        ::setuid(kUnprivileged) != 0) {
        std::perror("cannot give up root");
        std::_Exit(2);
    }
}

// Runs the current test function, with its current data row, in a fresh copy of this program
// (so no state of earlier tests, threads included, comes along), its temporary files in /tmp
// where the unprivileged user may make them. True when it passed there.
inline bool PassesInUnprivilegedChild() {
    QByteArray which = QTest::currentTestFunction();
    if (const char* tag = QTest::currentDataTag(); tag != nullptr && *tag != '\0') {
        which += ':' + QByteArray(tag);
    }
    std::vector<std::string> settings;
    for (char** setting = environ; *setting != nullptr; ++setting) {
        if (std::strncmp(*setting, "TMPDIR=", 7) != 0) {
            settings.emplace_back(*setting);
        }
    }
    settings.emplace_back(std::string(kChildVariable) + "=1");
    settings.emplace_back("TMPDIR=/tmp");
    std::vector<char*> envp;
    envp.reserve(settings.size() + 1);
    for (std::string& setting : settings) {
        envp.push_back(setting.data());
    }
    envp.push_back(nullptr);
    char program[] = "unprivileged-child";
    char* argv[] = {program, which.data(), nullptr};

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        if (::chdir("/") == 0) {
            ::execve("/proc/self/exe", argv, envp.data());
        }
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace pagewright::testing
