#pragma once

#include "controls/FileListing.h"
#include "controls/VolumeTable.h"

#include <QByteArray>
#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

namespace pagewright {

// The Step 1 list controls. Paths are absolute QStrings as the file system names them. A directory
// that cannot be read or entered throws InOutError and the control keeps what it showed. Work that
// a control starts on its own from user input runs inside Guarded(), so its error reaches the error
// box. Signals report what the user did, never re-reads the program asks for.

// A list with one selection at a time whose OnClick reports the selections the user makes.
class TListBox : public QListWidget {
    Q_OBJECT

public:
    TListBox(int itemHeight, QWidget* parent);

    // Row of the selected entry, or -1.
    int SelectedRow() const;

signals:
    // The user selected an entry (mouse or keys).
    void OnClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    void ReportIfSelectionMoved(int rowBefore);
};

// The files of one directory that match a list of masks.
class TFileListBox : public TListBox {
    Q_OBJECT

public:
    // Starts on the process's current directory with mask "*.htm", read at once.
    explicit TFileListBox(QWidget* parent = nullptr);

    QString Directory() const;
    // Takes the directory over and reads it; it becomes the process's current directory.
    void SetDirectory(const QString& dir);
    // The same in the file system's own bytes, which also reach directories whose names are not
    // valid text.
    QByteArray DirectoryBytes() const { return directory_; }
    void SetDirectoryBytes(const QByteArray& dir);

    // "*.htm", "*.html;*.htm", "*.*"
    QString Mask() const { return mask_; }
    // Re-reads only when the mask differs from the current one.
    void SetMask(const QString& mask);

    // Re-reads Directory() with Mask(); the selection is cleared without OnClick.
    void Update();

    // Directory + "/" (none when it already ends in "/") + the selected name; "" when none
    // selected.
    QString FileName() const;
    // FileName() in the file system's own bytes: the path that opens the file even when its name
    // or a directory's is not valid text (FileName() then shows replacement characters).
    QByteArray FileNameBytes() const;

    // OnClick (inherited): the user selected an entry (mouse or keys).

private:
    void Read(const QByteArray& dir);

    QByteArray directory_;
    QString mask_;
};

// The path of the current directory from "/" down, then its subdirectories.
class TDirectoryListBox : public TListBox {
    Q_OBJECT

public:
    // Starts on the process's current directory.
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The file list that follows this one.
    void SetFileList(TFileListBox* files);

    QString Directory() const;
    // Enters and lists the directory; hands it to the file list first, then emits OnChange.
    void SetDirectory(const QString& dir);
    // The same in the file system's own bytes.
    QByteArray DirectoryBytes() const { return directory_; }
    void SetDirectoryBytes(const QByteArray& dir);

    // Opens the selected entry as the new current directory (double click, Enter).
    void OpenSelected();

    // The directory an entry of the list stands for; "" for a row that does not exist.
    QString EntryPath(int row) const;
    // The same in the file system's own bytes; empty for a row that does not exist.
    QByteArray EntryPathBytes(int row) const;

    // OnClick (inherited): the user selected an entry (mouse or keys).

signals:
    // Its current directory changed.
    void OnChange();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Show(const QByteArray& dir);
    void Fill(const QByteArray& dir, const DirectoryEntries& entries);

    QByteArray directory_;
    QPointer<TFileListBox> files_;
};

// A drop-down list to pick from. The wheel turns it only while it has the focus: a wheel
// passing over it must not pick another filter or volume, and with it another directory.
class TPickList : public QComboBox {
    Q_OBJECT

public:
    explicit TPickList(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// The file kinds to list: each entry a description and its masks.
class TFilterComboBox : public TPickList {
    Q_OBJECT

public:
    explicit TFilterComboBox(QWidget* parent = nullptr);

    // "Web pages|*.html;*.htm|All files (*.*)|*.*": description and masks in turn.
    void SetFilter(const QString& filter);
    QString Filter() const { return filter_; }

    void SetFileList(TFileListBox* files);

    // The masks of the entry shown.
    QString Mask() const;

    void showPopup() override;

signals:
    // The user picked an entry; afterwards the selector hands its masks to the file list.
    void OnClick();
    // Its list is about to drop down.
    void OnDropDown();

private:
    void Picked(int index);

    QString filter_;
    QPointer<TFileListBox> files_;
};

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
    // meanwhile appear).
    void Refresh();

    // Shows these volumes instead of the mount table's, until the next Refresh.
    void SetVolumes(std::vector<Volume> volumes);

    void showPopup() override;

private:
    void Picked(int index);
    void Follow();
    void ShowVolumeOf(const QString& dir);

    QPointer<TDirectoryListBox> dirs_;
    std::vector<Volume> volumes_;
    QHash<QString, QByteArray> lastVisited_; // mount point -> directory
};

} // namespace pagewright
