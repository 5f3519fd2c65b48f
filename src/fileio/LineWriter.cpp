/*
 * Collects bytes in a fixed buffer and passes them to the file in whole blocks. WriteLine goes
 * through Write, and Close flushes the rest before closing the file.
 */
#include "fileio/LineWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pagewright {

LineWriter::LineWriter(const std::string& path) : file_(File::CreateForWriting(path)) {}

void LineWriter::WriteLine(std::string_view line) {
    Write(line);
    Write("\r\n");
}

void LineWriter::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (used_ == 0 && bytes.size() >= kBlockSize) {
            // A whole block goes out straight from the caller's bytes.
            file_.Write(bytes.data(), kBlockSize);
            bytes.remove_prefix(kBlockSize);
            continue;
        }
        // With 100 bytes held, a write of 300 fills the buffer with 28, sends two blocks straight
        // from the caller and keeps 16.
        const std::size_t take = std::min(kBlockSize - used_, bytes.size());
        std::memcpy(buffer_.data() + used_, bytes.data(), take);
        used_ += take;
        bytes.remove_prefix(take);
        if (used_ == kBlockSize) {
            // Reset before the write, so that if it throws, a later Flush does not send these
            // bytes again.
            used_ = 0;
            file_.Write(buffer_.data(), kBlockSize);
        }
    }
}

void LineWriter::Flush() {
    if (used_ > 0) {
        const std::size_t rest = std::exchange(used_, 0);
        file_.Write(buffer_.data(), rest);
    }
}

void LineWriter::Close() {
    Flush();
    file_.Close();
}

} // namespace pagewright
