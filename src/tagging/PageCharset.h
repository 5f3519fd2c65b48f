#pragma once

#include "tagging/PageEncoding.h"

#include <memory>
#include <string>
#include <string_view>

namespace pagewright {

// Writes text in a page's encoding, so that every reader reads it as it was given:
// - on a UTF-8 page, every character in UTF-8;
// - on a page that declares another encoding, a character as that encoding's bytes where both
//   readings of the label give it back: the browsers' (the encoding the table of labels names)
//   and that of readers that take the label by its own meaning, as the system's converter does
//   (ISO-8859-1 holds no euro sign, US-ASCII nothing beyond ASCII); else as a decimal character
//   reference. A reader that does not know the label at all leaves only ASCII sure;
// - on a page that declares nothing and is not UTF-8, ASCII alone, every other character a
//   reference, which reads right whatever encoding a reader takes the page for.
// The system's converter is iconv; where it cannot convert, characters are references.
class PageCharset {
public:
    explicit PageCharset(const EncodingFound& page);
    ~PageCharset();
    PageCharset(const PageCharset&) = delete;
    PageCharset& operator=(const PageCharset&) = delete;

    // `text`, UTF-8, in the page's encoding.
    std::string Encode(std::string_view text) const;
    // Appends `c` in the page's encoding, or as its character reference.
    void Append(std::string& out, char32_t c) const;

private:
    class Converter;

    // The bytes of `c` that both readings give back as `c`, or none.
    bool AppendDeclared(std::string& out, char32_t c) const;

    PageEncoding encoding_;
    bool windows1252_ = false; // the browsers read the page as Windows-1252
    std::unique_ptr<Converter> toPage_, fromPage_, fromLabel_;
};

} // namespace pagewright
