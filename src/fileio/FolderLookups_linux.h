#pragma once

// In a folder's helper (see Helper_linux.h for what it may call): the entries whose type the
// folder did not give, looked up as far as the lists need them. A link is looked up for what it
// points to. An entry of unknown type is looked up only while the folder may hold a subfolder
// not yet found: its link count says how many it holds (2 and one for each subfolder), where its
// file system keeps that count; the rest are files. A file system that gives no types is mostly
// a network one, where each lookup is a round trip, so a folder of a hundred pages there opens in
// the time of a listing, not of a hundred lookups. Where lookups are needed and slow, they are
// made by copies of the helper at the same time.

#include "fileio/Helper_linux.h"

#include <cstddef>
#include <ctime>

namespace pagewright {

class EntryLookups {
public:
    EntryLookups() = default;
    EntryLookups(const EntryLookups&) = delete;
    EntryLookups& operator=(const EntryLookups&) = delete;
    ~EntryLookups();

    // False when no memory is left for it.
    bool Add(const char* name, std::size_t length, bool link) noexcept;

    // Answers each entry as what it is (FolderAnswers_linux.h). `subfolders` is the number of
    // subfolders the folder's link count says are still to be found among the entries, or
    // negative where the count is not kept; `started` is when the helper began on the folder,
    // which tells a slow file system. False, after the failure is answered, when it cannot.
    bool Answer(int dir, int subfolders, const timespec& started, AnswerWriter& answers) noexcept;

private:
    bool Grow(std::size_t needed) noexcept;

    // Each entry: a byte that says whether the folder called it a link, its length in two
    // bytes, the name and a NUL; in memory of the helper's own (it may not allocate).
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    unsigned count_ = 0;
    unsigned links_ = 0;
};

} // namespace pagewright
