/*
 * Checks the Windows-1252 conversions in both directions, one character at a time and over whole
 * strings. Bytes to characters is compared with iconv, apart from five bytes with an expectation
 * of their own, and with a few values written by hand. The reverse direction is then checked
 * against the forward one over the whole Unicode range, so it relies on those first tests. The
 * last tests cover decimal references, which stand in for characters that have no byte.
 */
#include "fileio/Windows1252.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>

namespace pagewright {
namespace {

using namespace std::string_literals;

// The character the system's own conversion gives a byte, or none where it gives none.
std::optional<char32_t> SystemCharacter(unsigned char byte) {
    const iconv_t cd = ::iconv_open("UTF-32LE", "WINDOWS-1252");
    // iconv_open reports failure as the descriptor (iconv_t)-1.
    if (cd == reinterpret_cast<iconv_t>(-1)) { // NOLINT(performance-no-int-to-ptr)
        // ADD_FAILURE records the failure and carries on, whereas FAIL() could not be used in a
        // function that returns a value.
        ADD_FAILURE() << "iconv cannot convert from WINDOWS-1252";
        return std::nullopt;
    }
    char in[1] = {static_cast<char>(byte)};
    // UTF-32LE writes no byte order mark, so one character fills exactly these four bytes, lowest
    // first: byte 0x80 gives AC 20 00 00, put together below as 0x20AC.
    unsigned char out[4] = {};
    char* inAt = in;
    char* outAt = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    const bool converted = ::iconv(cd, &inAt, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1);
    ::iconv_close(cd);
    if (!converted || outLeft != 0) {
        return std::nullopt;
    }
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(Windows1252Test, EveryByteIsTheCharacterTheSystemReadsOrItsOwnControl) {
    const unsigned char unassigned[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        SCOPED_TRACE("byte " + std::to_string(b));
        if (std::memchr(unassigned, byte, sizeof unassigned) != nullptr) {
            EXPECT_EQ(Windows1252Character(byte), static_cast<char32_t>(byte));
        } else {
            // Wrapping the result in an optional makes a missing system character a failed
            // comparison.
            EXPECT_EQ(std::optional<char32_t>(Windows1252Character(byte)), SystemCharacter(byte));
        }
    }
}

TEST(Windows1252Test, SomeBytesByHand) {
    EXPECT_EQ(Windows1252Character(0x41), U'A');
    EXPECT_EQ(Windows1252Character(0x80), U'\u20AC');
    EXPECT_EQ(Windows1252Character(0x93), U'\u201C');
    EXPECT_EQ(Windows1252Character(0x9F), U'\u0178');
    EXPECT_EQ(Windows1252Character(0xA0), U'\u00A0');
    EXPECT_EQ(Windows1252Character(0xAE), U'\u00AE');
    EXPECT_EQ(Windows1252Character(0xFF), U'\u00FF');
}

// Characters to bytes is bytes to characters the other way round: the 256 characters of the
// bytes, each to its own byte, and no other character of all Unicode.
TEST(Windows1252Test, EachCharacterOfAByteGoesBackToItAndNoOtherHasOne) {
    int held = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (const std::optional<unsigned char> byte = Windows1252Byte(c)) {
            ++held;
            // Two characters cannot share a byte without failing here, so a count of 256 means
            // that every byte is taken once.
            EXPECT_EQ(Windows1252Character(*byte), c)
                << "character " << static_cast<std::uint32_t>(c);
        }
    }
    EXPECT_EQ(held, 256);
    for (int b = 0; b < 256; ++b) {
        // An empty optional equals no number, so a character without a byte fails too.
        EXPECT_EQ(Windows1252Byte(Windows1252Character(static_cast<unsigned char>(b))), b);
    }
    EXPECT_EQ(Windows1252Byte(U'\u0080'), std::nullopt) << "byte 0x80 is the euro sign";
    EXPECT_EQ(Windows1252Byte(U'\u0100'), std::nullopt);
    EXPECT_EQ(Windows1252Byte(0xD800), std::nullopt);
}

TEST(Windows1252Test, CharacterReferencesAreDecimal) {
    const struct {
        char32_t c;
        const char* reference;
    } cases[] = {{0, "&#0;"}, {233, "&#233;"}, {0x4E2D, "&#20013;"}, {0x10FFFF, "&#1114111;"}};
    for (const auto& c : cases) {
        // The leading x shows that the reference is appended and does not replace the text.
        std::string out = "x";
        AppendCharacterReference(out, c.c);
        EXPECT_EQ(out, "x"s + c.reference);
    }
}

TEST(Windows1252Test, TextToBytesWithReferencesForTheRest) {
    const struct {
        const char* name;
        std::u32string text;
        // Literals are split after an escape such as \x91 because a following a or b would be read
        // as another hex digit. The s suffix keeps the text after an embedded NUL.
        std::string bytes;
    } cases[] = {
        {"ASCII", U"red, blue", "red, blue"},
        {"empty", U"", ""},
        {"e acute", U"caf\u00E9", "caf\xE9"},
        {"euro sign", U"5 \u20AC", "5 \x80"},
        {"quotes and dash", U"\u2018a\u2019 \u2013 \u201Cb\u201D",
         "\x91"
         "a\x92 \x96 \x93"
         "b\x94"},
        {"y diaeresis both cases", U"\u00FF\u0178", "\xFF\x9F"},
        {"unassigned byte's control", U"\u0081", "\x81"},
        {"NUL", U"a\0b"s, "a\0b"s},
        {"control with a glyph byte", U"\u0080", "&#128;"},
        {"Greek omega", U"\u03A9", "&#937;"},
        {"outside the BMP", U"x\U0001F600y", "x&#128512;y"},
        {"lone surrogate's number", std::u32string(1, 0xDC00), "&#56320;"},
        {"ampersand stays", U"a & b &#1;", "a & b &#1;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToWindows1252(c.text), c.bytes) << c.name;
    }
}

} // namespace
} // namespace pagewright
