#pragma once

// Small helpers for tests that work on real files in a fresh directory of their own.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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
        std::error_code ignored;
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
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// A tmpfs of a few kilobytes on a directory of its own, for a full disk or a read-only medium.
// Mounting needs root; Mount() returns the reason when it cannot be done, for GTEST_SKIP.
class SmallTmpfs {
public:
    explicit SmallTmpfs(std::string dir) : dir_(std::move(dir)) { fs::create_directory(dir_); }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    ~SmallTmpfs() {
        if (mounted_ && ::umount(dir_.c_str()) != 0) {
            ::umount2(dir_.c_str(), MNT_DETACH);
        }
    }

    std::string Mount(const std::string& size) {
        if (::geteuid() != 0) {
            return "mounting a small tmpfs needs root";
        }
        const std::string options = "size=" + size + ",mode=0755";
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

    // True when the tmpfs could be unmounted: nothing on it was left open.
    bool Unmount() {
        if (mounted_ && ::umount(dir_.c_str()) == 0) {
            mounted_ = false;
        }
        return !mounted_;
    }

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    bool mounted_ = false;
};

} // namespace pagewright::testing
