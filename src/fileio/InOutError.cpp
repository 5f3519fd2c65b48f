/*
 * Turns failed POSIX calls into exceptions carrying the program's own error codes. An errno passes
 * through ErrorCodeFromErrno to become a code, InOutErrorText finds the text for that code, and
 * the InOutError constructor joins the two. Both mappings are constant tables searched from the
 * front, with a fallback for values they don't list.
 */
#include "fileio/InOutError.h"

#include "fileio/File.h"

#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace pagewright {

namespace {

struct CodeText {
    int code;
    const char* text;
};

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

// Any failure of stat counts as missing, also a parent that may not be reached; so does a parent
// that exists but is no directory.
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
    // NoSpaceOnDisk has no entry in the table, so it gives "I/O error 112", while DiskFull (101)
    // gives "Disk full".
    return "I/O error " + std::to_string(code);
}

int ErrorCodeFromErrno(int err, const std::string& path) {
    if (err == ENOENT) {
        return ParentDirectoryMissing(path) ? ErrorCode::InvalidFilename : ErrorCode::FileNotFound;
    }
    for (const auto& entry : kErrnoCodes) {
        if (entry.err == err) {
            return entry.code;
        }
    }
    return ErrorCode::GeneralFailure;
}

void ThrowError(int err, const std::string& path) {
    throw InOutError(ErrorCodeFromErrno(err, path));
}

void ThrowLastError(const std::string& path) {
    // errno is copied into the parameter here, before the stat in ParentDirectoryMissing can
    // overwrite it. For the same reason a caller must come here before making another call that
    // may set errno.
    ThrowError(errno, path);
}

} // namespace pagewright
