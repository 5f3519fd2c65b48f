#pragma once

#include "tagging/TagData.h"

#include <array>
#include <string>

namespace pagewright {

// The nine lines that open every tagged page, without line ends, in UTF-8 as TagData holds the
// texts: HTML, the generator comment, the keywords and description META tags, and HEAD with the
// TITLE. Line 2 is blank: the page's encoding may declare itself there (EncodeTagBlock).
//
// Each text is written so that every HTML reader reads it as typed, and so that nothing typed
// can end it early, start a tag, or be taken for a body tag or a declaration by the next tagging:
// - control characters are left out: C0 controls but the tab (and the description's line
//   breaks), DEL, and C1 controls. A line break (CR LF, CR, LF, NEL, U+2028, U+2029) is one space
//   in the title and the keywords, and CR LF in the description;
// - '<' is written "&lt;" in all three, and '"' "&quot;" in the keywords and the description;
// - an '&' stays as typed only where it begins a whole character reference: "&#" decimal digits
//   ";", "&#x" hexadecimal digits ";" (either naming a character that readers agree on: no
//   control, surrogate or number beyond Unicode), or "&" a name of HTML's named references ";".
//   Anywhere else it is written "&amp;", so "&eacute;" reads é while "Q&A" and "&notes" read as
//   typed.
// Text that is not well-formed UTF-8 reads U+FFFD where it is not.
std::array<std::string, 9> BuildTagBlock(const TagData& data);

} // namespace pagewright
