// slowfs: a FUSE file system that answers late, or not at all, as a slow or dead network share
// does. The tests mount it to check that the window never waits on it.
//
// Usage: slowfs MOUNTPOINT [--files N] [--folders N] [--delay-ms N] [--hang] [--unknown-types]
//                          [--no-link-counts] [--constant-link-count]
//                          [--threads N] [--ready PATH] [--stats PATH]
//                          [--die-with-parent]
//
// The tree: N empty files "page-000000.htm" ... and N folders "folder-000" ... in the root, one
// page "inner.htm" in each folder. Every request waits --delay-ms before its answer, each in its
// own thread (up to --threads at once, as a multi-threaded daemon answers). While hung (--hang,
// or after SIGUSR1; SIGUSR2 ends it) no request is answered at all, as a dead server's are: the
// caller sits in the kernel until the mount is aborted, or slowfs ends. --unknown-types lists
// the entries without their types, as some file systems do, so a caller must look each one up;
// --no-link-counts gives every folder a link count of 1, as file systems that do not count
// subfolders do; --constant-link-count gives every folder a count of 2, as some simple FUSE file
// systems do whatever the folder holds. --stats PATH keeps the number of requests of each kind
// answered so far there.
// --ready PATH is written once the file system is mounted. SIGTERM, SIGINT and SIGHUP unmount
// and end it; so does killing it, which aborts the connection and fails every waiting request.
// With --die-with-parent it is killed when the process that started it ends, so a test that
// fails on the way never leaves a hung mount behind.

#define FUSE_USE_VERSION 312
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    unsigned files = 3;
    unsigned folders = 2;
    unsigned delayMs = 0;
    bool unknownTypes = false;
    bool noLinkCounts = false;
    bool constantLinkCount = false;
    unsigned threads = 10;
    std::string ready;
    std::string stats;
};

Options options;
std::atomic<bool> hung{false};
fuse_session* session = nullptr;

// Inodes: 1 the root, then the files, then the folders, then one page in each folder.
constexpr fuse_ino_t kRoot = FUSE_ROOT_ID;
fuse_ino_t FirstFile() {
    return 2;
}
fuse_ino_t FirstFolder() {
    return FirstFile() + options.files;
}
fuse_ino_t FirstInner() {
    return FirstFolder() + options.folders;
}
fuse_ino_t End() {
    return FirstInner() + options.folders;
}

bool IsFolder(fuse_ino_t ino) {
    return ino == kRoot || (ino >= FirstFolder() && ino < FirstInner());
}

std::string NameOf(fuse_ino_t ino) {
    char name[64];
    if (ino >= FirstFile() && ino < FirstFolder()) {
        std::snprintf(name, sizeof name, "page-%06u.htm", unsigned(ino - FirstFile()));
    } else if (IsFolder(ino)) {
        std::snprintf(name, sizeof name, "folder-%03u", unsigned(ino - FirstFolder()));
    } else {
        return "inner.htm";
    }
    return name;
}

fuse_ino_t ParentOf(fuse_ino_t ino) {
    return ino >= FirstInner() ? FirstFolder() + (ino - FirstInner()) : kRoot;
}

std::vector<fuse_ino_t> ChildrenOf(fuse_ino_t ino) {
    std::vector<fuse_ino_t> children;
    if (ino == kRoot) {
        for (fuse_ino_t child = FirstFile(); child < FirstInner(); ++child) {
            children.push_back(child);
        }
    } else if (IsFolder(ino)) {
        children.push_back(FirstInner() + (ino - FirstFolder()));
    }
    return children;
}

struct stat StatOf(fuse_ino_t ino) {
    struct stat st {};
    st.st_ino = ino;
    st.st_uid = ::getuid();
    st.st_gid = ::getgid();
    st.st_mtime = 1'000'000'000;
    st.st_ctime = st.st_mtime;
    if (IsFolder(ino)) {
        st.st_mode = S_IFDIR | 0755;
        st.st_nlink = options.noLinkCounts                        ? 1
                      : options.constantLinkCount || ino != kRoot ? 2
                                                                  : 2 + options.folders;
    } else {
        st.st_mode = S_IFREG | 0644;
        st.st_nlink = 1;
    }
    return st;
}

