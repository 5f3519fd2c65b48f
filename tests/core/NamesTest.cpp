/*
 * Puts two functions that move a file without overwriting through the same four tests, so that
 * callers get the same outcome from either. The function under test is the test parameter, and it
 * returns 0 or an errno value directly. Each test also checks the files left behind, since a
 * failed move has to leave both names as they were.
 */
#include "fileio/Names.h"

#include "TestFiles.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace pagewright {
namespace {

// The rename and its link-and-unlink fallback must behave alike.
class RenameTest
    : public ::testing::TestWithParam<int (*)(const std::string&, const std::string&)> {
protected:
    // Fresh for each test, so the names can repeat.
    testing::TempDir dir;
};

TEST_P(RenameTest, MovesTheFile) {
    testing::WriteBytes(dir / "page", "content");
    EXPECT_EQ(GetParam()(dir / "page", dir / "page-bak"), 0);
    EXPECT_FALSE(testing::Exists(dir / "page"));
    EXPECT_EQ(testing::ReadBytes(dir / "page-bak"), "content");
}

TEST_P(RenameTest, MovesIntoAnotherDirectory) {
    testing::fs::create_directory(dir / "other");
    testing::WriteBytes(dir / "page", "content");
    EXPECT_EQ(GetParam()(dir / "page", dir / "other/page"), 0);
    EXPECT_FALSE(testing::Exists(dir / "page"));
    EXPECT_EQ(testing::ReadBytes(dir / "other/page"), "content");
}

TEST_P(RenameTest, NeverReplacesAnExistingTarget) {
    testing::WriteBytes(dir / "page", "new");
    testing::WriteBytes(dir / "page-bak", "old");
    EXPECT_EQ(GetParam()(dir / "page", dir / "page-bak"), EEXIST);
    EXPECT_EQ(testing::ReadBytes(dir / "page"), "new");
    EXPECT_EQ(testing::ReadBytes(dir / "page-bak"), "old");
}

// A missing source and a missing target directory give the same ENOENT. The listing proves that
// neither failure leaves a half-made name behind.
TEST_P(RenameTest, ReportsWhatIsMissing) {
    testing::WriteBytes(dir / "page", "content");
    EXPECT_EQ(GetParam()(dir / "absent", dir / "absent-bak"), ENOENT);
    EXPECT_EQ(GetParam()(dir / "page", dir / "absent/page"), ENOENT);
    EXPECT_EQ(testing::ReadBytes(dir / "page"), "content");
    EXPECT_EQ(testing::Listing(dir.path()), std::set<std::string>{"page"});
}

INSTANTIATE_TEST_SUITE_P(BothWays, RenameTest, ::testing::Values(&RenameNoReplace, &LinkThenUnlink),
                         [](const auto& info) {
                             // Relies on the order in Values above: index 0 is RenameNoReplace.
                             return info.index == 0 ? "RenameNoReplace" : "LinkThenUnlink";
                         });

} // namespace
} // namespace pagewright
