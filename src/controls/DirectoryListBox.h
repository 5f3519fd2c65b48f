#pragma once

#include "controls/FileListBox.h"
#include "controls/FileListing.h"
#include "controls/ListBox.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

namespace pagewright {

class DirectoryListModel;

// The path of the current directory from "/" down, then its subdirectories.
class TDirectoryListBox : public TListBox {
    Q_OBJECT

public:
    // Starts on the process's current directory.
    explicit TDirectoryListBox(QWidget* parent = nullptr);
    // Starts on the directory of `files` with the reading that list made of it, and follows it.
    explicit TDirectoryListBox(TFileListBox* files, QWidget* parent = nullptr);

    // The file list that follows this one; it takes over this list's directory and reading.
    void SetFileList(TFileListBox* files);
    // Shows the file list's directory with the reading that list made of it (none when it could
    // not read it, and said so), as at the start.
    void TakeFileListsReading();

    QString Directory() const;
    // Enters and reads the directory once; hands it and the reading to the file list first,
    // then emits OnChange.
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
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void KeySelected() override;

private:
    // Whether the folder shown is gone: reported so before, or found so now; throws the error of
    // one that does not answer, which is then reported.
    bool ShownFolderGone();
    void Fill(const QByteArray& dir, const DirectoryListingPtr& listing);

    DirectoryListModel* model_;
    QByteArray directory_;
    DirectoryListingPtr listing_;
    QPointer<TFileListBox> files_;
    // The folder shown whose being gone has been reported (its reading failed), and whether a
    // selection made by keys since waits to be reported until a folder is opened.
    QByteArray goneReported_;
    bool selectionHeld_ = false;
};

} // namespace pagewright
