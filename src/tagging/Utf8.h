#pragma once

#include <string>
#include <string_view>

namespace pagewright {

// Checks text for well-formed UTF-8 (shortest forms only, no surrogates, nothing above
// U+10FFFF) as it comes, in pieces of any size: a sequence may be split between two pieces.
class Utf8Checker {
public:
    void Feed(std::string_view bytes);

    // Nothing ill-formed so far; a sequence may still be waiting for its last bytes.
    bool ValidSoFar() const noexcept { return valid_; }
    // Everything fed is well-formed UTF-8 and ends with a whole character.
    bool ValidWhole() const noexcept { return valid_ && pending_ == 0; }
    // A byte of 0x80 or more was fed: there was more than ASCII.
    bool BeyondAscii() const noexcept { return beyondAscii_; }

private:
    void TakeLead(unsigned char lead);

    bool valid_ = true;
    bool beyondAscii_ = false;
    int pending_ = 0;                        // continuation bytes still to come
    unsigned char low_ = 0x80, high_ = 0xBF; // the range the next of them must lie in
};

bool IsValidUtf8(std::string_view text);

// The characters of UTF-8 `text`, each ill-formed byte read as U+FFFD, as a browser reads it.
std::u32string DecodeUtf8(std::string_view text);

// Appends `c`, a Unicode scalar value, in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

} // namespace pagewright
