#pragma once

// Small helpers for tests that work on real files in a fresh directory of their own.

#include "../InChild.h"
#include "../fuse/MountNamespace.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pagewright::testing {

namespace fs = std::filesystem;

// A directory under the system's temporary directory, removed with all it holds.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "pagewright-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
        }
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        // A test may leave folders that may not be listed or changed; an unprivileged user could
        // not remove what they hold.
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(path_, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(path_, ignored);
    }

    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write fixture " + path);
    }
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // Whole, not by characters: the kill test reads pages of megabytes many times.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The names in a directory, to show that nothing was created or removed.
inline std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Everything a directory holds, down its subdirectories: each name with its kind and permission
// bits, owner, group, file number, and content or link target. Equal snapshots mean that nothing
// was created, removed, replaced, rewritten or given other permissions.
inline std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    // A folder the user may not list shows with its own entry, not what it holds.
    for (const auto& entry :
         fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
        const std::string path = entry.path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            throw std::runtime_error("cannot look at " + path);
        }
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                           std::to_string(st.st_gid) + " #" + std::to_string(st.st_ino);
        if (S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0) {
            what += " " + ReadBytes(path);
        } else if (S_ISREG(st.st_mode)) {
            // Unreadable to an unprivileged user: its size and time stand for its content.
            what += " " + std::to_string(st.st_size) + " bytes of " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        } else if (S_ISLNK(st.st_mode)) {
            what += " -> " + fs::read_symlink(entry.path()).string();
        }
        entries[fs::relative(entry.path(), dir).string()] = what;
    }
    return entries;
}

// The extended attributes of `path` that the process may see, by name, the security modules'
// left out, for they are the system's to give.
inline std::map<std::string, std::string> ExtendedAttributes(const std::string& path) {
    std::map<std::string, std::string> attributes;
    std::string names(::listxattr(path.c_str(), nullptr, 0), '\0');
    names.resize(static_cast<std::size_t>(::listxattr(path.c_str(), names.data(), names.size())));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.rfind("security.", 0) == 0 || name.rfind("system.", 0) == 0) {
            continue;
        }
        std::string value(
            static_cast<std::size_t>(::getxattr(path.c_str(), name.c_str(), nullptr, 0)), '\0');
        ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        attributes[name] = value;
    }
    return attributes;
}

// Runs `work` in `count` child processes at once: each waits until all are started, so that
// their runs overlap as closely as the machine allows. Returns what each returned, in order.
inline std::vector<std::string> InChildrenAtOnce(int count,
                                                 const std::function<std::string()>& work) {
    int go[2];
    if (::pipe(go) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::pair<pid_t, int>> children;
    for (int i = 0; i < count; ++i) {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe failed");
        }
        const pid_t child = ::fork();
        if (child < 0) {
            throw std::runtime_error("fork failed");
        }
        if (child == 0) {
            (void)::close(go[1]);
            (void)::close(out[0]);
            ::alarm(30);
            char byte;
            [[maybe_unused]] const ssize_t released = ::read(go[0], &byte, 1); // 0 once all started
            std::string result;
            try {
                result = work();
            } catch (const std::exception& error) {
                result = std::string("exception: ") + error.what();
            }
            [[maybe_unused]] const ssize_t put = ::write(out[1], result.data(), result.size());
            ::_exit(0);
        }
        (void)::close(out[1]);
        children.emplace_back(child, out[0]);
    }
    (void)::close(go[0]);
    (void)::close(go[1]);
    std::vector<std::string> results;
    for (const auto& [child, out] : children) {
        std::string result;
        char block[4096];
        for (ssize_t got; (got = ::read(out, block, sizeof block)) != 0;) {
            if (got > 0) {
                result.append(block, static_cast<std::size_t>(got));
            } else if (errno != EINTR) {
                break;
            }
        }
        (void)::close(out);
        const int status = WaitForChild(child);
        results.push_back(status < 0            ? "lost the child"
                          : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                : result);
    }
    return results;
}

