#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pagewright {

// An open file whose every operation is checked: a failure throws the InOutError for what the
// system reported. Closing is explicit and checked; a File destroyed while still open (a failure
// unwinding past it) is closed quietly, so no failure path leaves a file open.
class File {
public:
    // Opens an existing file for reading only.
    static File OpenForReading(const std::string& path);
    // Creates a file for writing as an ordinary file, or empties it when it exists.
    static File CreateForWriting(const std::string& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Reads up to `size` bytes; 0 means the physical end of the file. A read error is thrown,
    // never taken for the end.
    std::size_t Read(char* buffer, std::size_t size);
    // Writes all `size` bytes, going on after a short write until the system reports a failure.
    void Write(const char* data, std::size_t size);
    // Moves the read/write position to `offset` bytes from the start.
    void Seek(std::uint64_t offset);
    void Close();

    bool IsOpen() const noexcept { return fd_ >= 0; }
    const std::string& Path() const noexcept { return path_; }

private:
    File(int fd, std::string path) noexcept : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::string path_;
};

} // namespace pagewright
