#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <vector>

namespace pagewright {

enum class VolumeKind { Fixed, Removable, CD, Network, RAM };

// A mounted volume that a user would pick in the drive selector.
struct Volume {
    QString mountPoint;
    QString source;   // device, or server and share of a network mount
    QString fsType;   // "ext4", "nfs4", "fuse.sshfs", ...
    QString deviceId; // "major:minor" of the mounted device
    VolumeKind kind = VolumeKind::Fixed;
    QString label; // volume label; empty when it has none
    // The mount point in the file system's own bytes, as the mount table gives it: it opens the
    // folder even when its name is not valid text (mountPoint then shows replacement characters).
    // Empty for a volume given by its text alone.
    QByteArray mountPointBytes;

    QByteArray MountPointBytes() const {
        return mountPointBytes.isEmpty() ? QFile::encodeName(mountPoint) : mountPointBytes;
    }
};

// The volumes of a mount table in /proc/self/mountinfo form, in its order, leaving out what a user
// would not pick: pseudo file systems and the system's own mounts under /proc, /sys, /dev and /run
// (removable media under /run/media stay). A mount point mounted over again appears once, as the
// last mount left it. Labels are left empty.
std::vector<Volume> ParseMountInfo(const QByteArray& text);

// Volume labels by device: reads the links of a by-label directory ("/dev/disk/by-label") and
// maps both the "major:minor" and the path of each device a link points to onto its label.
QHash<QString, QString> ReadDiskLabels(const QString& byLabelDir);

// The label of a volume from a table made by ReadDiskLabels; empty when none is known.
QString LabelFor(const Volume& volume, const QHash<QString, QString>& labels);

// Whether the block device "major:minor" (or the disk its partition lies on) is removable, read
// from a sysfs tree ("/sys/dev/block").
bool DeviceRemovable(const QString& deviceId, const QString& sysDevBlock);

// The text the drive selector shows: the mount point, then the label in square brackets for a
// fixed, CD or RAM volume, or the network source for a network mount.
QString VolumeDisplayName(const Volume& volume);

// Index of the volume holding `path` (the longest mount point above it), or -1.
int VolumeIndexOf(const std::vector<Volume>& volumes, const QString& path);

// The volumes mounted now, with their labels and removable media, from the running system.
std::vector<Volume> MountedVolumes();

} // namespace pagewright
