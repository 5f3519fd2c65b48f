#pragma once

#include <stdexcept>
#include <string>

namespace pagewright {

// The error codes every layer reports in: the numbering of the system the pages come from, so a
// user's "File not found" or "I/O error 112" means what it always has.
namespace ErrorCode {
inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFilename = 3; // also a directory missing on the way to the file
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int WriteProtected = 19;
inline constexpr int NotReady = 21;
inline constexpr int GeneralFailure = 31;
inline constexpr int SharingViolation = 32;
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int InvalidNumericInput = 106;
inline constexpr int NoSpaceOnDisk = 112;
inline constexpr int AlreadyExists = 183;
inline constexpr int NameTooLong = 206;
inline constexpr int FileTooLarge = 223;
inline constexpr int DeviceIoError = 1117;
} // namespace ErrorCode

// The failure of a file operation: its error code, in the one numbering the page tagging and the
// Step 1 lists report in (2 file not found, 3 invalid filename, 5 access denied, ...), and the
// text chosen by that code.
class InOutError : public std::runtime_error {
public:
    explicit InOutError(int code);
    // The code with a longer text, which begins with the code's own.
    InOutError(int code, const std::string& text);

    int code() const noexcept { return code_; }

private:
    int code_;
};

// The text shown for an error code: the fixed texts, else "I/O error <code>".
std::string InOutErrorText(int code);

// What a POSIX errno means, in a few words that follow a colon: "the transport endpoint is not
// connected".
std::string ErrnoReason(int err);

// The text for the errno `err` of a failed call on `path`: its code's text, and where that is
// only "I/O error <code>", the system's reason after a colon, so that a lost connection and a
// stale file handle do not read alike.
std::string ErrnoText(int err, const std::string& path = {});

// The InOutError for the errno `err` of a failed call on `path`, its text as ErrnoText gives it.
InOutError ErrorFromErrno(int err, const std::string& path = {});

// Maps a POSIX errno onto the error codes above. `path` is the name the failing call was given;
// it tells a missing file (2) from a missing directory on the way to it (3).
int ErrorCodeFromErrno(int err, const std::string& path = {});

// Throws the InOutError for the errno `err` of a failed call on `path`.
[[noreturn]] void ThrowError(int err, const std::string& path);

// Throws the InOutError for the current errno of a failed call on `path`.
[[noreturn]] void ThrowLastError(const std::string& path);

} // namespace pagewright
