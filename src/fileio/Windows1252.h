#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pagewright {

// Windows-1252, the code page that browsers read pages declared windows-1252, ISO-8859-1 or
// US-ASCII in, and the decimal character references ("&#233;") that carry what it cannot hold.
// Bytes below 0x80 and from 0xA0 on stand for the character of the same number; 0x80 to 0x9F hold
// the euro sign, the curly quotes and the rest, and the five bytes the code page leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same number, as browsers
// and the system's own conversion read them. So every byte is a character, and every character has
// one byte or none.

// The character `byte` stands for.
char32_t Windows1252Character(unsigned char byte) noexcept;

// The byte that stands for `c`, or none where the code page cannot hold it.
std::optional<unsigned char> Windows1252Byte(char32_t c) noexcept;

// Appends "&#" + the number of `c` in decimal + ";", the HTML reference to the character.
void AppendCharacterReference(std::string& out, char32_t c);

// `text` as Windows-1252 bytes, each character the code page cannot hold written as its
// character reference, so that it still reaches the page instead of turning into "?".
std::string ToWindows1252(std::u32string_view text);

} // namespace pagewright
