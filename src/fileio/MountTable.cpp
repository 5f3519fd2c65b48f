/*
 * Builds the list of volumes from the text of the kernel's mount table. ParseMountInfo splits the
 * text into lines and fields, drops what UserPicks rejects and gives each volume a first kind
 * through KindOf. VolumeTable then makes sure "/" is present, adds labels and corrects the kind of
 * removable disks. VolumeIndexOf matches a path against the finished list by its text alone,
 * without following links.
 */
#include "fileio/MountTable.h"

#include <algorithm>
#include <array>

namespace pagewright {

namespace {

using namespace std::string_view_literals;

// File systems that hold no user files: kernel interfaces and helpers.
constexpr std::array kPseudoTypes{
    "proc"sv,      "sysfs"sv,       "cgroup"sv,          "cgroup2"sv,     "devpts"sv,
    "devtmpfs"sv,  "mqueue"sv,      "debugfs"sv,         "tracefs"sv,     "securityfs"sv,
    "pstore"sv,    "bpf"sv,         "autofs"sv,          "configfs"sv,    "fusectl"sv,
    "hugetlbfs"sv, "binfmt_misc"sv, "efivarfs"sv,        "rpc_pipefs"sv,  "nsfs"sv,
    "selinuxfs"sv, "nfsd"sv,        "fuse.gvfsd-fuse"sv, "fuse.portal"sv, "fuse.lxcfs"sv,
};

constexpr std::array kNetworkTypes{
    "nfs"sv,       "nfs4"sv,           "cifs"sv,  "smb3"sv,        "smbfs"sv,
    "sshfs"sv,     "fuse.sshfs"sv,     "9p"sv,    "afs"sv,         "ceph"sv,
    "glusterfs"sv, "fuse.glusterfs"sv, "davfs"sv, "fuse.davfs2"sv, "fuse.rclone"sv,
    "fuse.s3fs"sv, "ncpfs"sv,          "coda"sv,
};

constexpr std::array kCDTypes{"iso9660"sv, "udf"sv};
constexpr std::array kRAMTypes{"tmpfs"sv, "ramfs"sv};

// The system's own mount areas; what lies below them is not for picking. Containers bind their
// name-service files (/etc/hosts, /etc/resolv.conf) one by one onto /etc.
constexpr std::array kSystemAreas{"/proc"sv, "/sys"sv, "/dev"sv, "/run"sv, "/snap"sv, "/etc"sv};
// /run/media lies below /run, a system area, so UserPicks must test these areas first.
constexpr std::array kMediaAreas{"/run/media"sv, "/media"sv};

template <typename Table> bool Contains(const Table& table, std::string_view value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

// Matches whole path components: "/dev" holds "/dev/sda" but not "/developer". An area of "/"
// would match only itself, which is why VolumeIndexOf treats the root apart.
bool IsUnder(std::string_view path, std::string_view area) {
    return path == area ||
           (path.size() > area.size() && path.starts_with(area) && path[area.size()] == '/');
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// Fields of mountinfo escape blanks, tabs, line ends and backslashes as three octal digits.
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        // A first digit of at most 3 keeps the value within one byte (\377 is 255). For \040 the
        // digits give 0 + 4 * 8 + 0 = 32, a blank. A backslash without three such digits after it
        // is kept as it stands.
        if (c == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                        (field[i + 3] - '0'));
            i += 3;
        } else {
            out += c;
        }
    }
    return out;
}

// The file system type decides before the place: a network share mounted below /media is Network,
// not Removable. Fixed is what remains, and VolumeTable may still change it to Removable.
VolumeKind KindOf(std::string_view fsType, std::string_view mountPoint) {
    if (Contains(kNetworkTypes, fsType)) {
        return VolumeKind::Network;
    }
    if (Contains(kCDTypes, fsType)) {
        return VolumeKind::CD;
    }
    if (Contains(kRAMTypes, fsType)) {
        return VolumeKind::RAM;
    }
    for (const std::string_view area : kMediaAreas) {
        // Something mounted on the media area itself is not a single medium, so it doesn't count
        // as removable.
        if (IsUnder(mountPoint, area) && mountPoint != area) {
            return VolumeKind::Removable;
        }
    }
    return VolumeKind::Fixed;
}

bool UserPicks(std::string_view fsType, std::string_view mountPoint) {
    if (Contains(kPseudoTypes, fsType)) {
        return false;
    }
    if (std::any_of(kMediaAreas.begin(), kMediaAreas.end(),
                    [&](std::string_view area) { return IsUnder(mountPoint, area); })) {
        return true;
    }
    return std::none_of(kSystemAreas.begin(), kSystemAreas.end(),
                        [&](std::string_view area) { return IsUnder(mountPoint, area); });
}

// Empty parts are kept, so field positions stay true, and an empty text gives one empty part. The
// parts are views into the text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

} // namespace