// The requests answered so far, by kind, kept in the --stats file.
enum Kind { kLookup, kGetAttr, kAccess, kOpenDir, kReadDir, kOpen, kKinds };
const char* const kKindNames[kKinds] = {"lookup",  "getattr", "access",
                                        "opendir", "readdir", "open"};
std::atomic<unsigned> counts[kKinds];
std::mutex statsMutex;

void Count(Kind kind) {
    ++counts[kind];
    if (options.stats.empty()) {
        return;
    }
    const std::lock_guard lock(statsMutex);
    std::string text;
    for (int k = 0; k < kKinds; ++k) {
        text += std::string(kKindNames[k]) + ' ' + std::to_string(counts[k].load()) + '\n';
    }
    const std::string next = options.stats + ".new";
    if (FILE* out = std::fopen(next.c_str(), "w")) {
        std::fputs(text.c_str(), out);
        if (std::fclose(out) != 0 || std::rename(next.c_str(), options.stats.c_str()) != 0) {
            std::perror(next.c_str());
        }
    }
}

// Every answer waits here: the delay, then as long as the file system is hung.
void Wait() {
    if (options.delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options.delayMs));
    }
    while (hung.load() && !fuse_session_exited(session)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

constexpr double kCacheSeconds = 1.0;

void ReplyEntry(fuse_req_t req, fuse_ino_t ino) {
    fuse_entry_param entry{};
    entry.ino = ino;
    entry.attr = StatOf(ino);
    entry.attr_timeout = kCacheSeconds;
    entry.entry_timeout = kCacheSeconds;
    fuse_reply_entry(req, &entry);
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    Wait();
    Count(kLookup);
    for (const fuse_ino_t child : ChildrenOf(parent)) {
        if (NameOf(child) == name) {
            ReplyEntry(req, child);
            return;
        }
    }
    fuse_reply_err(req, ENOENT);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    Wait();
    Count(kGetAttr);
    if (ino >= End()) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const struct stat st = StatOf(ino);
    fuse_reply_attr(req, &st, kCacheSeconds);
}

void Access(fuse_req_t req, fuse_ino_t, int) {
    Wait();
    Count(kAccess);
    fuse_reply_err(req, 0);
}

void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    Wait();
    Count(kOpenDir);
    if (!IsFolder(ino)) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    fuse_reply_open(req, fi);
}

void ReleaseDir(fuse_req_t req, fuse_ino_t, fuse_file_info*) {
    fuse_reply_err(req, 0);
}

// The entries from `offset` on, as many as fit: ".", "..", then the children.
void ReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
    Wait();
    Count(kReadDir);
    std::vector<fuse_ino_t> entries{ino, ParentOf(ino)};
    for (const fuse_ino_t child : ChildrenOf(ino)) {
        entries.push_back(child);
    }
    std::vector<char> buffer(size);
    size_t used = 0;
    for (auto i = size_t(offset); i < entries.size(); ++i) {
        const std::string name = i == 0 ? "." : i == 1 ? ".." : NameOf(entries[i]);
        struct stat st = StatOf(entries[i]);
        if (options.unknownTypes && i >= 2) {
            st.st_mode = 0; // listed with DT_UNKNOWN
        }
        const size_t length = fuse_add_direntry(req, buffer.data() + used, size - used,
                                                name.c_str(), &st, off_t(i + 1));
        if (length > size - used) {
            break;
        }
        used += length;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    Wait();
    Count(kOpen);
    if (IsFolder(ino)) {
        fuse_reply_err(req, EISDIR);
        return;
    }
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    fuse_reply_open(req, fi);
}

void Read(fuse_req_t req, fuse_ino_t, size_t, off_t, fuse_file_info*) {
    Wait();
    fuse_reply_buf(req, nullptr, 0);
}

