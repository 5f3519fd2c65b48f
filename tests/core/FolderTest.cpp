#include "fileio/Folder.h"

#include "TestFiles.h"
#include "fileio/InOutError.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace pagewright {
namespace {

namespace fs = testing::fs;

class FolderTest : public ::testing::Test {
protected:
    testing::TempDir dir;
};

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
// taken is refused, and putting it over a name replaces that in one step.
TEST_F(FolderTest, NewFileTakesANameOnlyWhenGivenOne) {
    testing::WriteBytes(dir / "taken", "someone's");
    testing::WriteBytes(dir / "page", "old");
    const Folder folder = Folder::Open(dir.path());
    const auto made = [&](const std::string& content, std::string& hidden) {
        File file = folder.CreateNewFile(hidden);
        file.Write(content.data(), content.size());
        return file;
    };

    std::string hidden;
    File copy = made("copy", hidden);
    EXPECT_TRUE(hidden.empty()) << "this file system allows unnamed files: " << hidden;
    EXPECT_EQ(testing::Listing(dir.path()), (std::set<std::string>{"page", "taken"}));
    EXPECT_EQ(folder.Name(copy, hidden, "taken"), EEXIST);
    EXPECT_EQ(folder.Name(copy, hidden, "copy"), 0);

    File newPage = made("new", hidden);
    EXPECT_EQ(folder.PutOver(newPage, hidden, "page"), 0);
    EXPECT_TRUE(hidden.empty());

    EXPECT_EQ(testing::ReadBytes(dir / "taken"), "someone's");
    EXPECT_EQ(testing::ReadBytes(dir / "copy"), "copy");
    EXPECT_EQ(testing::ReadBytes(dir / "page"), "new");
    EXPECT_EQ(testing::Listing(dir.path()), (std::set<std::string>{"copy", "page", "taken"}));
}

// What a run made is removed or moved only while its name is still that file.
TEST_F(FolderTest, RemovesAndRenamesOnlyTheFileItMade) {
    testing::WriteBytes(dir / "made", "ours");
    const Folder folder = Folder::Open(dir.path());
    struct stat made {};
    ASSERT_EQ(folder.Look("made", made, false), 0);
    fs::rename(dir / "made", dir / "moved");
    testing::WriteBytes(dir / "made", "someone else's");

    EXPECT_EQ(folder.RemoveIfStill("made", made), ESTALE);
    EXPECT_EQ(folder.RenameReplacingIfStill("made", made, folder, "page"), ESTALE);
    EXPECT_EQ(folder.RemoveIfStill("absent", made), ENOENT);
    EXPECT_EQ(folder.RenameReplacingIfStill("moved", made, folder, "page"), 0);
    EXPECT_EQ(folder.RemoveIfStill("page", made), 0);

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
