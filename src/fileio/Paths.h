#pragma once

#include <string>

namespace pagewright {

// Paths are handled in the file system's own bytes, so that names that are not valid text still
// open; they are decoded only for showing.

// `dir` + "/" (none when it already ends in "/") + `name`.
std::string JoinPath(const std::string& dir, const std::string& name);

// An absolute path without "." and ".." parts and doubled "/", worked out from the text alone
// (a link among its parts is not followed); a relative one is taken from `base`, or from the
// process's current folder when `base` is empty.
std::string AbsolutePath(const std::string& path, const std::string& base);

} // namespace pagewright
