#include "fileio/Folder.h"

#include "TestFiles.h"
#include "fileio/InOutError.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace pagewright {
namespace {

namespace fs = testing::fs;

class FolderTest : public ::testing::Test {
protected:
    // Runs `work` in a child whose calls `failing` fail; skipped where no filter can be set.
    void ExpectWithCallsFailing(const std::vector<testing::FailingCall>& failing,
                                const std::function<std::string()>& work,
                                const std::string& expected) {
        const std::string outcome = testing::InChild([&]() -> std::string {
            if (const std::string why = testing::FailCalls(failing); !why.empty()) {
                return "skip: " + why;
            }
            try {
                return work();
            } catch (const InOutError& error) {
                return "code " + std::to_string(error.code()) + ": " + error.what();
            }
        });
        if (outcome.rfind("skip: ", 0) == 0) {
            GTEST_SKIP() << outcome;
        }
        EXPECT_EQ(outcome, expected);
    }

    testing::TempDir dir;
};

// The no-replace rename does without the flag, and then without hard links, wherever the answer
// means that the file system offers none (systemd's rename_noreplace takes the same answers),
// and still never replaces a file.
TEST_F(FolderTest, RenameNoReplaceDoesWithoutWhatTheFileSystemLacks) {
    const struct {
        const char* name;
        int renameErr;
        int linkErr; // 0: links work
    } cases[] = {
        {"no flag: EINVAL", EINVAL, 0},
        {"no flag: ENOTTY", ENOTTY, 0},
        {"no flag: EOPNOTSUPP", EOPNOTSUPP, 0},
        {"no call: ENOSYS", ENOSYS, 0},
        {"no links either: EPERM", EINVAL, EPERM},
        {"no links either: EINVAL", EINVAL, EINVAL},
        {"no links either: ENOTTY", ENOTTY, ENOTTY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sub = dir.path() / std::to_string(&c - cases);
        fs::create_directory(sub);
        testing::WriteBytes((sub / "page").string(), "new");
        testing::WriteBytes((sub / "taken").string(), "someone's");
        std::vector<testing::FailingCall> failing{
            {SYS_renameat2, c.renameErr, 4, RENAME_NOREPLACE, RENAME_NOREPLACE}};
        if (c.linkErr != 0) {
            failing.push_back({SYS_linkat, c.linkErr});
        }
        ExpectWithCallsFailing(
            failing,
            [&] {
                const Folder folder = Folder::Open(sub);
                const int onTaken = folder.RenameNoReplace("page", folder, "taken");
                const int onFree = folder.RenameNoReplace("page", folder, "page-bak");
                return std::to_string(onTaken) + " " + std::to_string(onFree);
            },
            std::to_string(EEXIST) + " 0");
        EXPECT_EQ(testing::Listing(sub), (std::set<std::string>{"page-bak", "taken"}));
        EXPECT_EQ(testing::ReadBytes((sub / "page-bak").string()), "new");
        EXPECT_EQ(testing::ReadBytes((sub / "taken").string()), "someone's");
    }
}

// A link refused for want of second names on this file system is answered by a copy; any other
// failure is told, with its own code and the system's reason.
TEST_F(FolderTest, ALinkRefusedForWantOfLinksIsToldApartFromARealFailure) {
    const struct {
        const char* why;
        int err;
        std::string told;
    } cases[] = {
        {"FAT keeps one name per file", EPERM, "a copy"},
        {"a FUSE file system without links", EOPNOTSUPP, "a copy"},
        {"the backup's folder is on another disk", EXDEV, "a copy"},
        {"the file has as many names as it may", EMLINK, "a copy"},
        {"the disk is full", ENOSPC,
         "code 112: I/O error 112: there is no space left on the device"},
        {"the quota is used up", EDQUOT, "code 112: I/O error 112: the disk quota is exceeded"},
        {"the disk fails", EIO, "code 1117: I/O error 1117: an input/output error"},
        {"the share is gone", ENOTCONN,
         "code 31: I/O error 31: the transport endpoint is not connected"},
        {"the name is taken", EEXIST, "code 183: I/O error 183: the file exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const InOutError error = ErrorFromErrno(c.err);
        EXPECT_EQ(HardLinkRefused(c.err)
                      ? "a copy"
                      : "code " + std::to_string(error.code()) + ": " + error.what(),
                  c.told);
    }
}

TEST_F(FolderTest, ExchangeSwapsTwoNamesInOneStep) {
    testing::WriteBytes(dir / "page", "old");
    testing::WriteBytes(dir / ".new", "new");
    const Folder folder = Folder::Open(dir.path());
    const int err = folder.Exchange(".new", "page");
    if (RenameFlagRefused(err)) {
        GTEST_SKIP() << "the temporary folder's file system has no exchange";
    }
    EXPECT_EQ(err, 0);
    EXPECT_EQ(testing::ReadBytes(dir / "page"), "new");
    EXPECT_EQ(testing::ReadBytes(dir / ".new"), "old");
    EXPECT_EQ(folder.Exchange("absent", "page"), ENOENT);
}

// A new file is locked from the moment it exists, and under a hidden name where the file system
// has no unnamed files.
TEST_F(FolderTest, NewFileIsLockedFromTheStartAndHiddenWithoutUnnamedFiles) {
    ExpectWithCallsFailing(
        {testing::NoUnnamedFiles()},
        [&]() -> std::string {
            const Folder folder = Folder::Open(dir.path());
            std::string hidden;
            struct stat made {};
            const File file =
                folder.CreateNewFile(HiddenNameOf("page", HiddenSlot::Exchange), hidden, made);
            const int other = ::openat(AT_FDCWD, (dir / hidden).c_str(), O_RDONLY | O_CLOEXEC);
            const bool locked = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0;
            (void)::close(other);
            struct stat st {};
            return hidden.substr(0, 12) + std::to_string(hidden.size()) +
                   (locked ? " locked" : " free") +
                   (::stat((dir / hidden).c_str(), &st) == 0 && st.st_ino == made.st_ino
                        ? " made"
                        : " not made");
        },
        ".pagewright-18 locked made");
}

// A status call that fails once the hidden file exists: the file is removed again.
TEST_F(FolderTest, NewFileWhoseStatusCannotBeReadIsRemovedAgain) {
    std::vector<testing::FailingCall> failing = testing::StatusCallsFailing(EIO);
    failing.push_back(testing::NoUnnamedFiles());
    ExpectWithCallsFailing(
        failing,
        [&] {
            const Folder folder = Folder::Open(dir.path());
            std::string hidden = "stale";
            struct stat made {};
            folder.CreateNewFile(HiddenNameOf("page", HiddenSlot::Exchange), hidden, made);
            return std::string("made");
        },
        "code 1117: I/O error 1117: an input/output error");
    EXPECT_TRUE(testing::Listing(dir.path()).empty());
}

// Each page has a few hidden names of its own, looked up by the next run instead of a listing of
// the folder: always the same for one page, and none shared with another page.
TEST_F(FolderTest, HiddenNamesArePagewrightsAndThePagesOwn) {
    const HiddenSlot slots[] = {HiddenSlot::Exchange, HiddenSlot::Copy, HiddenSlot::CopyUp};
    std::set<std::string> names;
    for (const std::string page : {"index.html", "index.htm", "about.html"}) {
        for (const HiddenSlot slot : slots) {
            const std::string name = HiddenNameOf(page, slot);
            EXPECT_EQ(name, HiddenNameOf(page, slot));
            EXPECT_EQ(name.size(), 18u) << name;
            EXPECT_EQ(name.rfind(".pagewright-", 0), 0u) << name;
            names.insert(name);
        }
    }
    EXPECT_EQ(names.size(), 9u) << "two slots share a name";
}

// What a hidden name holds: a file whose maker ended is Abandoned, held locked; anything else is
// in use or not Pagewright's, and stays: a file whose lock is held, a folder, a link, and for an
// unprivileged user another's file.
TEST_F(FolderTest, ALeftoverCountsAsAbandonedOnlyWhenItsMakerEnded) {
    const bool root = ::geteuid() == 0;
    fs::permissions(dir.path(), fs::perms::all);
    for (const char* name : {".pagewright-free00", ".pagewright-held00", ".pagewright-other0"}) {
        testing::WriteBytes(dir / name, "x");
    }
    fs::create_directory(dir / ".pagewright-folder");
    fs::create_symlink(".pagewright-free00", dir / ".pagewright-link00");
    // Held as a running maker holds it: through another open of the file.
    const int held = ::open((dir / ".pagewright-held00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    if (root) {
        for (const std::string& name : testing::Listing(dir.path())) {
            ASSERT_EQ(::lchown((dir / name).c_str(), testing::kNobody, testing::kNogroup), 0);
        }
        ASSERT_EQ(::chown((dir / ".pagewright-other0").c_str(), 0, 0), 0);
    }
    const struct {
        const char* name;
        std::string state;
    } cases[] = {
        {".pagewright-free00", "abandoned"}, {".pagewright-held00", "in use"},
        {".pagewright-folder", "in use"},    {".pagewright-link00", "in use"},
        {".pagewright-absent", "none"},      {".pagewright-other0", root ? "in use" : "abandoned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing::InChild(
                      [&] {
                          const Leftover found = Folder::Open(dir.path()).FindLeftover(c.name);
                          const char* names[] = {"none", "in use", "abandoned"};
                          return std::string(names[found.state]) +
                                 (found.held.IsOpen() == (found.state == Leftover::Abandoned)
                                      ? ""
                                      : ", held wrongly");
                      },
                      root),
                  c.state);
    }
    (void)::close(held);
}

// Locks through FUSE (and network shares) bind only the one mount on one machine: a leftover there
// counts as abandoned only once it has been left unchanged for a while, for a run through another
// mount path or on another machine may still be writing it.
TEST_F(FolderTest, OnFuseOnlyALeftoverLeftAloneForAWhileIsAbandoned) {
    testing::BindfsDir fuse{dir / "server", dir / "mnt"};
    if (const std::string reason = fuse.Mount(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    testing::WriteBytes(fuse.dir() + "/.pagewright-young0", "x");
    // A backup's copy carries the page's old times: its change time still shows it young.
    testing::WriteBytes(fuse.dir() + "/.pagewright-dated0", "x");
    const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (fuse.dir() + "/.pagewright-dated0").c_str(), longAgo, 0), 0);
    const auto state = [&](const std::string& name) {
        return Folder::Open(fuse.dir()).FindLeftover(name).state;
    };
    EXPECT_EQ(state(".pagewright-young0"), Leftover::InUse);
    EXPECT_EQ(state(".pagewright-dated0"), Leftover::InUse);
    const long before = SetLeftoverAgeForTests(0);
    EXPECT_EQ(state(".pagewright-young0"), Leftover::Abandoned);
    SetLeftoverAgeForTests(before);
    EXPECT_TRUE(fuse.Unmount());
}

TEST_F(FolderTest, RenameNoReplaceMovesAlsoIntoAnotherFolder) {
    fs::create_directory(dir / "other");
    testing::WriteBytes(dir / "page", "content");
    const Folder folder = Folder::Open(dir.path());
    const Folder other = Folder::Open(dir / "other");

    EXPECT_EQ(folder.RenameNoReplace("page", folder, "page-bak"), 0);
    EXPECT_EQ(folder.RenameNoReplace("page-bak", other, "page"), 0);

    EXPECT_EQ(testing::Listing(dir.path()), std::set<std::string>{"other"});
    EXPECT_EQ(testing::ReadBytes(dir / "other/page"), "content");
}

TEST_F(FolderTest, RenameNoReplaceNeverReplacesAndReportsWhatIsMissing) {
    testing::WriteBytes(dir / "page", "new");
    testing::WriteBytes(dir / "page-bak", "old");
    const Folder folder = Folder::Open(dir.path());

    EXPECT_EQ(folder.RenameNoReplace("page", folder, "page-bak"), EEXIST);
    EXPECT_EQ(folder.RenameNoReplace("absent", folder, "absent-bak"), ENOENT);
    EXPECT_EQ(folder.RenameNoReplace("page", folder, "absent/page"), ENOENT);

    EXPECT_EQ(testing::ReadBytes(dir / "page"), "new");
    EXPECT_EQ(testing::ReadBytes(dir / "page-bak"), "old");
    EXPECT_EQ(testing::Listing(dir.path()), (std::set<std::string>{"page", "page-bak"}));
}

TEST_F(FolderTest, MissingFolderIsInvalidFilename) {
    try {
        Folder::Open(dir / "absent");
        ADD_FAILURE() << "opened a missing folder";
    } catch (const InOutError& error) {
        EXPECT_EQ(error.code(), 3);
    }
}

// A new file shows under no name, or a hidden one, until it is given its own: a name that is
// taken is refused, and putting it over a name, which needs a hidden name first, replaces that in
// one step.
TEST_F(FolderTest, NewFileTakesANameOnlyWhenGivenOne) {
    testing::WriteBytes(dir / "taken", "someone's");
    testing::WriteBytes(dir / "page", "old");
    const Folder folder = Folder::Open(dir.path());
    const auto made = [&](const std::string& content, std::string& hidden) {
        struct stat st {};
        File file = folder.CreateNewFile(HiddenNameOf("page", HiddenSlot::Exchange), hidden, st);
        file.Write(content.data(), content.size());
        EXPECT_EQ(st.st_ino, file.Status().st_ino);
        return file;
    };

    std::string hidden;
    File copy = made("copy", hidden);
    EXPECT_TRUE(hidden.empty()) << "this file system allows unnamed files: " << hidden;
    EXPECT_EQ(testing::Listing(dir.path()), (std::set<std::string>{"page", "taken"}));
    EXPECT_EQ(folder.Name(copy, hidden, "taken"), EEXIST);
    EXPECT_EQ(folder.Name(copy, hidden, "copy"), 0);

    File newPage = made("new", hidden);
    EXPECT_EQ(folder.MoveToHiddenName(newPage, hidden, HiddenNameOf("page", HiddenSlot::Exchange)),
              0);
    ASSERT_EQ(hidden, HiddenNameOf("page", HiddenSlot::Exchange));
    EXPECT_EQ(folder.RenameReplacing(hidden, folder, "page"), 0);

    EXPECT_EQ(testing::ReadBytes(dir / "taken"), "someone's");
    EXPECT_EQ(testing::ReadBytes(dir / "copy"), "copy");
    EXPECT_EQ(testing::ReadBytes(dir / "page"), "new");
    EXPECT_EQ(testing::Listing(dir.path()), (std::set<std::string>{"copy", "page", "taken"}));
}

// What a run made is removed only while its name is still that file.
TEST_F(FolderTest, RemovesOnlyTheFileItMade) {
    testing::WriteBytes(dir / "made", "ours");
    const Folder folder = Folder::Open(dir.path());
    struct stat made {};
    ASSERT_EQ(folder.Look("made", made, false), 0);
    fs::rename(dir / "made", dir / "moved");
    testing::WriteBytes(dir / "made", "someone else's");

    EXPECT_EQ(folder.RemoveIfStill("made", made), ESTALE);
    EXPECT_EQ(folder.RemoveIfStill("absent", made), ENOENT);
    EXPECT_EQ(folder.RemoveIfStill("moved", made), 0);

    EXPECT_EQ(testing::Listing(dir.path()), std::set<std::string>{"made"});
    EXPECT_EQ(testing::ReadBytes(dir / "made"), "someone else's");
}

// The folder is the one opened, wherever it has gone since: a link put in its place leads
// nowhere.
TEST_F(FolderTest, AFolderMovedAndReplacedByALinkIsStillTheOneOpened) {
    fs::create_directory(dir / "site");
    fs::create_directory(dir / "private");
    testing::WriteBytes(dir / "site/page", "site");
    testing::WriteBytes(dir / "private/page", "private");
    const Folder folder = Folder::Open(dir / "site");
    fs::rename(dir / "site", dir / "moved");
    fs::create_directory_symlink("private", dir / "site");
    const auto before = testing::Snapshot(dir / "private");

    EXPECT_EQ(folder.LinkNoReplace("page", folder, "page-bak"), 0);
    struct stat st {};
    ASSERT_EQ(folder.Look("page-bak", st, false), 0);
    EXPECT_EQ(folder.RemoveIfStill("page", st), 0);

    EXPECT_EQ(testing::Snapshot(dir / "private"), before);
    EXPECT_EQ(testing::Listing(dir / "moved"), std::set<std::string>{"page-bak"});
}

} // namespace
} // namespace pagewright
