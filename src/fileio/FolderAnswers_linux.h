#pragma once

// The answers a folder's helper gives (FolderListing_linux.cpp, FolderLookups_linux.cpp), one tag
// each, with the name of an entry or a fixed-size payload.

namespace pagewright::FolderAnswer {

constexpr char File = 'F';
constexpr char Folder = 'D';
constexpr char FileThroughLink = 'f';
constexpr char FolderThroughLink = 'd';
constexpr char LinkLeftOut = 'l'; // a dangling link, or one to neither a file nor a folder
constexpr char Stamp = 'S';       // payload: FolderStamp
constexpr char Entered = 'K';     // the folder is the current one now, and was read
constexpr char Unchanged = 'U';   // entered, and unchanged since the stamp it was given
constexpr char Failed = 'E';      // payload: Failure; nothing was changed
// One more call on the file system answered: the limit on waiting counts from each answer, so a
// slow folder that keeps answering is waited for.
constexpr char Answered = '.';

struct Failure {
    int err = 0;
    bool parentMissing = false; // for ENOENT: the folder that should hold it is missing as well
};

} // namespace pagewright::FolderAnswer
