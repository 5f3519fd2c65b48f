// Reading and entering a folder through the helper process: what it lists, what it changes when it
// fails, the limit on waiting for a folder that does not answer (on slowfs, a FUSE file system of
// the tests' own), and when a reading still stands for the folder.
#include "fileio/FolderListing.h"

#include "../ErrorCodeOf.h"
#include "../fuse/SlowMount.h"
#include "TestFiles.h"
#include "fileio/CurrentFolder.h"
#include "fileio/Helper_linux.h"
#include "fileio/InOutError.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pagewright {
namespace {

namespace fs = testing::fs;
using Clock = std::chrono::steady_clock;

std::set<std::string> Names(const FolderEntries& entries, const std::vector<NameSpan>& spans) {
    std::set<std::string> names;
    for (const NameSpan span : spans) {
        names.emplace(entries.Name(span));
    }
    return names;
}

// "files: a b | folders: c" for comparing what a folder holds in one go.
std::string Shown(const FolderEntries& entries) {
    std::string shown = "files:";
    for (const std::string& name : Names(entries, entries.files)) {
        shown += ' ' + name;
    }
    shown += " | folders:";
    for (const std::string& name : Names(entries, entries.folders)) {
        shown += ' ' + name;
    }
    return shown;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class FolderListingTest : public ::testing::Test {
protected:
    FolderListingTest() : root(fs::canonical(dir.path()).string()) {}

    testing::TempDir dir;
    std::string root;
};

TEST_F(FolderListingTest, ListsFilesAndFoldersApartAndEntersTheFolder) {
    const testing::InDirectory stay(fs::temp_directory_path());
    for (const char* sub : {"beta", "Alpha", ".hidden"}) {
        fs::create_directory(root + '/' + sub);
    }
    for (const char* file : {"zeta.htm", "Page.htm", ".secret.htm"}) {
        testing::WriteBytes(root + '/' + file, "x");
    }
    fs::create_symlink(root + "/Page.htm", root + "/link.htm");
    fs::create_symlink(root + "/missing", root + "/dangling.htm");
    fs::create_symlink(root + "/Alpha", root + "/dirlink");
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);

    const FolderEntries entries = EnterFolder(root);
    EXPECT_EQ(Shown(entries), "files: Page.htm link.htm zeta.htm | folders: Alpha beta dirlink");
    EXPECT_EQ(CurrentFolderPath(), root);
    EXPECT_TRUE(FolderHelperInUse());
    // Links show what lies elsewhere: the reading may not stand for the folder later.
    EXPECT_FALSE(entries.stamp.lasting);
}

TEST_F(FolderListingTest, FailuresLeaveTheCurrentFolderAsItWas) {
    testing::WriteBytes(root + "/file.htm", "x");
    const testing::InDirectory stay(root);
    const struct {
        const char* relative;
        int code;
    } cases[] = {{"gone", 2}, {"gone/deeper", 3}, {"file.htm", 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorCodeOf([&] { EnterFolder(root + '/' + c.relative); }), c.code) << c.relative;
        EXPECT_EQ(ErrorCodeOf([&] { CheckFolder(root + '/' + c.relative); }), c.code) << c.relative;
        EXPECT_EQ(CurrentFolderPath(), root);
    }
}

TEST_F(FolderListingTest, FoldersWithoutPermissionAreAccessDenied) {
    const std::string outcome = testing::InChild(
        [] {
            ::setenv("TMPDIR", "/tmp", 1); // where the unprivileged user may make a folder
            const testing::TempDir tmp;
            const std::string at = fs::canonical(tmp.path()).string();
            const testing::InDirectory stay(at);
            std::string result;
            for (const mode_t mode : {0000, 0600, 0300}) {
                const std::string locked = at + "/locked" + std::to_string(mode);
                fs::create_directory(locked);
                (void)::chmod(locked.c_str(), mode);
                result += std::to_string(ErrorCodeOf([&] { EnterFolder(locked); })) + ' ' +
                          std::to_string(ErrorCodeOf([&] { CheckFolder(locked); })) + ' ' +
                          (CurrentFolderPath() == at ? "stayed" : "moved") + "; ";
            }
            return result;
        },
        ::geteuid() == 0);
    EXPECT_EQ(outcome, "5 5 stayed; 5 5 stayed; 5 5 stayed; ");
}

// The helper processes of the calling process, by their name.
int HelperCount() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        count += parent == ::getpid() && state != 'Z' &&
                 line.substr(open + 1, close - open - 1) == "pagewright-fold"; // 15 characters
    }
    return count;
}

