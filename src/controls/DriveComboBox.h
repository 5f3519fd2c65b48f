#pragma once

#include "controls/DirectoryListBox.h"
#include "controls/PickList.h"
#include "controls/VolumeTable.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <vector>

namespace pagewright {

// The mounted volumes a user would pick.
class TDriveComboBox : public TPickList {
    Q_OBJECT

public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // Picking a volume calls dirs->SetDirectory(the last directory visited on it).
    void SetDirList(TDirectoryListBox* dirs);

    // Mount point of the volume shown.
    QString Drive() const;

    // Re-reads the mount table (also done each time its list drops down, so media mounted
    // meanwhile appear). Only the kernel's tables are read, never a mounted volume: a volume
    // that no longer answers is listed as quickly as any other.
    void Refresh();

    // Shows these volumes instead of the mount table's, until the next Refresh.
    void SetVolumes(std::vector<Volume> volumes);

    void showPopup() override;

private:
    void Picked(int index);
    void Follow();
    void ShowVolumeOf(const QByteArray& dir);

    QPointer<TDirectoryListBox> dirs_;
    std::vector<Volume> volumes_;
    QHash<QByteArray, QByteArray> lastVisited_; // mount point -> directory
};

} // namespace pagewright
