#include "fileio/CurrentFolder.h"
#include "fileio/InOutError.h"

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace pagewright {

namespace {

// The path the current folder had when it has been removed since; empty when it has not, or the
// path is not known. The kernel still knows where it was, and marks it so.
std::string RemovedCurrentFolderPath() {
    std::string link(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/cwd", link.data(), link.size());
        if (length < 0) {
            return {};
        }
        if (std::size_t(length) < link.size()) {
            link.resize(std::size_t(length));
            break;
        }
        link.resize(link.size() * 2);
    }
    constexpr std::string_view removed = " (deleted)";
    if (link.empty() || link.front() != '/' || !std::string_view(link).ends_with(removed)) {
        return {};
    }
    link.resize(link.size() - removed.size());
    return link;
}

} // namespace

std::string CurrentFolderPath() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno == ENOENT) {
            // The folder was removed: the one thing missing is the folder itself.
            throw InOutError(ErrorCode::FileNotFound);
        }
        if (errno != ERANGE) {
            throw ErrorFromErrno(errno);
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

std::string StartFolderPath() {
    try {
        return CurrentFolderPath();
    } catch (const InOutError&) {
        std::string removed = RemovedCurrentFolderPath();
        if (removed.empty()) {
            throw;
        }
        return removed;
    }
}

} // namespace pagewright
