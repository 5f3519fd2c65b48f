#pragma once

// What the program asks a folder's helper, and how the answer is built: in the helper
// (FolderHelper_linux.cpp serves the requests) or, where no helper can be made, in the program
// itself. Both read the folder with the same code (FolderListing_linux.cpp) into an AnswerSink.

#include "fileio/FolderListing.h"
#include "fileio/UniqueFd.h"

#include <cstdint>
#include <string>

namespace pagewright {

enum class FolderStep : std::uint8_t {
    Check,          // may it be entered and read? Nothing is kept.
    Enter,          // read it; the program enters it
    EnterIfChanged, // the same, unless it is unchanged since the stamp given: then only entered
    CheckEntry,     // may the entry (what a link points to) be looked at? Nothing is kept.
};

struct FolderRequest {
    FolderStep step = FolderStep::Check;
    FolderStamp before;
    std::string path;
};

enum class FolderOutcome : std::uint8_t { Failed, Checked, Read, Unchanged };

// The end of an answer. For Read and Unchanged, the folder's open descriptor comes with it: the
// program enters the folder through it, which waits on no file system, so the current folder
// changes only once the folder has been read.
struct FolderReply {
    FolderOutcome outcome = FolderOutcome::Failed;
    int err = 0;                // Failed: the errno
    bool parentMissing = false; // for ENOENT: the folder that should hold it is missing as well
};

// Where the reading of a folder goes.
class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    // One more call on the file system has answered: the limit on waiting counts from each
    // answer, so a slow folder that keeps answering is waited for.
    virtual void Answered() = 0;
    // The whole answer, once. `entries` is meaningful for Read only; `folder` is open for Read and
    // Unchanged.
    virtual void Finish(const FolderReply& reply, FolderEntries&& entries, UniqueFd folder) = 0;
};

// Reads the folder as `request` says. `parallel`: entries that need a look are looked up by
// threads at the same time, each for a short while at most; else one after another, each as long
// as it takes (in the program itself, which may make no thread).
void AnswerFolderRequest(const FolderRequest& request, AnswerSink& sink, bool parallel);

} // namespace pagewright
