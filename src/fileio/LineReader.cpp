/*
 * Hands out the lines of a page from one reused block of the file. AtEnd settles what the last
 * line end left open and refills the block, PlainRun measures the bytes up to the next CR or 0x1A,
 * and EndLine deals with that byte. ReadLine, SkipToLineContaining and CopyRestTo loop over these
 * steps, so a line may span several blocks. The views PlainRun returns point into the block and
 * must be used before Fill reads again.
 */
#include "fileio/LineReader.h"

#include "fileio/LineWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pagewright {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kSub = '\x1A';
constexpr std::string_view kLineEnd = "\r\n";

} // namespace

LineReader::LineReader(const std::string& path, std::size_t blockSize)
    : LineReader(File::OpenForReading(path), blockSize) {}

// A block of 0 bytes would make a read return 0, which Fill takes for the end of the file; hence
// at least 1.
LineReader::LineReader(File file, std::size_t blockSize)
    : file_(std::move(file)), block_(std::max<std::size_t>(blockSize, 1)) {}

bool LineReader::Fill() {
    if (atPhysicalEnd_) {
        return false;
    }
    // Must come before len_ is overwritten: it still holds the size of the block being left.
    blockStart_ += len_;
    pos_ = 0;
    len_ = file_.Read(block_.data(), block_.size());
    if (len_ == 0) {
        atPhysicalEnd_ = true;
        return false;
    }
    return true;
}

bool LineReader::AtEnd() {
    for (;;) {
        if (atSub_) {
            return true;
        }
        if (pos_ == len_ && !Fill()) {
            return true;
        }
        // Only the byte directly after the CR is tested, so "a\r\n\nb" gives the lines "a" and
        // "\nb". Skipping the LF may use up the block, so the loop starts over; "a\r\n" thus ends
        // after one line, with no empty one behind it.
        if (lfMayFollow_) {
            lfMayFollow_ = false;
            if (block_[pos_] == kLf) {
                ++pos_;
                continue;
            }
        }
        if (block_[pos_] == kSub) {
            atSub_ = true;
            return true;
        }
        return false;
    }
}

std::string_view LineReader::PlainRun() const {
    const char* start = block_.data() + pos_;
    std::size_t size = len_ - pos_;
    if (const void* cr = std::memchr(start, kCr, size)) {
        size = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
    }
    // The size is already cut at the CR, so a 0x1A is found only when it comes first.
    if (const void* sub = std::memchr(start, kSub, size)) {
        size = static_cast<std::size_t>(static_cast<const char*>(sub) - start);
    }
    return {start, size};
}

bool LineReader::EndLine() {
    if (block_[pos_] == kCr) {
        ++pos_;
        lfMayFollow_ = true;
        return true;
    }
    atSub_ = true;
    return false;
}

std::string LineReader::ReadLine() {
    std::string line;
    if (AtEnd()) {
        return line;
    }
    for (;;) {
        if (pos_ == len_ && !Fill()) {
            return line; // the last line had no line end
        }
        const std::string_view run = PlainRun();
        line.append(run);
        pos_ += run.size();
        if (pos_ < len_) {
            EndLine();
            return line;
        }
    }
}

// The offset must be a line start with any LF of the previous line end already passed, since
// lfMayFollow_ is cleared.
void LineReader::SeekTo(std::uint64_t offset) {
    atSub_ = false;
    lfMayFollow_ = false;
    if (offset >= blockStart_ && offset <= blockStart_ + len_) {
        pos_ = static_cast<std::size_t>(offset - blockStart_);
        return;
    }
    file_.Seek(offset);
    blockStart_ = offset;
    // With len_ at 0 the next Fill adds nothing to blockStart_, which therefore keeps the offset
    // just set.
    pos_ = len_ = 0;
    atPhysicalEnd_ = false;
}

bool LineReader::SkipToLineContaining(std::initializer_list<std::string_view> needles) {
    std::size_t longest = 0;
    for (const auto needle : needles) {
        longest = std::max(longest, needle.size());
    }
    const auto holdsNeedle = [&needles](std::string_view text) {
        return std::any_of(needles.begin(), needles.end(), [text](std::string_view needle) {
            return text.find(needle) != std::string_view::npos;
        });
    };

    // A needle may straddle two blocks, so the last longest-1 bytes of the line read so far are
    // kept and searched together with the start of the next run.
    std::string tail;
    while (!AtEnd()) {
        const std::uint64_t lineStart = blockStart_ + pos_;
        tail.clear();
        for (;;) {
            if (pos_ == len_ && !Fill()) {
                break;
            }
            const std::string_view run = PlainRun();
            // With a longest needle of 5 bytes, 4 are kept: "xabc" at the end of one block and
            // "de" at the start of the next are joined to find "abcde".
            const std::size_t joinSize = std::min(run.size(), longest > 0 ? longest - 1 : 0);
            const bool found =
                holdsNeedle(run) ||
                (!tail.empty() && holdsNeedle(tail + std::string(run.substr(0, joinSize))));
            if (found) {
                // The line may have begun in an earlier block, in which case this reads the file
                // again from there.
                SeekTo(lineStart);
                return true;
            }
            tail.append(run.substr(run.size() - joinSize));
            if (longest > 0 && tail.size() >= longest) {
                tail.erase(0, tail.size() - (longest - 1));
            }
            pos_ += run.size();
            if (pos_ < len_) {
                EndLine();
                break;
            }
        }
    }
    return false;
}

void LineReader::CopyRestTo(LineWriter& out) {
    bool inLine = false; // bytes of a line have been copied but not yet its line end
    while (!AtEnd()) {
        const std::string_view run = PlainRun();
        if (!run.empty()) {
            out.Write(run);
            inLine = true;
            pos_ += run.size();
        }
        // At a 0x1A EndLine returns false, so a line cut off there gets its CR LF after the loop.
        if (pos_ < len_ && EndLine()) {
            out.Write(kLineEnd);
            inLine = false;
        }
        // An exhausted block is refilled by AtEnd().
    }
    if (inLine) {
        out.Write(kLineEnd);
    }
}

} // namespace pagewright
