#pragma once

// A mount namespace of the test's own, for the tests and the benchmark that mount a file system.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace pagewright::testing {

// Makes the calling process (a child of the test, or a test program before it starts a thread)
// the root of a mount namespace of its own, in a user namespace of its own when it is not root,
// so that what it mounts vanishes with it. Returns why it cannot, or nothing.
inline std::string EnterOwnMountNamespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return "no user namespace for a mount of our own: " + std::string(std::strerror(errno));
        }
        const auto put = [](const std::string& file, const std::string& text) {
            std::ofstream out(file);
            out << text;
            out.close();
            return static_cast<bool>(out);
        };
        if (!put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return "cannot map the user into its namespace";
        }
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return "no mount namespace: " + std::string(std::strerror(errno));
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "cannot make the mounts private: " + std::string(std::strerror(errno));
    }
    return {};
}

} // namespace pagewright::testing
