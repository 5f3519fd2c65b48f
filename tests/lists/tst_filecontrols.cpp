// The Step 1 list controls on a temporary directory tree, driven as the user drives them.
#include "../QtTestMain.h"
#include "ListTexts.h"
#include "Unprivileged.h"
#include "controls/Application.h"
#include "controls/DirectoryListBox.h"
#include "controls/DriveComboBox.h"
#include "controls/FileListBox.h"
#include "controls/FileListing.h"
#include "controls/FilterComboBox.h"
#include "controls/VolumeTable.h"
#include "fileio/InOutError.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace pagewright;

namespace {

using testing::Texts;

// Looks from the end, because in the folder list the rows of the path come before the subfolders
// and may carry the same name. With "beta" at row 1 as part of the path and at row 5 as a
// subfolder, this gives 5. A text that is not listed gives -1.
int RowOf(const TListBox& list, const QString& text) {
    return int(Texts(list).lastIndexOf(text));
}

QModelIndex IndexOf(const TListBox& list, int row) {
    return list.model()->index(row, 0);
}

// Where a row is on screen, scrolled into view first.
QRect RowRect(TListBox& list, int row) {
    // visualRect() answers in the viewport's coordinates, so a row scrolled out of view would get
    // a rectangle outside it, and a click at its centre would miss the list.
    list.scrollTo(IndexOf(list, row));
    return list.visualRect(IndexOf(list, row));
}

// The rows selected; one at most in a list box.
QList<int> SelectedRows(const TListBox& list) {
    // Asks the selection model rather than the list's own SelectedRow(), so that a second selected
    // row would show up as well.
    QList<int> rows;
    for (const QModelIndex& index : list.selectionModel()->selectedIndexes()) {
        rows.append(index.row());
    }
    return rows;
}

// The event goes to the viewport, because in a scrolling view that is the widget the entries are
// drawn on and whose coordinates RowRect() uses.
void ClickRow(TListBox& list, int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowRect(list, row).center());
}

