// The Step 1 lists beside mounts that answer late or not at all (slowfs, the tests' own FUSE file
// system, mounted in a mount namespace of this test's own): the lists never wait for good, a pick
// of a volume that does not answer fails as any failed change of folder does, and moving in the
// lists reads nothing again.
#include "ListTexts.h"
#include "SlowMountTest.h"
#include "controls/Application.h"
#include "controls/DirectoryListBox.h"
#include "controls/DriveComboBox.h"
#include "controls/FileListBox.h"
#include "controls/FileListing.h"
#include "fileio/FolderListing.h"
#include "fileio/InOutError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

using namespace pagewright;

namespace {

using testing::Texts;

// The three lists of Step 1 as the window wires them: the drive selector follows the folder
// list.
struct Lists : testing::FolderAndFileLists {
    TDriveComboBox* drive = new TDriveComboBox(&page);

    Lists() {
        drive->setGeometry(8, 296, 150, 19);
        drive->SetDirList(dirs);
        page.show();
    }

    // Picks a volume as the mouse does.
    void Pick(const QString& mountPoint) {
        const int index = drive->findData(mountPoint);
        QVERIFY2(index >= 0, qPrintable(mountPoint));
        drive->setCurrentIndex(index);
        emit drive->activated(index);
    }
};

const qint64 kLimitMs = kFolderAnswerLimit.count();

} // namespace

class UnansweredTest : public testing::SlowMountTest {
    Q_OBJECT

public:
    using SlowMountTest::SlowMountTest;

private slots:
    void init();
    void cleanup();

    void startsBesideAHungMount();
    void aLinkIntoAHungMountIsListedAsAPage();
    void pickingAHungVolumeFailsOnceAndKeepsTheLists();
    void aVolumeThatHangsAfterAVisitIsAskedOnce();
    void entriesOfUnknownTypeShowInTheirLists();
    void movingInTheFolderListReadsNothingAgain();
};

