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
    CodeText{2, "File not found"},
    CodeText{3, "Invalid filename"},
    CodeText{4, "Too many open files"},
    CodeText{5, "File access denied"},
    CodeText{100, "Read beyond end of file"},
    CodeText{101, "Disk full"},
    CodeText{106, "Invalid numeric input"},
};

struct ErrnoCode {
    int err;
    int code;
};

// ENOENT is decided apart: it is 2 or 3 depending on what is missing.
constexpr std::array kErrnoCodes{
    ErrnoCode{ENOTDIR, 3},        ErrnoCode{EACCES, 5},     ErrnoCode{EPERM, 5},
    ErrnoCode{EISDIR, 5},         ErrnoCode{EMFILE, 4},     ErrnoCode{ENFILE, 4},
    ErrnoCode{ENOSPC, 112},       ErrnoCode{EDQUOT, 112},   ErrnoCode{EROFS, 19},
    ErrnoCode{EBUSY, 32},         ErrnoCode{ETXTBSY, 32},   ErrnoCode{EEXIST, 183},
    ErrnoCode{ENAMETOOLONG, 206}, ErrnoCode{ENOMEDIUM, 21}, ErrnoCode{EIO, 1117},
    ErrnoCode{EFBIG, 223},
};

constexpr int kGeneralFailure = 31;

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
    if (err == ENOENT) {
        return ParentDirectoryMissing(path) ? 3 : 2;
    }
    for (const auto& entry : kErrnoCodes) {
        if (entry.err == err) {
            return entry.code;
        }
    }
    return kGeneralFailure;
}

void ThrowLastError(const std::string& path) {
    throw InOutError(ErrorCodeFromErrno(errno, path));
}

} // namespace pagewright
