#include "tagging/TagBlock.h"

#include "tagging/EncodingLabels.h"
#include "tagging/Utf8.h"

#include <cstdint>
#include <string_view>

namespace pagewright {

namespace {

// The credit closes the generator comment; "\xC2\xAE" is the registered sign.
const std::string kGeneratorComment =
    "<!-- Meta tags created by Pagewright\xC2\xAE, a page tagging tool -->";

enum class Text { Title, Keywords, Description };

bool IsLineBreak(char32_t c) {
    return c == U'\r' || c == U'\n' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

// C0 but the tab and line breaks, DEL, and C1 but NEL.
bool IsLeftOut(char32_t c) {
    return (c < 0x20 && c != U'\t' && c != U'\r' && c != U'\n') ||
           (c >= 0x7F && c < 0xA0 && c != U'\u0085');
}

// The number a numeric reference gives, where every reader takes it for the same character,
// one the text may hold: none beyond Unicode, no surrogate, no control but the tab and line
// ends (HTML reads 128 to 159 as Windows-1252's characters, other readers as controls).
bool IsAgreedNumber(std::u32string_view digits, unsigned base) {
    std::uint32_t value = 0;
    for (const char32_t d : digits) {
        const std::uint32_t digit = d <= U'9' ? d - U'0' : (d | 0x20u) - U'a' + 10;
        value = value * base + digit;
        if (value > 0x10FFFF) {
            return false;
        }
    }
    const bool control = (value < 0x20 && value != 0x09 && value != 0x0A && value != 0x0D) ||
                         (value >= 0x7F && value < 0xA0);
    return !control && !(value >= 0xD800 && value <= 0xDFFF);
}

bool IsDigit(char32_t c, unsigned base) {
    if (c >= U'0' && c <= U'9') {
        return true;
    }
    const char32_t lower = c | 0x20u;
    return base == 16 && lower >= U'a' && lower <= U'f';
}

bool IsAlphanumeric(char32_t c) {
    return (c >= U'0' && c <= U'9') || ((c | 0x20u) >= U'a' && (c | 0x20u) <= U'z');
}

// Whether `rest`, the text right after an '&', begins a whole character reference.
bool BeginsReference(std::u32string_view rest) {
    if (!rest.empty() && rest.front() == U'#') {
        std::size_t at = 1;
        unsigned base = 10;
        if (at < rest.size() && (rest[at] | 0x20u) == U'x') {
            base = 16;
            ++at;
        }
        const std::size_t first = at;
        while (at < rest.size() && IsDigit(rest[at], base)) {
            ++at;
        }
        return at > first && at < rest.size() && rest[at] == U';' &&
               IsAgreedNumber(rest.substr(first, at - first), base);
    }
    std::string name;
    for (const char32_t c : rest) {
        if (c == U';') {
            return !name.empty() && IsNamedReference(name + ';');
        }
        if (!IsAlphanumeric(c)) {
            return false;
        }
        name += static_cast<char>(c);
    }
    return false;
}

// `typed` as the page must hold it (see TagBlock.h), in UTF-8.
std::string Written(const std::string& typed, Text text) {
    const std::u32string characters = DecodeUtf8(typed);
    const std::u32string_view all(characters);
    std::string out;
    out.reserve(typed.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const char32_t c = all[i];
        if (IsLineBreak(c)) {
            if (c == U'\r' && i + 1 < all.size() && all[i + 1] == U'\n') {
                ++i;
            }
            out += text == Text::Description ? "\r\n" : " ";
        } else if (IsLeftOut(c)) {
            continue;
        } else if (c == U'<') {
            out += "&lt;";
        } else if (c == U'"' && text != Text::Title) {
            out += "&quot;";
        } else if (c == U'&' && !BeginsReference(all.substr(i + 1))) {
            out += "&amp;";
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

} // namespace

std::array<std::string, 9> BuildTagBlock(const TagData& data) {
    return {
        "<HTML>",
        "",
        kGeneratorComment,
        "<META NAME=\"keywords\" CONTENT=\"" + Written(data.Keywords, Text::Keywords) + "\">",
        "<META NAME=\"description\" CONTENT=\"" + Written(data.Description, Text::Description) +
            "\">",
        "<HEAD>",
        "<TITLE>" + Written(data.Title, Text::Title) + "</TITLE>",
        "</HEAD>",
        "",
    };
}

} // namespace pagewright
