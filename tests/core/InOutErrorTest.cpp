/*
 * Checks the path from a failed system call to the number and text a user is shown. The first test
 * builds errors straight from codes. The others start from an errno, which is turned into a bare
 * code, into an error with its text, or into a thrown InOutError. Only the missing-file test puts
 * anything on disk, because its answers depend on which folders exist.
 */
#include "fileio/InOutError.h"

#include "TestFiles.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace pagewright {
namespace {

// An error built from a bare code knows no errno, so 112 reads just "I/O error 112" here, while
// the next test expects a reason after it. A code without a text, even 0, falls back to its
// number.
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

// The failures a user meets, each with the code the page's system gave it and, where that code has
// no text of its own, the reason after a colon, so that a lost share and a stale handle differ.
TEST(InOutErrorTest, AnErrnoGivesItsCodeAndWhereTheCodeHasNoTextTheReason) {
    // Seven unlike errnos share code 31, so only the reason in the text tells them apart.
    const struct {
        int err;
        int code;
        const char* text;
    } cases[] = {
        {ENOTDIR, 3, "Invalid filename"},
        {EACCES, 5, "File access denied"},
        {EPERM, 5, "File access denied"},
        {EMFILE, 4, "Too many open files"},
        {ENOSPC, 112, "I/O error 112: there is no space left on the device"},
        {EDQUOT, 112, "I/O error 112: the disk quota is exceeded"},
        {EROFS, 19, "I/O error 19: the file system is read-only"},
        {EBUSY, 32, "I/O error 32: the device or resource is busy"},
        {EEXIST, 183, "I/O error 183: the file exists"},
        {ENAMETOOLONG, 206, "I/O error 206: the file name is too long"},
        {EIO, 1117, "I/O error 1117: an input/output error"},
        {EFBIG, 223, "I/O error 223: the file is too large"},
        {ENOTCONN, 31, "I/O error 31: the transport endpoint is not connected"},
        {ESTALE, 31, "I/O error 31: the file handle is stale"},
        {ELOOP, 31, "I/O error 31: there are too many levels of symbolic links"},
        {ENOMEM, 31, "I/O error 31: there is not enough memory"},
        {ENOLCK, 31, "I/O error 31: no locks are available"},
        {EXDEV, 31, "I/O error 31: the link would cross file systems"},
        {ENOEXEC, 31, "I/O error 31: exec format error"}, // no words of its own: the C library's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("errno " + std::to_string(c.err));
        EXPECT_EQ(ErrorCodeFromErrno(c.err, "/tmp/x"), c.code);
        const InOutError error = ErrorFromErrno(c.err, "/tmp/x");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_STREQ(error.what(), c.text);
    }
}

// ENOENT alone does not say whether the file or its folder is missing; the path's folder part
// decides between 2 and 3.
TEST(InOutErrorTest, MissingFileIsTwoAndMissingDirectoryThree) {
    testing::TempDir dir;
    EXPECT_EQ(ErrorCodeFromErrno(ENOENT, dir / "absent.html"), 2);
    EXPECT_EQ(ErrorCodeFromErrno(ENOENT, dir / "absent/page.html"), 3);
    EXPECT_EQ(ErrorCodeFromErrno(ENOENT, "absent.html"), 2); // relative to the current directory
    // An empty path names no folder that could be missing, hence 2.
    EXPECT_EQ(ErrorCodeFromErrno(ENOENT, ""), 2);
    testing::WriteBytes(dir / "file", "x");
    EXPECT_EQ(ErrorCodeFromErrno(ENOENT, dir / "file/page.html"), 3); // a file is no directory
}

TEST(InOutErrorTest, ThrowLastErrorTakesTheCurrentErrno) {
    // Set directly before the call, since a library call in between could change errno.
    errno = ENOSPC;
    try {
        ThrowLastError("/tmp/x");
        FAIL() << "did not throw";
    } catch (const InOutError& error) {
        EXPECT_EQ(error.code(), 112);
        EXPECT_STREQ(error.what(), "I/O error 112: there is no space left on the device");
    }
}

TEST(InOutErrorTest, ThrowErrorTakesTheErrnoGiven) {
    // Cleared first, so that reading errno instead of the argument could not yield the expected
    // code.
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
