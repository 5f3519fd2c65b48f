#pragma once

#include "controls/ListBox.h"

#include <QByteArray>
#include <QString>

namespace pagewright {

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

} // namespace pagewright