void StatFs(fuse_req_t req, fuse_ino_t) {
    Wait();
    struct statvfs st {};
    st.f_bsize = 4096;
    st.f_namemax = 255;
    fuse_reply_statfs(req, &st);
}

// Lookups and listings in one folder are answered at the same time, as a network file system's
// are; without this the kernel sends them one at a time.
void Init(void*, fuse_conn_info* conn) {
    if ((conn->capable & FUSE_CAP_PARALLEL_DIROPS) != 0) {
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    }
    if (std::getenv("SLOWFS_VERBOSE") != nullptr) {
        std::fprintf(stderr, "slowfs: capable %#x, want %#x\n", conn->capable, conn->want);
    }
}

void SetHung(int signal) {
    hung.store(signal == SIGUSR1);
}

unsigned Number(const char* text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0') {
        std::fprintf(stderr, "slowfs: not a number: %s\n", text);
        std::exit(2);
    }
    return unsigned(value);
}

} // namespace

int main(int argc, char** argv) {
    const char* mountPoint = nullptr;
    bool startHung = false;
    const pid_t parent = ::getppid();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--files" && hasValue) {
            options.files = Number(argv[++i]);
        } else if (arg == "--folders" && hasValue) {
            options.folders = Number(argv[++i]);
        } else if (arg == "--delay-ms" && hasValue) {
            options.delayMs = Number(argv[++i]);
        } else if (arg == "--threads" && hasValue) {
            options.threads = Number(argv[++i]);
        } else if (arg == "--ready" && hasValue) {
            options.ready = argv[++i];
        } else if (arg == "--stats" && hasValue) {
            options.stats = argv[++i];
        } else if (arg == "--no-link-counts") {
            options.noLinkCounts = true;
        } else if (arg == "--constant-link-count") {
            options.constantLinkCount = true;
        } else if (arg == "--hang") {
            startHung = true;
        } else if (arg == "--unknown-types") {
            options.unknownTypes = true;
        } else if (arg == "--die-with-parent") {
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
                return 1;
            }
        } else if (mountPoint == nullptr && arg[0] != '-') {
            mountPoint = argv[i];
        } else {
            std::fprintf(stderr, "slowfs: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (mountPoint == nullptr) {
        std::fprintf(stderr,
                     "usage: slowfs MOUNTPOINT [--files N] [--folders N] [--delay-ms N] "
                     "[--hang] [--unknown-types] [--no-link-counts] [--constant-link-count] "
                     "[--threads N] "
                     "[--ready PATH] [--stats PATH] [--die-with-parent]\n");
        return 2;
    }
    hung.store(startHung);

    fuse_lowlevel_ops ops{};
    ops.init = Init;
    ops.lookup = Lookup;
    ops.getattr = GetAttr;
    ops.access = Access;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.open = Open;
    ops.read = Read;
    ops.statfs = StatFs;

    char program[] = "slowfs";
    char fsOptions[] = "-ofsname=slowfs,subtype=slowfs";
    char* fuseArgv[] = {program, fsOptions, nullptr};
    fuse_args args = FUSE_ARGS_INIT(2, fuseArgv);
    session = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    if (session == nullptr) {
        return 1;
    }
    int result = 1;
    if (fuse_set_signal_handlers(session) == 0) {
        std::signal(SIGUSR1, SetHung);
        std::signal(SIGUSR2, SetHung);
        if (fuse_session_mount(session, mountPoint) == 0) {
            if (!options.ready.empty()) {
                if (FILE* ready = std::fopen(options.ready.c_str(), "w")) {
                    std::fprintf(ready, "%d\n", int(::getpid()));
                    std::fclose(ready);
                }
            }
            fuse_loop_config* config = fuse_loop_cfg_create();
            fuse_loop_cfg_set_max_threads(config, options.threads);
            fuse_loop_cfg_set_idle_threads(config, options.threads);
            result = fuse_session_loop_mt(session, config) == 0 ? 0 : 1;
            fuse_loop_cfg_destroy(config);
            fuse_session_unmount(session);
        }
        fuse_remove_signal_handlers(session);
    }
    fuse_session_destroy(session);
    return result;
}
