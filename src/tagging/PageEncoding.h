#pragma once

#include "fileio/File.h"

#include <array>
#include <cstddef>
#include <string>

namespace pagewright {

// The encoding of a page's text, as far as the nine lines that open a tagged page need it.
enum class PageEncoding {
    Windows1252, // the code page typed text comes in, and that of pages that say nothing else
    Utf8,
    Other, // declared as something else: only ASCII is sure to read the same in it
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
PageEncoding EncodingOfPage(const File& page, std::size_t blockSize = 64 * 1024);

// The nine lines, built in Windows-1252 with character references for what it cannot hold, as
// they are written to a page in `encoding`: unchanged in Windows-1252, every character re-encoded
// in UTF-8, and in any other every byte above ASCII as a decimal character reference.
std::array<std::string, 9> EncodeTagBlock(const std::array<std::string, 9>& block,
                                          PageEncoding encoding);

} // namespace pagewright
