/*
 * Checks, decodes and writes UTF-8. One state machine judges well-formedness: a lead byte sets how
 * many continuation bytes must follow and the range of the next one, and each continuation byte
 * counts down. That state outlives a call, so a sequence may span pieces, and after the first
 * ill-formed byte the checker stays invalid and ignores the rest. The decoder runs a fresh checker
 * over each non-ASCII sequence, so its bit arithmetic sees only well-formed bytes.
 */
#include "tagging/Utf8.h"

#include <cstdint>
#include <cstring>

namespace pagewright {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

} // namespace

void Utf8Checker::TakeLead(unsigned char lead) {
    beyondAscii_ = true;
    low_ = 0x80;
    high_ = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        pending_ = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        pending_ = 2;
        low_ = lead == 0xE0 ? 0xA0 : 0x80;  // shorter forms would do
        high_ = lead == 0xED ? 0x9F : 0xBF; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        pending_ = 3;
        low_ = lead == 0xF0 ? 0x90 : 0x80;  // shorter forms would do
        high_ = lead == 0xF4 ? 0x8F : 0xBF; // above U+10FFFF
    } else {
        valid_ = false; // a continuation byte, an overlong lead, or no lead at all
    }
}

void Utf8Checker::Feed(std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = at + bytes.size();
    while (valid_ && at < end) {
        if (pending_ == 0) {
            // Pages are mostly ASCII: pass it eight bytes at a time.
            while (end - at >= 8) {
                std::uint64_t word = 0;
                // Copied because the text may start at an unaligned address; the mask is alike in
                // every byte, so byte order does not matter.
                std::memcpy(&word, at, sizeof word);
                if ((word & kHighBits) != 0) {
                    break;
                }
                at += 8;
            }
            // Text whose length is a multiple of eight can end here, where reading another byte
            // would overrun it.
            if (at == end) {
                break;
            }
            if (*at >= 0x80) {
                TakeLead(*at);
            }
        } else if (*at < low_ || *at > high_) {
            valid_ = false;
        } else {
            --pending_;
            // Only the byte right after the lead has a narrowed range: E0 9F fails, while E0 A0 80
            // passes.
            low_ = 0x80;
            high_ = 0xBF;
        }
        ++at;
    }
}

bool IsValidUtf8(std::string_view text) {
    Utf8Checker checker;
    checker.Feed(text);
    return checker.ValidWhole();
}

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string characters;
    // Each character takes at least one byte, so this is always enough room.
    characters.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            characters += lead;
            ++i;
            continue;
        }
        // The checker takes the lead and what follows; it stays valid only over a whole
        // well-formed sequence.
        Utf8Checker checker;
        std::size_t length = 1;
        checker.Feed(text.substr(i, 1));
        while (checker.ValidSoFar() && !checker.ValidWhole() && i + length < text.size()) {
            checker.Feed(text.substr(i + length, 1));
            if (checker.ValidSoFar()) {
                // A refused byte is not counted, so it is read again as a possible lead: E2 82 41
                // gives U+FFFD, then "A".
                ++length;
            }
        }
        if (!checker.ValidWhole() || !checker.ValidSoFar()) {
            // The lead and the continuation bytes taken so far make one U+FFFD.
            characters += U'\uFFFD';
            i += length;
            continue;
        }
        // E2 82 AC keeps 2 from its lead, then becomes 0x82 and finally 0x20AC.
        char32_t c = lead & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        characters += c;
        i += length;
    }
    return characters;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace pagewright
