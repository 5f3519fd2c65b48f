#pragma once

// A helper process for the calls that may wait on the file system for good. A call on a mount
// that no longer answers (a dead network share, a hung FUSE file system) sits in the kernel and
// cannot be interrupted, not even by SIGKILL; in a thread of the program it would also keep the
// program from ending, since a process ends only with its last thread. In a helper it holds only
// the helper: the program stops waiting at the limit, and ends at once when it likes.
//
// The helper shares the current folder with the program (clone with CLONE_FS), so that it enters
// a folder for the program, and nothing else: memory and descriptors are its own copies, and it
// keeps no descriptor but the pipe it answers through, so that a helper stuck for good holds
// none of the program's files or pipes. It is started without exec, as a copy of a program that
// has other threads, so its work may use only calls that are safe in a signal handler: no
// allocation, no locks, no exceptions; it reads the job it was given and writes its answers.

#include "fileio/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace pagewright {

// In the helper: its answers, written as records of a tag byte, a length and the payload. A
// record is kept to PIPE_BUF bytes with its header, and the buffer is written out whole, so that
// records from several processes sharing the pipe never mix.
class AnswerWriter {
public:
    static constexpr std::size_t kLargestPayload = 4000;

    explicit AnswerWriter(int fd) noexcept : fd_(fd) {}
    AnswerWriter(const AnswerWriter&) = delete;
    AnswerWriter& operator=(const AnswerWriter&) = delete;

    // False when the program is no longer listening (it stopped waiting, or ended).
    bool Put(char tag, const void* payload, std::size_t size) noexcept;
    bool Put(char tag) noexcept { return Put(tag, nullptr, 0); }
    // Writes out what waits in the buffer. Called before every call that may wait on the file
    // system, so that the program sees what was answered so far.
    bool Flush() noexcept;
    // For a copy of the helper (StartHelperCopy) to answer through the same pipe.
    int Descriptor() const noexcept { return fd_; }

private:
    static constexpr std::size_t kCapacity = 4096; // PIPE_BUF

    int fd_;
    std::size_t used_ = 0;
    char buffer_[kCapacity];
};

// In the helper: starts a copy of it for a share of its work (as fork does, within the same
// rules): 0 in the copy, its process id in the helper, -1 when none could be made. The copy ends
// when the helper does.
pid_t StartHelperCopy() noexcept;

// In the program: one helper at work, and its answers.
class Helper {
public:
    // The helper's work: the job it was given (its own copy of the program's memory, so the job
    // and what it points to may be read), and where its answers go. The helper ends when it
    // returns.
    using Work = void (*)(const void* job, AnswerWriter& answers);

    // Starts `work` in a helper. `subject` names what it works on in the text of the error of a
    // helper that does not answer. Throws InOutError when no helper can be started.
    Helper(Work work, const void* job, std::string subject);
    // A helper still at work is ended; one stuck in the kernel ends when its call does.
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    struct Answer {
        char tag = 0;
        std::string_view payload; // valid until the next call
    };
    // Waits for the next answer: false once the helper has finished. Throws InOutError with
    // ErrorCode::NotReady when it gives none for kFolderAnswerLimit, and ends it.
    bool Next(Answer& answer);

private:
    bool ReadMore();

    pid_t pid_ = -1;
    UniqueFd answers_;
    std::string subject_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0; // of the next answer in buffer_
    std::size_t end_ = 0;   // of what has been read
    bool finished_ = false;
};

} // namespace pagewright
