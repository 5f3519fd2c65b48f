#pragma once

// The entries whose type the folder did not give, looked up as far as the lists need them. A
// link is looked up for what it points to. An entry of unknown type is looked up only while the
// folder may hold a subfolder not yet found: where the file system keeps folder link counts (2
// and one for each subfolder), the count says how many are left; elsewhere every such entry is.
//
// In the helper, lookups run in threads of a pool, many at the same time (a network file system
// answers many at once), and each has kEntryAnswerLimit to answer: one that does not counts as a
// file, and its thread is left to its call. While that call still waits, the same entry is not
// asked again. In the program itself (no helper), they run one after another, each as long as it
// takes.

#include "fileio/FolderAnswers_linux.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace pagewright {

struct PendingEntry {
    std::string name;
    bool link = false; // the folder called it a link; else it gave no type
};

// Looks `pending` up in the folder `dir` (whose fstat is `folder`) and adds each to `entries`.
// `subfolders` is how many subfolders are still to be found among them, or negative where the
// file system keeps no count. `throughLinks` is set when a link was met.
void LookUpEntries(int dir, const struct stat& folder, std::vector<PendingEntry> pending,
                   int subfolders, bool parallel, FolderEntries& entries, bool& throughLinks,
                   AnswerSink& sink);

// Adds `name` to `entries`, in `to`.
void AddName(FolderEntries& entries, std::vector<NameSpan>& to, std::string_view name);

} // namespace pagewright
