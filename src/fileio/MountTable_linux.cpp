#include "fileio/MountTable.h"
#include "fileio/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace pagewright {

namespace {

// The whole of a small file of the kernel's (/proc, /sys); false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string& text) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        return false;
    }
    text.clear();
    char block[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        text.append(block, std::size_t(got));
    }
}

// Where a link leads, every link on the way followed; empty when it leads nowhere.
std::string Resolved(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// udev writes unsafe characters of a label as \xHH.
std::string UnescapeLabel(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const std::string hex(name.substr(i + 2, 2));
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + hex.size()) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

std::string DeviceIdOf(const std::string& devicePath) {
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) {
        return {};
    }
    return std::to_string(major(st.st_rdev)) + ':' + std::to_string(minor(st.st_rdev));
}

struct FolderStreamCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::unordered_map<std::string, std::string> ReadDiskLabels(const std::string& byLabelDir) {
    std::unordered_map<std::string, std::string> labels;
    const std::unique_ptr<DIR, FolderStreamCloser> dir(::opendir(byLabelDir.c_str()));
    if (!dir) {
        return labels;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.') {
            continue;
        }
        std::string link = byLabelDir;
        link += '/';
        link += name;
        const std::string device = Resolved(link);
        if (device.empty()) {
            continue;
        }
        const std::string label = UnescapeLabel(name);
        labels[device] = label;
        if (const std::string id = DeviceIdOf(device); !id.empty()) {
            labels[id] = label;
        }
    }
    return labels;
}

std::string LabelFor(const Volume& volume,
                     const std::unordered_map<std::string, std::string>& labels) {
    if (const auto byId = labels.find(volume.deviceId); byId != labels.end()) {
        return byId->second;
    }
    if (!volume.source.empty() && volume.source.front() == '/') {
        // Only a device's own name is followed: a source elsewhere may lie on a mount that no
        // longer answers (an image file on a network share).
        const std::string device =
            volume.source.starts_with("/dev/") ? Resolved(volume.source) : std::string();
        if (const auto byPath = labels.find(device.empty() ? volume.source : device);
            byPath != labels.end()) {
            return byPath->second;
        }
    }
    return {};
}

bool DeviceRemovable(const std::string& deviceId, const std::string& sysDevBlock) {
    if (deviceId.empty()) {
        return false;
    }
    // A partition has no flag of its own; its disk, the folder above it, has. The entry is a
    // link into the device tree, so it is resolved before going up.
    const std::string device = Resolved(sysDevBlock + '/' + deviceId);
    if (device.empty()) {
        return false;
    }
    const std::string disk = device.substr(0, device.find_last_of('/'));
    for (const std::string& flag : {device + "/removable", disk + "/removable"}) {
        std::string text;
        if (ReadSmallFile(flag, text)) {
            return Trimmed(text) == "1";
        }
    }
    return false;
}

std::vector<Volume> MountedVolumes() {
    std::string table;
    if (!ReadSmallFile("/proc/self/mountinfo", table)) {
        return {Volume{"/", {}, {}, {}, VolumeKind::Fixed, {}}};
    }
    return VolumeTable(table, "/dev/disk/by-label", "/sys/dev/block");
}

} // namespace pagewright
