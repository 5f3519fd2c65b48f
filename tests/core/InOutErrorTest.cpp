/*
 * Pins down how failures are turned into numbered errors: a code picks the message text, and an
 * errno together with the path it arose on picks the code. The last two tests follow both steps
 * through the throwing helpers, one reading the global errno and one given the value.
 */
#include "fileio/InOutError.h"

#include "TestFiles.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace pagewright {
namespace {

// A code without a text of its own, 0 included, is shown as its number, so 112 reads "I/O error
// 112" while 101 reads "Disk full".
TEST(InOutErrorTest, TextFollowsTheCode) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {112, "I/O error 112"},
        {32, "I/O error 32"},
        {1117, "I/O error 1117"},
        {0, "I/O error 0"},
    };
    for (const auto& c : cases) {
        const InOutError error(c.code);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_STREQ(error.what(), c.text) << "code " << c.code;
    }
}

TEST(InOutErrorTest, ErrnoMapsOntoTheSystemCodes) {
    const struct {
        int err;
        int code;
    } cases[] = {
        {ENOTDIR, 3},  {EACCES, 5},   {EPERM, 5},          {EISDIR, 5},     {EMFILE, 4},
        {ENFILE, 4},   {ENOSPC, 112}, {EDQUOT, 112},       {EROFS, 19},     {EBUSY, 32},
        {ETXTBSY, 32}, {EEXIST, 183}, {ENAMETOOLONG, 206}, {ENOMEDIUM, 21}, {EIO, 1117},
        {EFBIG, 223},  {EXDEV, 31},   {ELOOP, 31},         {EINVAL, 31},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorCodeFromErrno(c.err, "/tmp/x"), c.code) << "errno " << c.err;
    }
}

// ENOENT is absent from the table above because errno alone does not settle its code: the path's
// folder decides between 2 and 3.
TEST(InOutErrorTest, MissingFileIsTwoAndMissingDirectoryThree) {
    testing::TempDir dir;
    EXPECT_EQ(ErrorCodeFromErrno(ENOENT, dir / "absent.html"), 2);
    EXPECT_EQ(ErrorCodeFromErrno(ENOENT, dir / "absent/page.html"), 3);
    EXPECT_EQ(ErrorCodeFromErrno(ENOENT, "absent.html"), 2); // relative to the current directory
    EXPECT_EQ(ErrorCodeFromErrno(ENOENT, ""), 2);
    testing::WriteBytes(dir / "file", "x");
    EXPECT_EQ(ErrorCodeFromErrno(ENOENT, dir / "file/page.html"), 3); // a file is no directory
}

TEST(InOutErrorTest, ThrowLastErrorTakesTheCurrentErrno) {
    // Set directly before the call, since a library call in between could overwrite errno.
    errno = ENOSPC;
    try {
        ThrowLastError("/tmp/x");
        FAIL() << "did not throw";
    } catch (const InOutError& error) {
        EXPECT_EQ(error.code(), 112);
        EXPECT_STREQ(error.what(), "I/O error 112");
    }
}

TEST(InOutErrorTest, ThrowErrorTakesTheErrnoGiven) {
    // A cleared errno shows that the code comes from the argument: EDQUOT gives 112 whatever errno
    // holds.
    errno = 0;
    try {
        ThrowError(EDQUOT, "/tmp/x");
        FAIL() << "did not throw";
    } catch (const InOutError& error) {
        EXPECT_EQ(error.code(), ErrorCode::NoSpaceOnDisk);
    }
}

} // namespace
} // namespace pagewright
