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
                std::memcpy(&word, at, sizeof word);
                if ((word & kHighBits) != 0) {
                    break;
                }
                at += 8;
            }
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

} // namespace pagewright
