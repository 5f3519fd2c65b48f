#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pagewright {

// The volumes a user would pick in the drive selector, from the kernel's mount table. Nothing here
// looks at a mounted file system itself: a mount that no longer answers (a dead network share)
// is listed as quickly as any other.

enum class VolumeKind { Fixed, Removable, CD, Network, RAM };

// A mounted volume. Texts are the file system's own bytes, as the mount table gives them.
struct Volume {
    std::string mountPoint;
    std::string source;   // device, or server and share of a network mount
    std::string fsType;   // "ext4", "nfs4", "fuse.sshfs", ...
    std::string deviceId; // "major:minor" of the mounted device
    VolumeKind kind = VolumeKind::Fixed;
    std::string label; // volume label; empty when it has none
};

// The volumes of a mount table in /proc/self/mountinfo form, in its order, leaving out what a user
// would not pick: pseudo file systems and the system's own mounts under /proc, /sys, /dev, /run
// and /etc (removable media under /run/media stay). A mount point mounted over again appears
// once, as the last mount left it. Labels are left empty.
std::vector<Volume> ParseMountInfo(std::string_view text);

// Volume labels by device: reads the links of a by-label folder ("/dev/disk/by-label") and maps
// both the "major:minor" and the path of each device a link points to onto its label.
std::unordered_map<std::string, std::string> ReadDiskLabels(const std::string& byLabelDir);

// The label of a volume from a table made by ReadDiskLabels; empty when none is known.
std::string LabelFor(const Volume& volume,
                     const std::unordered_map<std::string, std::string>& labels);

// Whether the block device "major:minor" (or the disk its partition lies on) is removable, read
// from a sysfs tree ("/sys/dev/block").
bool DeviceRemovable(const std::string& deviceId, const std::string& sysDevBlock);

// Index of the volume holding `path` (the longest mount point above it), or -1.
int VolumeIndexOf(const std::vector<Volume>& volumes, std::string_view path);

// The drive selector's volumes: those of the mount table `mountInfo`, with their labels from
// `byLabelDir` and removable disks found in `sysDevBlock`. "/" is always among them: where the
// mount table does not list it (a chroot, some containers) it comes first, as every path lies
// on it.
std::vector<Volume> VolumeTable(std::string_view mountInfo, const std::string& byLabelDir,
                                const std::string& sysDevBlock);

// The volumes mounted now, from the running system's tables.
std::vector<Volume> MountedVolumes();

} // namespace pagewright
