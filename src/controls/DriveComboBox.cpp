#include "controls/DriveComboBox.h"

#include "controls/Application.h"
#include "controls/FileListing.h"
#include "fileio/InOutError.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <exception>
#include <utility>

namespace pagewright {

namespace {

QIcon RamIcon() {
    // No standard icon shows memory: a small board with chips and contacts.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 80, 0));
    painter.setBrush(QColor(40, 150, 60));
    painter.drawRect(0, 3, 15, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 30, 30));
    for (int x = 2; x < 14; x += 4) {
        painter.drawRect(x, 5, 3, 4);
    }
    painter.setBrush(QColor(200, 160, 40));
    for (int x = 1; x < 15; x += 2) {
        painter.drawRect(x, 12, 1, 2);
    }
    return QIcon(pixmap);
}

QIcon IconFor(VolumeKind kind, const QStyle* style) {
    switch (kind) {
    case VolumeKind::Removable:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    case VolumeKind::CD:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case VolumeKind::Network:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case VolumeKind::RAM:
        return RamIcon();
    case VolumeKind::Fixed:
        break;
    }
    return style->standardIcon(QStyle::SP_DriveHDIcon);
}

} // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : TPickList(parent) {
    Refresh();
    ShowVolumeOf(QFile::encodeName(QDir::currentPath()));
    connect(this, &QComboBox::activated, this, &TDriveComboBox::Picked);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* dirs) {
    if (dirs_ != nullptr) {
        disconnect(dirs_, &TDirectoryListBox::OnChange, this, &TDriveComboBox::Follow);
    }
    dirs_ = dirs;
    if (dirs_ != nullptr) {
        connect(dirs_, &TDirectoryListBox::OnChange, this, &TDriveComboBox::Follow);
        Follow();
    }
}

QString TDriveComboBox::Drive() const {
    return currentData(Qt::UserRole).toString();
}

void TDriveComboBox::Refresh() {
    SetVolumes(MountedVolumes());
}

void TDriveComboBox::SetVolumes(std::vector<Volume> volumes) {
    const QString shown = Drive();
    volumes_ = std::move(volumes);
    clear();
    for (const Volume& volume : volumes_) {
        addItem(IconFor(volume.kind, style()), VolumeDisplayName(volume), MountPointText(volume));
    }
    if (const int index = findData(shown, Qt::UserRole); index >= 0) {
        setCurrentIndex(index);
    } else {
        ShowVolumeOf(dirs_ != nullptr ? dirs_->DirectoryBytes()
                                      : QFile::encodeName(QDir::currentPath()));
    }
}

void TDriveComboBox::showPopup() {
    Refresh();
    QComboBox::showPopup();
}

void TDriveComboBox::Picked(int index) {
    if (dirs_ == nullptr || index < 0 || size_t(index) >= volumes_.size() ||
        volumes_[size_t(index)].mountPoint.empty()) {
        return;
    }
    const QByteArray top = QByteArray::fromStdString(volumes_[size_t(index)].mountPoint);
    Guarded([&] {
        // A pick never leaves the lists on a folder that has gone, which would bar the volume for
        // good: the folder last shown on it, else the nearest one above that can be read, else
        // the mount point. The first problem met is reported once, after the lists have moved.
        // A volume that does not answer is not asked again for the folders above.
        std::exception_ptr problem;
        for (QByteArray folder = lastVisited_.value(top, top);;
             folder = AbsolutePath(JoinPath(folder, ".."), folder)) {
            try {
                if (folder == dirs_->DirectoryBytes()) {
                    CheckDirectoryBytes(folder); // shown already; it may have gone since
                } else {
                    dirs_->SetDirectoryBytes(folder);
                }
                break;
            } catch (const InOutError& error) {
                if (!problem) {
                    problem = std::current_exception();
                }
                if (folder.size() <= top.size() || error.code() == ErrorCode::NotReady) {
                    break;
                }
            }
        }
        if (problem) {
            std::rethrow_exception(problem);
        }
    });
}

void TDriveComboBox::Follow() {
    const QByteArray dir = dirs_->DirectoryBytes();
    const int index = VolumeIndexOf(volumes_, dir.toStdString());
    if (index >= 0) {
        lastVisited_.insert(QByteArray::fromStdString(volumes_[size_t(index)].mountPoint), dir);
        setCurrentIndex(index);
    }
}

void TDriveComboBox::ShowVolumeOf(const QByteArray& dir) {
    if (const int index = VolumeIndexOf(volumes_, dir.toStdString()); index >= 0) {
        setCurrentIndex(index);
    }
}

} // namespace pagewright
