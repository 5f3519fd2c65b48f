/*
 * Converts between Windows-1252 bytes and characters. Both directions share one table for 0x80 to
 * 0x9F and take other bytes by their number; ToWindows1252 looks up each character and writes a
 * reference where the lookup finds no byte.
 */
#include "fileio/Windows1252.h"

#include <array>
#include <cstdint>

namespace pagewright {

namespace {

constexpr unsigned char kFirstHigh = 0x80;
constexpr unsigned char kFirstLatin1 = 0xA0;

// The characters of bytes 0x80 to 0x9F; from 0xA0 on, byte and character are the same number.
constexpr std::array<char32_t, kFirstLatin1 - kFirstHigh> kHighBytes = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char32_t Windows1252Character(unsigned char byte) noexcept {
    return byte >= kFirstHigh && byte < kFirstLatin1 ? kHighBytes[byte - kFirstHigh] : byte;
}

std::optional<unsigned char> Windows1252Byte(char32_t c) noexcept {
    // Characters 0x80 to 0x9F must go through the table, not pass by number: 0x81 is found at
    // index 1 and gives byte 0x81, but 0x80 is not in it and gives none.
    if (c < kFirstHigh || (c >= kFirstLatin1 && c <= 0xFF)) {
        return static_cast<unsigned char>(c);
    }
    for (std::size_t i = 0; i < kHighBytes.size(); ++i) {
        if (kHighBytes[i] == c) {
            return static_cast<unsigned char>(kFirstHigh + i);
        }
    }
    return std::nullopt;
}

void AppendCharacterReference(std::string& out, char32_t c) {
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(c));
    out += ';';
}

std::string ToWindows1252(std::u32string_view text) {
    std::string bytes;
    // Enough while each character takes one byte; a reference takes more (0x416 becomes "&#1046;",
    // seven bytes), and the string then grows.
    bytes.reserve(text.size());
    for (const char32_t c : text) {
        if (const std::optional<unsigned char> byte = Windows1252Byte(c)) {
            bytes += static_cast<char>(*byte);
        } else {
            AppendCharacterReference(bytes, c);
        }
    }
    return bytes;
}

} // namespace pagewright
