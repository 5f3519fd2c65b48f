#include "tagging/TagPage.h"
#include "tagging/Utf8.h"

#include <cstddef>
#include <string_view>

namespace pagewright {

namespace {

constexpr std::size_t kKeptAtEnd = 5;
constexpr std::string_view kMark = "-bak";

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Byte index at which the last five characters begin, or 0 when there are five or fewer.
std::size_t StartOfLastFive(const std::string& path) {
    if (!IsValidUtf8(path)) {
        return path.size() > kKeptAtEnd ? path.size() - kKeptAtEnd : 0;
    }
    std::size_t counted = 0;
    for (std::size_t i = path.size(); i > 0; --i) {
        if (!IsContinuation(static_cast<unsigned char>(path[i - 1])) && ++counted == kKeptAtEnd) {
            return i - 1;
        }
    }
    return 0;
}

} // namespace

std::string BackupNameFor(const std::string& pagePath) {
    std::string backup = pagePath;
    backup.insert(StartOfLastFive(pagePath), kMark);
    return backup;
}

} // namespace pagewright