// What a test that mounts a file system in a child returns when the machine allows no mount.
inline const std::string kCannotMountHere = "skip: ";

// Works in `dir` until destroyed, then goes back to where the test started.
class InDirectory {
public:
    explicit InDirectory(const fs::path& dir) : home_(fs::current_path()) { fs::current_path(dir); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
    ~InDirectory() {
        std::error_code ignored;
        fs::current_path(home_, ignored);
    }

private:
    fs::path home_;
};

// How many descriptors the process holds: unchanged across a call means it closed its files.
inline std::size_t OpenDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A file system of its own mounted on a directory, unmounted when destroyed. Mounting needs
// root; Mount() in the kinds below returns the reason when it cannot be done, for GTEST_SKIP.
class MountedDir {
public:
    explicit MountedDir(std::string dir) : dir_(std::move(dir)) { fs::create_directory(dir_); }
    MountedDir(const MountedDir&) = delete;
    MountedDir& operator=(const MountedDir&) = delete;
    ~MountedDir() {
        if (mounted_ && ::umount(dir_.c_str()) != 0) {
            (void)::umount2(dir_.c_str(), MNT_DETACH); // the last resort of a destructor
        }
    }

    // True when the file system could be unmounted: nothing on it was left open. A FUSE file
    // system may stay busy a moment after its last file was closed, so a busy one is tried
    // again for a while; a file left open keeps it busy for good.
    bool Unmount() {
        for (int tries = 0; mounted_ && tries < 50; ++tries) {
            if (::umount(dir_.c_str()) == 0) {
                mounted_ = false;
            } else if (errno == EBUSY) {
                ::usleep(10000);
            } else {
                break;
            }
        }
        return !mounted_;
    }

    const std::string& dir() const { return dir_; }

protected:
    std::string dir_;
    bool mounted_ = false;
};

// A tmpfs of a few kilobytes, for a full disk or a read-only medium.
class SmallTmpfs : public MountedDir {
public:
    using MountedDir::MountedDir;

    // Needs root, or a process in a user namespace of its own (EnterOwnMountNamespace). `more`
    // adds mount options, such as nr_inodes=3 for a tmpfs that holds three files.
    std::string Mount(const std::string& size, const std::string& more = {}) {
        if (::geteuid() != 0) {
            return "mounting a small tmpfs needs root";
        }
        const std::string options =
            "size=" + size + ",mode=0755" + (more.empty() ? "" : ",") + more;
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            return "cannot mount a tmpfs: " + std::string(std::strerror(errno));
        }
        mounted_ = true;
        return {};
    }

    void MakeReadOnly() {
        if (::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            throw std::runtime_error("cannot remount read-only: " +
                                     std::string(std::strerror(errno)));
        }
    }
};

// Runs a shell command quietly: true when it succeeded.
inline bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Attaches the image file `image` to a free loop device: its name, or empty when there is none.
inline std::string AttachLoopDevice(const std::string& image) {
    std::FILE* loop = ::popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
    if (loop == nullptr) {
        return {};
    }
    char name[256] = {};
    const bool read = std::fgets(name, sizeof name, loop) != nullptr;
    ::pclose(loop);
    return read ? std::string(name, std::strcspn(name, "\n")) : std::string();
}

inline void DetachLoopDevice(const std::string& device) {
    if (!device.empty()) {
        // A device still busy is freed by the kernel once it is no longer used.
        Run("losetup -d '" + device + "'");
    }
}

