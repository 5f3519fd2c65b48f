#pragma once

// The folder helper: one process for the program's life that makes every call that may wait on a
// file system for good. A call on a mount that no longer answers (a dead network share, a hung
// FUSE file system) sits in the kernel and cannot be interrupted, not even by SIGKILL; in a thread
// of the program it would also keep the program from ending, since a process ends only with its
// last thread. In the helper it holds only the helper: the program stops waiting at the limit,
// leaves that helper to end when its call does, and starts another for the next request.
//
// The helper is the program's own binary, started again (/proc/self/exe) with a mark in its
// environment, so it is a fresh process with ordinary C++ inside, whatever threads and memory the
// program has: starting it costs the same at any size of the program, and so does each request
// (a round trip on a unix socket). Every binary that links the folder listing serves as its own
// helper: the mark is seen while the binary starts, before main (see Helper_linux.cpp), so neither
// the program nor a test program has to dispatch it. The helper keeps no descriptor of the
// program's, only its socket, so that a helper stuck for good holds none of the program's files
// or pipes. It ends with the program.
//
// The helper opens the folder and, once it has read it, hands the open folder back with the
// answer (SCM_RIGHTS); the program enters it only then, by that descriptor, which waits on no
// file system: the current folder never changes after a failure, nor late.

#include "fileio/FolderAnswers_linux.h"

#include <string>

namespace pagewright {

// Answers `request` in the helper, or in the program itself where no helper can be made (a
// sandbox that denies new processes, the process limit reached): then without the limit, since
// nothing can stop a call that waits. Throws InOutError with ErrorCode::NotReady when the helper
// gives no answer for kFolderAnswerLimit; `subject` names what it works on in that error's text.
// Gives the wait hook its turn about every 20 ms while it waits.
struct FolderAnswer {
    FolderReply reply;
    FolderEntries entries;
    UniqueFd folder;
};
FolderAnswer AskFolderHelper(const FolderRequest& request, const std::string& subject);

// In the helper: serves the requests that come on `socket` until the program closes it.
void ServeFolderRequests(int socket);

// Whether a helper process could be made for the last request (false where the program read the
// folder itself). For tests and the benchmark.
bool FolderHelperInUse();

} // namespace pagewright
