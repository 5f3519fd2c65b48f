// Reading and entering a folder through the helper process: what it lists, what it changes when it
// fails, the limit on waiting for a folder that does not answer (on slowfs, a FUSE file system of
// the tests' own), and when a reading still stands for the folder.
#include "fileio/FolderListing.h"

#include "../ErrorCodeOf.h"
#include "../fuse/SlowMount.h"
#include "TestFiles.h"
#include "fileio/CurrentFolder.h"
#include "fileio/InOutError.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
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
                ::chmod(locked.c_str(), mode);
                result += std::to_string(ErrorCodeOf([&] { EnterFolder(locked); })) + ' ' +
                          std::to_string(ErrorCodeOf([&] { CheckFolder(locked); })) + ' ' +
                          (CurrentFolderPath() == at ? "stayed" : "moved") + "; ";
            }
            return result;
        },
        ::geteuid() == 0);
    EXPECT_EQ(outcome, "5 5 stayed; 5 5 stayed; 5 5 stayed; ");
}

// Nothing is left open, whatever the outcome.
TEST_F(FolderListingTest, NoDescriptorIsLeftOpen) {
    fs::create_directory(root + "/sub");
    testing::WriteBytes(root + "/file", "x");
    const testing::InDirectory stay(root);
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
        return result;
    });
    SKIP_WHERE_NOTHING_MOUNTS(outcome);
    const std::string failed = std::to_string(ErrorCode::NotReady) + " said at the limit stayed; ";
    EXPECT_EQ(outcome, "enter: " + failed + "check: " + failed + "enter below: " + failed +
                           "others at once");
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

// Entries whose type the file system does not give are looked up as far as the lists need them:
// while the folder's link count says a subfolder is still to be found, or all of them where the
// file system keeps no count; the rest are files.
TEST_F(FolderListingTest, EntriesOfUnknownTypeAreLookedUpAsFarAsNeeded) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool all;
    } cases[] = {
        {"link counts kept", {}, false},
        {"link counts kept, slow", {"--delay-ms", "20"}, false},
        {"no link counts", {"--no-link-counts"}, true},
        {"no link counts, slow", {"--no-link-counts", "--delay-ms", "20", "--threads", "64"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options{"--unknown-types", "--files", "150", "--folders", "3"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const std::string outcome = OnSlowFs(root, options, [&](testing::SlowMount& mount) {
            const unsigned before = mount.Answered("lookup");
            const FolderEntries entries = EnterFolder(mount.Dir());
            const unsigned lookups = mount.Answered("lookup") - before;
            std::string looked = ", " + std::to_string(lookups) + " looked up";
            if (lookups >= 153) {
                looked = ", all looked up";
            } else if (lookups <= 3) {
                looked = ", the folders looked up";
            }
            return std::to_string(entries.files.size()) + " files, " +
                   std::to_string(entries.folders.size()) +
                   " folders: " + *Names(entries, entries.folders).begin() + " ... " +
                   *Names(entries, entries.files).rbegin() + looked;
        });
        SKIP_WHERE_NOTHING_MOUNTS(outcome);
        EXPECT_EQ(outcome, std::string("150 files, 3 folders: folder-000 ... page-000149.htm") +
                               (c.all ? ", all looked up" : ", the folders looked up"));
    }
}

} // namespace
} // namespace pagewright
