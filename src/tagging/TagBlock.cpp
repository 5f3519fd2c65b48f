#include "tagging/TagBlock.h"

#include <string_view>

namespace pagewright {

namespace {

// The credit closes the generator comment; 0xAE is the registered sign in Windows-1252.
const std::string kGeneratorComment =
    "<!-- Meta tags created by Pagewright\xAE, a page tagging tool -->";

// `text` with every `c` in it written as `reference`.
std::string Escaped(const std::string& text, char c, std::string_view reference) {
    std::string out;
    out.reserve(text.size());
    for (const char byte : text) {
        if (byte == c) {
            out += reference;
        } else {
            out += byte;
        }
    }
    return out;
}

} // namespace

std::array<std::string, 9> BuildTagBlock(const TagData& data) {
    // What would end the text early, and only that: a quote the CONTENT value, a "<" (of
    // "</title>") the title. An "&" stays as typed, so that a typed "&eacute;" still works.
    return {
        "<HTML>",
        "",
        kGeneratorComment,
        "<META NAME=\"keywords\" CONTENT=\"" + Escaped(data.Keywords, '"', "&quot;") + "\">",
        "<META NAME=\"description\" CONTENT=\"" + Escaped(data.Description, '"', "&quot;") + "\">",
        "<HEAD>",
        "<TITLE>" + Escaped(data.Title, '<', "&lt;") + "</TITLE>",
        "</HEAD>",
        "",
    };
}

} // namespace pagewright