// A file system in an image file on a loop device, unmounted and the device detached when
// destroyed. Mount() in the kinds below returns the reason when it cannot be done.
class LoopImage : public MountedDir {
public:
    LoopImage(std::string image, std::string dir)
        : MountedDir(std::move(dir)), image_(std::move(image)) {}
    ~LoopImage() {
        if (!Unmount()) {
            (void)::umount2(dir_.c_str(), MNT_DETACH); // the last resort of a destructor
            mounted_ = false;
        }
        DetachLoopDevice(device_);
    }

protected:
    // Makes an image of `size` with `make` (a command, given the image's name) and attaches it
    // to a loop device: the reason it cannot, or nothing. `kind` names the file system.
    std::string MakeAndAttach(const std::string& size, const std::string& make,
                              const std::string& kind) {
        if (!Run("truncate -s " + size + " '" + image_ + "' && " + make + " '" + image_ + "'")) {
            return "cannot make an " + kind + " image";
        }
        device_ = AttachLoopDevice(image_);
        return device_.empty() ? "no loop device for the " + kind + " image" : std::string();
    }

    std::string image_, device_;
};

// A small exfat file system in an image file, through a loop device and FUSE: a file system
// that keeps one name per file and has no rename that refuses to replace.
class SmallExfat : public LoopImage {
public:
    using LoopImage::LoopImage;

    std::string Mount(const std::string& size) {
        if (::geteuid() != 0) {
            return "mounting an exfat image needs root";
        }
        if (!Run("command -v mkfs.exfat mount.exfat-fuse")) {
            return "mkfs.exfat (exfatprogs) or mount.exfat-fuse (exfat-fuse) is not installed";
        }
        if (std::string why = MakeAndAttach(size, "mkfs.exfat", "exfat"); !why.empty()) {
            return why;
        }
        if (!Run("mount.exfat-fuse '" + device_ + "' '" + dir_ + "'")) {
            return "cannot mount the exfat image (no FUSE?)";
        }
        mounted_ = true;
        return {};
    }
};

// A small disk file system (ext4, xfs, btrfs) in an image file on a loop device: a real one, whose
// syncs cost what they cost on a disk, unlike those of a tmpfs. `kind` is its type, and names its
// mkfs, which `makeOptions` make quiet and let write over the image.
class SmallDisk : public LoopImage {
public:
    SmallDisk(std::string kind, const std::string& makeOptions, std::string package,
              std::string image, std::string dir)
        : LoopImage(std::move(image), std::move(dir)), kind_(std::move(kind)),
          make_("mkfs." + kind_ + ' ' + makeOptions), package_(std::move(package)) {}

    std::string Mount(const std::string& size) {
        if (::geteuid() != 0) {
            return "mounting an " + kind_ + " image on a loop device needs root";
        }
        if (!Run("command -v mkfs." + kind_ + " losetup")) {
            return "mkfs." + kind_ + " (" + package_ + ") or losetup (mount) is not installed";
        }
        if (std::string why = MakeAndAttach(size, make_, kind_); !why.empty()) {
            return why;
        }
        if (::mount(device_.c_str(), dir_.c_str(), kind_.c_str(), 0, nullptr) != 0) {
            return "cannot mount the " + kind_ + " image: " + std::string(std::strerror(errno));
        }
        mounted_ = true;
        if (::chmod(dir_.c_str(), 0755) != 0) {
            return "cannot open the " + kind_ +
                   " image's root to all: " + std::string(std::strerror(errno));
        }
        return {};
    }

private:
    std::string kind_, make_, package_;
};

// ext4, with its journal.
class SmallExt4 : public SmallDisk {
public:
    SmallExt4(std::string image, std::string dir)
        : SmallDisk("ext4", "-q -F", "e2fsprogs", std::move(image), std::move(dir)) {}
};

// A folder seen through bindfs, a FUSE file system that passes each call on to the folder
// beneath: no unnamed files, hard links, no rename that refuses to replace or exchanges, and the
// FUSE library's ".fuse_hidden" names for a file open under a name another is renamed over.
class BindfsDir : public MountedDir {
public:
    BindfsDir(std::string source, std::string dir)
        : MountedDir(std::move(dir)), source_(std::move(source)) {
        fs::create_directory(source_);
    }
    ~BindfsDir() {
        if (!Unmount()) {
            (void)::umount2(dir_.c_str(), MNT_DETACH); // the last resort of a destructor
            mounted_ = false;
        }
    }

