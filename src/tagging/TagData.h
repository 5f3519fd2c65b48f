#pragma once

#include <array>
#include <string>

namespace pagewright {

// What the user has confirmed in the wizard, as typed: the texts in UTF-8 (the path in the file
// system's own bytes), nothing trimmed, checked or escaped. BuildTagBlock writes them as a page
// must hold them, and EncodeTagBlock in the page's encoding.
struct TagData {
    std::string PagePath, Title, Keywords, Description;
};

void StorePagePath(TagData& data, const std::string& path);
// Title and keyword list are always confirmed together.
void StoreTitleAndKeywords(TagData& data, const std::string& title,
                           const std::array<std::string, 12>& keywords);
void StoreDescription(TagData& data, const std::string& text);
// Empties the page path, title and keywords; the description stays until it is stored again.
void ClearEntries(TagData& data);

// The keywords joined by commas, most important first. The first is always taken, also when
// empty; an empty one after it leaves no empty item.
std::string BuildKeywordList(const std::array<std::string, 12>& keywords);

} // namespace pagewright
