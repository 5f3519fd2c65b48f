#pragma once

#include "controls/FileListing.h"
#include "controls/ListBox.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

namespace pagewright {

class FileListModel;

// The files of one directory that match a list of masks.
class TFileListBox : public TListBox {
    Q_OBJECT

public:
    // When the start directory is read: at once, or at the first Update() (a window reads it once
    // it is on the screen).
    enum class StartRead { Now, Later };

    // Starts on the process's current directory with mask "*.htm". A start directory that cannot
    // be read, or has been removed, is reported and shows no files.
    explicit TFileListBox(QWidget* parent = nullptr, StartRead start = StartRead::Now);

    QString Directory() const;
    // Takes the directory over and reads it; it becomes the process's current directory.
    void SetDirectory(const QString& dir);
    // The same in the file system's own bytes, which also reach directories whose names are not
    // valid text.
    QByteArray DirectoryBytes() const { return directory_; }
    void SetDirectoryBytes(const QByteArray& dir);

    // Takes the directory over with a reading of it made elsewhere (the directory list's), or
    // with none when it could not be read: the list then shows no files.
    void TakeListing(const QByteArray& dir, DirectoryListingPtr listing);
    // The reading shown; null when the directory could not be read.
    DirectoryListingPtr Listing() const { return listing_; }

    // "*.htm", "*.html;*.htm", "*.*"
    QString Mask() const { return mask_; }
    // Re-reads only when the mask differs from the current one.
    void SetMask(const QString& mask);

    // Re-reads Directory() with Mask(); the selection is cleared without OnClick. A directory that
    // has not changed since it was read is entered, and its reading shown again.
    void Update();

    // Directory + "/" (none when it already ends in "/") + the selected name; "" when none
    // selected.
    QString FileName() const;
    // FileName() in the file system's own bytes: the path that opens the file even when its name
    // or a directory's is not valid text (FileName() then shows replacement characters).
    QByteArray FileNameBytes() const;

    // OnClick (inherited): the user selected an entry (mouse or keys).

    // While one lives, Update() shows the reading the list took over last instead of reading
    // the directory again: every handler of one change of directory sees the one reading that
    // change made.
    class SameReading {
    public:
        explicit SameReading(TFileListBox* files);
        ~SameReading();
        SameReading(const SameReading&) = delete;
        SameReading& operator=(const SameReading&) = delete;

    private:
        QPointer<TFileListBox> files_;
    };

private:
    void Read(const QByteArray& dir);
    void Show(const QByteArray& dir, DirectoryListingPtr listing);

    QByteArray directory_;
    QString mask_;
    QString shownMask_; // the masks the rows shown were chosen by
    DirectoryListingPtr listing_;
    FileListModel* model_;
    int sameReading_ = 0;
};

} // namespace pagewright