// A user's double click starts with a plain click, so one is sent first. The point is worked out
// once, before either event, so both land on the same spot even if the first one changes the list.
void DoubleClickRow(TListBox& list, int row) {
    const QPoint at = RowRect(list, row).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

// Sends one mouse event at a time, so that a test can put a drag together. `button` is the one
// that caused the event and `buttons` are those held down just after it: a press has left and
// left, a move has none and left, a release has left and none.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {}) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Creates a directory or an empty file under a name given in raw bytes.
bool MakeRawDirectory(const QByteArray& path) {
    // Goes straight to the system call, since a QString could not carry bytes that are not valid
    // text. It is also false when the name exists already.
    return ::mkdir(path.constData(), 0700) == 0;
}

bool MakeRawFile(const QByteArray& path) {
    // O_EXCL makes an existing file a failure, so two names that differ by one byte are sure to
    // become two files.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    (void)::close(fd);
    return true;
}

// Removes a tree with names that are not valid text, which QDir cannot name.
void RemoveRawTree(const QByteArray& path) {
    ::nftw(
        path.constData(),
        [](const char* entry, const struct stat*, int, struct FTW*) { return ::remove(entry); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// Lets a test compare an expected error as a number; -1 stands for no error thrown. Other kinds of
// exception pass through to the caller.
int CodeOfError(const std::function<void()>& work) {
    try {
        work();
    } catch (const InOutError& error) {
        return error.code();
    }
    return -1;
}

// The tooltip a pause over an entry shows; empty when none shows.
QString ToolTipAt(TListBox& list, int row) {
    // A tooltip may take a moment to go away, and one left from another entry would be taken for
    // this entry's. If it does not go, the text returned is one no test expects, so the comparison
    // fails and shows why.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) {
        return QString("<an earlier tooltip stays>");
    }
    const QPoint at = RowRect(list, row).center();
    // Sends the request for a tooltip itself instead of resting the pointer there, so the test
    // does not depend on the hover delay.
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The window a tooltip shows in, while one shows.
const QWidget* ToolTipWindow() {
    // Qt's tooltip widget is a private class, so it can be found only by its class name among the
    // top-level windows.
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Data rows of a test run on each of the two lists.
void BothLists() {
    // The column's name and type must match the QFETCH(bool, directoryList) in the tests that use
    // these rows.
    QTest::addColumn<bool>("directoryList");
    QTest::newRow("directory list") << true;
    QTest::newRow("file list") << false;
}

QImage ImageOf(const QIcon& icon) {
    // Icons cannot be compared with each other, so each is drawn at one fixed size and the pixels
    // are compared.
    return icon.pixmap(16, 16).toImage();
}

// The four lists wired to each other as the window wires them.
struct Step1Lists {
    // Must stay the first member: the others are initialised in the order of declaration and take
    // it as their parent. It also owns them, so they go when it goes and nothing here deletes
    // them.
    QWidget page;
    TFileListBox* files = new TFileListBox(&page);
    TDirectoryListBox* dirs = new TDirectoryListBox(&page);
    TFilterComboBox* filter = new TFilterComboBox(&page);
    TDriveComboBox* drive = new TDriveComboBox(&page);

    // The lists read the current directory as they are made, so a test that needs more files or
    // folders creates them before it creates this struct.
    Step1Lists() {
        dirs->setGeometry(8, 64, 150, 225);
        files->setGeometry(176, 64, 153, 225);
        drive->setGeometry(8, 296, 150, 19);
        filter->setGeometry(176, 296, 150, 21);
        dirs->SetFileList(files);
        filter->SetFileList(files);
        drive->SetDirList(dirs);
        page.resize(576, 368);
        page.show();
    }
};

} // namespace

// Each test, and each data row of a test, runs between init() and cleanup(), so it has a fresh
// folder tree, that tree as the process's current directory, and an empty errors_ that collects
// the error boxes. The tests build their own lists, mostly through Step1Lists, act on them with
// mouse, keys or calls, then compare entries, selection, directories and signal counts. A test
// with a _data function runs once for each row.
class FileControlsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testing::GiveUpRootInChild(); }
    void init();
    void cleanup();

    void startsOnTheCurrentDirectory();
    void directoryEntries();
    void itemHeights();
    void fileListMasks_data();
    void fileListMasks();
    void fileListUserSelection();
    void setMaskReReadsOnlyWhenItDiffers();
    void mouseBesideTheEntriesKeepsSelection_data();
    void mouseBesideTheEntriesKeepsSelection();

    void leftAndRightMoveAsUpAndDown_data();
    void leftAndRightMoveAsUpAndDown();
    void firstDownSelectsTheCurrentEntry_data();
    void firstDownSelectsTheCurrentEntry();

    void doubleClickOpensDirectory();
    void enterOpensSelectedEntry();
    void programChangesRaiseNoClick();
    void fileListFollowsGivenDirectoryList();
    void namesThatAreNotText();

    void removedDirectoryShowsErrorAndKeepsLists();
    void removedCurrentDirectoryFailsReRead();
    void unreadableDirectoryShowsError();
    void deepPathShowsEveryLevel();
    void longNamesKeepBothEnds();
    void longestNameTooltipFitsTheScreen();
    void namesWithLineBreaksShowOnOneLine();
    void focusFrame_data();
    void focusFrame();
    void bordersDrawn_data();
    void bordersDrawn();

    void filterStartsWithoutApplyingWebPages();
    void filterPickFlow();
    void filterDropDown();
    void wheelTurnsASelectorOnlyWithTheFocus();

    void driveSelectorListsMountTable();
    void drivePickShowsLastVisitedDirectory();
    void drivePickReachesAReadableFolder_data();
    void drivePickReachesAReadableFolder();
    void drivePickReturnsToDirectoryNotText();
    void drivePickReachesAMountPointNotText();

private:
    QString Path(const QString& relative) const { return root_ + '/' + relative; }
    // The folder must exist already, as opening a file does not create one. A failed QVERIFY here
    // marks the test as failed but returns from this helper only.
    void MakeFile(const QString& relative) {
        QFile file(Path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    std::unique_ptr<QTemporaryDir> tmp_;
    // The test folder's path with symbolic links resolved, so that it can be compared with what
    // QDir::currentPath() reports.
    QString root_;
    QString savedCwd_;
    // Message and caption of each error box, in the order they came up.
    QList<QPair<QString, QString>> errors_;
};

void FileControlsTest::init() {
    // Kept so that cleanup() can step out of the test folder before removing it.
    savedCwd_ = QDir::currentPath();
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    root_ = QDir(tmp_->path()).canonicalPath();
    QDir dir(root_);
    // "site.htm" is a folder named like a page, which the file list must leave out, and ".hidden"
    // must stay out of the folder list. "gone" is there for a test to remove.
    for (const char* sub : {"Alpha/Deep", "beta", ".hidden", "site.htm", "gone"}) {
        QVERIFY(dir.mkpath(sub));
    }
    // The names mix upper and lower case, both page endings, a name without a dot and a hidden
    // page, so that masks and sorting have something to get wrong.
    for (const char* file :
         {"page.htm", "Index.HTML", "other.html", "UPPER.HTM", "notes.txt", "README", ".secret.htm",
          "Alpha/inner.htm", "beta/b2.HTML", "beta/b1.htm", "beta/skip.txt"}) {
        MakeFile(file);
    }
    // The lists start on the process's current directory, so this has to come before a test
    // creates them.
    QVERIFY(QDir::setCurrent(root_));
    errors_.clear();
    // With a sink set, messages are collected here instead of waiting for someone to close a box.
    // It holds `this`, so cleanup() takes it away again.
    Application()->SetErrorSink([this](const QString& message, const QString& caption) {
        errors_.append({message, caption});
    });
}

// The order matters. The process leaves the tree before it is removed, and the raw removal comes
// before the temporary folder's own, which works with Qt's names and could not reach entries that
// are not valid text.
void FileControlsTest::cleanup() {
    Application()->SetErrorSink(nullptr);
    QDir::setCurrent(savedCwd_);
    RemoveRawTree(QFile::encodeName(root_));
    tmp_.reset();
}

// The expected order of the files ignores case: by bytes, "UPPER.HTM" would come before
// "other.html". No file is selected at the start, so FileName() is empty.
void FileControlsTest::startsOnTheCurrentDirectory() {
    Step1Lists lists;
    QCOMPARE(lists.dirs->Directory(), root_);
    QCOMPARE(lists.files->Directory(), root_);
    QCOMPARE(lists.files->Mask(), QString("*.htm"));
    // "*.htm" lists the .html pages as well; hidden files, other kinds and directories stay out.
    QCOMPARE(Texts(*lists.files),
             (QStringList{"Index.HTML", "other.html", "page.htm", "UPPER.HTM"}));
    QCOMPARE(lists.files->FileName(), QString());
    QVERIFY(errors_.isEmpty());
}

// The folder list shows "/", then each part of the current path, then the subfolders. For a root_
// of /tmp/t1 the rows are 0 "/", 1 "tmp", 2 "t1", which is current, and from 3 on "Alpha", "beta",
// "gone" and "site.htm".
void FileControlsTest::directoryEntries() {
    Step1Lists lists;
    const QStringList parts = root_.split('/', Qt::SkipEmptyParts);
    const QStringList subdirs{"Alpha", "beta", "gone", "site.htm"};
    QCOMPARE(Texts(*lists.dirs), QStringList{"/"} + parts + subdirs);

    QString path;
    QCOMPARE(lists.dirs->EntryPath(0), QString("/"));
    for (int i = 0; i < parts.size(); ++i) {
        path += '/' + parts[i];
        QCOMPARE(lists.dirs->EntryPath(i + 1), path);
    }
    // Subfolders start after "/" and all the parts of the path: with two parts, subfolder 0 is at
    // row 2 + 1 + 0 = 3.
    for (int i = 0; i < subdirs.size(); ++i) {
        QCOMPARE(lists.dirs->EntryPath(int(parts.size()) + 1 + i), root_ + '/' + subdirs[i]);
    }
    // One past the last row: an entry that does not exist has an empty path, not an error.
    QCOMPARE(lists.dirs->EntryPath(lists.dirs->count()), QString());

    // The current directory's entry is the one selected.
    const int current = int(parts.size());
    // "/" takes row 0, so the last part of the path is at the row equal to the number of parts.
    QCOMPARE(SelectedRows(*lists.dirs), QList<int>{current});

    const QImage open = ImageOf(lists.dirs->style()->standardIcon(QStyle::SP_DirOpenIcon));
    const QImage closed = ImageOf(lists.dirs->style()->standardIcon(QStyle::SP_DirClosedIcon));
    // If the style drew both icons alike, the loop below would pass without telling anything.
    QVERIFY(open != closed);
    // Folders on the path, down to and including the current one, have the open icon; the
    // subfolders below it have the closed one.
    for (int i = 0; i < lists.dirs->count(); ++i) {
        QCOMPARE(ImageOf(IndexOf(*lists.dirs, i).data(Qt::DecorationRole).value<QIcon>()),
                 i <= current ? open : closed);
    }
}

// The second row's top equals the first row's height, which shows both that no gap lies between
// rows and that the list starts unscrolled.
void FileControlsTest::itemHeights() {
    Step1Lists lists;
    QCOMPARE(RowRect(*lists.dirs, 0).height(), 16);
    QCOMPARE(RowRect(*lists.dirs, 1).top(), 16);
    QCOMPARE(RowRect(*lists.files, 0).height(), 13);
    QCOMPARE(RowRect(*lists.files, 1).top(), 13);
}

void FileControlsTest::fileListMasks_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("entries");

    const QStringList pages{"Index.HTML", "other.html", "page.htm", "UPPER.HTM"};
    // "*.htm" takes in the .html pages too, so those match both masks and must still be listed
    // once.
    QTest::newRow("web pages, each once") << "*.html;*.htm" << pages;
    QTest::newRow("html only") << "*.html" << QStringList{"Index.HTML", "other.html"};
    // "*.*" also lists README, which has no dot, but not the hidden ".secret.htm".
    QTest::newRow("all files") << "*.*" << QStringList{"Index.HTML", "notes.txt", "other.html",
                                                       "page.htm",   "README",    "UPPER.HTM"};
    // Masks ignore case: "*.TXT" finds "notes.txt".
    QTest::newRow("upper-case mask") << "*.TXT" << QStringList{"notes.txt"};
    QTest::newRow("nothing matches") << "*.gif" << QStringList{};
}

void FileControlsTest::fileListMasks() {
    QFETCH(QString, mask);
    QFETCH(QStringList, entries);
    // A list with no parent and no folder list beside it, so the entries come from the current
    // directory and the mask alone.
    TFileListBox files;
    files.SetMask(mask);
    QCOMPARE(files.Mask(), mask);
    QCOMPARE(Texts(files), entries);
}

void FileControlsTest::fileListUserSelection() {
    Step1Lists lists;
    QSignalSpy clicks(lists.files, &TFileListBox::OnClick);

    // The rows are 0 Index.HTML, 1 other.html, 2 page.htm and 3 UPPER.HTM, so this picks
    // other.html and the Down key below moves on to page.htm.
    ClickRow(*lists.files, 1);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(lists.files->FileName(), root_ + "/other.html");

    lists.files->setFocus();
    QTest::keyClick(lists.files, Qt::Key_Down);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(lists.files->FileName(), root_ + "/page.htm");
    QCOMPARE(SelectedRows(*lists.files).size(), 1);

    // Reading the folder again drops the selection, and does so without an OnClick: the count
    // stays at 2.
    lists.files->Update();
    QCOMPARE(lists.files->FileName(), QString());
    QVERIFY(SelectedRows(*lists.files).isEmpty());
    QCOMPARE(clicks.count(), 2);

    // Ctrl does not take the one selection away.
    ClickRow(*lists.files, 0);
    QCOMPARE(clicks.count(), 3);
    QTest::mouseClick(lists.files->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      RowRect(*lists.files, 0).center());
    QTest::keyClick(lists.files, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(lists.files->FileName(), root_ + "/Index.HTML");
    lists.files->Update();

    // A click beside the entries selects nothing and reports nothing.
    QTest::mouseClick(lists.files->viewport(), Qt::LeftButton, {},
                      QPoint(5, lists.files->viewport()->height() - 3));
    // The count was 3 before the Ctrl click and Ctrl+Space, and those two together account for the
    // fourth. Neither the Update() nor the click below the entries adds one.
    QCOMPARE(clicks.count(), 4);
    QCOMPARE(lists.files->FileName(), QString());
}

// The selection serves as the probe here. Reading the folder again clears it, so a selection that
// survives SetMask() shows that nothing was read.
void FileControlsTest::setMaskReReadsOnlyWhenItDiffers() {
    Step1Lists lists;
    ClickRow(*lists.files, 0);
    QCOMPARE(lists.files->FileName(), root_ + "/Index.HTML");

    // The mask the list starts with, so there is nothing to do.
    lists.files->SetMask("*.htm");
    QCOMPARE(lists.files->FileName(), root_ + "/Index.HTML");

    lists.files->SetMask("*.*");
    QCOMPARE(lists.files->FileName(), QString());
}

void FileControlsTest::mouseBesideTheEntriesKeepsSelection_data() {
    QTest::addColumn<bool>("directoryList");
    QTest::addColumn<QString>("gesture");
    for (const bool directoryList : {false, true}) {
        const char* list = directoryList ? "directory list" : "file list";
        // Two lists and six gestures make twelve rows. These words are compared in the test below,
        // where the last one is the plain else, so a gesture added here needs its own branch
        // there.
        for (const char* gesture : {"click", "double click", "ctrl click", "shift click",
                                    "drag from the entry", "drag within the empty area"}) {
            QTest::addRow("%s, %s", list, gesture) << directoryList << QString(gesture);
        }
    }
}

// A press, move or release that hits no entry neither selects nor deselects, and reports nothing.
void FileControlsTest::mouseBesideTheEntriesKeepsSelection() {
    QFETCH(bool, directoryList);
    QFETCH(QString, gesture);
    Step1Lists lists;
    // The two lists are different classes, so one side is cast to their common base to give the
    // conditional expression a type.
    TListBox* list = directoryList ? static_cast<TListBox*>(lists.dirs) : lists.files;
    const int row = directoryList ? RowOf(*lists.dirs, "beta") : RowOf(*lists.files, "page.htm");
    ClickRow(*list, row);
    QCOMPARE(list->SelectedRow(), row);
    // The spies start after the click that selects the entry, so their counts cover the gesture
    // alone.
    QSignalSpy clicks(list, &TListBox::OnClick);
    QSignalSpy changes(lists.dirs, &TDirectoryListBox::OnChange);

    QWidget* area = list->viewport();
    // Two points below the last entry, the second a little away from the first so that a drag
    // between them really moves. The check below makes sure that neither hits an entry, as the
    // number of folder rows depends on how deep the test folder lies.
    const QPoint empty(10, area->height() - 4);
    const QPoint alsoEmpty(area->width() / 2, area->height() - 2);
    const QPoint onEntry = RowRect(*list, row).center();
    QVERIFY(!list->indexAt(empty).isValid() && !list->indexAt(alsoEmpty).isValid());
    int expectedClicks = 0;
    if (gesture == "click") {
        QTest::mouseClick(area, Qt::LeftButton, {}, empty);
    } else if (gesture == "double click") {
        QTest::mouseClick(area, Qt::LeftButton, {}, empty);
        QTest::mouseDClick(area, Qt::LeftButton, {}, empty);
    } else if (gesture == "ctrl click") {
        QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, empty);
    } else if (gesture == "shift click") {
        QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, empty);
    } else if (gesture == "drag from the entry") {
        SendMouse(area, QEvent::MouseButtonPress, onEntry, Qt::LeftButton, Qt::LeftButton);
        expectedClicks = 1; // the press on the entry is a selection of it
        // The button is still held while the pointer leaves the entry, which is when an item view
        // would otherwise change its selection along with the drag.
        SendMouse(area, QEvent::MouseMove, empty, Qt::NoButton, Qt::LeftButton);
        SendMouse(area, QEvent::MouseMove, alsoEmpty, Qt::NoButton, Qt::LeftButton);
        SendMouse(area, QEvent::MouseButtonRelease, alsoEmpty, Qt::LeftButton, Qt::NoButton);
    } else {
        SendMouse(area, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
        SendMouse(area, QEvent::MouseMove, alsoEmpty, Qt::NoButton, Qt::LeftButton);
        SendMouse(area, QEvent::MouseButtonRelease, alsoEmpty, Qt::LeftButton, Qt::NoButton);
    }
    // Both ways of asking are checked: the list's own idea of its row, and that exactly one row is
    // selected.
    QCOMPARE(list->SelectedRow(), row);
    QCOMPARE(SelectedRows(*list).size(), 1);
    QCOMPARE(clicks.count(), expectedClicks);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(lists.dirs->Directory(), root_);
    if (!directoryList) {
        QCOMPARE(lists.files->FileName(), root_ + "/page.htm");
    }
    QVERIFY(errors_.isEmpty());
}

void FileControlsTest::leftAndRightMoveAsUpAndDown_data() {
    BothLists();
}

// A list of one column has nothing beside an entry: Right selects the next entry as Down does, and
// Left the one before as Up does.
void FileControlsTest::leftAndRightMoveAsUpAndDown() {
    QFETCH(bool, directoryList);
    Step1Lists lists;
    TListBox* list = directoryList ? static_cast<TListBox*>(lists.dirs) : lists.files;
    // Both names have a neighbour on either side: "beta" lies between "Alpha" and "gone",
    // "other.html" between "Index.HTML" and "page.htm".
    const int start = RowOf(*list, directoryList ? "beta" : "other.html");
    ClickRow(*list, start);
    QSignalSpy clicks(list, &TListBox::OnClick);
    QTest::keyClick(list, Qt::Key_Right);
    QCOMPARE(SelectedRows(*list), QList<int>{start + 1});
    // The first Left undoes the Right and the second goes one above the start: start + 1, start,
    // start - 1. That makes three keys and three clicks, and no folder is opened.
    QTest::keyClick(list, Qt::Key_Left);
    QTest::keyClick(list, Qt::Key_Left);
    QCOMPARE(SelectedRows(*list), QList<int>{start - 1});
    QCOMPARE(clicks.count(), 3);
    QCOMPARE(lists.dirs->Directory(), root_);
    QVERIFY(errors_.isEmpty());
}

void FileControlsTest::firstDownSelectsTheCurrentEntry_data() {
    BothLists();
}

// An entry current but not selected is not chosen yet: the first Down (or Right) selects it, as
// a list with nothing selected does, and the next one moves on.
void FileControlsTest::firstDownSelectsTheCurrentEntry() {
    QFETCH(bool, directoryList);
    Step1Lists lists;
    TListBox* list = directoryList ? static_cast<TListBox*>(lists.dirs) : lists.files;
    list->clearSelection();
    // NoUpdate moves the current entry to row 1 and leaves the selection alone, which gives the
    // state this test is about.
    list->selectionModel()->setCurrentIndex(IndexOf(*list, 1), QItemSelectionModel::NoUpdate);
    QSignalSpy clicks(list, &TListBox::OnClick);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(SelectedRows(*list), QList<int>{1});
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(SelectedRows(*list), QList<int>{2});
    // Clearing the selection leaves row 2 current, so Right selects row 2 again rather than row 3.
    // It raises no OnClick either: the three clicks counted at the end are the three keys.
    list->clearSelection();
    QTest::keyClick(list, Qt::Key_Right);
    QCOMPARE(SelectedRows(*list), QList<int>{2});
    QCOMPARE(clicks.count(), 3);
}

void FileControlsTest::doubleClickOpensDirectory() {
    Step1Lists lists;
    QSignalSpy changes(lists.dirs, &TDirectoryListBox::OnChange);
    QSignalSpy dirClicks(lists.dirs, &TDirectoryListBox::OnClick);
    QSignalSpy fileClicks(lists.files, &TFileListBox::OnClick);
    QString filesDirAtChange;
    // Notes where the file list stands at the moment OnChange arrives. Handlers may rely on it
    // having moved to the new folder by then.
    connect(lists.dirs, &TDirectoryListBox::OnChange, this,
            [&] { filesDirAtChange = lists.files->Directory(); });

    DoubleClickRow(*lists.dirs, RowOf(*lists.dirs, "beta"));

    const QString beta = root_ + "/beta";
    QCOMPARE(changes.count(), 1);
    QVERIFY(dirClicks.count() > 0);
    // The file list gets new entries, but the user picked none of them, so it reports no click.
    QCOMPARE(fileClicks.count(), 0);
    QCOMPARE(filesDirAtChange, beta);
    QCOMPARE(lists.dirs->Directory(), beta);
    // Opening a folder also moves the process's current directory.
    QCOMPARE(QDir::currentPath(), beta);
    QCOMPARE(Texts(*lists.files), (QStringList{"b1.htm", "b2.HTML"}));
    // "beta" has no subfolders, so as the current folder it is the last row, and the selected one.
    QCOMPARE(Texts(*lists.dirs).back(), QString("beta"));
    QCOMPARE(SelectedRows(*lists.dirs), QList<int>{lists.dirs->count() - 1});
    QVERIFY(errors_.isEmpty());
}

void FileControlsTest::enterOpensSelectedEntry() {
    Step1Lists lists;
    QSignalSpy changes(lists.dirs, &TDirectoryListBox::OnChange);
    QSignalSpy clicks(lists.dirs, &TDirectoryListBox::OnClick);
    lists.dirs->setFocus();

    // From the current directory's entry, Down selects the first subdirectory.
    QTest::keyClick(lists.dirs, Qt::Key_Down);
    // Moving through the entries reports a click but opens nothing.
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(lists.dirs->Directory(), root_);

    // Enter opens a folder only without Shift.
    QTest::keyClick(lists.dirs, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(changes.count(), 0);

    QTest::keyClick(lists.dirs, Qt::Key_Return);
    QCOMPARE(changes.count(), 1);
    // Opening the folder selects its row in the new list. The program did that, not the user, so
    // the click count stays at 1.
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(lists.dirs->Directory(), root_ + "/Alpha");
    QCOMPARE(QDir::currentPath(), root_ + "/Alpha");
    QCOMPARE(Texts(*lists.files), QStringList{"inner.htm"});

    // Up from the current entry to its parent's, then the keypad's Enter.
    QTest::keyClick(lists.dirs, Qt::Key_Up);
    QCOMPARE(clicks.count(), 2);
    QTest::keyClick(lists.dirs, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(lists.dirs->Directory(), root_);
    QCOMPARE(lists.files->Directory(), root_);
}

void FileControlsTest::programChangesRaiseNoClick() {
    Step1Lists lists;
    QSignalSpy changes(lists.dirs, &TDirectoryListBox::OnChange);
    QSignalSpy dirClicks(lists.dirs, &TDirectoryListBox::OnClick);
    QSignalSpy fileClicks(lists.files, &TFileListBox::OnClick);

    // The counts run through the whole test: "Alpha" is the first change and "Deep" the second,
    // while a trailing slash on the folder already shown adds none.
    lists.dirs->SetDirectory(Path("Alpha"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(lists.files->Directory(), Path("Alpha"));

    lists.dirs->SetDirectory(Path("Alpha/"));
    QCOMPARE(changes.count(), 1); // the same directory: no change

    lists.dirs->SetDirectory("Deep"); // relative to the current one
    QCOMPARE(changes.count(), 2);
    QCOMPARE(lists.dirs->Directory(), Path("Alpha/Deep"));
    QCOMPARE(QDir::currentPath(), Path("Alpha/Deep"));
    QVERIFY(lists.files->count() == 0);

    // The file list moves the process's current directory too when it is given a folder itself.
    lists.files->SetDirectory(root_);
    lists.files->Update();
    QCOMPARE(QDir::currentPath(), root_);
    QCOMPARE(dirClicks.count(), 0);
    QCOMPARE(fileClicks.count(), 0);
}

void FileControlsTest::fileListFollowsGivenDirectoryList() {
    TFileListBox files;
    files.SetDirectory(Path("beta"));
    // Has to come after SetDirectory(), which moves the current directory to "beta" itself. The
    // folder list made next then starts in "Alpha", while the file list still shows "beta".
    QVERIFY(QDir::setCurrent(Path("Alpha")));
    TDirectoryListBox dirs;
    QSignalSpy changes(&dirs, &TDirectoryListBox::OnChange);
    // Being handed over is enough to bring the file list to the folder list's directory. The
    // folder list itself did not move, so there is no OnChange.
    dirs.SetFileList(&files);
    QCOMPARE(files.Directory(), Path("Alpha"));
    QCOMPARE(changes.count(), 0);
}

// Names that are not valid text show with replacement characters but open under their own bytes:
// directories are entered, also through the path rows above them, and files give their real path.
void FileControlsTest::namesThatAreNotText() {
    const QByteArray root = QFile::encodeName(root_);
    // In UTF-8 the byte E9 must be followed by continuation bytes, and "j" is not one, so the name
    // cannot be decoded. In such literals the escape takes in every hex digit that follows, so the
    // next character must not be one of 0-9 or a-f.
    const QByteArray odd = root + "/d\xE9j\xE0";
    QVERIFY(MakeRawDirectory(odd));
    QVERIFY(MakeRawDirectory(odd + "/inner"));
    // Two names that show alike, each still its own entry.
    QVERIFY(MakeRawFile(odd + "/caf\xE9.htm"));
    QVERIFY(MakeRawFile(odd + "/caf\xE8.htm"));
    QVERIFY(MakeRawFile(odd + "/inner/in\xFF.htm"));
    Step1Lists lists;
    QSignalSpy changes(lists.dirs, &TDirectoryListBox::OnChange);

    const QString shown = QFile::decodeName("d\xE9j\xE0");
    // Makes sure the name really is undecodable where the test runs; otherwise the rest would
    // prove nothing.
    QVERIFY(shown.contains(QChar::ReplacementCharacter));
    const int oddRow = RowOf(*lists.dirs, shown);
    QVERIFY(oddRow >= 0);
    // The text shown can no longer be turned back into the name, so the entry must have kept the
    // bytes.
    QCOMPARE(lists.dirs->EntryPathBytes(oddRow), odd);
    DoubleClickRow(*lists.dirs, oddRow);
    QVERIFY(errors_.isEmpty());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(lists.dirs->DirectoryBytes(), odd);
    QCOMPARE(lists.files->DirectoryBytes(), odd);
    QCOMPARE(CurrentDirectoryBytes(), odd);
    QCOMPARE(lists.dirs->Directory(), QFile::decodeName(odd));

    const QString cafe = QFile::decodeName("caf\xE9.htm");
    QCOMPARE(QFile::decodeName("caf\xE8.htm"), cafe);
    QCOMPARE(Texts(*lists.files), (QStringList{cafe, cafe}));
    QList<QByteArray> picked;
    // Goes by row number, as both files have the same text and RowOf() could find only one of
    // them.
    for (int row = 0; row < 2; ++row) {
        ClickRow(*lists.files, row);
        picked.append(lists.files->FileNameBytes());
        QCOMPARE(lists.files->FileName(), QFile::decodeName(odd) + '/' + cafe);
        // The path handed out must name a real file, which it does only if the original bytes are
        // in it.
        QVERIFY(::access(picked.back().constData(), R_OK) == 0);
    }
    // Names that look the same are ordered by their bytes, E8 before E9, so their order stays
    // fixed.
    QCOMPARE(picked, (QList<QByteArray>{odd + "/caf\xE8.htm", odd + "/caf\xE9.htm"}));

    // Further down, the odd name is a path row: entering "inner", then back up through that row.
    DoubleClickRow(*lists.dirs, RowOf(*lists.dirs, "inner"));
    QCOMPARE(lists.dirs->DirectoryBytes(), odd + "/inner");
    ClickRow(*lists.files, 0);
    QCOMPARE(lists.files->FileNameBytes(), odd + "/inner/in\xFF.htm");
    // The same text was a subfolder's row before; now it is a row of the path above "inner" and
    // must still lead to the same bytes.
    const int pathRow = RowOf(*lists.dirs, shown);
    QCOMPARE(lists.dirs->EntryPathBytes(pathRow), odd);
    DoubleClickRow(*lists.dirs, pathRow);
    QVERIFY(errors_.isEmpty());
    QCOMPARE(lists.dirs->DirectoryBytes(), odd);
    QCOMPARE(CurrentDirectoryBytes(), odd);

    // A relative directory given in bytes is taken from the current one.
    lists.dirs->SetDirectoryBytes("inner/../inner/");
    // The ".." and the slash at the end are gone from the directory kept, so equal folders have
    // equal bytes.
    QCOMPARE(lists.dirs->DirectoryBytes(), odd + "/inner");
    QCOMPARE(lists.files->DirectoryBytes(), odd + "/inner");
    lists.dirs->SetDirectoryBytes("..");
    QCOMPARE(lists.dirs->DirectoryBytes(), odd);
    // The five changes are: into the odd folder, into "inner", back up through the path row,
    // "inner" again by bytes, and "..".
    QCOMPARE(changes.count(), 5);
}

void FileControlsTest::removedDirectoryShowsErrorAndKeepsLists() {
    Step1Lists lists;
    QSignalSpy changes(lists.dirs, &TDirectoryListBox::OnChange);
    const QStringList dirsBefore = Texts(*lists.dirs);
    const QStringList filesBefore = Texts(*lists.files);
    // Removed after the lists have read the folder, so the entry is still there to be
    // double-clicked.
    QVERIFY(QDir(root_).rmdir("gone"));

    DoubleClickRow(*lists.dirs, RowOf(*lists.dirs, "gone"));
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(errors_[0].first, QString("File not found."));
    QCOMPARE(errors_[0].second, Application()->Title());
    QCOMPARE(changes.count(), 0);
    QCOMPARE(Texts(*lists.dirs), dirsBefore);
    QCOMPARE(Texts(*lists.files), filesBefore);
    QCOMPARE(lists.dirs->Directory(), root_);
    QCOMPARE(QDir::currentPath(), root_);

    // The same through Enter, and a call from the program gets the error itself.
    lists.dirs->setFocus();
    // The failed double click left the entry selected, so Enter tries the same folder again and
    // brings the second error.
    QTest::keyClick(lists.dirs, Qt::Key_Return);
    QCOMPARE(errors_.size(), 2);
    // Code 2 means that the last part of the path is missing, and 3 that the way to it is broken
    // or that the name is not a folder. "gone" lies in an existing folder and gives 2;
    // "gone/deeper" has no parent and gives 3, as does the file "page.htm". These calls throw and
    // show no box, so no further error is collected.
    QCOMPARE(CodeOfError([&] { lists.dirs->SetDirectory(Path("gone")); }), 2);
    QCOMPARE(CodeOfError([&] { lists.dirs->SetDirectory(Path("gone/deeper")); }), 3);
    QCOMPARE(CodeOfError([&] { lists.dirs->SetDirectory(Path("page.htm")); }), 3);
    QCOMPARE(changes.count(), 0);
}

void FileControlsTest::removedCurrentDirectoryFailsReRead() {
    TFileListBox files;
    files.SetDirectory(Path("beta"));
    const QStringList before = Texts(files);
    QVERIFY(QDir(Path("beta")).removeRecursively());

    // The entries are replaced only once the new ones have been read, so after a failure the list
    // still shows what it had.
    QCOMPARE(CodeOfError([&] { files.Update(); }), 2);
    QCOMPARE(Texts(files), before);
    QCOMPARE(files.Directory(), Path("beta"));
    // "*.*" differs from the mask in use, so this reads the folder again and meets the same error.
    QCOMPARE(CodeOfError([&] { files.SetMask("*.*"); }), 2);
    QCOMPARE(Texts(files), before);
}

void FileControlsTest::unreadableDirectoryShowsError() {
    if (!testing::InUnprivilegedChild()) {
        QVERIFY(testing::PassesInUnprivilegedChild());
        return;
    }
    Step1Lists lists;
    // Mode 0 takes away all access, which holds for an ordinary user but not for root; hence the
    // child process.
    QVERIFY(::chmod(QFile::encodeName(Path("beta")).constData(), 0) == 0);
    // Gives the access back however the test ends, since a failed QCOMPARE returns at once and
    // cleanup() could not remove a folder it may not read.
    const auto unlock =
        qScopeGuard([&] { (void)::chmod(QFile::encodeName(Path("beta")).constData(), 0700); });
    const QStringList before = Texts(*lists.dirs);
    DoubleClickRow(*lists.dirs, RowOf(*lists.dirs, "beta"));
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(errors_[0].first, QString("File access denied."));
    QCOMPARE(Texts(*lists.dirs), before);
    QCOMPARE(QDir::currentPath(), root_);
}

// Twelve levels of long names: each level shows enough of its name to tell it from the others,
// inside the part of the list one sees.
void FileControlsTest::deepPathShowsEveryLevel() {
    QString deep = root_;
    for (int level = 1; level <= 12; ++level) {
        // The number is padded to two digits, "level-01" to "level-12", so no level's start is
        // also the start of another's.
        deep += QString("/level-%1-of-a-folder-tree-with-long-names").arg(level, 2, 10, QChar('0'));
    }
    QVERIFY(QDir().mkpath(deep + "/a-subfolder-at-the-bottom-of-the-tree"));
    Step1Lists lists;
    lists.dirs->SetDirectory(deep);
    // The row of level 1, just below the test folder's own row. Level n is at first + n - 1, so
    // level 12 is at first + 11.
    const int first = RowOf(*lists.dirs, QFileInfo(root_).fileName()) + 1;
    QStringList shown;
    for (int level = 1; level <= 12; ++level) {
        const int row = first + level - 1;
        const QString text = lists.dirs->ShownText(row);
        QVERIFY2(text.startsWith(QString("level-%1").arg(level, 2, 10, QChar('0'))),
                 qPrintable(text));
        QVERIFY2(text.contains(QChar(0x2026)) && !text.endsWith(QChar(0x2026)),
                 qPrintable(text)); // cut in the middle: the end shows too
        const QRect rect = RowRect(*lists.dirs, row);
        // Deeper rows may be indented, but the whole row must stay within the visible width.
        QVERIFY(rect.left() >= 0 && rect.right() < lists.dirs->viewport()->width());
        shown.append(text);
    }
    // A set keeps equal texts once, so a size of 12 means that no two levels look the same.
    QCOMPARE(QSet<QString>(shown.begin(), shown.end()).size(), 12);
    QVERIFY(lists.dirs->horizontalScrollBar()->maximum() == 0 ||
            !lists.dirs->horizontalScrollBar()->isVisible());
}

// Long names that differ only at their ends still show apart, cut in the middle; the whole name
// shows as a tooltip, and a name that fits has none.
void FileControlsTest::longNamesKeepBothEnds() {
    const QString stem = "a-page-whose-name-runs-on-far-too-long-for-the-list-";
    MakeFile(stem + "one.htm");
    MakeFile(stem + "two.htm");
    Step1Lists lists;
    QVERIFY(QTest::qWaitForWindowActive(&lists.page));
    // RowOf() compares the whole names, while ShownText() gives what fits in the row; only the
    // second is shortened.
    const int one = RowOf(*lists.files, stem + "one.htm");
    const int two = RowOf(*lists.files, stem + "two.htm");
    const QString shownOne = lists.files->ShownText(one);
    const QString shownTwo = lists.files->ShownText(two);
    QVERIFY2(shownOne.startsWith("a-page") && shownOne.endsWith("one.htm") &&
                 shownOne.contains(QChar(0x2026)),
             qPrintable(shownOne));
    QVERIFY2(shownTwo.endsWith("two.htm"), qPrintable(shownTwo));
    QCOMPARE(lists.files->ShownText(RowOf(*lists.files, "page.htm")), QString("page.htm"));

    QCOMPARE(ToolTipAt(*lists.files, one), stem + "one.htm");
    QCOMPARE(ToolTipAt(*lists.files, RowOf(*lists.files, "page.htm")), QString());
    QToolTip::hideText();
}

// The longest name a folder holds (255 bytes): its tooltip fits on the screen, in lines, so its
// end shows as well.
void FileControlsTest::longestNameTooltipFitsTheScreen() {
    // 248 letters and the 7 of "one.htm" make 255. All are ASCII, so characters and bytes count
    // the same.
    const QString name = QString(248, u'a') + "one.htm";
    MakeFile(name);
    Step1Lists lists;
    QVERIFY(QTest::qWaitForWindowActive(&lists.page));
    const QString tip = ToolTipAt(*lists.files, RowOf(*lists.files, name));
    // The tooltip may add line breaks but must not lose or change a character: without the breaks
    // it is the name again.
    QCOMPARE(QString(tip).remove(u'\n'), name);
    const QWidget* window = ToolTipWindow();
    QVERIFY(window != nullptr);
    // The available area leaves out panels and docks, so the tooltip must not lie under those
    // either.
    const QRect screen = lists.files->screen()->availableGeometry();
    QVERIFY2(screen.contains(window->frameGeometry()),
             qPrintable(QString("%1 wide on a screen %2 wide")
                            .arg(window->frameGeometry().width())
                            .arg(screen.width())));
    QToolTip::hideText();
}

// A name may hold a line break: it shows on its one line, both its ends included, so names that
// differ after the break still look different, and a list row never shows part of two lines.
void FileControlsTest::namesWithLineBreaksShowOnOneLine() {
    MakeFile("new\nline.htm");
    MakeFile("new\nother.htm");
    QVERIFY(QDir(root_).mkpath("sub\rfolder"));
    Step1Lists lists;
    QVERIFY(QTest::qWaitForWindowActive(&lists.page));
    // The entry's own text keeps the line break, which is why RowOf() finds it by the real name;
    // only the text drawn has a replacement character in its place.
    const QString line = lists.files->ShownText(RowOf(*lists.files, "new\nline.htm"));
    const QString other = lists.files->ShownText(RowOf(*lists.files, "new\nother.htm"));
    const QString folder = lists.dirs->ShownText(RowOf(*lists.dirs, "sub\rfolder"));
    for (const QString& shown : {line, other, folder}) {
        QVERIFY2(!shown.contains(u'\n') && !shown.contains(u'\r') &&
                     shown.contains(QChar::ReplacementCharacter),
                 qPrintable(shown));
    }
    QVERIFY2(line.startsWith("new") && line.endsWith("line.htm"), qPrintable(line));
    QVERIFY2(other.endsWith("other.htm"), qPrintable(other));
    QVERIFY2(folder.endsWith("folder"), qPrintable(folder));
}

void FileControlsTest::focusFrame_data() {
    BothLists();
}

// The list with the focus shows a frame in the highlight colour around its whole area, so that
// one can tell which list Enter goes to.
void FileControlsTest::focusFrame() {
    QFETCH(bool, directoryList);
    Step1Lists lists;
    QVERIFY(QTest::qWaitForWindowActive(&lists.page));
    TListBox* list = directoryList ? static_cast<TListBox*>(lists.dirs) : lists.files;
    // The colour of the active window's palette, which is why the test first waits for the window
    // to be active.
    const QColor frame = list->palette().color(QPalette::Active, QPalette::Highlight);
    // Grabs the list anew at each call, as the frame comes and goes with the focus. Points beside
    // an entry would not do, because a selected row could be mistaken for the frame.
    const auto edges = [list] {
        const QImage image = list->viewport()->grab().toImage();
        const int w = image.width();
        const int h = image.height();
        // Left, right and bottom edges, away from the entries (the list is taller than they are).
        return QList<QColor>{image.pixelColor(0, h - 4), image.pixelColor(w - 1, h - 4),
                             image.pixelColor(w / 2, h - 1)};
    };
    // Gives the focus to another control first, so that the edges are also seen without the frame.
    // Otherwise a list that always draws it would pass.
    lists.filter->setFocus();
    QVERIFY(!list->hasFocus());
    for (const QColor& colour : edges()) {
        QVERIFY(colour != frame);
    }
    list->setFocus(Qt::TabFocusReason);
    QVERIFY(list->hasFocus());
    for (const QColor& colour : edges()) {
        QCOMPARE(colour, frame);
    }
}

void FileControlsTest::bordersDrawn_data() {
    BothLists();
}

// Each list shows its border on all four sides, also at a scale where a pixel of the window is
// not a whole number of the screen's (run at 1.5 as well, see CMakeLists.txt).
void FileControlsTest::bordersDrawn() {
    QFETCH(bool, directoryList);
    Step1Lists lists;
    QVERIFY(QTest::qWaitForWindowExposed(&lists.page));
    TListBox* list = directoryList ? static_cast<TListBox*>(lists.dirs) : lists.files;
    // The list as the screen shows it, in the screen's own pixels.
    const QImage image = lists.page.grab(list->geometry()).toImage();
    const QColor base = list->palette().color(QPalette::Active, QPalette::Base);
    const QColor page = lists.page.palette().color(QPalette::Active, QPalette::Window);
    // Going in from an edge, the first pixel that is neither page nor the list's own ground
    // is the border's, and it comes before the list's ground does.
    auto borderFound = [&](QPoint from, QPoint step) {
        // Walks inwards one pixel at a time. Page colour is skipped, the list's ground means that
        // no border came first, and another colour is the border. Running out of the image counts
        // as no border.
        for (QPoint at = from; image.rect().contains(at); at += step) {
            const QColor colour = image.pixelColor(at);
            if (colour == base) {
                return false;
            }
            if (colour != page) {
                return true;
            }
        }
        return false;
    };
    // Taken from the image and not from the list's geometry, as the two differ when the screen is
    // scaled.
    const int w = image.width();
    const int h = image.height();
    // Along the middle of each side, away from the entries at the top.
    QVERIFY2(borderFound({0, h * 3 / 4}, {1, 0}), "left");
    QVERIFY2(borderFound({w - 1, h * 3 / 4}, {-1, 0}), "right");
    QVERIFY2(borderFound({w / 2, 0}, {0, 1}), "top");
    QVERIFY2(borderFound({w / 2, h - 1}, {0, -1}), "bottom");
}

void FileControlsTest::filterStartsWithoutApplyingWebPages() {
    Step1Lists lists;
    QVERIFY(!lists.filter->isEditable());
    QCOMPARE(lists.filter->count(), 2);
    QCOMPARE(lists.filter->itemText(0), QString("Web pages"));
    QCOMPARE(lists.filter->itemText(1), QString("All files (*.*)"));
    QCOMPARE(lists.filter->currentText(), QString("Web pages"));
    // The selector shows its first filter from the start, but the file list keeps its own "*.htm"
    // until the user picks one.
    QCOMPARE(lists.filter->Mask(), QString("*.html;*.htm"));
    QCOMPARE(lists.files->Mask(), QString("*.htm"));

    // Names and masks alternate, separated by "|". "Last" has no mask after it and still counts as
    // an entry, so there are three. The first becomes current, again without touching the file
    // list.
    lists.filter->SetFilter("Text|*.txt|Pages|*.htm;*.html|Last");
    QCOMPARE(lists.filter->count(), 3);
    QCOMPARE(lists.filter->currentText(), QString("Text"));
    QCOMPARE(lists.filter->Mask(), QString("*.txt"));
    QCOMPARE(lists.files->Mask(), QString("*.htm"));
}

void FileControlsTest::filterPickFlow() {
    Step1Lists lists;
    QStringList masksSeenByHandler;
    connect(lists.filter, &TFilterComboBox::OnClick, this,
            [&] { masksSeenByHandler.append(lists.files->Mask()); });
    lists.filter->setFocus();

    QTest::keyClick(lists.filter, Qt::Key_Down);
    QCOMPARE(lists.filter->currentText(), QString("All files (*.*)"));
    QCOMPARE(masksSeenByHandler, QStringList{"*.htm"}); // the handler runs before the masks change
    QCOMPARE(lists.files->Mask(), QString("*.*"));
    QVERIFY(Texts(*lists.files).contains("notes.txt"));

    QTest::keyClick(lists.filter, Qt::Key_Up);
    QCOMPARE(masksSeenByHandler, (QStringList{"*.htm", "*.*"}));
    QCOMPARE(lists.files->Mask(), QString("*.html;*.htm"));
    QCOMPARE(Texts(*lists.files),
             (QStringList{"Index.HTML", "other.html", "page.htm", "UPPER.HTM"}));

    // A pick whose masks the list already has does not re-read it: the selection stays.
    lists.files->SetMask("*.*");
    ClickRow(*lists.files, 0);
    const QString selected = lists.files->FileName();
    QVERIFY(!selected.isEmpty());
    lists.filter->setFocus();
    QTest::keyClick(lists.filter, Qt::Key_Down);
    QCOMPARE(masksSeenByHandler.size(), 3);
    QCOMPARE(lists.files->FileName(), selected);

    // Program changes are no picks.
    lists.filter->setCurrentIndex(0);
    QCOMPARE(masksSeenByHandler.size(), 3);
    QCOMPARE(lists.files->Mask(), QString("*.*"));
}

void FileControlsTest::filterDropDown() {
    Step1Lists lists;
    QList<bool> popupVisibleAtSignal;
    connect(lists.filter, &TFilterComboBox::OnDropDown, this,
            [&] { popupVisibleAtSignal.append(lists.filter->view()->isVisible()); });
    lists.filter->showPopup();
    // One entry, and false: OnDropDown is raised once, while the list is not open yet, so a
    // handler can still change the entries before they show.
    QCOMPARE(popupVisibleAtSignal, QList<bool>{false});
    QVERIFY(lists.filter->view()->isVisible());
    lists.filter->hidePopup();
}

void FileControlsTest::wheelTurnsASelectorOnlyWithTheFocus() {
    Step1Lists lists;
    QVERIFY(QTest::qWaitForWindowActive(&lists.page));
    QSignalSpy picks(lists.filter, &TFilterComboBox::OnClick);
    const auto turn = [&] {
        const QPointF at(20, 10);
        // An angle of -120 is one notch of a usual wheel, turned towards the user, which moves a
        // selector to its next entry.
        QWheelEvent wheel(at, lists.filter->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(lists.filter, &wheel);
    };
    lists.files->setFocus();
    turn();
    QCOMPARE(lists.filter->currentIndex(), 0);
    QCOMPARE(picks.count(), 0);
    // The wheel must not bring the focus to the selector either, or the next notch would turn it.
    QVERIFY(lists.files->hasFocus());

    lists.filter->setFocus();
    turn();
    QCOMPARE(lists.filter->currentIndex(), 1);
}

void FileControlsTest::driveSelectorListsMountTable() {
    Step1Lists lists;
    QVERIFY(!lists.drive->isEditable());
    QVERIFY(lists.drive->findData("/") >= 0);
    // This runs on the machine's real mounts, so the test cannot expect one certain volume, only
    // that the one shown holds the test folder.
    QVERIFY(root_.startsWith(lists.drive->Drive()));
    for (int i = 0; i < lists.drive->count(); ++i) {
        const QString mountPoint = lists.drive->itemData(i).toString();
        QVERIFY2(!mountPoint.startsWith("/proc") && !mountPoint.startsWith("/sys"),
                 qPrintable(mountPoint));
        QVERIFY(!lists.drive->itemIcon(i).isNull());
    }
}

namespace {

// Three made-up volumes whose mount points are plain folders inside the test folder, so nothing
// has to be mounted. The test folder itself belongs to "/", as it lies under neither volA nor
// volB.
std::vector<Volume> FakeVolumes(const QString& root) {
    const std::string at = QFile::encodeName(root).toStdString();
    std::vector<Volume> volumes(3);
    volumes[0] = {"/", "/dev/sda1", "ext4", "8:1", VolumeKind::Fixed, "System"};
    volumes[1] = {at + "/volA", "server:/a", "nfs", "0:50", VolumeKind::Network, {}};
    volumes[2] = {at + "/volB", "/dev/sdb1", "vfat", "8:17", VolumeKind::Removable, "STICK"};
    return volumes;
}

} // namespace

void FileControlsTest::drivePickShowsLastVisitedDirectory() {
    QVERIFY(QDir(root_).mkpath("volA"));
    QVERIFY(QDir(root_).mkpath("volB/sub"));
    Step1Lists lists;
    lists.drive->SetVolumes(FakeVolumes(root_));
    QCOMPARE(lists.drive->count(), 3);
    // The three texts differ by volume: the fixed one has its label in brackets, the network one
    // its source after the path, and the removable one the path alone, although it has the label
    // "STICK".
    QCOMPARE(lists.drive->itemText(0), QString("/ [System]"));
    QCOMPARE(lists.drive->itemText(1), root_ + "/volA server:/a");
    QCOMPARE(lists.drive->itemText(2), root_ + "/volB");
    QCOMPARE(lists.drive->Drive(), QString("/"));

    lists.drive->setFocus();
    QTest::keyClick(lists.drive, Qt::Key_Down);
    QCOMPARE(lists.dirs->Directory(), Path("volA")); // first visit: the mount point
    QCOMPARE(lists.drive->Drive(), Path("volA"));

    QTest::keyClick(lists.drive, Qt::Key_Down);
    QCOMPARE(lists.dirs->Directory(), Path("volB"));
    // Moves on within volB by a call, so the folder remembered for it is now "sub" and no longer
    // the mount point.
    lists.dirs->SetDirectory(Path("volB/sub"));
    QCOMPARE(lists.drive->Drive(), Path("volB"));

    QTest::keyClick(lists.drive, Qt::Key_Up);
    QCOMPARE(lists.dirs->Directory(), Path("volA"));
    QTest::keyClick(lists.drive, Qt::Key_Down);
    QCOMPARE(lists.dirs->Directory(), Path("volB/sub"));
    QCOMPARE(lists.files->Directory(), Path("volB/sub"));
    QCOMPARE(QDir::currentPath(), Path("volB/sub"));

    QTest::keyClick(lists.drive, Qt::Key_Home);
    // Not "/" itself: the lists stood in root_ when the first pick left the root volume, and that
    // is the folder remembered for it.
    QCOMPARE(lists.dirs->Directory(), root_); // where the root volume was left
    QCOMPARE(lists.drive->Drive(), QString("/"));

    // Opening a directory on another volume moves the selector along.
    lists.dirs->SetDirectory(Path("volA"));
    QCOMPARE(lists.drive->Drive(), Path("volA"));
    QVERIFY(errors_.isEmpty());
}

void FileControlsTest::drivePickReachesAReadableFolder_data() {
    QTest::addColumn<QString>("remembered"); // the folder last shown on volB
    QTest::addColumn<QString>("shown");      // the folder shown when volB is picked
    QTest::addColumn<QString>("spoiled");    // removed, or made unreadable
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("reached");
    QTest::addColumn<QString>("message");
    QTest::newRow("remembered folder removed, another shown")
        << "volB/sub/deeper"
        << "volA"
        << "volB/sub/deeper" << false << "volB/sub"
        << "File not found.";
    QTest::newRow("remembered folder removed while shown") << "volB/sub"
                                                           << "volB/sub"
                                                           << "volB/sub" << false << "volB"
                                                           << "File not found.";
    // The message belongs to the first folder tried. "deeper" has lost its parent as well, which
    // gives "Invalid filename.", while a folder missing from an existing parent gives "File not
    // found.". The search then goes up past "sub" to volB.
    QTest::newRow("remembered folder's parent removed") << "volB/sub/deeper"
                                                        << "volA"
                                                        << "volB/sub" << false << "volB"
                                                        << "Invalid filename."; // its parent too
    QTest::newRow("remembered folder made unreadable while shown") << "volB/sub"
                                                                   << "volB/sub"
                                                                   << "volB/sub" << true << "volB"
                                                                   << "File access denied.";
    QTest::newRow("remembered folder fine") << "volB/sub"
                                            << "volA"
                                            << "" << false << "volB/sub"
                                            << "";
}

// Picking a volume always takes the lists to a folder that can be read: the one last shown on it,
// else its nearest ancestor that can, else the mount point; a problem is reported once.
void FileControlsTest::drivePickReachesAReadableFolder() {
    QFETCH(QString, remembered);
    QFETCH(QString, shown);
    QFETCH(QString, spoiled);
    QFETCH(bool, unreadable);
    QFETCH(QString, reached);
    QFETCH(QString, message);
    // Just the row that takes rights away needs the child. The child is given this row's name, so
    // it runs this row alone.
    if (unreadable && !testing::InUnprivilegedChild()) {
        QVERIFY(testing::PassesInUnprivilegedChild());
        return;
    }
    QVERIFY(QDir(root_).mkpath("volA"));
    QVERIFY(QDir(root_).mkpath("volB/sub/deeper"));
    Step1Lists lists;
    lists.drive->SetVolumes(FakeVolumes(root_));
    // The first call makes the selector remember a folder on volB; the second moves the lists to
    // where the pick starts. Where both are the same folder, the second call changes nothing.
    lists.dirs->SetDirectory(Path(remembered));
    lists.dirs->SetDirectory(Path(shown));
    if (unreadable) {
        // Mode 0311 leaves the owner the right to enter the folder but not to list it, so changing
        // into it works and only reading its entries fails.
        QVERIFY(::chmod(QFile::encodeName(Path(spoiled)).constData(), 0311) == 0);
    } else if (!spoiled.isEmpty()) {
        QVERIFY(QDir(Path(spoiled)).removeRecursively());
    }
    const auto unlock = qScopeGuard([&] {
        if (unreadable) {
            (void)::chmod(QFile::encodeName(Path(spoiled)).constData(), 0755);
        }
    });
    QSignalSpy changes(lists.dirs, &TDirectoryListBox::OnChange);

    // A pick from the list, as a mouse makes it; it also picks the volume that is shown already.
    const auto pickVolB = [&] {
        // setCurrentIndex() alone counts as a change by the program. activated() is the signal a
        // combo box sends for a user's choice, also when the index stays the same, so it is sent
        // by hand.
        lists.drive->setCurrentIndex(2);
        emit lists.drive->activated(2);
    };
    pickVolB();
    QCOMPARE(lists.drive->Drive(), Path("volB"));
    QCOMPARE(lists.dirs->Directory(), Path(reached));
    QCOMPARE(lists.files->Directory(), Path(reached));
    QCOMPARE(QDir::currentPath(), Path(reached));
    // At most one message, even where several folders were tried on the way up.
    QCOMPARE(errors_.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(errors_[0].first, message);
    }
    // OnChange comes only if the folder shown really changes. In each of the rows above the folder
    // reached differs from the one shown, so one change is expected, not one for each folder
    // tried.
    QCOMPARE(changes.count(), reached == shown ? 0 : 1);

    // The same volume picked again: it stays, with nothing more to report.
    pickVolB();
    QCOMPARE(lists.dirs->Directory(), Path(reached));
    QCOMPARE(errors_.size(), message.isEmpty() ? 0 : 1);
}

// The drive selector takes the user back to a directory whose name is not valid text.
void FileControlsTest::drivePickReturnsToDirectoryNotText() {
    QVERIFY(QDir(root_).mkpath("volA"));
    QVERIFY(QDir(root_).mkpath("volB"));
    // The byte FE does not occur in UTF-8 at all, so this name cannot be decoded.
    const QByteArray odd = QFile::encodeName(Path("volB")) + "/\xFEsub";
    QVERIFY(MakeRawDirectory(odd));
    Step1Lists lists;
    lists.drive->SetVolumes(FakeVolumes(root_));
    // Given in bytes, as a QString would lose the odd one. The selector must remember the folder
    // in bytes too, or the End key below could not lead back to it.
    lists.dirs->SetDirectoryBytes(odd);
    QCOMPARE(lists.drive->Drive(), Path("volB"));
    lists.dirs->SetDirectory(Path("volA"));

    lists.drive->setFocus();
    QTest::keyClick(lists.drive, Qt::Key_End);
    QVERIFY(errors_.isEmpty());
    QCOMPARE(lists.dirs->DirectoryBytes(), odd);
    QCOMPARE(lists.files->DirectoryBytes(), odd);
}

// A volume mounted on a folder whose name is not valid text, as the mount table gives it: picking
// it opens that folder.
void FileControlsTest::drivePickReachesAMountPointNotText() {
    const QByteArray odd = QFile::encodeName(root_) + "/vol\xE9";
    QVERIFY(MakeRawDirectory(odd));
    QVERIFY(MakeRawFile(odd + "/on-volume.htm"));
    Step1Lists lists;
    // Two lines in the form of Linux's mount table, the second with the raw byte in its mount
    // point. Parsing real text, instead of filling in Volume by hand, also checks that the byte
    // survives the parser.
    lists.drive->SetVolumes(ParseMountInfo(("28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                            "40 28 8:17 / " +
                                            odd + " rw - vfat /dev/sdb1 rw\n")
                                               .toStdString()));
    QCOMPARE(lists.drive->count(), 2);
    lists.drive->setFocus();
    QTest::keyClick(lists.drive, Qt::Key_End);
    // value(0) gives an empty pair when there are no errors, so the message can be put together in
    // the passing case as well.
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.value(0).first));
    QCOMPARE(lists.dirs->DirectoryBytes(), odd);
    QCOMPARE(Texts(*lists.files), QStringList{"on-volume.htm"});
}

PAGEWRIGHT_QT_TEST_MAIN(FileControlsTest)

#include "tst_filecontrols.moc"
