#pragma once

#include "fileio/File.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace pagewright {

// The encoding of a page's text, as far as the nine lines that open a tagged page need it.
enum class PageEncoding {
    Windows1252, // the code page typed text comes in, and that of pages that say nothing else
    Utf8,
    Other, // declared as something else: only ASCII is sure to read the same in it
};

// What a page's bytes say of their encoding, and how it says it.
struct EncodingFound {
    PageEncoding encoding = PageEncoding::Windows1252;
    // The charset label of the declaration that decided, as the page wrote it (its own bytes and
    // case, up to 64 of them); empty where none did: a byte order mark, or no declaration.
    std::string label;
    // The page begins with the UTF-8 byte order mark.
    bool byteOrderMark = false;
    // It does, and its first line (up to the first CR or 0x1A) holds "<body" or "<BODY": the
    // line the new page copies from the old one starts with the mark.
    bool markOnBodyLine = false;
};

// What a page's bytes say of their encoding, in this order:
// 1. they begin with the UTF-8 byte order mark: UTF-8;
// 2. the first charset declaration before the first "<body" or "<BODY" ("charset", any case,
//    then "=" with optional blanks and an optional quote around it, then a label of letters,
//    digits and ._:-) names the encoding by one of the labels browsers give UTF-8 or
//    Windows-1252 (ISO-8859-1 and ASCII among them), or another;
// 3. the whole page is well-formed UTF-8 and holds more than ASCII: UTF-8;
// 4. else Windows-1252.
// The page is read through once from its start, in blocks of `blockSize`, without moving the
// position it is read from next; a read error throws InOutError.
EncodingFound EncodingOfPage(const File& page, std::size_t blockSize = 64 * 1024);

// The nine lines of BuildTagBlock, built in Windows-1252 with character references for what it
// cannot hold, as the new page must open when the old one is found to be `page`:
// - the text unchanged in Windows-1252, every character re-encoded in UTF-8, and in any other
//   encoding every byte above ASCII as a decimal character reference;
// - a page with the byte order mark: the mark first, so the new page still says UTF-8;
// - else a page in UTF-8 or another declared encoding: line 2, blank in the block, declares it,
//   <META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=LABEL">, LABEL being the page's
//   own label, or utf-8 where its text was found to be UTF-8 without one. The old head, and the
//   declaration in it, stay behind, and a page that said nothing would leave readers to guess;
// - a Windows-1252 page: nothing more, the bytes such a page has always been given.
struct TagBlockBytes {
    std::string_view start;           // before the first line: the byte order mark, or nothing
    std::array<std::string, 9> lines; // without their line ends
    // Where the old page's first line is its body line, the bytes at its start that the copy of
    // it leaves out: the mark, which `start` writes once already. Else none.
    std::size_t firstLineSkipped = 0;
};
TagBlockBytes EncodeTagBlock(const std::array<std::string, 9>& block, const EncodingFound& page);

} // namespace pagewright
