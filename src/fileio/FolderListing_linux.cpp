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
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace pagewright {

namespace {

// A folder changed less than this before it was read may change again within the same step of
// its file system's clock, and keep its times: FAT keeps them in steps of 2 s, the kernel's
// coarse clock in steps of a few milliseconds.
constexpr std::int64_t kClockStepSeconds = 2;

bool ParentMissing(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat st {};
    return ::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

bool Older(const timespec& time, const timespec& now) {
    return time.tv_sec + kClockStepSeconds < now.tv_sec;
}

FolderStamp StampOf(const struct stat& st, const timespec& now) {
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

bool SameFolder(const FolderStamp& a, const FolderStamp& b) {
    return a.device == b.device && a.fileNumber == b.fileNumber &&
           a.modifiedSeconds == b.modifiedSeconds &&
           a.modifiedNanoseconds == b.modifiedNanoseconds && a.changedSeconds == b.changedSeconds &&
           a.changedNanoseconds == b.changedNanoseconds && a.links == b.links && a.size == b.size;
}

// Whether the folder's file system keeps its link count as 2 and one for each subfolder. Only
// those known to; never FUSE or network file systems, whose counts may be anything (btrfs keeps
// 1 for every folder).
bool KeepsFolderLinkCounts(int dir) {
    struct statfs fs {};
    if (::fstatfs(dir, &fs) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT2_SUPER_MAGIC: // also ext3 and ext4
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// Reads the open folder's visible entries into `entries`: those whose type the folder gives at
// once, then the rest as far as the lists need them. False, with errno, when it cannot be read.
bool ReadEntries(int dir, const struct stat& st, bool parallel, FolderEntries& entries,
                 AnswerSink& sink) {
    alignas(dirent64) char block[32 * 1024];
    std::vector<PendingEntry> pending;
    nlink_t folders = 0;
    for (;;) {
        const ssize_t got = ::getdents64(dir, block, sizeof block);
        sink.Answered();
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name.starts_with('.')) {
                continue;
            }
            switch (entry->d_type) {
            case DT_REG:
                AddName(entries, entries.files, name);
                break;
            case DT_DIR:
                ++folders;
                AddName(entries, entries.folders, name);
                break;
            case DT_LNK:
            case DT_UNKNOWN:
                pending.push_back({std::string(name), entry->d_type == DT_LNK});
                break;
            default:
                break;
            }
        }
    }
    bool throughLinks = false;
    if (!pending.empty()) {
        int subfolders = -1;
        if (std::any_of(pending.begin(), pending.end(),
                        [](const PendingEntry& entry) { return !entry.link; }) &&
            st.st_nlink >= 2 && KeepsFolderLinkCounts(dir)) {
            const nlink_t rest = st.st_nlink - 2 > folders ? st.st_nlink - 2 - folders : 0;
            subfolders = int(std::min<nlink_t>(rest, INT_MAX));
        }
        LookUpEntries(dir, st, std::move(pending), subfolders, parallel, entries, throughLinks,
                      sink);
    }
    if (throughLinks) {
        entries.stamp.lasting = false; // what a link points to lies elsewhere
    }
    return true;
}

[[noreturn]] void Throw(const FolderReply& reply, const std::string& path) {
    if (reply.err == ENOENT) {
        throw InOutError(reply.parentMissing ? ErrorCode::InvalidFilename
                                             : ErrorCode::FileNotFound);
    }
    throw ErrorFromErrno(reply.err, path);
}

// Sends the request and takes its answer: true when the folder was read into `entries`, false
// when it was unchanged (or only checked). The folder is entered only once its answer is whole.
bool RunFolderJob(const FolderRequest& request, FolderEntries& entries) {
    FolderAnswer answer = AskFolderHelper(
        request,
        (request.step == FolderStep::CheckEntry ? "the file " : "the folder ") + request.path);
    switch (answer.reply.outcome) {
    case FolderOutcome::Failed:
        Throw(answer.reply, request.path);
    case FolderOutcome::Checked:
        return false;
    case FolderOutcome::Read:
    case FolderOutcome::Unchanged:
        // By the descriptor, which waits on no file system.
        if (!answer.folder.IsOpen() || ::fchdir(answer.folder.Get()) != 0) {
            throw InOutError(
                ErrorCodeFromErrno(answer.folder.IsOpen() ? errno : EIO, request.path));
        }
        if (answer.reply.outcome == FolderOutcome::Unchanged) {
            return false;
        }
        entries = std::move(answer.entries);
        return true;
    }
    throw InOutError(ErrorCode::GeneralFailure);
}

} // namespace

void AnswerFolderRequest(const FolderRequest& request, AnswerSink& sink, bool parallel) {
    const auto fail = [&](int err) {
        sink.Finish(
            FolderReply{FolderOutcome::Failed, err, err == ENOENT && ParentMissing(request.path)},
            {}, {});
    };
    if (request.step == FolderStep::CheckEntry) {
        struct stat st {};
        if (::stat(request.path.c_str(), &st) != 0) {
            fail(errno);
        } else {
            sink.Finish(FolderReply{FolderOutcome::Checked}, {}, {});
        }
        return;
    }
    UniqueFd dir(::open(request.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen()) {
        fail(errno);
        return;
    }
    sink.Answered();
    if (request.step == FolderStep::Check) {
        // Entering needs search permission as well as reading; entering checks it itself.
        if (::faccessat(dir.Get(), ".", X_OK, AT_EACCESS) != 0) {
            fail(errno);
        } else {
            sink.Finish(FolderReply{FolderOutcome::Checked}, {}, {});
        }
        return;
    }
    struct stat st {};
    if (::fstat(dir.Get(), &st) != 0) {
        fail(errno);
        return;
    }
    sink.Answered();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const FolderStamp stamp = StampOf(st, now);
    if (request.step == FolderStep::EnterIfChanged && request.before.lasting &&
        SameFolder(request.before, stamp)) {
        sink.Finish(FolderReply{FolderOutcome::Unchanged}, {}, std::move(dir));
        return;
    }
    FolderEntries entries;
    entries.stamp = stamp;
    if (!ReadEntries(dir.Get(), st, parallel, entries, sink)) {
        fail(errno);
        return;
    }
    sink.Finish(FolderReply{FolderOutcome::Read}, std::move(entries), std::move(dir));
}

FolderEntries EnterFolder(const std::string& path) {
    FolderEntries entries;
    RunFolderJob(FolderRequest{FolderStep::Enter, {}, path}, entries);
    return entries;
}

bool EnterFolderIfChanged(const std::string& path, const FolderStamp& before,
                          FolderEntries& entries) {
    return RunFolderJob(FolderRequest{FolderStep::EnterIfChanged, before, path}, entries);
}

void CheckFolder(const std::string& path) {
    FolderEntries unused;
    RunFolderJob(FolderRequest{FolderStep::Check, {}, path}, unused);
}

void CheckEntry(const std::string& path) {
    FolderEntries unused;
    RunFolderJob(FolderRequest{FolderStep::CheckEntry, {}, path}, unused);
}

} // namespace pagewright
