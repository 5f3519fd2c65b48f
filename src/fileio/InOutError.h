#pragma once

#include <stdexcept>
#include <string>

namespace pagewright {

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

// Maps a POSIX errno onto the error codes above. `path` is the name the failing call was given;
// it tells a missing file (2) from a missing directory on the way to it (3).
int ErrorCodeFromErrno(int err, const std::string& path = {});

// Throws the InOutError for the current errno of a failed call on `path`.
[[noreturn]] void ThrowLastError(const std::string& path);

} // namespace pagewright