// One helper serves every request, whatever their outcome; it can be started ahead.
TEST_F(FolderListingTest, OneHelperServesEveryRequest) {
    fs::create_directory(root + "/sub");
    const std::string outcome = testing::InChild([&] {
        std::string result = "before: " + std::to_string(HelperCount());
        StartFolderHelper();
        // The helper takes its name once it runs, which under the sanitizers is a moment later.
        for (int wait = 0; wait < 200 && HelperCount() == 0; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        result += ", started: " + std::to_string(HelperCount());
        for (int i = 0; i < 20; ++i) {
            EnterFolder(i % 2 == 0 ? root : root + "/sub");
            CheckFolder(root);
            ErrorCodeOf([&] { EnterFolder(root + "/gone"); });
        }
        return result + ", after 60 requests: " + std::to_string(HelperCount()) +
               (FolderHelperInUse() ? ", in use" : ", not in use");
    });
    EXPECT_EQ(outcome, "before: 0, started: 1, after 60 requests: 1, in use");
}

// What this test binary does when started with a helper's mark naming `maker` as its program, on
// a socket made by `maker` itself or by another process: its output and exit status. Its parent
// has ended by then when `orphaned`.
std::string StartedWithAMark(bool socketOfTheMaker, bool orphaned) {
    return testing::InChild([&] {
        // The ended program's children come to this process, which can then wait for them.
        (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
        int out[2];
        if (::pipe(out) != 0) {
            return std::string("pipe failed");
        }
        int someoneElses[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, someoneElses) != 0) {
            return std::string("socketpair failed");
        }
        if (::fork() == 0) {
            const pid_t maker = ::getpid();
            int fds[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
                ::_exit(2);
            }
            const int socket = socketOfTheMaker ? fds[1] : someoneElses[1];
            const pid_t started = ::fork();
            if (started == 0) {
                while (orphaned && ::getppid() == maker) {
                    ::usleep(1000);
                }
                ::alarm(10); // kept across exec: a binary that waited here for good ends
                (void)::dup2(out[1], STDOUT_FILENO);
                (void)::dup2(out[1], STDERR_FILENO);
                const std::string mark = std::to_string(socket) + ':' + std::to_string(maker);
                ::setenv("PAGEWRIGHT_FOLDER_HELPER", mark.c_str(), 1);
                ::execl("/proc/self/exe", "core-tests", "--gtest_list_tests",
                        "--gtest_filter=FolderListingTest.AHelperWhose*", nullptr);
                ::_exit(3);
            }
            (void)::close(fds[0]); // a helper serves until its program closes the socket
            if (orphaned) {
                ::_exit(0);
            }
            ::_exit(testing::WaitForChild(started) == 0 ? 0 : 4);
        }
        (void)::close(out[1]);
        const std::string output = testing::ReadToEnd(out[0]);
        int statuses = 0;
        for (int status = 0; ::wait(&status) > 0;) {
            statuses |= status;
        }
        return (output.empty() ? std::string("nothing") : "its tests") +
               (statuses == 0 ? ", ended well" : ", status " + std::to_string(statuses));
    });
}

// A helper whose program ended while it started ends at once, saying nothing: it must not go on
// as the program (which would show a second window). A binary given a mark whose socket another
// process made runs as itself.
TEST_F(FolderListingTest, AHelperWhoseProgramEndedWhileItStartedEndsAtOnce) {
    EXPECT_EQ(StartedWithAMark(true, true), "nothing, ended well");
    EXPECT_EQ(StartedWithAMark(true, false), "nothing, ended well"); // a helper: served, ended
    EXPECT_EQ(StartedWithAMark(false, true), "its tests, ended well");
    EXPECT_EQ(StartedWithAMark(false, false), "its tests, ended well");
}

// Nothing is left open, whatever the outcome, but the socket to the helper, which is kept for
// the program's life.
TEST_F(FolderListingTest, NoDescriptorIsLeftOpen) {
    fs::create_directory(root + "/sub");
    testing::WriteBytes(root + "/file", "x");
    const testing::InDirectory stay(root);
    EnterFolder(root);
    const std::size_t before = testing::OpenDescriptorCount();
    for (const std::string& path : {root, root + "/sub", root + "/gone", root + "/file"}) {
        ErrorCodeOf([&] { EnterFolder(path); });
        ErrorCodeOf([&] { CheckFolder(path); });
    }
    EXPECT_EQ(testing::OpenDescriptorCount(), before);
}

// A reading stands for the folder while it is unchanged, and only when it was made long enough
// after the folder's last change that a change after the reading shows in its times.
TEST_F(FolderListingTest, AReadingStandsForTheFolderUntilItChanges) {
    const testing::InDirectory stay(fs::temp_directory_path());
    testing::WriteBytes(root + "/a.htm", "x");
    FolderEntries entries = EnterFolder(root);
    EXPECT_FALSE(entries.stamp.lasting); // just made
    FolderEntries again;
    EXPECT_TRUE(EnterFolderIfChanged(root, entries.stamp, again));
    EXPECT_EQ(Shown(again), "files: a.htm | folders:");

    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    entries = EnterFolder(root);
    ASSERT_TRUE(entries.stamp.lasting);
    ASSERT_EQ(::chdir("/"), 0);
    FolderEntries unused;
    EXPECT_FALSE(EnterFolderIfChanged(root, entries.stamp, unused));
    EXPECT_EQ(CurrentFolderPath(), root); // entered all the same

    const struct {
        const char* what;
        void (*change)(const std::string& at);
        const char* shown;
    } changes[] = {
        {"a file added", [](const std::string& at) { testing::WriteBytes(at + "/b.htm", "x"); },
         "files: a.htm b.htm | folders:"},
        {"a file renamed", [](const std::string& at) { fs::rename(at + "/b.htm", at + "/c.htm"); },
         "files: a.htm c.htm | folders:"},
        {"a folder added", [](const std::string& at) { fs::create_directory(at + "/d"); },
         "files: a.htm c.htm | folders: d"},
        {"a file removed", [](const std::string& at) { fs::remove(at + "/a.htm"); },
         "files: c.htm | folders: d"},
    };
    for (const auto& c : changes) {
        c.change(root);
        FolderEntries read;
        EXPECT_TRUE(EnterFolderIfChanged(root, entries.stamp, read)) << c.what;
        EXPECT_EQ(Shown(read), c.shown) << c.what;
        entries = read;
    }
    // Another folder under the same name is another folder.
    const std::string moved = root + "-moved";
    fs::rename(root, moved);
    fs::create_directory(root);
    FolderEntries other;
    EXPECT_TRUE(EnterFolderIfChanged(root, entries.stamp, other));
    EXPECT_EQ(Shown(other), "files: | folders:");
    fs::remove_all(moved);
}

// ---- On slowfs, in a mount namespace of the test's own. ----

// Runs `work` in a child that mounts slowfs with `options` on `<dir>/mnt` first; the child's
// result, or the reason it cannot mount, which skips the test.
std::string OnSlowFs(const std::string& dir, const std::vector<std::string>& options,
                     const std::function<std::string(testing::SlowMount&)>& work,
                     unsigned seconds = 60) {
    return testing::InChild(
        [&]() -> std::string {
            if (std::string why = testing::EnterOwnMountNamespace(); !why.empty()) {
                return testing::kCannotMountHere + why;
            }
            testing::SlowMount mount(dir + "/mnt", options);
            if (std::string why = mount.Mount(); !why.empty()) {
                return testing::kCannotMountHere + why;
            }
            return work(mount);
        },
        false, seconds);
}

#define SKIP_WHERE_NOTHING_MOUNTS(outcome)                                                         \
    if ((outcome).rfind(testing::kCannotMountHere, 0) == 0) {                                      \
        GTEST_SKIP() << (outcome);                                                                 \
    }

// A folder that does not answer fails at the limit, as any folder that cannot be entered does,
// and changes nothing; the process goes on at once with other folders.
TEST_F(FolderListingTest, AFolderThatDoesNotAnswerFailsAtTheLimit) {
    const std::string outcome = OnSlowFs(root, {"--hang"}, [&](testing::SlowMount& mount) {
        std::string result;
        const testing::InDirectory stay(root);
        for (const auto& [step, work] : std::vector<std::pair<std::string, std::function<void()>>>{
                 {"enter", [&] { EnterFolder(mount.Dir()); }},
                 {"check", [&] { CheckFolder(mount.Dir()); }},
                 {"enter below", [&] { EnterFolder(mount.Dir() + "/folder-000"); }}}) {
            const auto start = Clock::now();
            std::string text;
            int code = -1;
            try {
                work();
            } catch (const InOutError& error) {
                code = error.code();
                text = error.what();
            }
            const double took = SecondsSince(start);
            result +=
                step + ": " + std::to_string(code) +
                (text.find("did not answer within 2 s") != std::string::npos ? " said"
                                                                             : " " + text) +
                (took >= 1.9 && took < 3.5 ? " at the limit" : " after " + std::to_string(took)) +
                (CurrentFolderPath() == root ? " stayed" : " moved") + "; ";
        }
        const auto start = Clock::now();
        EnterFolder(root);
        result += SecondsSince(start) < 1 ? "others at once" : "others wait";
        // The helper that was left waiting gets its answer at last, and changes nothing.
        if (::chdir(root.c_str()) != 0) {
            return result + ", cannot go back";
        }
        mount.Answer();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        result += CurrentFolderPath() == root ? ", still stayed" : ", moved late";
        return result;
    });
    SKIP_WHERE_NOTHING_MOUNTS(outcome);
    const std::string failed = std::to_string(ErrorCode::NotReady) + " said at the limit stayed; ";
    EXPECT_EQ(outcome, "enter: " + failed + "check: " + failed + "enter below: " + failed +
                           "others at once, still stayed");
}

// While a folder does not answer, the wait hook has its turn over and over, with the time waited
// so far; a hook that throws (the window ends the wait) stops the wait, and the next call is
// answered at once.
TEST_F(FolderListingTest, TheWaitHookHasItsTurnWhileAFolderDoesNotAnswer) {
    fs::create_directory(root + "/other");
    testing::WriteBytes(root + "/other/page.htm", "x");
    const std::string outcome = OnSlowFs(root, {"--hang"}, [&](testing::SlowMount& mount) {
        std::vector<std::chrono::milliseconds> waited;
        SetFolderWaitHook([&](std::chrono::milliseconds sofar) { waited.push_back(sofar); });
        ErrorCodeOf([&] { EnterFolder(mount.Dir()); });
        std::string result = waited.size() >= 50 ? "many turns" : std::to_string(waited.size());
        result += std::is_sorted(waited.begin(), waited.end()) ? ", rising" : ", not rising";
        result += !waited.empty() && waited.back() >= std::chrono::milliseconds(1500)
                      ? ", to the limit"
                      : ", short of the limit";
        struct Stop {};
        SetFolderWaitHook([](std::chrono::milliseconds sofar) {
            if (sofar >= std::chrono::milliseconds(100)) {
                throw Stop{};
            }
        });
        const auto start = Clock::now();
        try {
            EnterFolder(mount.Dir());
        } catch (const Stop&) {
            result += SecondsSince(start) < 1 ? "; stopped" : "; stopped late";
        }
        SetFolderWaitHook({});
        result += "; then " + Shown(EnterFolder(root + "/other"));
        return result;
    });
    SKIP_WHERE_NOTHING_MOUNTS(outcome);
    EXPECT_EQ(outcome,
              "many turns, rising, to the limit; stopped; then files: page.htm | folders:");
}

// A slow folder that keeps answering is waited for, however long all its answers take together.
TEST_F(FolderListingTest, ASlowFolderThatKeepsAnsweringIsWaitedFor) {
    const std::string outcome = OnSlowFs(
        root, {"--delay-ms", "700", "--files", "2", "--folders", "1"},
        [&](testing::SlowMount& mount) {
            const auto start = Clock::now();
            const FolderEntries entries = EnterFolder(mount.Dir() + "/folder-000");
            return Shown(entries) + (SecondsSince(start) > 2 ? ", longer than the limit" : "");
        });
    SKIP_WHERE_NOTHING_MOUNTS(outcome);
    EXPECT_EQ(outcome, "files: inner.htm | folders:, longer than the limit");
}

// Entries whose type the file system does not give are looked up. A FUSE file system's link
// counts are never taken for the number of subfolders (many keep 2 whatever the folder holds),
// so every such entry is looked up there.
TEST_F(FolderListingTest, EntriesOfUnknownTypeAreLookedUp) {
    const struct {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        {"link counts kept", {}},
        {"link counts kept, slow", {"--delay-ms", "20"}},
        {"no link counts", {"--no-link-counts"}},
        {"no link counts, slow", {"--no-link-counts", "--delay-ms", "20", "--threads", "64"}},
        {"a link count of 2 in every folder", {"--constant-link-count"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options{"--unknown-types", "--files", "150", "--folders", "3"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const std::string outcome = OnSlowFs(root, options, [&](testing::SlowMount& mount) {
            const unsigned before = mount.Answered("lookup");
            const FolderEntries entries = EnterFolder(mount.Dir());
            const unsigned lookups = mount.Answered("lookup") - before;
            return std::to_string(entries.files.size()) + " files, " +
                   std::to_string(entries.folders.size()) +
                   " folders: " + *Names(entries, entries.folders).begin() + " ... " +
                   *Names(entries, entries.files).rbegin() +
                   (lookups >= 153 ? ", all looked up" : ", " + std::to_string(lookups)) + ", " +
                   std::to_string(entries.unanswered.size()) + " unanswered";
        });
        SKIP_WHERE_NOTHING_MOUNTS(outcome);
        EXPECT_EQ(outcome, "150 files, 3 folders: folder-000 ... page-000149.htm, all looked up, "
                           "0 unanswered");
    }
}

// A link in a healthy folder that points into a mount that does not answer holds up neither
// the folder nor its next readings: it counts as a file, and the rest is listed in time.
TEST_F(FolderListingTest, ALinkThatDoesNotAnswerIsAFileAndTheFolderIsListed) {
    const std::string site = root + "/site";
    fs::create_directories(site + "/sub");
    testing::WriteBytes(site + "/page.htm", "x");
    fs::create_symlink(root + "/mnt/folder-000/inner.htm", site + "/hung.htm");
    fs::create_symlink(root + "/mnt/folder-000", site + "/hung-folder");
    const std::string outcome = OnSlowFs(root, {"--hang"}, [&](testing::SlowMount&) {
        std::string result;
        for (const char* reading : {"first", "again"}) {
            const auto start = Clock::now();
            const FolderEntries entries = EnterFolder(site);
            const double took = SecondsSince(start);
            result += std::string(reading) + ": " + Shown(entries) + ", unanswered:";
            for (const std::string& name : Names(entries, entries.unanswered)) {
                result += ' ' + name;
            }
            result += (took < 1 ? " in time" : " after " + std::to_string(took)) +
                      (CurrentFolderPath() == site ? " entered" : " not entered") + "; ";
        }
        // Picked, such an entry fails at the limit, once, as a folder that does not answer does.
        const auto start = Clock::now();
        std::string text;
        try {
            CheckEntry(site + "/hung.htm");
        } catch (const InOutError& error) {
            text = error.what();
        }
        const double took = SecondsSince(start);
        result += "picked: " + text + (took >= 1.9 && took < 3.5 ? ", at the limit" : ", early");
        result +=
            "; the page: " + std::to_string(ErrorCodeOf([&] { CheckEntry(site + "/page.htm"); }));
        return result;
    });
    SKIP_WHERE_NOTHING_MOUNTS(outcome);
    const std::string shown = "files: hung-folder hung.htm page.htm | folders: sub, unanswered: "
                              "hung-folder hung.htm in time entered; ";
    EXPECT_EQ(outcome, "first: " + shown + "again: " + shown +
                           "picked: " + InOutErrorText(ErrorCode::NotReady) + ": the file " + site +
                           "/hung.htm did not answer within 2 s, at the limit; the page: -1");
}

// From now on the calling process and what it starts fail each of `calls` with its errno (a
// seccomp filter, as a sandbox sets).
bool FailCalls(const std::vector<std::pair<long, int>>& calls) {
    std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (const auto& [call, err] : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | std::uint32_t(err)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

const std::vector<std::pair<long, int>> kNoNewProcess{
    {SYS_clone, EPERM}, {SYS_clone3, EPERM}, {SYS_fork, EPERM}, {SYS_vfork, EPERM}};

// A folder that opens but fails while it is read leaves the current folder as it was, read in
// the helper or in the program.
TEST_F(FolderListingTest, AFolderThatFailsWhileReadLeavesTheCurrentFolder) {
    fs::create_directory(root + "/sub");
    std::vector<std::pair<long, int>> inTheProgram = kNoNewProcess;
    inTheProgram.emplace_back(SYS_getdents64, EIO);
    const struct {
        const char* name;
        std::vector<std::pair<long, int>> failing;
    } cases[] = {{"in a helper", {{SYS_getdents64, EIO}}}, {"in the program", inTheProgram}};
    for (const auto& c : cases) {
        const std::string outcome = testing::InChild([&]() -> std::string {
            if (::chdir(root.c_str()) != 0 || !FailCalls(c.failing)) {
                return "could not fail the calls";
            }
            const int code = ErrorCodeOf([&] { EnterFolder(root + "/sub"); });
            return std::to_string(code) + (CurrentFolderPath() == root ? ", stayed" : ", moved") +
                   (FolderHelperInUse() ? ", in a helper" : ", in the program");
        });
        EXPECT_EQ(outcome, std::to_string(ErrorCode::DeviceIoError) + ", stayed, " + c.name);
    }
}

// Where no process can be made for the helper (a sandbox that denies it, the process limit
// reached), the folder is read in the program itself, with the same outcomes.
TEST_F(FolderListingTest, WithoutAHelperTheProgramReadsTheFolderItself) {
    const struct {
        const char* name;
        std::function<bool()> deny;
        bool asNobody;
    } cases[] = {
        {"clone denied", [] { return FailCalls(kNoNewProcess); }, false},
        {"exec denied",
         [] {
             return FailCalls({{SYS_execve, EPERM}, {SYS_execveat, EPERM}});
         },
         false},
        {"the process limit reached",
         [] {
             const rlimit none{0, 0};
             return ::setrlimit(RLIMIT_NPROC, &none) == 0;
         },
         true},
    };
    fs::create_directory(root + "/sub");
    testing::WriteBytes(root + "/page.htm", "x");
    fs::create_symlink(root + "/page.htm", root + "/link.htm");
    (void)::chmod(root.c_str(), 0755);
    for (const auto& c : cases) {
        const std::string outcome = testing::InChild(
            [&]() -> std::string {
                if (::chdir("/") != 0 || !c.deny()) {
                    return "could not deny";
                }
                std::string result = Shown(EnterFolder(root));
                result += FolderHelperInUse() ? ", in a helper" : ", in the program";
                result += CurrentFolderPath() == root ? ", entered" : ", not entered";
                result += "; missing: " +
                          std::to_string(ErrorCodeOf([&] { EnterFolder(root + "/gone"); }));
                return result + (CurrentFolderPath() == root ? ", stayed" : ", moved");
            },
            c.asNobody&& ::geteuid() == 0); // the limit does not bind root
        EXPECT_EQ(outcome, "files: link.htm page.htm | folders: sub, in the program, entered; "
                           "missing: 2, stayed")
            << c.name;
    }
}

} // namespace
} // namespace pagewright