std::vector<Volume> ParseMountInfo(std::string_view text) {
    std::vector<Volume> volumes;
    for (const std::string_view line : Split(text, '\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string_view> fields = Split(line, ' ');
        // The number of optional fields varies, so type and source are located from the "-". In
        // "30 1 8:2 / /home rw - ext4 /dev/sda2 rw" it is field 6, the lowest position allowed,
        // with the type at 7 and the source at 8. The check also guarantees that fields 2 and 4
        // exist, and it drops the empty part after the last line end.
        const auto dashAt = std::find(fields.begin(), fields.end(), "-"sv);
        const auto dash = std::size_t(dashAt - fields.begin());
        if (dashAt == fields.end() || dash < 6 || dash + 2 >= fields.size()) {
            continue;
        }
        Volume volume;
        volume.deviceId = std::string(fields[2]);
        volume.mountPoint = Unescape(fields[4]);
        volume.fsType = Unescape(fields[dash + 1]);
        volume.source = Unescape(fields[dash + 2]);
        if (volume.mountPoint.empty() || volume.mountPoint.front() != '/' ||
            !UserPicks(volume.fsType, volume.mountPoint)) {
            continue;
        }
        volume.kind = KindOf(volume.fsType, volume.mountPoint);
        // The earlier entry goes and the new one is added at the end, so the volume takes the
        // place of its latest mount and mount points stay unique in the list.
        std::erase_if(volumes, [&](const Volume& v) { return v.mountPoint == volume.mountPoint; });
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

int VolumeIndexOf(const std::vector<Volume>& volumes, std::string_view path) {
    int best = -1;
    std::size_t bestLength = 0;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const std::string& mountPoint = volumes[i].mountPoint;
        const bool holds = mountPoint == "/" ? path.starts_with('/') : IsUnder(path, mountPoint);
        // For "/home/data/x" with "/", "/home" and "/home/data" mounted, the lengths 1, 5 and 10
        // make the last one win, whatever their order. A relative path matches none and gives -1.
        if (holds && (best < 0 || mountPoint.size() > bestLength)) {
            best = int(i);
            bestLength = mountPoint.size();
        }
    }
    return best;
}

std::vector<Volume> VolumeTable(std::string_view mountInfo, const std::string& byLabelDir,
                                const std::string& sysDevBlock) {
    std::vector<Volume> volumes = ParseMountInfo(mountInfo);
    if (std::none_of(volumes.begin(), volumes.end(),
                     [](const Volume& v) { return v.mountPoint == "/"; })) {
        // With an empty device number and source this entry finds no label and is not looked up as
        // removable, so it stays Fixed.
        volumes.insert(volumes.begin(), Volume{"/", {}, {}, {}, VolumeKind::Fixed, {}});
    }
    const auto labels = ReadDiskLabels(byLabelDir);
    for (Volume& volume : volumes) {
        volume.label = LabelFor(volume, labels);
        // Only Fixed is open to correction, such as a USB disk mounted under /mnt; the other kinds
        // are kept and cost no lookup in sysfs.
        if (volume.kind == VolumeKind::Fixed && DeviceRemovable(volume.deviceId, sysDevBlock)) {
            volume.kind = VolumeKind::Removable;
        }
    }
    return volumes;
}

} // namespace pagewright
