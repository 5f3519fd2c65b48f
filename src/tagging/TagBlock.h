#pragma once

#include "tagging/TagData.h"

#include <array>
#include <string>

namespace pagewright {

// The nine lines that open every tagged page, without line ends: HTML, the generator comment,
// the keywords and description META tags, and HEAD with the TITLE. The texts go in as typed,
// but for what would end them early: a '"' in the keywords or the description is written
// "&quot;", and a '<' in the title "&lt;". Nothing else is escaped, so a typed reference such
// as "&eacute;" still works. Line 2 is blank: the page's encoding may declare itself there.
std::array<std::string, 9> BuildTagBlock(const TagData& data);

} // namespace pagewright
