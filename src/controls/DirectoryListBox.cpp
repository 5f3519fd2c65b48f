#include "controls/DirectoryListBox.h"

#include "controls/Application.h"
#include "controls/Keys.h"
#include "fileio/InOutError.h"

#include <QFile>
#include <QMouseEvent>
#include <QStyle>

namespace pagewright {

namespace {

constexpr int kDirectoryItemHeight = 16;

bool IsPlainEnter(const QKeyEvent* event) {
    return IsEnterKey(event) && HeldModifiers(event) == Qt::NoModifier;
}

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : TListBox(kDirectoryItemHeight, parent) {
    // The file list reads the same start directory and reports a failure; one box is enough.
    // A start directory that cannot be read still shows its path here, to climb out of.
    QByteArray start;
    try {
        start = CurrentDirectoryBytes();
        Show(start);
    } catch (const InOutError&) {
        if (!start.isEmpty()) {
            Fill(start, {});
        }
    }
}

QString TDirectoryListBox::Directory() const {
    return QFile::decodeName(directory_);
}

void TDirectoryListBox::SetFileList(TFileListBox* files) {
    files_ = files;
    if (files_ != nullptr && !directory_.isEmpty() && files_->DirectoryBytes() != directory_) {
        files_->SetDirectoryBytes(directory_);
    }
}

void TDirectoryListBox::SetDirectory(const QString& dir) {
    SetDirectoryBytes(QFile::encodeName(dir));
}

void TDirectoryListBox::SetDirectoryBytes(const QByteArray& dir) {
    const QByteArray target = AbsolutePath(dir, directory_);
    if (target == directory_) {
        return;
    }
    Show(target);
    if (files_ != nullptr) {
        files_->SetDirectoryBytes(target);
    }
    emit OnChange();
}

void TDirectoryListBox::OpenSelected() {
    const int row = SelectedRow();
    if (row >= 0) {
        SetDirectoryBytes(EntryPathBytes(row));
    }
}

QString TDirectoryListBox::EntryPath(int row) const {
    return QFile::decodeName(EntryPathBytes(row));
}

QByteArray TDirectoryListBox::EntryPathBytes(int row) const {
    const QListWidgetItem* entry = item(row);
    return entry == nullptr ? QByteArray() : entry->data(kPathRole).toByteArray();
}

void TDirectoryListBox::Show(const QByteArray& dir) {
    Fill(dir, EnterDirectoryBytes(dir));
}

void TDirectoryListBox::Fill(const QByteArray& dir, const DirectoryEntries& entries) {
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [this](const QIcon& icon, const QString& text, const QByteArray& path,
                            int level) {
        auto* entry = new QListWidgetItem(icon, text, this);
        entry->setData(kPathRole, path);
        entry->setData(kLevelRole, level);
    };

    directory_ = dir;
    clear();
    add(open, "/", "/", 0);
    QList<QByteArray> parts = dir.split('/');
    parts.removeAll(QByteArray());
    QByteArray path;
    for (int level = 0; level < parts.size(); ++level) {
        path += '/' + parts[level];
        add(open, QFile::decodeName(parts[level]), path, level + 1);
    }
    for (qsizetype i = 0; i < entries.directories.size(); ++i) {
        add(closed, entries.directories[i], JoinPath(dir, entries.directoryBytes[i]),
            int(parts.size()) + 1);
    }
    setCurrentRow(int(parts.size()));
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    TListBox::mouseDoubleClickEvent(event);
    const QListWidgetItem* hit = itemAt(event->position().toPoint());
    if (hit != nullptr && row(hit) == SelectedRow()) {
        Guarded([this] { OpenSelected(); });
    }
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (IsPlainEnter(event)) {
        event->accept();
        Guarded([this] { OpenSelected(); });
        return;
    }
    TListBox::keyPressEvent(event);
}

} // namespace pagewright
