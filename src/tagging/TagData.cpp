/*
 * Fills and empties the wizard's entries by plain copying, each store replacing the earlier value;
 * the twelve keywords are kept only as one joined string.
 */
#include "tagging/TagData.h"

namespace pagewright {

void StorePagePath(TagData& data, const std::string& path) {
    data.PagePath = path;
}

void StoreTitleAndKeywords(TagData& data, const std::string& title,
                           const std::array<std::string, 12>& keywords) {
    data.Title = title;
    data.Keywords = BuildKeywordList(keywords);
}

void StoreDescription(TagData& data, const std::string& text) {
    data.Description = text;
}

void ClearEntries(TagData& data) {
    data.PagePath.clear();
    data.Title.clear();
    data.Keywords.clear();
}

std::string BuildKeywordList(const std::array<std::string, 12>& keywords) {
    // Taken without a test, so an empty first keyword followed by "a" and "b" gives ",a,b".
    std::string list = keywords.front();
    for (auto it = keywords.begin() + 1; it != keywords.end(); ++it) {
        if (!it->empty()) {
            list += ',';
            list += *it;
        }
    }
    return list;
}

} // namespace pagewright
