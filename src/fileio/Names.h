#pragma once

#include <string>

namespace pagewright {

// Changes to the names of files. Each returns 0 on success, else the errno of the failure, and
// leaves the caller to decide what a failure means.

// Renames `from` to `to`, also into another directory, and never replaces a file that exists
// under `to`. EEXIST when `to` exists. On a file system that offers neither a rename that refuses
// to replace nor hard links, it looks before it renames.
int RenameNoReplace(const std::string& from, const std::string& to);

// The same by a hard link and the removal of the old name: used where the file system does not
// offer a rename that refuses to replace. Still atomic about an existing `to`: link() refuses it.
int LinkThenUnlink(const std::string& from, const std::string& to);

// Gives the file `from` the second name `to` (a hard link; a symbolic link gets the name itself,
// not its target). Never replaces a file under `to`: EEXIST when `to` exists.
int LinkNoReplace(const std::string& from, const std::string& to);

// True for a failure of LinkNoReplace after which a rename may still work: the file system keeps
// one name per file (vfat, exfat, some network file systems), the kernel refuses to link a file
// the user does not own, or the file has as many names as it may have.
bool HardLinkRefused(int err);

// Renames `from` to `to`, replacing a file of that name in one step.
int RenameReplacing(const std::string& from, const std::string& to);

// Removes the name `path`; the file goes when it has no name left and is not open.
int RemoveName(const std::string& path);

} // namespace pagewright
