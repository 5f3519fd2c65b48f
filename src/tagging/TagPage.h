#pragma once

#include "fileio/FileTransaction.h"
#include "fileio/InOutError.h"
#include "tagging/TagBlock.h"
#include "tagging/TagData.h"

#include <array>
#include <string>

namespace pagewright {

// A page that TagPage refused to rewrite, the page being left as it was: its backup name is
// taken, it holds no body tag, it is being processed already, or another program changed it
// meanwhile. The text says which and ends without a full stop.
using TagPageError = TransactionDeclined;

// The page path with "-bak" in front of its last five characters (of the whole path, so a short
// file name sends the backup into another directory), or in front of a path of five or fewer.
// Characters are counted as UTF-8 when the path is valid UTF-8, else as bytes.
std::string BackupNameFor(const std::string& pagePath);

// Keeps the old page under its backup name and puts a new page in its place: the nine lines of
// BuildTagBlock, then the old page from its first line holding "<body" or "<BODY" to its end,
// every line ending in CR LF. Only a regular file (a symbolic link is followed) is tagged. The
// page's name holds the whole old page until the new one, whole and on the medium, replaces it
// in one step (a FileTransaction; docs/file-states.md says which name holds what when), and a
// process ended at any moment leaves the folder as it was, as a finished run leaves it, or in
// between (the backup made, the page untouched), with at most one hidden file of the page's own,
// which the next run on the page removes; that run goes on from the folder in between as from the
// folder as it was. The backup is the page's own file under a second name, or a copy of it (bytes,
// attributes, times) where the file system or the kernel refuses a second name, or where a linked
// page's backup goes into another folder. The new page has the old one's permission bits
// (the owner's read and write added, the set-ID and sticky bits dropped), its access ACL and
// extended attributes and, as far as the process may give them, its owner and group. The page is
// locked while it is processed: a second run on it is declined at once. Throws InOutError when a
// file operation fails and TagPageError when it declines. Before the new page has the page's name,
// either way leaves the page as it was, with no backup or temporary file beside it, and should
// putting things back fail too, the text names what is left. Once the new page has the name,
// Process has succeeded and nothing is taken back: a later failure (syncing the folder) says the
// page was tagged but may not be on the disk yet. The nine lines are written in the old page's own
// encoding, and the new page keeps the page's declaration of it: see EncodingOfPage and
// EncodeTagBlock.
void TagPage(const TagData& data);

} // namespace pagewright
