/*
 * Works on the text of paths alone: AbsolutePath puts a relative path behind its base with
 * JoinPath, cuts the result at the slashes, and builds the answer from the parts that survive.
 */
#include "fileio/Paths.h"

#include "fileio/CurrentFolder.h"

#include <string_view>
#include <vector>

namespace pagewright {

std::string JoinPath(const std::string& dir, const std::string& name) {
    // An empty `dir` still gets the slash, so the result then starts at the root.
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + '/' + name;
}

std::string AbsolutePath(const std::string& path, const std::string& base) {
    const std::string full = !path.empty() && path.front() == '/'
                                 ? path
                                 : JoinPath(base.empty() ? CurrentFolderPath() : base, path);
    std::vector<std::string_view> parts;
    // The parts are views into `full`, which has to outlive them unchanged.
    std::string_view rest = full;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // At the root ".." has nothing to remove and is dropped: "/a/../../b" gives "/b".
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string clean;
    for (const std::string_view part : parts) {
        clean += '/';
        clean += part;
    }
    return clean.empty() ? std::string("/") : clean;
}

} // namespace pagewright
