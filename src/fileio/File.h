#pragma once

#include "fileio/UniqueFd.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace pagewright {

// An open file whose every operation is checked: a failure throws the InOutError for what the
// system reported. Closing is explicit and checked; a File destroyed while still open (a failure
// unwinding past it) is closed quietly, so no failure path leaves a file open.
class File {
public:
    // Opens an existing file for reading only.
    static File OpenForReading(const std::string& path);
    // Opens the existing regular file `name` in the folder open as `dirFd` for reading only,
    // following a symbolic link; `path` names it in error texts. Anything else (a directory, a
    // named pipe, a socket, a device) is refused with code 5, and opening never waits: a named
    // pipe would wait for a writer.
    static File OpenRegularAt(int dirFd, const std::string& name, const std::string& path);
    // Creates a file for writing as an ordinary file, or empties it when it exists.
    static File CreateForWriting(const std::string& path);
    // Takes an open descriptor over; `path` names the file in error texts.
    static File Adopt(UniqueFd fd, std::string path) noexcept {
        return File(std::move(fd), std::move(path));
    }

    // Reads up to `size` bytes; 0 means the physical end of the file. A read error is thrown,
    // never taken for the end.
    std::size_t Read(char* buffer, std::size_t size);
    // Reads as Read does, but at `offset` bytes from the start, leaving the position where Read
    // goes on unmoved.
    std::size_t ReadAt(char* buffer, std::size_t size, std::uint64_t offset) const;
    // Writes all `size` bytes, going on after a short write until the system reports a failure.
    // A write that puts no byte at all is a failure too (an I/O error): trying again would never
    // end.
    void Write(const char* data, std::size_t size);
    // Moves the read/write position to `offset` bytes from the start.
    void Seek(std::uint64_t offset);
    // Writes the whole content of `from`, from its first byte, at the current position.
    void CopyContentOf(const File& from);
    // Whether the two files hold the same bytes.
    bool SameContentAs(const File& other) const;
    // A second descriptor of the same open file: the same position, and the same lock.
    File Duplicate() const;
    // Returns once the file's data and attributes are on the medium.
    void Sync();
    struct stat Status() const;
    void ChangeMode(mode_t mode);
    // Gives the file this owner and group (-1 keeps one as it is). False when the process may
    // not: only a privileged one gives a file away, and others give only a group they are in.
    bool ChangeOwner(uid_t owner, gid_t group);
    // Takes the file's exclusive advisory lock (flock) without waiting: false when another open
    // of the file holds it. Held until the file is closed.
    bool TryLock();
    void Close();

    // For the file layer's own calls on the open file.
    int Descriptor() const noexcept { return fd_.Get(); }
    bool IsOpen() const noexcept { return fd_.IsOpen(); }
    const std::string& Path() const noexcept { return path_; }

private:
    File(UniqueFd fd, std::string path) noexcept : fd_(std::move(fd)), path_(std::move(path)) {}

    UniqueFd fd_;
    std::string path_;
};

// While one is alive, a write beyond the process's file-size limit fails with EFBIG, reported as
// any failed write is, instead of the signal SIGXFSZ ending the process.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
    ~FileSizeSignalIgnored();

private:
    struct sigaction before_ {};
};

// The directory part of `path`: "." for a bare name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);

} // namespace pagewright
