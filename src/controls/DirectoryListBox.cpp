#include "controls/DirectoryListBox.h"

#include "controls/Application.h"
#include "controls/Keys.h"
#include "fileio/InOutError.h"

#include <QAbstractListModel>
#include <QFile>
#include <QIcon>
#include <QMouseEvent>
#include <QStyle>
#include <utility>

namespace pagewright {

namespace {

constexpr int kDirectoryItemHeight = 16;

bool IsPlainEnter(const QKeyEvent* event) {
    return IsEnterKey(event) && HeldModifiers(event) == Qt::NoModifier;
}

} // namespace

// The path from "/" down to the directory shown, then the subdirectories of its reading.
class DirectoryListModel : public QAbstractListModel {
public:
    DirectoryListModel(const QStyle* style, QObject* parent)
        : QAbstractListModel(parent), open_(style->standardIcon(QStyle::SP_DirOpenIcon)),
          closed_(style->standardIcon(QStyle::SP_DirClosedIcon)) {}

    void Show(const QByteArray& dir, DirectoryListingPtr listing) {
        beginResetModel();
        dir_ = dir;
        listing_ = std::move(listing);
        names_ = {"/"};
        paths_ = {"/"};
        for (const QByteArray& part : dir.split('/')) {
            if (!part.isEmpty()) {
                names_.append(part);
                paths_.append(JoinPath(paths_.back(), part));
            }
        }
        endResetModel();
    }

    // Row of the directory shown.
    int CurrentRow() const { return int(paths_.size()) - 1; }

    QByteArray PathBytes(int row) const {
        if (row < 0 || row >= rowCount()) {
            return {};
        }
        return row < paths_.size() ? paths_[row]
                                   : JoinPath(dir_, listing_->DirectoryBytes(row - paths_.size()));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) {
            return 0;
        }
        return int(paths_.size() + (listing_ != nullptr ? listing_->DirectoryCount() : 0));
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const int row = index.row();
        if (!index.isValid() || row >= rowCount()) {
            return {};
        }
        const bool onPath = row < paths_.size();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return onPath ? QFile::decodeName(names_[row])
                          : listing_->DirectoryName(row - paths_.size());
        case Qt::DecorationRole:
            return onPath ? open_ : closed_;
        case kPathRole:
            return PathBytes(row);
        case kLevelRole:
            return onPath ? row : int(paths_.size());
        default:
            return {};
        }
    }

private:
    QIcon open_;
    QIcon closed_;
    QByteArray dir_;
    DirectoryListingPtr listing_;
    QList<QByteArray> names_; // of the path rows: "/", then one part per level
    QList<QByteArray> paths_; // of the path rows
};

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : TListBox(kDirectoryItemHeight, parent), model_(new DirectoryListModel(style(), this)) {
    setModel(model_);
    // The file list reads the same start directory and reports a failure; one box is enough.
    // A start directory that cannot be read, or was removed, still shows its path here, to
    // climb out of.
    QByteArray start;
    try {
        start = StartDirectoryBytes();
        Fill(start, EnterDirectoryBytes(start));
    } catch (const InOutError&) {
        if (!start.isEmpty()) {
            Fill(start, nullptr);
            goneReported_ = start;
        }
    }
}

TDirectoryListBox::TDirectoryListBox(TFileListBox* files, QWidget* parent)
    : TListBox(kDirectoryItemHeight, parent), model_(new DirectoryListModel(style(), this)),
      files_(files) {
    setModel(model_);
    TakeFileListsReading();
}

void TDirectoryListBox::TakeFileListsReading() {
    if (files_ != nullptr && !files_->DirectoryBytes().isEmpty()) {
        Fill(files_->DirectoryBytes(), files_->Listing());
        if (files_->Listing() == nullptr) {
            goneReported_ = directory_; // the file list could not read it, and said so
        }
    }
}

QString TDirectoryListBox::Directory() const {
    return QFile::decodeName(directory_);
}

void TDirectoryListBox::SetFileList(TFileListBox* files) {
    files_ = files;
    if (files_ != nullptr && !directory_.isEmpty() && files_->DirectoryBytes() != directory_) {
        files_->SetDirectoryBytes(directory_); // this list keeps no files to hand over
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
    const DirectoryListingPtr reading = EnterDirectoryBytes(target);
    Fill(target, reading);
    TFileListBox::SameReading sameReading(files_);
    if (files_ != nullptr) {
        files_->TakeListing(target, reading);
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
    return model_->PathBytes(row);
}

void TDirectoryListBox::Fill(const QByteArray& dir, const DirectoryListingPtr& listing) {
    selectionHeld_ = false;
    if (listing != nullptr) {
        goneReported_.clear(); // read now: should it go again, that is news
    }
    directory_ = dir;
    listing_ = listing != nullptr ? listing->DirectoriesOnly() : nullptr;
    model_->Show(dir, listing_);
    setCurrentRow(model_->CurrentRow());
}

bool TDirectoryListBox::ShownFolderGone() {
    if (!directory_.isEmpty() && goneReported_ == directory_) {
        return true; // asked once, it would be asked again at every press
    }
    try {
        CheckDirectoryBytes(directory_);
        return false;
    } catch (const InOutError& error) {
        if (error.code() == ErrorCode::NotReady) {
            // The press has waited its one limit: it is reported, and the next opens at once.
            goneReported_ = directory_;
            throw;
        }
        return true;
    }
}

void TDirectoryListBox::mousePressEvent(QMouseEvent* event) {
    // Once the folder shown has gone (removed, or made unreadable), selecting an entry re-reads
    // it and fails, and on screen that error box takes the second click of every double click:
    // a press on a folder above it opens that folder at once instead.
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && hit.isValid() && hit.row() < model_->CurrentRow()) {
        bool gone = false;
        Guarded([this, &gone] { gone = ShownFolderGone(); });
        if (gone || goneReported_ == directory_) {
            event->accept();
        }
        if (gone) {
            Guarded([this, row = hit.row()] {
                const TFileListBox::SameReading sameReading(files_);
                SetDirectoryBytes(EntryPathBytes(row));
                emit OnClick(); // the entry pressed is the one selected now
            });
        }
        if (gone || goneReported_ == directory_) {
            return;
        }
    }
    TListBox::mousePressEvent(event);
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    TListBox::mouseDoubleClickEvent(event);
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (hit.isValid() && hit.row() == SelectedRow()) {
        Guarded([this] { OpenSelected(); });
    }
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (IsPlainEnter(event)) {
        event->accept();
        Guarded([this] {
            const bool held = selectionHeld_;
            const QByteArray before = directory_;
            const TFileListBox::SameReading sameReading(files_);
            OpenSelected();
            if (held && directory_ != before) {
                emit OnClick(); // the selection held back, now that it can be read
            }
        });
        return;
    }
    TListBox::keyPressEvent(event);
}

void TDirectoryListBox::KeySelected() {
    // While the folder shown is gone, every selection would read it again and fail again: once
    // that has been reported, the keys only move, and Enter opens the folder landed on. Only a
    // folder already reported is looked at first, so that one key waits one limit at most.
    Guarded([this] {
        if (goneReported_ == directory_ && !directory_.isEmpty()) {
            bool still = true;
            try {
                CheckDirectoryBytes(directory_);
                still = false;
            } catch (const InOutError&) {
            }
            if (still) {
                selectionHeld_ = true;
                return;
            }
        }
        try {
            CallHandlers([this] { emit OnClick(); });
        } catch (const InOutError&) {
            goneReported_ = directory_; // its re-read failed, and the error box says so
            throw;
        }
    });
}

} // namespace pagewright