    std::string Mount() {
        if (::geteuid() != 0) {
            return "mounting bindfs in the test's own folder needs root";
        }
        if (!Run("command -v bindfs")) {
            return "bindfs is not installed";
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            return "no FUSE here (/dev/fuse)";
        }
        if (!Run("bindfs '" + source_ + "' '" + dir_ + "'")) {
            return "cannot mount bindfs";
        }
        mounted_ = true;
        return {};
    }

    // The folder beneath, as a program on the server sees it.
    const std::string& source() const { return source_; }

private:
    std::string source_;
};

// A system call made to fail: `call` (a SYS_ number) returns -1 with errno `err`, or returns 0
// having done nothing when `err` is 0. With `arg` set, only a call whose argument of that number,
// its low 32 bits masked with `mask`, equals `value`.
struct FailingCall {
    long call;
    int err;
    int arg = -1;
    std::uint32_t mask = 0;
    std::uint32_t value = 0;
};

// Makes the calling process, a child of the test, fail these calls from here on, through a
// seccomp filter that it cannot take off again. Returns why it cannot, or nothing.
inline std::string FailCalls(const std::vector<FailingCall>& calls) {
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    constexpr std::uint32_t kArch = 0;
    return "no seccomp filter written for this machine";
#endif
    const auto statement = [](std::uint16_t code, std::uint32_t k) {
        return sock_filter{code, 0, 0, k};
    };
    const auto jumpIfEqual = [](std::uint32_t k, std::uint8_t skipIfNot) {
        return sock_filter{BPF_JMP | BPF_JEQ | BPF_K, 0, skipIfNot, k};
    };
    const auto word = [&](std::size_t offset) {
        return statement(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset));
    };
    const std::uint32_t allow = SECCOMP_RET_ALLOW;
    // Another machine's calls (a 32-bit program's) pass.
    std::vector<sock_filter> program{word(offsetof(seccomp_data, arch)),
                                     sock_filter{BPF_JMP | BPF_JEQ | BPF_K, 1, 0, kArch},
                                     statement(BPF_RET | BPF_K, allow)};
    for (const FailingCall& c : calls) {
        const std::uint32_t fail = SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(c.err) & 0xffff);
        program.push_back(word(offsetof(seccomp_data, nr)));
        if (c.arg < 0) {
            program.push_back(jumpIfEqual(static_cast<std::uint32_t>(c.call), 1));
        } else {
            // The low half of the argument: both machines above are little-endian.
            program.push_back(jumpIfEqual(static_cast<std::uint32_t>(c.call), 4));
            program.push_back(word(offsetof(seccomp_data, args) +
                                   static_cast<std::size_t>(c.arg) * sizeof(std::uint64_t)));
            program.push_back(statement(BPF_ALU | BPF_AND | BPF_K, c.mask));
            program.push_back(jumpIfEqual(c.value, 1));
        }
        program.push_back(statement(BPF_RET | BPF_K, fail));
    }
    program.push_back(statement(BPF_RET | BPF_K, allow));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
        return "cannot set a seccomp filter: " + std::string(std::strerror(errno));
    }
    return {};
}

// The calls that ask for the status of an open file (fstat, and fstatat or statx on a descriptor
// with an empty name), made to fail with `err`.
inline std::vector<FailingCall> StatusCallsFailing(int err) {
    std::vector<FailingCall> calls{
        {SYS_newfstatat, err, 3, AT_EMPTY_PATH, AT_EMPTY_PATH},
        {SYS_statx, err, 2, AT_EMPTY_PATH, AT_EMPTY_PATH},
    };
#ifdef SYS_fstat
    calls.push_back({SYS_fstat, err});
#endif
    return calls;
}

// Unnamed files (open with O_TMPFILE) refused, as on FUSE, so that new files get hidden names.
inline FailingCall NoUnnamedFiles() {
    return {SYS_openat, EOPNOTSUPP, 2, O_TMPFILE, O_TMPFILE};
}

} // namespace pagewright::testing
