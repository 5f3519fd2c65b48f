#include "controls/VolumeTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace pagewright {

using namespace Qt::StringLiterals;

namespace {

// File systems that hold no user files: kernel interfaces and helpers.
const QSet<QString> kPseudoTypes{
    u"proc"_s,      u"sysfs"_s,       u"cgroup"_s,          u"cgroup2"_s,     u"devpts"_s,
    u"devtmpfs"_s,  u"mqueue"_s,      u"debugfs"_s,         u"tracefs"_s,     u"securityfs"_s,
    u"pstore"_s,    u"bpf"_s,         u"autofs"_s,          u"configfs"_s,    u"fusectl"_s,
    u"hugetlbfs"_s, u"binfmt_misc"_s, u"efivarfs"_s,        u"rpc_pipefs"_s,  u"nsfs"_s,
    u"selinuxfs"_s, u"nfsd"_s,        u"fuse.gvfsd-fuse"_s, u"fuse.portal"_s, u"fuse.lxcfs"_s,
};

const QSet<QString> kNetworkTypes{
    u"nfs"_s,       u"nfs4"_s,           u"cifs"_s,  u"smb3"_s,        u"smbfs"_s,
    u"sshfs"_s,     u"fuse.sshfs"_s,     u"9p"_s,    u"afs"_s,         u"ceph"_s,
    u"glusterfs"_s, u"fuse.glusterfs"_s, u"davfs"_s, u"fuse.davfs2"_s, u"fuse.rclone"_s,
    u"fuse.s3fs"_s, u"ncpfs"_s,          u"coda"_s,
};

const QSet<QString> kCDTypes{u"iso9660"_s, u"udf"_s};
const QSet<QString> kRAMTypes{u"tmpfs"_s, u"ramfs"_s};

// The system's own mount areas; what lies below them is not for picking.
const QStringList kSystemAreas{u"/proc"_s, u"/sys"_s, u"/dev"_s, u"/run"_s, u"/snap"_s};
const QStringList kMediaAreas{u"/run/media"_s, u"/media"_s};

bool IsUnder(const QString& path, const QString& area) {
    return path == area || path.startsWith(area + u'/');
}

// Fields of mountinfo escape blanks, tabs, line ends and backslashes as three octal digits.
QByteArray UnescapeBytes(QByteArrayView field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' &&
            field[i + 3] <= '7') {
            out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(c);
        }
    }
    return out;
}

QString Unescape(QByteArrayView field) {
    return QFile::decodeName(UnescapeBytes(field));
}

// udev writes unsafe characters of a label as \xHH.
QString UnescapeLabel(const QString& name) {
    QByteArray bytes = QFile::encodeName(name);
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bool ok = false;
        if (bytes[i] == '\\' && i + 3 < bytes.size() && bytes[i + 1] == 'x') {
            const int value = bytes.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(bytes[i]);
    }
    return QString::fromUtf8(out);
}

VolumeKind KindOf(const QString& fsType, const QString& mountPoint) {
    if (kNetworkTypes.contains(fsType)) {
        return VolumeKind::Network;
    }
    if (kCDTypes.contains(fsType)) {
        return VolumeKind::CD;
    }
    if (kRAMTypes.contains(fsType)) {
        return VolumeKind::RAM;
    }
    for (const auto& area : kMediaAreas) {
        if (IsUnder(mountPoint, area) && mountPoint != area) {
            return VolumeKind::Removable;
        }
    }
    return VolumeKind::Fixed;
}

bool UserPicks(const QString& fsType, const QString& mountPoint) {
    if (kPseudoTypes.contains(fsType)) {
        return false;
    }
    for (const auto& area : kMediaAreas) {
        if (IsUnder(mountPoint, area)) {
            return true;
        }
    }
    return std::none_of(kSystemAreas.begin(), kSystemAreas.end(),
                        [&](const QString& area) { return IsUnder(mountPoint, area); });
}

QString DeviceIdOf(const QString& devicePath) {
    struct stat st {};
    if (::stat(QFile::encodeName(devicePath).constData(), &st) != 0 || !S_ISBLK(st.st_mode)) {
        return {};
    }
    return u"%1:%2"_s.arg(major(st.st_rdev)).arg(minor(st.st_rdev));
}

} // namespace

