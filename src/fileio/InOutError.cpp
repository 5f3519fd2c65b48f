/*
 * Turns the errno of a failed system call into an InOutError that carries a numeric code and a
 * readable text. ThrowLastError hands errno to ThrowError, which throws what ErrorFromErrno builds
 * from two lookups: ErrorCodeFromErrno picks the code, and ErrnoText words it. The lookups are
 * linear scans of constant tables, each with a fallback, so an errno that no table lists still
 * gives a code and a text. Nothing here keeps state between calls, but an ENOENT costs further
 * file system calls to find out what is missing.
 */
#include "fileio/InOutError.h"

#include "fileio/File.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace pagewright {

namespace {

struct CodeText {
    int code;
    const char* text;
};

// A code listed here also loses the system's reason in ErrnoText, which adds one only to the
// numbered fallback text. An entry for 112, say, would drop the words after "I/O error 112".
constexpr std::array kTexts{
    CodeText{ErrorCode::FileNotFound, "File not found"},
    CodeText{ErrorCode::InvalidFilename, "Invalid filename"},
    CodeText{ErrorCode::TooManyOpenFiles, "Too many open files"},
    CodeText{ErrorCode::AccessDenied, "File access denied"},
    CodeText{ErrorCode::ReadBeyondEnd, "Read beyond end of file"},
    CodeText{ErrorCode::DiskFull, "Disk full"},
    CodeText{ErrorCode::InvalidNumericInput, "Invalid numeric input"},
};

struct ErrnoCode {
    int err;
    int code;
};

// ENOENT is decided apart: it is 2 or 3 depending on what is missing.
constexpr std::array kErrnoCodes{
    ErrnoCode{ENOTDIR, ErrorCode::InvalidFilename},  ErrnoCode{EACCES, ErrorCode::AccessDenied},
    ErrnoCode{EPERM, ErrorCode::AccessDenied},       ErrnoCode{EISDIR, ErrorCode::AccessDenied},
    ErrnoCode{EMFILE, ErrorCode::TooManyOpenFiles},  ErrnoCode{ENFILE, ErrorCode::TooManyOpenFiles},
    ErrnoCode{ENOSPC, ErrorCode::NoSpaceOnDisk},     ErrnoCode{EDQUOT, ErrorCode::NoSpaceOnDisk},
    ErrnoCode{EROFS, ErrorCode::WriteProtected},     ErrnoCode{EBUSY, ErrorCode::SharingViolation},
    ErrnoCode{ETXTBSY, ErrorCode::SharingViolation}, ErrnoCode{EEXIST, ErrorCode::AlreadyExists},
    ErrnoCode{ENAMETOOLONG, ErrorCode::NameTooLong}, ErrnoCode{ENOMEDIUM, ErrorCode::NotReady},
    ErrnoCode{EIO, ErrorCode::DeviceIoError},        ErrnoCode{EFBIG, ErrorCode::FileTooLarge},
};

struct ErrnoWords {
    int err;
    const char* words;
};

// The reasons a user meets on disks, FUSE mounts and network shares, worded to follow a colon;
// any other errno gives the C library's text.
constexpr std::array kReasons{
    ErrnoWords{EIO, "an input/output error"},
    ErrnoWords{ENOSPC, "there is no space left on the device"},
    ErrnoWords{EDQUOT, "the disk quota is exceeded"},
    ErrnoWords{ENOTCONN, "the transport endpoint is not connected"},
    ErrnoWords{ESTALE, "the file handle is stale"},
    ErrnoWords{ELOOP, "there are too many levels of symbolic links"},
    ErrnoWords{ENOMEM, "there is not enough memory"},
    ErrnoWords{ENOLCK, "no locks are available"},
    ErrnoWords{EROFS, "the file system is read-only"},
    ErrnoWords{EBUSY, "the device or resource is busy"},
    ErrnoWords{ETXTBSY, "the file is busy"},
    ErrnoWords{EEXIST, "the file exists"},
    ErrnoWords{ENAMETOOLONG, "the file name is too long"},
    ErrnoWords{ENOMEDIUM, "no medium is found"},
    ErrnoWords{EFBIG, "the file is too large"},
    ErrnoWords{EXDEV, "the link would cross file systems"},
    ErrnoWords{EINVAL, "an argument is invalid"},
    ErrnoWords{ETIMEDOUT, "the connection timed out"},
    ErrnoWords{EHOSTDOWN, "the host is down"},
    ErrnoWords{ECONNRESET, "the connection was reset by the peer"},
    ErrnoWords{ENXIO, "there is no such device or address"},
    ErrnoWords{ENODEV, "there is no such device"},
    ErrnoWords{EOPNOTSUPP, "the operation is not supported"},
    ErrnoWords{ENOSYS, "the function is not implemented"},
    ErrnoWords{EMLINK, "there are too many links"},
    ErrnoWords{EOVERFLOW, "a value is too large for its type"},
    ErrnoWords{EAGAIN, "the resource is temporarily unavailable"},
    ErrnoWords{EBADF, "the file descriptor is bad"},
};

// Also true when the parent exists but is no directory, or when stat fails for another reason,
// such as a denied search permission.
bool ParentDirectoryMissing(const std::string& path) {
    struct stat st {};
    const std::string parent = DirectoryOf(path);
    return ::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

} // namespace

InOutError::InOutError(int code) : InOutError(code, InOutErrorText(code)) {}

InOutError::InOutError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}

std::string InOutErrorText(int code) {
    for (const auto& entry : kTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return "I/O error " + std::to_string(code);
}

int ErrorCodeFromErrno(int err, const std::string& path) {
    // The stat behind this check may overwrite errno, so the callers pass the original value along
    // as `err` and don't read errno again.
    if (err == ENOENT) {
        return ParentDirectoryMissing(path) ? ErrorCode::InvalidFilename : ErrorCode::FileNotFound;
    }
    for (const auto& entry : kErrnoCodes) {
        if (entry.err == err) {
            return entry.code;
        }
    }
    // Unrelated errnos meet in this code: ENOTCONN and ESTALE both give 31, and only the reason in
    // the text tells them apart.
    return ErrorCode::GeneralFailure;
}

std::string ErrnoReason(int err) {
    for (const auto& entry : kReasons) {
        if (entry.err == err) {
            return entry.words;
        }
    }
    std::string words = std::strerror(err);
    if (!words.empty()) {
        // Lowered to follow a colon, as "Broken pipe" becomes "broken pipe". The cast to unsigned
        // char is needed because tolower is undefined for negative values other than EOF.
        words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    }
    return words;
}

std::string ErrnoText(int err, const std::string& path) {
    const int code = ErrorCodeFromErrno(err, path);
    std::string text = InOutErrorText(code);
    // Equality with the fallback wording shows that the code has no fixed text. ENOSPC maps to 112
    // and gives "I/O error 112: there is no space left on the device", while EACCES maps to 5 and
    // stays "File access denied".
    if (text == "I/O error " + std::to_string(code)) {
        text += ": " + ErrnoReason(err);
    }
    return text;
}

InOutError ErrorFromErrno(int err, const std::string& path) {
    return {ErrorCodeFromErrno(err, path), ErrnoText(err, path)};
}

void ThrowError(int err, const std::string& path) {
    throw ErrorFromErrno(err, path);
}

// Call it straight after the failed call, since any library call in between may change errno.
void ThrowLastError(const std::string& path) {
    ThrowError(errno, path);
}

} // namespace pagewright
