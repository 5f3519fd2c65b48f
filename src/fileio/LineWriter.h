#pragma once

#include "fileio/File.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace pagewright {

// Writes a page as lines, each followed by CR LF. The data reach the file in blocks of 128 bytes
// as the buffer fills, and the rest when it is flushed or closed. Destroyed without Close() (a
// failure unwinding), the file is closed with the unwritten rest dropped: it keeps the whole
// blocks written so far.
class LineWriter {
public:
    static constexpr std::size_t kBlockSize = 128;

    // Creates the file anew, or empties it when it exists.
    explicit LineWriter(const std::string& path);
    // Writes to a file already open, from its current position.
    explicit LineWriter(File file) : file_(std::move(file)) {}

    void WriteLine(std::string_view line);
    // Bytes as they are, no line end added.
    void Write(std::string_view bytes);
    // Writes out the rest held in the buffer.
    void Flush();
    void Close();

    // The file written, for what the lines do not cover: its attributes, syncing.
    File& file() noexcept { return file_; }

private:
    File file_;
    std::array<char, kBlockSize> buffer_{};
    std::size_t used_ = 0;
};

} // namespace pagewright
