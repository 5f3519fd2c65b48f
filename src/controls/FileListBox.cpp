#include "controls/FileListBox.h"

#include "controls/Application.h"
#include "controls/FileListing.h"

#include <QFile>
#include <utility>

namespace pagewright {

namespace {

constexpr int kFileItemHeight = 13;

} // namespace

TFileListBox::TFileListBox(QWidget* parent) : TListBox(kFileItemHeight, parent), mask_("*.htm") {
    Guarded([this] { Read(CurrentDirectoryBytes()); });
}

QString TFileListBox::Directory() const {
    return QFile::decodeName(directory_);
}

void TFileListBox::SetDirectory(const QString& dir) {
    SetDirectoryBytes(QFile::encodeName(dir));
}

void TFileListBox::SetDirectoryBytes(const QByteArray& dir) {
    Read(AbsolutePath(dir, directory_));
}

void TFileListBox::SetMask(const QString& mask) {
    if (mask == mask_) {
        return;
    }
    // The list keeps what it showed, masks included, when the re-read fails.
    const QString previous = std::exchange(mask_, mask);
    try {
        Update();
    } catch (...) {
        mask_ = previous;
        throw;
    }
}

void TFileListBox::Update() {
    if (!directory_.isEmpty()) {
        Read(directory_);
    }
}

QString TFileListBox::FileName() const {
    return QFile::decodeName(FileNameBytes());
}

QByteArray TFileListBox::FileNameBytes() const {
    const int row = SelectedRow();
    return row < 0 ? QByteArray() : JoinPath(directory_, item(row)->data(kPathRole).toByteArray());
}

void TFileListBox::Read(const QByteArray& dir) {
    const DirectoryEntries entries = EnterDirectoryBytes(dir);
    directory_ = dir;
    clear();
    for (qsizetype i = 0; i < entries.files.size(); ++i) {
        if (MatchesMasks(entries.files[i], mask_)) {
            auto* entry = new QListWidgetItem(entries.files[i], this);
            entry->setData(kPathRole, entries.fileBytes[i]);
        }
    }
}

} // namespace pagewright
