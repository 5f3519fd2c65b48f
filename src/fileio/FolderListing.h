#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pagewright {

// How long a folder may keep the program waiting for its next answer. A folder on a mount that
// has stopped answering (a dead network share) fails its step with ErrorCode::NotReady after
// this long instead of holding the window for good; a slow one that keeps answering is waited
// for.
inline constexpr std::chrono::milliseconds kFolderAnswerLimit{2000};

// How long one entry of a folder may take to say what it is (FolderEntries), each looked up at
// the same time as the others.
inline constexpr std::chrono::milliseconds kEntryAnswerLimit{250};

// Called over and over (about every 20 ms) while a folder call waits for the file system, with
// how long it has waited so far, so that the window can repaint, show that it is busy and take
// Exit meanwhile. It runs on the waiting thread and must not read a folder itself. Returns the
// hook it replaces; an empty one (the default) does nothing.
using FolderWaitHook = std::function<void(std::chrono::milliseconds waited)>;
FolderWaitHook SetFolderWaitHook(FolderWaitHook hook);

// Starts the folder helper (Helper_linux.h) now, without waiting for it, so that its start
// overlaps the program's own (the window's first frame) instead of delaying the first listing.
// Optional: the first folder call starts it otherwise. Nothing happens where none can be made.
void StartFolderHelper();

// What a folder looked like when it was read, to tell later whether it has changed since.
struct FolderStamp {
    std::uint64_t device = 0;
    std::uint64_t fileNumber = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    std::uint64_t links = 0;
    std::int64_t size = 0;
    // False when a reading made with this stamp may not stand for the folder later, though the
    // stamp stays the same: the folder had changed so shortly before it was read that a second
    // change could carry the same times (file systems keep their times in steps, FAT's of 2 s),
    // or an entry was a symbolic link, which shows what it points to in another folder.
    bool lasting = false;
};

// Where one name lies in FolderEntries::names.
struct NameSpan {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

// One reading of a folder: its visible (not dot) names, regular files and subfolders apart. A
// symbolic link counts as what it points to; a dangling one, and every other kind of entry, is
// left out. An entry whose type needs a look (a link, an entry the folder gives no type for) and
// that does not answer within kEntryAnswerLimit counts as a file, so that one entry on a mount
// that does not answer never holds up its folder; it is in `unanswered` as well. Names are the
// file system's own bytes.
struct FolderEntries {
    std::string names; // every name kept, back to back
    std::vector<NameSpan> files;
    std::vector<NameSpan> folders;
    std::vector<NameSpan> unanswered; // also in `files`
    FolderStamp stamp;

    std::string_view Name(NameSpan span) const { return {names.data() + span.start, span.length}; }
};

// Enters `path` (it becomes the process's current folder) and reads it once. The type of each
// entry comes from the folder itself; links are looked up for what they point to, and entries of
// unknown type too, except on file systems known to keep folder link counts (ext2/3/4, xfs,
// tmpfs), where they are looked up only while the folder's link count says a subfolder is still
// to be found among them, the rest being files. Throws InOutError when the folder cannot be
// opened, entered or read, or stops answering for kFolderAnswerLimit (ErrorCode::NotReady); the
// current folder is then left as it was.
//
// Every call that may wait on the file system runs in the folder helper (Helper_linux.h), which
// the caller waits for: a call stuck in the kernel on a dead mount holds only the helper, so the
// program can still go on, or end at once. Where no helper can be made, the folder is read in
// the program itself, as long as it takes. Call it from one thread at a time.
FolderEntries EnterFolder(const std::string& path);

// The same, except that a folder that has not changed since `before` was read is entered but not
// read again: then it returns false and leaves `entries` as they are. Else it reads the folder
// into `entries` and returns true. One request: the look at the folder and its reading wait one
// limit together.
bool EnterFolderIfChanged(const std::string& path, const FolderStamp& before,
                          FolderEntries& entries);

// Throws the InOutError that entering and reading `path` would throw, and changes nothing.
void CheckFolder(const std::string& path);

// Throws the InOutError that looking at the entry `path` would throw (for a link, at what it
// points to), and changes nothing: ErrorCode::NotReady, "… the file <path> did not answer within
// 2 s", where it does not answer within kFolderAnswerLimit. For an entry picked in the lists
// that was among FolderEntries::unanswered, before the program opens it itself.
void CheckEntry(const std::string& path);

} // namespace pagewright
