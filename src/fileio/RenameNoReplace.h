#pragma once

#include <string>

namespace pagewright {

// Renames `from` to `to`, also into another directory, and never replaces a file that exists
// under `to`. Returns 0 on success, else the errno of the failure (EEXIST when `to` exists).
int RenameNoReplace(const std::string& from, const std::string& to);

// The same by a hard link and the removal of the old name: used where the file system does not
// offer a rename that refuses to replace. Still atomic about an existing `to`: link() refuses it.
int LinkThenUnlink(const std::string& from, const std::string& to);

} // namespace pagewright
