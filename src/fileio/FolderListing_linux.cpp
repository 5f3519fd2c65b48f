#include "fileio/FolderAnswers_linux.h"
#include "fileio/FolderListing.h"
#include "fileio/FolderLookups_linux.h"
#include "fileio/Helper_linux.h"
#include "fileio/InOutError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace pagewright {

namespace {

namespace Answer = FolderAnswer;

enum class Step { Check, Enter, EnterIfChanged };

struct FolderJob {
    const char* path;
    Step step;
    FolderStamp before;
};

// A folder changed less than this before it was read may change again within the same step of
// its file system's clock, and keep its times: FAT keeps them in steps of 2 s, the kernel's
// coarse clock in steps of a few milliseconds.
constexpr std::int64_t kClockStepSeconds = 2;

// ---- In the helper: only calls that are safe in a signal handler (see Helper_linux.h). ----

bool ParentMissing(const char* path) noexcept {
    char parent[PATH_MAX];
    const std::size_t length = std::strlen(path);
    if (length >= sizeof parent) {
        return false;
    }
    std::memcpy(parent, path, length + 1);
    char* slash = std::strrchr(parent, '/');
    if (slash == nullptr) {
        std::strcpy(parent, ".");
    } else if (slash == parent) {
        parent[1] = '\0';
    } else {
        *slash = '\0';
    }
    struct stat st {};
    return ::stat(parent, &st) != 0 || !S_ISDIR(st.st_mode);
}

void Fail(AnswerWriter& answers, const char* path, int err) noexcept {
    const Answer::Failure failure{err, err == ENOENT && ParentMissing(path)};
    answers.Put(Answer::Failed, &failure, sizeof failure);
}

bool Older(const timespec& time, const timespec& now) noexcept {
    return time.tv_sec + kClockStepSeconds < now.tv_sec;
}

FolderStamp StampOf(const struct stat& st, const timespec& now) noexcept {
    FolderStamp stamp;
    stamp.device = st.st_dev;
    stamp.fileNumber = st.st_ino;
    stamp.modifiedSeconds = st.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
    stamp.changedSeconds = st.st_ctim.tv_sec;
    stamp.changedNanoseconds = st.st_ctim.tv_nsec;
    stamp.links = st.st_nlink;
    stamp.size = st.st_size;
    stamp.lasting = Older(st.st_mtim, now) && Older(st.st_ctim, now);
    return stamp;
}

bool SameFolder(const FolderStamp& a, const FolderStamp& b) noexcept {
    return a.device == b.device && a.fileNumber == b.fileNumber &&
           a.modifiedSeconds == b.modifiedSeconds &&
           a.modifiedNanoseconds == b.modifiedNanoseconds && a.changedSeconds == b.changedSeconds &&
           a.changedNanoseconds == b.changedNanoseconds && a.links == b.links && a.size == b.size;
}

// Answers the folder's visible entries: those whose type the folder gives at once, then the rest
// as far as the lists need them (FolderLookups_linux.h). `links` is the folder's link count.
// False, after the failure is answered, when it cannot be read.
bool AnswerEntries(int dir, const char* path, nlink_t links, const timespec& started,
                   AnswerWriter& answers) noexcept {
    alignas(dirent64) char block[32 * 1024];
    EntryLookups lookups;
    nlink_t folders = 0;
    for (;;) {
        answers.Flush();
        const ssize_t got = ::getdents64(dir, block, sizeof block);
        answers.Put(Answer::Answered);
        if (got < 0) {
            Fail(answers, path, errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            const std::size_t length = std::strlen(name);
            if (name[0] == '.' || length > AnswerWriter::kLargestPayload) {
                continue;
            }
            bool answered = true;
            switch (entry->d_type) {
            case DT_REG:
                answered = answers.Put(Answer::File, name, length);
                break;
            case DT_DIR:
                ++folders;
                answered = answers.Put(Answer::Folder, name, length);
                break;
            case DT_LNK:
            case DT_UNKNOWN:
                if (!lookups.Add(name, length, entry->d_type == DT_LNK)) {
                    Fail(answers, path, ENOMEM);
                    return false;
                }
                break;
            default:
                break;
            }
            if (!answered) {
                return false; // no one listens any more
            }
        }
    }
    // A link count below 2 is none: the file system does not keep it (btrfs, some network ones).
    int subfolders = -1;
    if (links >= 2) {
        subfolders = links - 2 > folders ? int(std::min<nlink_t>(links - 2 - folders, INT_MAX)) : 0;
    }
    return lookups.Answer(dir, subfolders, started, answers);
}

// The helper's work. Its descriptors are plain numbers: they close when the helper ends, which is
// as soon as it has answered.
void WorkOnFolder(const void* raw, AnswerWriter& answers) noexcept {
    const auto& job = *static_cast<const FolderJob*>(raw);
    timespec started{};
    ::clock_gettime(CLOCK_MONOTONIC, &started);
    const int dir = ::open(job.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        Fail(answers, job.path, errno);
        return;
    }
    answers.Put(Answer::Answered);
    answers.Flush();
    if (job.step == Step::Check) {
        // Entering needs search permission as well as reading.
        if (::faccessat(dir, ".", X_OK, AT_EACCESS) != 0) {
            Fail(answers, job.path, errno);
        } else {
            answers.Put(Answer::Entered);
        }
        return;
    }
    struct stat st {};
    if (::fstat(dir, &st) != 0) {
        Fail(answers, job.path, errno);
        return;
    }
    answers.Put(Answer::Answered);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const FolderStamp stamp = StampOf(st, now);
    // Entered last, once read, so that a folder that cannot be read, or a helper ended on the
    // way, leaves the current folder as it was.
    if (job.step == Step::EnterIfChanged && job.before.lasting && SameFolder(job.before, stamp)) {
        answers.Flush();
        if (::fchdir(dir) != 0) {
            Fail(answers, job.path, errno);
        } else {
            answers.Put(Answer::Unchanged);
        }
        return;
    }
    answers.Put(Answer::Stamp, &stamp, sizeof stamp);
    if (!AnswerEntries(dir, job.path, st.st_nlink, started, answers)) {
        return;
    }
    answers.Flush();
    if (::fchdir(dir) != 0) {
        Fail(answers, job.path, errno);
        return;
    }
    answers.Put(Answer::Entered);
}

// ---- In the program. ----

[[noreturn]] void Throw(const Answer::Failure& failure, const std::string& path) {
    if (failure.err == ENOENT) {
        throw InOutError(failure.parentMissing ? ErrorCode::InvalidFilename
                                               : ErrorCode::FileNotFound);
    }
    throw InOutError(ErrorCodeFromErrno(failure.err, path));
}

template <typename Value> Value PayloadAs(const Helper::Answer& answer) {
    Value value{};
    if (answer.payload.size() != sizeof value) {
        throw InOutError(ErrorCode::GeneralFailure);
    }
    std::memcpy(&value, answer.payload.data(), sizeof value);
    return value;
}

void AddName(FolderEntries& entries, std::vector<NameSpan>& to, std::string_view name) {
    if (entries.names.size() + name.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw InOutError(ErrorCode::GeneralFailure); // more than 4 GiB of names
    }
    to.push_back({std::uint32_t(entries.names.size()), std::uint32_t(name.size())});
    entries.names.append(name);
}

// Runs the job and gathers its answers into `entries`: true when the folder was read, false when
// it was unchanged.
bool RunFolderJob(const FolderJob& job, FolderEntries& entries) {
    const std::string path = job.path;
    Helper helper(&WorkOnFolder, &job, "the folder " + path);
    FolderEntries read;
    bool throughLinks = false;
    Helper::Answer answer;
    while (helper.Next(answer)) {
        switch (answer.tag) {
        case Answer::FileThroughLink:
            throughLinks = true;
            [[fallthrough]];
        case Answer::File:
            AddName(read, read.files, answer.payload);
            break;
        case Answer::FolderThroughLink:
            throughLinks = true;
            [[fallthrough]];
        case Answer::Folder:
            AddName(read, read.folders, answer.payload);
            break;
        case Answer::LinkLeftOut:
            throughLinks = true;
            break;
        case Answer::Answered:
            break;
        case Answer::Stamp:
            read.stamp = PayloadAs<FolderStamp>(answer);
            break;
        case Answer::Failed:
            Throw(PayloadAs<Answer::Failure>(answer), path);
        case Answer::Unchanged:
            return false;
        case Answer::Entered:
            if (throughLinks) {
                read.stamp.lasting = false;
            }
            read.names.shrink_to_fit();
            read.files.shrink_to_fit();
            read.folders.shrink_to_fit();
            entries = std::move(read);
            return true;
        default:
            throw InOutError(ErrorCode::GeneralFailure);
        }
    }
    // The helper ended before it had finished: it was killed.
    throw InOutError(ErrorCode::GeneralFailure);
}

} // namespace

FolderEntries EnterFolder(const std::string& path) {
    FolderEntries entries;
    RunFolderJob(FolderJob{path.c_str(), Step::Enter, {}}, entries);
    return entries;
}

bool EnterFolderIfChanged(const std::string& path, const FolderStamp& before,
                          FolderEntries& entries) {
    return RunFolderJob(FolderJob{path.c_str(), Step::EnterIfChanged, before}, entries);
}

void CheckFolder(const std::string& path) {
    FolderEntries unused;
    RunFolderJob(FolderJob{path.c_str(), Step::Check, {}}, unused);
}

} // namespace pagewright
