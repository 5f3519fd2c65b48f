/*
 * Implements linked selectors for browsing the file system: a directory list, a file list filtered
 * by masks, a mask selector and a volume selector. A picked volume sets the directory list, which
 * lists the new directory, hands it to the file list and then emits OnChange; the volume selector
 * listens to that signal and shows the matching volume. A picked mask goes straight to the file
 * list. When a directory changes, each list reads the new one before touching its own state, so a
 * failed read leaves the old rows standing. The links between controls are QPointers, which turn
 * null when the linked control is destroyed.
 */
#include "controls/FileControls.h"

#include "controls/Application.h"
#include "controls/FileListing.h"
#include "controls/Keys.h"
#include "fileio/InOutError.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

namespace pagewright {

namespace {

constexpr int kFileItemHeight = 13;
constexpr int kDirectoryItemHeight = 16;
constexpr int kIndentPerLevel = 8;

// The file list stores a bare file name under kPathRole, the directory list a full path. File rows
// carry no kLevelRole; the missing value reads as 0, so they are not indented.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;

// Rows of a fixed height, indented by their level.
class ListItemDelegate : public QStyledItemDelegate {
public:
    ListItemDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Deep paths stop indenting at half the row, so every level keeps room for its name.
        const int indent =
            std::min(index.data(kLevelRole).toInt() * kIndentPerLevel, option.rect.width() / 2);
        // Level 3 shifts by 3 * 8 = 24 pixels in a row 200 wide, but by 20 in a row 40 wide. Just
        // the left edge moves, so the entry gets narrower and its right edge stays in place.
        QStyleOptionViewItem indented(option);
        indented.rect.setLeft(option.rect.left() + indent);
        QStyledItemDelegate::paint(painter, indented, index);
    }

private:
    int height_;
};

bool IsPlainEnter(const QKeyEvent* event) {
    return IsEnterKey(event) && HeldModifiers(event) == Qt::NoModifier;
}

// Lets selectionCommand tell a mouse action from a key press. Moves count too, because a drag also
// selects.
bool IsMouseEvent(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

// Paths are handled in the file system's own bytes, so that names that are not valid text still
// open; they are decoded only for showing.
QByteArray JoinPath(const QByteArray& dir, const QByteArray& name) {
    // The root already ends in "/": "/" and "etc" give "/etc", not "//etc", which would compare
    // unequal to the same path from AbsolutePath.
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

// An absolute path without "." and ".." parts and doubled "/"; a relative one is taken from `base`.
QByteArray AbsolutePath(const QByteArray& path, const QByteArray& base) {
    // With base "/a/b", the path "../c/./d" becomes "/a/b/../c/./d" and ends as "/a/c/d". An empty
    // path gives the base itself.
    const QByteArray full = path.startsWith('/')
                                ? path
                                : JoinPath(base.isEmpty() ? CurrentDirectoryBytes() : base, path);
    QList<QByteArray> parts;
    for (const QByteArray& part : full.split('/')) {
        if (part.isEmpty() || part == ".") {
            continue;
        }
        // ".." is resolved on the text alone, without asking the file system, so after a symbolic
        // link it drops the link's name. At the root it has nothing to remove and is ignored.
        if (part == "..") {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
            continue;
        }
        parts.append(part);
    }
    QByteArray clean;
    for (const QByteArray& part : parts) {
        clean += '/' + part;
    }
    // No parts are left for the root itself. The uniform result lets callers compare directories
    // byte by byte.
    return clean.isEmpty() ? QByteArray("/") : clean;
}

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
    // Without a pen drawRect fills exactly the given size: chips 3 pixels wide at x = 2, 6 and 10.
    // The board above was drawn with a pen, which adds a pixel each way, so it covers rows 3 to 11
    // and the contacts start at row 12.
    for (int x = 2; x < 14; x += 4) {
        painter.drawRect(x, 5, 3, 4);
    }
    painter.setBrush(QColor(200, 160, 40));
    for (int x = 1; x < 15; x += 2) {
        painter.drawRect(x, 12, 1, 2);
    }
    return QIcon(pixmap);
}

// There is no default case, so a compiler can warn when a new VolumeKind is not handled. Such a
// value would get the hard disk icon.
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

// ---- list box ----

TListBox::TListBox(int itemHeight, QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view may measure one row and reuse the result, which holds because the delegate gives
    // every row the same height.
    setUniformItemSizes(true);
    // The view does not take ownership of a delegate; the parent passed here deletes it.
    setItemDelegate(new ListItemDelegate(itemHeight, this));
}

// Reads the selection, not the current row, since Qt tracks the two separately and a current row
// need not be selected.
int TListBox::SelectedRow() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.front());
}

// Compares the selection with the row taken before Qt handled the event. From -1 to 0 is reported;
// pressing Down on the last row changes nothing and is not.
void TListBox::ReportIfSelectionMoved(int rowBefore) {
    const int selected = SelectedRow();
    if (selected >= 0 && selected != rowBefore) {
        Guarded([this] { emit OnClick(); });
    }
}

