#include "tagging/TagPage.h"

#include <cstddef>
#include <string_view>

namespace pagewright {

namespace {

constexpr std::size_t kKeptAtEnd = 5;
constexpr std::string_view kMark = "-bak";

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead < 0x80) {
            extra = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (text.size() - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (k == 1 ? (byte < low || byte > high) : !IsContinuation(byte)) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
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
