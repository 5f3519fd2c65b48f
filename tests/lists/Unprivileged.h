#pragma once

// Permission cases of the window's tests, as an unprivileged user. The case runs in a fresh copy
// of its test program that InChild (tests/InChild.h) starts as nobody when the suite runs as
// root, so that the case's files are the unprivileged user's own and its modes bind there too.
// A fresh program, rather than the forked child going on: the test's process has Qt's threads,
// and after a fork only a new program may use them.
//
// A permission case starts with
//     if (!testing::InUnprivilegedChild()) { QVERIFY(testing::PassesInUnprivilegedChild()); return;
//     }

#include "../InChild.h"

#include <QByteArray>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pagewright::testing {

constexpr const char* kChildVariable = "PAGEWRIGHT_UNPRIVILEGED_CHILD";

inline bool InUnprivilegedChild() {
    return std::getenv(kChildVariable) != nullptr;
}

// From initTestCase(): in the child, stops before any test makes a file if the child still has
// root, which would let every permission case pass unchecked.
inline void GiveUpRootInChild() {
    if (InUnprivilegedChild() && ::geteuid() == 0) {
        std::fputs("the unprivileged child runs as root\n", stderr);
        std::_Exit(2);
    }
}

// Runs the current test function, with its current data row, in a fresh copy of this program
// (so no state of earlier tests, threads included, comes along), as nobody, its temporary files
// in /tmp where that user may make them. True when it passed there.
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
    // Made before the fork, so that the child only changes folder and starts the program.
    std::vector<char*> envp;
    envp.reserve(settings.size() + 1);
    for (std::string& setting : settings) {
        envp.push_back(setting.data());
    }
    envp.push_back(nullptr);
    char program[] = "unprivileged-child";
    char* argv[] = {program, which.data(), nullptr};

    const std::string outcome = InChild(
        [&]() -> std::string {
            if (::chdir("/") == 0) {
                ::execve("/proc/self/exe", argv, envp.data());
            }
            return "cannot start a copy of the test: " + std::string(std::strerror(errno));
        },
        true, 120);
    if (!outcome.empty()) {
        qWarning("the unprivileged child: %s", outcome.c_str());
    }
    return outcome.empty();
}

} // namespace pagewright::testing