// Other buttons stop here, so a right click neither moves the selection nor raises OnClick.
void TListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    QListWidget::mousePressEvent(event);
    // Every click on an entry is a selection, also on the entry already selected.
    if (itemAt(event->position().toPoint()) != nullptr && SelectedRow() >= 0) {
        Guarded([this] { emit OnClick(); });
    }
}

void TListBox::mouseMoveEvent(QMouseEvent* event) {
    const int before = SelectedRow();
    QListWidget::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton) {
        ReportIfSelectionMoved(before);
    }
}

void TListBox::keyPressEvent(QKeyEvent* event) {
    const int before = SelectedRow();
    QListWidget::keyPressEvent(event);
    ReportIfSelectionMoved(before);
}

// The event can be null, so it is tested before its type is read. Qt answers a Ctrl click on the
// selected entry with Deselect or Toggle; turning that into NoUpdate keeps the entry selected.
QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    // A list box keeps its one selection: Ctrl with a click or Space does not take it away, nor
    // does a click or drag on the empty area beside the entries.
    if (!index.isValid() && event != nullptr && IsMouseEvent(event)) {
        return QItemSelectionModel::NoUpdate;
    }
    const auto flags = QListWidget::selectionCommand(index, event);
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
        return QItemSelectionModel::NoUpdate;
    }
    return flags;
}

// ---- file list ----

TFileListBox::TFileListBox(QWidget* parent) : TListBox(kFileItemHeight, parent), mask_("*.htm") {
    // A failure leaves the box built but with an empty directory_, and Update then does nothing
    // until a directory is set.
    Guarded([this] { Read(CurrentDirectoryBytes()); });
}

QString TFileListBox::Directory() const {
    return QFile::decodeName(directory_);
}

void TFileListBox::SetDirectory(const QString& dir) {
    SetDirectoryBytes(QFile::encodeName(dir));
}

// Unlike the directory list, this reads again even when the directory is the one already shown.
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

// EnterDirectoryBytes comes first because it may throw, and nothing has changed by then. Clearing
// the rows drops the selection without OnClick, which is emitted from the input handlers alone.
void TFileListBox::Read(const QByteArray& dir) {
    const DirectoryEntries entries = EnterDirectoryBytes(dir);
    directory_ = dir;
    clear();
    for (qsizetype i = 0; i < entries.files.size(); ++i) {
        // files and fileBytes run in parallel: the decoded name is matched and shown, while the
        // bytes at the same index are kept for opening the file.
        if (MatchesMasks(entries.files[i], mask_)) {
            auto* entry = new QListWidgetItem(entries.files[i], this);
            entry->setData(kPathRole, entries.fileBytes[i]);
        }
    }
}

// ---- directory list ----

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
    // A file list already on this directory is not made to read it a second time.
    if (files_ != nullptr && !directory_.isEmpty() && files_->DirectoryBytes() != directory_) {
        files_->SetDirectoryBytes(directory_);
    }
}

void TDirectoryListBox::SetDirectory(const QString& dir) {
    SetDirectoryBytes(QFile::encodeName(dir));
}

void TDirectoryListBox::SetDirectoryBytes(const QByteArray& dir) {
    const QByteArray target = AbsolutePath(dir, directory_);
    // Opening the directory already shown reads nothing and emits nothing.
    if (target == directory_) {
        return;
    }
    // Show may throw, so it comes before the file list and the signal. OnChange comes last, so its
    // handlers find both lists on the new directory.
    Show(target);
    if (files_ != nullptr) {
        files_->SetDirectoryBytes(target);
    }
    emit OnChange();
}

void TDirectoryListBox::OpenSelected() {
    const int row = SelectedRow();
    if (row >= 0) {
        // The path is passed as a copy, because Fill deletes the items, the opened one included.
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
    // The directory is read before Fill is entered, so a failure leaves the rows as they were.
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
    // "/home/user" splits into "", "home" and "user"; without the empty part two remain. Rows 0 to
    // 2 are then "/", "home" and "user", and the subdirectories follow at level 3.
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
    // The number of parts is also the row of the directory itself, as "/" takes row 0: row 2 for
    // "/home/user".
    setCurrentRow(int(parts.size()));
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    TListBox::mouseDoubleClickEvent(event);
    const QListWidgetItem* hit = itemAt(event->position().toPoint());
    // A double click on the empty area must not open the entry that happens to be selected.
    if (hit != nullptr && row(hit) == SelectedRow()) {
        Guarded([this] { OpenSelected(); });
    }
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (IsPlainEnter(event)) {
        // Accepting the key keeps it from going on to the parent widget, where a dialog could
        // press its default button.
        event->accept();
        Guarded([this] { OpenSelected(); });
        return;
    }
    TListBox::keyPressEvent(event);
}

// ---- filter selector ----

TPickList::TPickList(QWidget* parent) : QComboBox(parent) {
    // A combo box takes the focus from the wheel by default, which would make the hasFocus() test
    // in wheelEvent pass. StrongFocus leaves Tab and click.
    setFocusPolicy(Qt::StrongFocus);
}

void TPickList::wheelEvent(QWheelEvent* event) {
    if (hasFocus()) {
        QComboBox::wheelEvent(event);
    } else {
        // An ignored event goes on to the parent, so a scrolling area around the list still
        // scrolls.
        event->ignore();
    }
}

TFilterComboBox::TFilterComboBox(QWidget* parent) : TPickList(parent) {
    SetFilter("Web pages|*.html;*.htm|All files (*.*)|*.*");
    // Qt emits activated for picks by the user, not for changes made by the program, so SetFilter
    // does not reach the file list.
    connect(this, &QComboBox::activated, this, &TFilterComboBox::Picked);
}

void TFilterComboBox::SetFilter(const QString& filter) {
    filter_ = filter;
    clear();
    const QStringList parts = filter.split(u'|');
    // Steps through pairs: four parts make two entries. A last description without masks gets an
    // empty string. The masks go into Qt::UserRole, where Mask() reads them.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        addItem(parts[i], i + 1 < parts.size() ? parts[i + 1] : QString());
    }
}

