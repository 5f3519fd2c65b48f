#include "controls/FileListBox.h"

#include "controls/Application.h"

#include <QAbstractListModel>
#include <QFile>
#include <utility>
#include <vector>

namespace pagewright {

namespace {

constexpr int kFileItemHeight = 13;

} // namespace

// The files of one reading that pass the masks, by their place in the reading.
class FileListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void Show(DirectoryListingPtr listing, std::vector<quint32> rows) {
        beginResetModel();
        listing_ = std::move(listing);
        rows_ = std::move(rows);
        endResetModel();
    }

    // Shows the same rows afresh: the selection goes.
    void ShowAgain() {
        beginResetModel();
        endResetModel();
    }

    QByteArray NameBytes(int row) const { return listing_->FileBytes(rows_[size_t(row)]); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || size_t(index.row()) >= rows_.size()) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return listing_->FileName(rows_[size_t(index.row())]);
        case kPathRole:
            return NameBytes(index.row());
        default:
            return {};
        }
    }

private:
    DirectoryListingPtr listing_;
    std::vector<quint32> rows_; // 4 bytes a row: a million pages take 4 MiB
};

TFileListBox::TFileListBox(QWidget* parent, StartRead start)
    : TListBox(kFileItemHeight, parent), mask_(QStringLiteral("*.htm")),
      model_(new FileListModel(this)) {
    setModel(model_);
    Guarded([this, start] {
        directory_ = StartDirectoryBytes();
        if (start == StartRead::Now) {
            Read(directory_);
        }
    });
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

void TFileListBox::TakeListing(const QByteArray& dir, DirectoryListingPtr listing) {
    Show(dir, std::move(listing));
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
    if (sameReading_ > 0 && listing_ != nullptr) {
        Show(directory_, listing_);
    } else if (!directory_.isEmpty()) {
        // A directory unchanged since it was read is not read again: each move in the directory
        // list updates this list, and a directory of a million pages takes a while to read.
        Show(directory_, ReEnterDirectoryBytes(directory_, listing_));
    }
}

QString TFileListBox::FileName() const {
    return QFile::decodeName(FileNameBytes());
}

QByteArray TFileListBox::FileNameBytes() const {
    const int row = SelectedRow();
    return row < 0 ? QByteArray() : JoinPath(directory_, model_->NameBytes(row));
}

void TFileListBox::Read(const QByteArray& dir) {
    Show(dir, EnterDirectoryBytes(dir));
}

void TFileListBox::Show(const QByteArray& dir, DirectoryListingPtr listing) {
    if (listing != nullptr && listing == listing_ && mask_ == shownMask_) {
        // The same reading under the same masks: the same rows.
        directory_ = dir;
        model_->ShowAgain();
        return;
    }
    std::vector<quint32> rows;
    if (listing != nullptr) {
        const MaskList masks(mask_);
        for (qsizetype i = 0; i < listing->FileCount(); ++i) {
            if (listing->FileMatches(i, masks)) {
                rows.push_back(quint32(i));
            }
        }
        rows.shrink_to_fit();
    }
    directory_ = dir;
    listing_ = listing;
    shownMask_ = mask_;
    model_->Show(std::move(listing), std::move(rows));
}

TFileListBox::SameReading::SameReading(TFileListBox* files) : files_(files) {
    if (files_ != nullptr) {
        ++files_->sameReading_;
    }
}

TFileListBox::SameReading::~SameReading() {
    if (files_ != nullptr) {
        --files_->sameReading_;
    }
}

} // namespace pagewright