#define MOUNT_OR_SKIP(name, ...)                                                                   \
    testing::SlowMount* name = Mount(QStringLiteral(#name), __VA_ARGS__);                          \
    if (name == nullptr) {                                                                         \
        QSKIP(skip_.c_str());                                                                      \
    }

void UnansweredTest::init() {
    SetUpSite(QStringLiteral("site/sub"));
    if (!QTest::currentTestFailed()) {
        QVERIFY(QDir::setCurrent(Path(QStringLiteral("site"))));
    }
}

void UnansweredTest::cleanup() {
    TearDownSite();
}

// Neither the lists nor the drive selector look at a mount to start, or to drop down.
void UnansweredTest::startsBesideAHungMount() {
    MOUNT_OR_SKIP(hung, {"--hang"});
    QElapsedTimer timer;
    timer.start();
    Lists lists;
    lists.drive->showPopup();
    lists.drive->hidePopup();
    QVERIFY2(timer.elapsed() < kLimitMs, "the lists waited on the hung mount");
    QVERIFY(lists.drive->findData(Path(QStringLiteral("hung"))) >= 0);
    QCOMPARE(Texts(*lists.files), QStringList{"page.htm"});
    QVERIFY(errors_.isEmpty());
}

// A link in the start folder that points into a mount that does not answer: the lists start in
// time, with no error box, and show the link among the pages.
void UnansweredTest::aLinkIntoAHungMountIsListedAsAPage() {
    MOUNT_OR_SKIP(hung, {"--hang"});
    QVERIFY(QFile::link(Path(QStringLiteral("hung/folder-000/inner.htm")),
                        Path(QStringLiteral("site/late.htm"))));
    QVERIFY(QFile::link(Path(QStringLiteral("hung")), Path(QStringLiteral("site/share"))));
    QElapsedTimer timer;
    timer.start();
    Lists lists;
    QVERIFY2(timer.elapsed() < kLimitMs / 2, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(Texts(*lists.files), (QStringList{"late.htm", "page.htm"}));
    QCOMPARE(lists.dirs->Directory(), Path(QStringLiteral("site")));
    QVERIFY(errors_.isEmpty());
}

// A pick of a volume that does not answer fails at the limit, with one error box that says so;
// the lists and the current folder stay, and another volume is picked at once.
void UnansweredTest::pickingAHungVolumeFailsOnceAndKeepsTheLists() {
    MOUNT_OR_SKIP(hung, {"--hang"});
    Lists lists;
    const QString site = Path(QStringLiteral("site"));
    QElapsedTimer timer;
    timer.start();
    lists.Pick(Path(QStringLiteral("hung")));
    const qint64 took = timer.elapsed();
    QVERIFY2(took >= kLimitMs - 100 && took < 2 * kLimitMs, qPrintable(QString::number(took)));
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(errors_[0], QStringLiteral("I/O error %1: the folder %2 did not answer within 2 s.")
                             .arg(ErrorCode::NotReady)
                             .arg(Path(QStringLiteral("hung"))));
    QCOMPARE(lists.dirs->Directory(), site);
    QCOMPARE(lists.files->Directory(), site);
    QCOMPARE(Texts(*lists.files), QStringList{"page.htm"});
    QCOMPARE(QDir::currentPath(), site);

    timer.restart();
    lists.Pick(QStringLiteral("/"));
    QVERIFY(timer.elapsed() < kLimitMs);
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(lists.dirs->Directory(), site); // where the root volume was left
}

// A volume last left in a folder below its mount point, that hangs since: its folders are not
// asked one by one on the way up, each for the whole limit.
void UnansweredTest::aVolumeThatHangsAfterAVisitIsAskedOnce() {
    MOUNT_OR_SKIP(share, {"--folders", "1"});
    Lists lists;
    lists.dirs->SetDirectory(QString::fromStdString(share->Dir()) + QStringLiteral("/folder-000"));
    QCOMPARE(lists.drive->Drive(), Path(QStringLiteral("share")));
    lists.Pick(QStringLiteral("/"));
    share->Hang();
    QElapsedTimer timer;
    timer.start();
    lists.Pick(Path(QStringLiteral("share")));
    QVERIFY2(timer.elapsed() < 2 * kLimitMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(errors_.size(), 1);
    QCOMPARE(lists.dirs->Directory(), Path(QStringLiteral("site")));
}

// A file system that gives no types: its folders show in the folder list, its pages in the file
// list.
void UnansweredTest::entriesOfUnknownTypeShowInTheirLists() {
    for (const char* counts : {"kept", "not kept"}) {
        std::vector<std::string> options{"--unknown-types", "--files", "3", "--folders", "2"};
        if (std::string(counts) == "not kept") {
            options.emplace_back("--no-link-counts");
        }
        MOUNT_OR_SKIP(plain, options);
        Lists lists;
        lists.dirs->SetDirectory(QString::fromStdString(plain->Dir()));
        QCOMPARE(Texts(*lists.files),
                 (QStringList{"page-000000.htm", "page-000001.htm", "page-000002.htm"}));
        const QStringList dirs = Texts(*lists.dirs);
        QCOMPARE(dirs.mid(dirs.size() - 2), (QStringList{"folder-000", "folder-001"}));
        QVERIFY(errors_.isEmpty());
        QVERIFY(QDir::setCurrent(Path(QStringLiteral("site")))); // off the mount before it goes
        UnmountAll();
    }
}

// Each move in the folder list updates the file list; a folder unchanged since it was read is
// not read again.
void UnansweredTest::movingInTheFolderListReadsNothingAgain() {
    MOUNT_OR_SKIP(big, {"--files", "500", "--folders", "5"});
    Lists lists;
    lists.dirs->SetDirectory(QString::fromStdString(big->Dir()));
    QCOMPARE(lists.files->count(), 500);
    const unsigned read = big->Answered("readdir");
    lists.dirs->setFocus();
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_End}) {
        QTest::keyClick(lists.dirs, key);
    }
    QCOMPARE(big->Answered("readdir"), read);
    QCOMPARE(lists.files->count(), 500);
    QVERIFY(errors_.isEmpty());
}

int main(int argc, char** argv) {
    // Before the application object starts a thread: a process with threads cannot change its
    // mount namespace.
    const std::string noNamespace = testing::EnterOwnMountNamespace();
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Pagewright®"));
    UnansweredTest test(noNamespace);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unanswered.moc"
