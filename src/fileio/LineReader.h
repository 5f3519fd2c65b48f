#pragma once

#include "fileio/File.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pagewright {

class LineWriter;

// Reads a page as lines, in blocks of a chosen size:
// - a CR ends a line, and an LF right after it belongs to that line end, also when the two lie
//   in different blocks; an LF anywhere else is an ordinary character;
// - a 0x1A byte ends the input, and ends the line it stands in; nothing after it is used;
// - NUL and every other byte is an ordinary character.
class LineReader {
public:
    static constexpr std::size_t kDefaultBlockSize = 64 * 1024;

    explicit LineReader(const std::string& path, std::size_t blockSize = kDefaultBlockSize);
    // Reads a file already open, from its current position.
    explicit LineReader(File file, std::size_t blockSize = kDefaultBlockSize);

    // True when no line is left: the physical end of the file or a 0x1A has been reached.
    bool AtEnd();
    // The next line without its line end; empty once AtEnd().
    std::string ReadLine();

    // Moves to the start of the first line, from here on, that holds one of `needles`, so that
    // the next read begins with that line. False when the input ends first. Lines passed over
    // are not kept: memory does not grow with their length.
    bool SkipToLineContaining(std::initializer_list<std::string_view> needles);

    // Copies every remaining line to `out` by blocks, each line followed by CR LF.
    void CopyRestTo(LineWriter& out);

    void Close() { file_.Close(); }
    // The file read, for what the lines do not cover: its attributes, its lock, its content.
    File& file() noexcept { return file_; }

private:
    bool Fill();
    void SeekTo(std::uint64_t offset);
    // The bytes from the read position up to, not including, the next CR or 0x1A in the block.
    std::string_view PlainRun() const;
    // At the CR or 0x1A where a run stopped: passes the CR (an LF may follow, even in the next
    // block) and returns true, or marks the end of the input at the 0x1A and returns false.
    bool EndLine();

    File file_;
    std::vector<char> block_;
    std::uint64_t blockStart_ = 0; // file offset of block_[0]
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool atPhysicalEnd_ = false;
    bool atSub_ = false;       // pos_ is at a 0x1A: the input has ended
    bool lfMayFollow_ = false; // the last line ended at a CR, so a leading LF belongs to it
};

} // namespace pagewright
