/*
 * Builds the text for a volume from its mount point, adding a source or label only where the kind
 * calls for it and the value is not empty.
 */
#include "controls/VolumeTable.h"

#include <QFile>

namespace pagewright {

QString MountPointText(const Volume& volume) {
    return QFile::decodeName(QByteArray::fromStdString(volume.mountPoint));
}

QString VolumeDisplayName(const Volume& volume) {
    QString mountPoint = MountPointText(volume);
    switch (volume.kind) {
    case VolumeKind::Network:
        // A mount at /mnt/a from server:/b shows as "/mnt/a server:/b".
        return volume.source.empty()
                   ? mountPoint
                   : mountPoint + u' ' +
                         QFile::decodeName(QByteArray::fromStdString(volume.source));
    case VolumeKind::Fixed:
    case VolumeKind::CD:
    case VolumeKind::RAM:
        if (!volume.label.empty()) {
            return mountPoint + QStringLiteral(" [") + QString::fromStdString(volume.label) + u']';
        }
        break;
    // A removable volume shows its mount point alone, even when it has a label.
    case VolumeKind::Removable:
        break;
    }
    return mountPoint;
}

} // namespace pagewright
