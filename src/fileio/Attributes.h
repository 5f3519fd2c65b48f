#pragma once

#include "fileio/File.h"

namespace pagewright {

// What a file made to stand for another is to be of it.
enum class Likeness {
    // A new version of the file: its permission bits with the owner's read and write added, so
    // that it is an ordinary file, and without the set-ID and sticky bits.
    NewVersion,
    // A copy kept in its place: its whole mode and its times as well.
    Copy,
};

// Gives `to` what `from` has, so that it is as open as `from` and no more: the owner and group
// as far as the process may give them, the access ACL exactly (none when `from` has none,
// whatever `to` got from its folder's default ACL), the mode as `likeness` says, and the
// extended attributes: every user.* one, the others where the process may set them. Where the file
// system lists the attributes of no file at all (some FUSE and network file systems), there are
// none to keep; where it lists those of `to` but not those of `from`, it throws.
void GiveAttributesOf(File& to, const File& from, Likeness likeness);

} // namespace pagewright