void TFilterComboBox::SetFileList(TFileListBox* files) {
    // Only stores the link; the file list keeps its own masks until the next pick.
    files_ = files;
}

QString TFilterComboBox::Mask() const {
    return currentData(Qt::UserRole).toString();
}

void TFilterComboBox::showPopup() {
    Guarded([this] { emit OnDropDown(); });
    QComboBox::showPopup();
}

void TFilterComboBox::Picked(int) {
    Guarded([this] {
        // A pick handler that failed ends the pick: the file list keeps its masks, and the
        // user sees one error box, not a second one for the same directory.
        const TApplication* application = Application();
        // A handler may have reported its error itself, so that no exception arrives here. A count
        // that has moved across the signal, say from 2 to 3, shows it.
        const int errorsBefore = application != nullptr ? application->ErrorsShown() : 0;
        emit OnClick();
        if (application != nullptr && application->ErrorsShown() != errorsBefore) {
            return;
        }
        if (files_ != nullptr) {
            files_->SetMask(Mask());
        }
    });
}

// ---- drive selector ----

TDriveComboBox::TDriveComboBox(QWidget* parent) : TPickList(parent) {
    Refresh();
    ShowVolumeOf(QDir::currentPath());
    connect(this, &QComboBox::activated, this, &TDriveComboBox::Picked);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* dirs) {
    if (dirs_ != nullptr) {
        // The old list must stop driving this selector, or its moves would still call Follow,
        // which reads from the new one.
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
    // Taken before clear() removes the entry, so that the same volume can be shown again if it is
    // still there.
    const QString shown = Drive();
    volumes_ = std::move(volumes);
    clear();
    // Entries are added in the order of volumes_, so an index from VolumeIndexOf is also a row of
    // this list.
    for (const Volume& volume : volumes_) {
        addItem(IconFor(volume.kind, style()), VolumeDisplayName(volume), volume.mountPoint);
    }
    if (const int index = findData(shown, Qt::UserRole); index >= 0) {
        setCurrentIndex(index);
    } else {
        ShowVolumeOf(dirs_ != nullptr ? dirs_->Directory() : QDir::currentPath());
    }
}

void TDriveComboBox::showPopup() {
    // Refilling comes before the popup opens, so it shows the new entries; SetVolumes keeps the
    // volume shown if it is still mounted.
    Refresh();
    QComboBox::showPopup();
}

void TDriveComboBox::Picked(int index) {
    const QString mountPoint = itemData(index, Qt::UserRole).toString();
    if (dirs_ == nullptr || mountPoint.isEmpty()) {
        return;
    }
    const QByteArray before = dirs_->DirectoryBytes();
    Guarded([&] {
        try {
            // A volume with no remembered directory starts at its mount point. A successful move
            // emits OnChange, and Follow then records the directory and updates the entry shown.
            dirs_->SetDirectoryBytes(lastVisited_.value(mountPoint, QFile::encodeName(mountPoint)));
        } catch (...) {
            // A remembered directory that has gone would bar the volume for good: the next pick
            // starts at its mount point.
            if (dirs_->DirectoryBytes() == before) {
                lastVisited_.remove(mountPoint);
            }
            throw;
        }
    });
}

// Runs from SetDirList after its null check, or on a signal from dirs_ itself, so dirs_ is set
// here. Once "/media/usb/docs" is matched to the volume at "/media/usb", a later pick of that
// volume returns there. setCurrentIndex does not emit activated, so this does not lead back into
// Picked.
void TDriveComboBox::Follow() {
    const QString dir = dirs_->Directory();
    const int index = VolumeIndexOf(volumes_, dir);
    if (index >= 0) {
        lastVisited_.insert(volumes_[size_t(index)].mountPoint, dirs_->DirectoryBytes());
        setCurrentIndex(index);
    }
}

// Unlike Follow, this records no visit. A directory on none of the listed volumes leaves the entry
// shown as it is.
void TDriveComboBox::ShowVolumeOf(const QString& dir) {
    if (const int index = VolumeIndexOf(volumes_, dir); index >= 0) {
        setCurrentIndex(index);
    }
}

} // namespace pagewright
