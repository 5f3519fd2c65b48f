#pragma once

#include "fileio/File.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pagewright {

// The encoding of a page's text, as far as the nine lines that open a tagged page need it.
enum class PageEncoding {
    Utf8,       // a byte order mark, a declaration of UTF-8, or text found to be UTF-8
    Declared,   // declared as another encoding
    Undeclared, // says nothing, and is not UTF-8 beyond ASCII: readers guess
};

// What a page's bytes say of their encoding, and how it says it.
struct EncodingFound {
    PageEncoding encoding = PageEncoding::Undeclared;
    // The label of the declaration that decided, as the page wrote it (its own case, without the
    // blanks around it); empty where none did: a byte order mark, or no declaration.
    std::string label;
    // The encoding the label names, by the table of labels browsers read pages by ("utf-8",
    // "windows-1252", "shift_jis" ...); empty where there is no label.
    std::string name;
    // The page begins with the UTF-8 byte order mark.
    bool byteOrderMark = false;
    // It does, and its first line (up to the first CR or 0x1A) holds "<body" or "<BODY": the
    // line the new page copies from the old one starts with the mark.
    bool markOnBodyLine = false;

    bool operator==(const EncodingFound&) const = default;
};

// What a page's bytes say of their encoding, as a browser finds it, in this order:
// 1. they begin with the UTF-8 byte order mark: UTF-8. A UTF-16 or UTF-32 mark: TagPageError, for
//    the tagged lines are single bytes and the page is left as it was;
// 2. the HTML prescan (Prescan.h) of the head, every byte before the first "<body" or "<BODY",
//    finds a declaration: the encoding it names;
// 3. the whole page is well-formed UTF-8 and holds more than ASCII: UTF-8;
// 4. else it says nothing.
// The page is read through once from its start, in blocks of `blockSize`, without moving the
// position it is read from next; a read error throws InOutError.
EncodingFound EncodingOfPage(const File& page, std::size_t blockSize = 64 * 1024);

// The label a tagged page declares on line 2 where it declares one: the page's own, or utf-8
// where it had none, or the encoding that browsers read its label as where that is another than
// the label names (utf-16 is read as utf-8, x-user-defined as windows-1252).
std::string LabelToDeclare(const EncodingFound& page);

// The nine lines of BuildTagBlock (UTF-8), as the new page must open when the old one is found
// to be `page`: every line in the page's encoding (PageCharset.h), and
// - a page with the byte order mark: the mark first, so the new page still says UTF-8;
// - else a declared page, or one whose text was found to be UTF-8: line 2, blank in the block,
//   declares it, <META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=LABEL">, LABEL
//   being LabelToDeclare. The old head, and the declaration in it, stay behind, and a page that
//   said nothing would leave readers to guess;
// - a page that says nothing and is not UTF-8: line 2 stays blank, and the generator comment
//   keeps the byte 0xAE for its registered sign, as such pages were always given.
struct TagBlockBytes {
    std::string_view start;           // before the first line: the byte order mark, or nothing
    std::array<std::string, 9> lines; // without their line ends
    // Where the old page's first line is its body line, the bytes at its start that the copy of
    // it leaves out: the mark, which `start` writes once already. Else none.
    std::size_t firstLineSkipped = 0;
};
TagBlockBytes EncodeTagBlock(const std::array<std::string, 9>& block, const EncodingFound& page);

} // namespace pagewright
