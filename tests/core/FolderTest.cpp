#include "fileio/Folder.h"

#include "TestFiles.h"
#include "fileio/InOutError.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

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

TEST_F(FolderTest, HardLinkRefusedKnowsTheAnswersOfFileSystemsWithoutLinks) {
    for (const int err : {EPERM, EOPNOTSUPP, ENOTTY, EINVAL, ENOSYS, EMLINK, EXDEV}) {
        EXPECT_TRUE(HardLinkRefused(err)) << err;
    }
    for (const int err : {ENOSPC, EDQUOT, EIO, EEXIST, EACCES, ENOENT, EROFS}) {
        EXPECT_FALSE(HardLinkRefused(err)) << err;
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
            const File file = folder.CreateNewFile(hidden, made);
            const int other = ::openat(AT_FDCWD, (dir / hidden).c_str(), O_RDONLY | O_CLOEXEC);
            const bool locked = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0;
            ::close(other);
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
            folder.CreateNewFile(hidden, made);
            return std::string("made");
        },
        "code 1117: I/O error 1117");
    EXPECT_TRUE(testing::Listing(dir.path()).empty());
}

// What processes ended before they finished left goes; what is not such a file stays: a hidden
// file whose maker still holds its lock, names Pagewright does not make, a folder, a link, and
// for an unprivileged user another's file.
TEST_F(FolderTest, RemovesOnlyTheHiddenFilesOfEndedRuns) {
    const bool root = ::geteuid() == 0;
    fs::permissions(dir.path(), fs::perms::all);
    for (const char* name :
         {".pagewright-abc123", ".pagewright-XYZ789", ".pagewright-held00", ".pagewright-abc12",
          ".pagewright-abc1234", ".pagewright-abc-12", ".pagewright_abc123", "pagewright-abc123",
          "index.html", ".pagewright-other1"}) {
        testing::WriteBytes(dir / name, "x");
    }
    fs::create_directory(dir / ".pagewright-folder");
    fs::create_symlink("index.html", dir / ".pagewright-link00");
    // Held as a running maker holds it: through another open of the file.
    const int held = ::open((dir / ".pagewright-held00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    if (root) {
        // All nobody's, who tidies, but for the one that is to be another's.
        for (const std::string& name : testing::Listing(dir.path())) {
            ASSERT_EQ(::lchown((dir / name).c_str(), testing::kNobody, testing::kNogroup), 0);
        }
        ASSERT_EQ(::chown((dir / ".pagewright-other1").c_str(), 0, 0), 0);
    }

    EXPECT_EQ(testing::InChild(
                  [&] {
                      Folder::Open(dir.path()).RemoveAbandonedFiles();
                      return std::string("done");
                  },
                  root),
              "done");

    std::set<std::string> kept{".pagewright-held00", ".pagewright-abc12",  ".pagewright-abc1234",
                               ".pagewright-abc-12", ".pagewright_abc123", "pagewright-abc123",
                               "index.html",         ".pagewright-folder", ".pagewright-link00"};
    if (root) {
        kept.insert(".pagewright-other1"); // root's, and nobody tidied
    }
    EXPECT_EQ(testing::Listing(dir.path()), kept);
    ::close(held);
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
        File file = folder.CreateNewFile(hidden, st);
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
    EXPECT_EQ(folder.GiveHiddenName(newPage, hidden), 0);
    ASSERT_EQ(hidden.rfind(".pagewright-", 0), 0u) << hidden;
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