std::vector<Volume> ParseMountInfo(const QByteArray& text) {
    std::vector<Volume> volumes;
    for (const QByteArray& line : text.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 6 || dash + 2 >= fields.size()) {
            continue;
        }
        Volume volume;
        volume.deviceId = QString::fromLatin1(fields[2]);
        volume.mountPointBytes = UnescapeBytes(fields[4]);
        volume.mountPoint = QFile::decodeName(volume.mountPointBytes);
        volume.fsType = Unescape(fields[dash + 1]);
        volume.source = Unescape(fields[dash + 2]);
        if (!volume.mountPoint.startsWith(u'/') || !UserPicks(volume.fsType, volume.mountPoint)) {
            continue;
        }
        volume.kind = KindOf(volume.fsType, volume.mountPoint);
        std::erase_if(volumes, [&](const Volume& v) { return v.mountPoint == volume.mountPoint; });
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

QHash<QString, QString> ReadDiskLabels(const QString& byLabelDir) {
    QHash<QString, QString> labels;
    const QDir dir(byLabelDir);
    for (const QFileInfo& link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString device = link.canonicalFilePath();
        if (device.isEmpty()) {
            continue;
        }
        const QString label = UnescapeLabel(link.fileName());
        labels.insert(device, label);
        if (const QString id = DeviceIdOf(device); !id.isEmpty()) {
            labels.insert(id, label);
        }
    }
    return labels;
}

QString LabelFor(const Volume& volume, const QHash<QString, QString>& labels) {
    if (const auto byId = labels.find(volume.deviceId); byId != labels.end()) {
        return *byId;
    }
    if (volume.source.startsWith(u'/')) {
        const QString device = QFileInfo(volume.source).canonicalFilePath();
        if (const auto byPath = labels.find(device.isEmpty() ? volume.source : device);
            byPath != labels.end()) {
            return *byPath;
        }
    }
    return {};
}

bool DeviceRemovable(const QString& deviceId, const QString& sysDevBlock) {
    if (deviceId.isEmpty()) {
        return false;
    }
    // A partition has no flag of its own; its disk, the directory above it, has. The entry is a
    // link into the device tree, so it is resolved before going up.
    const QString device = QFileInfo(QDir(sysDevBlock).filePath(deviceId)).canonicalFilePath();
    if (device.isEmpty()) {
        return false;
    }
    for (const QString& flag :
         {device + u"/removable"_s, QFileInfo(device).path() + u"/removable"_s}) {
        QFile file(flag);
        if (file.open(QIODevice::ReadOnly)) {
            return file.readAll().trimmed() == "1";
        }
    }
    return false;
}

QString VolumeDisplayName(const Volume& volume) {
    switch (volume.kind) {
    case VolumeKind::Network:
        return volume.source.isEmpty() ? volume.mountPoint
                                       : volume.mountPoint + u' ' + volume.source;
    case VolumeKind::Fixed:
    case VolumeKind::CD:
    case VolumeKind::RAM:
        if (!volume.label.isEmpty()) {
            return volume.mountPoint + u" ["_s + volume.label + u']';
        }
        break;
    case VolumeKind::Removable:
        break;
    }
    return volume.mountPoint;
}

int VolumeIndexOf(const std::vector<Volume>& volumes, const QString& path) {
    int best = -1;
    qsizetype bestLength = -1;
    for (size_t i = 0; i < volumes.size(); ++i) {
        const QString& mountPoint = volumes[i].mountPoint;
        const bool holds = mountPoint == u"/" ? path.startsWith(u'/') : IsUnder(path, mountPoint);
        if (holds && mountPoint.size() > bestLength) {
            best = int(i);
            bestLength = mountPoint.size();
        }
    }
    return best;
}

std::vector<Volume> MountedVolumes() {
    QFile table(u"/proc/self/mountinfo"_s);
    if (!table.open(QIODevice::ReadOnly)) {
        return {Volume{u"/"_s, {}, {}, {}, VolumeKind::Fixed, {}, "/"}};
    }
    std::vector<Volume> volumes = ParseMountInfo(table.readAll());
    const QHash<QString, QString> labels = ReadDiskLabels(u"/dev/disk/by-label"_s);
    std::erase_if(volumes, [](const Volume& v) {
        struct stat st {};
        return ::stat(v.MountPointBytes().constData(), &st) != 0 || !S_ISDIR(st.st_mode);
    });
    for (Volume& volume : volumes) {
        volume.label = LabelFor(volume, labels);
        if (volume.kind == VolumeKind::Fixed &&
            DeviceRemovable(volume.deviceId, u"/sys/dev/block"_s)) {
            volume.kind = VolumeKind::Removable;
        }
    }
    return volumes;
}

} // namespace pagewright
