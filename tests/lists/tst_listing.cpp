// Directory reading and mask matching behind the Step 1 lists, and the names the drive selector
// shows (the mount table itself is tested with the file layer, tests/core/MountTableTest.cpp).
#include "../ErrorCodeOf.h"
#include "Unprivileged.h"
#include "controls/FileListing.h"
#include "controls/VolumeTable.h"
#include "fileio/InOutError.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace pagewright;

Q_DECLARE_METATYPE(pagewright::VolumeKind)

namespace {

// QVERIFY2 returns from this helper alone: after a failed open the running test is marked failed,
// but its caller carries on. The bytes reach the disk when `file` is destroyed at the closing
// brace.
void WriteFile(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Puts the process back where it was when a test changed directory.
class CwdGuard {
public:
    // The tests declare this guard ahead of their QTemporaryDir, so it is destroyed after it: the
    // temporary tree goes first, then the process returns to the saved directory, even when a
    // QVERIFY leaves the test early.
    CwdGuard() : saved_(QDir::currentPath()) {}
    ~CwdGuard() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

// Fills the process's descriptor table but for `free` places, until destroyed.
class FewDescriptorsLeft {
public:
    // Lowers the soft limit, opens /dev/null until the table is full, then gives back up to `free`
    // descriptors. The code under test therefore meets a real shortage instead of a simulated one.
    explicit FewDescriptorsLeft(int free) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lower = saved_;
        // The cap of 256 keeps the filling loop short where the limit is large, and taking the
        // smaller value avoids raising a limit that was already lower. The hard limit stays as it
        // was, so the destructor may raise the soft one again without privileges.
        lower.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &lower);
        // The refused open is what ends the loop; its -1 is not stored, so `taken_` holds just
        // descriptors that must be closed later.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            taken_.push_back(fd);
        }
        // Closed descriptors are also dropped from `taken_`, or the destructor would close numbers
        // that may by then belong to someone else.
        for (int i = 0; i < free && !taken_.empty(); ++i) {
            (void)::close(taken_.back());
            taken_.pop_back();
        }
    }
    // A copy would hold the same descriptor numbers and close them a second time.
    FewDescriptorsLeft(const FewDescriptorsLeft&) = delete;
    FewDescriptorsLeft& operator=(const FewDescriptorsLeft&) = delete;
    ~FewDescriptorsLeft() {
        for (const int fd : taken_) {
            (void)::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

private:
    rlimit saved_{};
    std::vector<int> taken_;
};

// Enters `target` from `from` with 0, 1, 2, ... descriptors to spare: each try either enters it,
// or fails as "Too many open files" and stays in `from`. The outcomes, one word a try.
QStringList EnterWithFewDescriptors(const QString& from, const QString& target) {
    // A failure and an entry met while descriptors are plenty: the sanitizer that checks an
    // object's type needs a descriptor the first time it meets the type.
    ErrorCodeOf([&] { EnterDirectory(target + QStringLiteral("/missing")); });
    // This leaves the process inside `target`, which is why each try below first goes back to
    // `from`.
    ErrorCodeOf([&] { EnterDirectory(target); });
    QStringList outcomes;
    for (int free = 0; free <= 6; ++free) {
        // Without this, a try following a successful one would start in `target`, and staying put
        // could not be told from entering. It runs before the descriptors are taken.
        QDir::setCurrent(from);
        // The tests below read -1 as "no error was raised"; any other value is the code of the
        // failure.
        int code = -1;
        QString now;
        {
            // The inner scope hands the descriptors back before the outcome is recorded, so the
            // next try starts with a normal table.
            const FewDescriptorsLeft few(free);
            code = ErrorCodeOf([&] { EnterDirectory(target); });
            // Read while the table is still nearly full, so asking for the current directory has
            // to work under the same shortage.
            now = CurrentDirectory();
        }
        // Code and place must agree. A "too many open files" failure that nevertheless ended in
        // `target` matches neither of the first two branches and is spelled out by the last one.
        if (code == -1 && now == target) {
            outcomes.append(QStringLiteral("entered"));
        } else if (code == ErrorCode::TooManyOpenFiles && now == from) {
            outcomes.append(QStringLiteral("stayed"));
        } else {
            // Ends up in the failure message of the calling test, giving the code and the
            // directory of the odd try.
            outcomes.append(QStringLiteral("code %1 in %2").arg(code).arg(now));
        }
    }
    return outcomes;
}

// Whether every outcome is "stayed" or "entered", and the last try entered.
bool EachFailedAsTooManyOpenFilesOrEntered(const QStringList& outcomes) {
    // The emptiness check must come first, since back() needs an element. Requiring the last try
    // to enter stops a run of nothing but "stayed" from passing: "stayed, stayed, entered,
    // entered, entered, entered, entered" is accepted, seven times "stayed" is not.
    return !outcomes.isEmpty() && outcomes.back() == QStringLiteral("entered") &&
           std::all_of(outcomes.begin(), outcomes.end(), [](const QString& outcome) {
               return outcome == QStringLiteral("stayed") || outcome == QStringLiteral("entered");
           });
}

// The names of a reading, as the lists show them and in the file system's own bytes.
template <typename Item>
QList<Item> Names(const DirectoryListing& listing, qsizetype count,
                  Item (DirectoryListing::*name)(qsizetype) const) {
    // `Item` is deduced from the accessor passed in, so one loop serves both the decoded QString
    // names and the raw QByteArray ones.
    QList<Item> names;
    for (qsizetype i = 0; i < count; ++i) {
        names.append((listing.*name)(i));
    }
    return names;
}

QStringList FileNames(const DirectoryListing& l) {
    return Names(l, l.FileCount(), &DirectoryListing::FileName);
}
QStringList DirectoryNames(const DirectoryListing& l) {
    return Names(l, l.DirectoryCount(), &DirectoryListing::DirectoryName);
}
// Read in the same index order as FileNames, so position i in both lists speaks of the same entry.
QList<QByteArray> FileBytes(const DirectoryListing& l) {
    return Names(l, l.FileCount(), &DirectoryListing::FileBytes);
}
QList<QByteArray> DirectoryBytes(const DirectoryListing& l) {
    return Names(l, l.DirectoryCount(), &DirectoryListing::DirectoryBytes);
}

} // namespace

// Qt Test runs the private slots in the order declared here, with initTestCase ahead of them. A
// slot ending in `_data` fills the table for the test of the same name, which then runs once for
// each row.
class ListingTest : public QObject {
    Q_OBJECT

private slots:
    // Must come before the tests that rely on permission bits, because root is let through
    // whatever the mode says.
    void initTestCase() { testing::GiveUpRootInChild(); }

    void matchesMask_data();
    void matchesMask();
    void matchesMasks_data();
    void matchesMasks();
    void nameOrder();

    void enterDirectoryListsVisibleEntries();
    void enterDirectoryKeepsNameBytes();
    void enterDirectoryFailures_data();
    void enterDirectoryFailures();
    void enterDirectoryWithoutPermission_data();
    void enterDirectoryWithoutPermission();
    void enterDirectoryWithNoDescriptorLeft();
    void enterDirectoryFailureStaysInAFolderThatMayOnlyBeEntered();

    void displayName_data();
    void displayName();
};

void ListingTest::matchesMask_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("matches");

    QTest::newRow("exact extension") << "page.htm"
                                     << "*.htm" << true;
    QTest::newRow("upper-case name") << "PAGE.HTM"
                                     << "*.htm" << true;
    QTest::newRow("upper-case mask") << "page.htm"
                                     << "*.HTM" << true;
    // A three-character extension in the mask also accepts longer extensions that begin with it,
    // as a DOS-style short name would: "html" is cut to "htm" and matches.
    QTest::newRow("longer extension via short name") << "page.html"
                                                     << "*.htm" << true;
    QTest::newRow("longer extension, mixed case") << "Page.HtMl"
                                                  << "*.htm" << true;
    QTest::newRow("shorter extension") << "page.ht"
                                       << "*.htm" << false;
    // The cut keeps the beginning of the extension: "xhtml" gives "xht", which is not "htm".
    QTest::newRow("extension only ending alike") << "page.xhtml"
                                                 << "*.htm" << false;
    // What counts is the part after the last dot, here "bak", though "htm" appears earlier in the
    // name.
    QTest::newRow("last extension counts") << "page.htm.bak"
                                           << "*.htm" << false;
    QTest::newRow("two dots, html last") << "a.b.html"
                                         << "*.htm" << true;
    // The short-name rule works in one direction and for three characters: "*.html" accepts
    // neither the shorter "htm" nor, in the next row, the longer "htmlx".
    QTest::newRow("four-character mask is exact") << "page.htm"
                                                  << "*.html" << false;
    QTest::newRow("four-character mask, longer name") << "page.htmlx"
                                                      << "*.html" << false;
    // The cut and the wildcard combine: "html" becomes "htm", and `?` takes the "m".
    QTest::newRow("question mark in three-character extension") << "x.html"
                                                                << "*.ht?" << true;
    QTest::newRow("star-dot-star, two dots") << "archive.tar.gz"
                                             << "*.*" << true;
    // A name without a dot still matches a mask ending in ".*", as if its extension were empty;
    // the next row shows the same with a fixed stem.
    QTest::newRow("star-dot-star, no extension") << "README"
                                                 << "*.*" << true;
    QTest::newRow("name.star, no extension") << "README"
                                             << "readme.*" << true;
    QTest::newRow("other extension") << "README"
                                     << "*.txt" << false;
    QTest::newRow("question mark is one character") << "p1.htm"
                                                    << "p?.htm" << true;
    QTest::newRow("question mark is not two") << "p12.htm"
                                              << "p?.htm" << false;
    QTest::newRow("star inside") << "abc"
                                 << "a*c" << true;
    QTest::newRow("star inside needs the end") << "ab"
                                               << "a*c" << false;
    // The first star takes "X" up to "b", the second takes "X" up to "c". Each star has to be able
    // to grow when the text after it does not fit yet.
    QTest::newRow("star after a false start") << "aXbXc"
                                              << "a*b*c" << true;
    QTest::newRow("lone star") << "anything.at.all"
                               << "*" << true;
    // Case folding must reach beyond ASCII, É against é. The mask has no wildcard, so this is also
    // a plain name compared whole.
    QTest::newRow("non-ASCII, case folded") << "ÉTÉ.HTM"
                                            << "été.htm" << true;
}

void ListingTest::matchesMask() {
    QFETCH(QString, name);
    QFETCH(QString, mask);
    QFETCH(bool, matches);
    QCOMPARE(MatchesMask(name, mask), matches);
}

void ListingTest::matchesMasks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("masks");
    QTest::addColumn<bool>("matches");

    QTest::newRow("first mask") << "a.html"
                                << "*.html;*.htm" << true;
    QTest::newRow("second mask") << "a.htm"
                                 << "*.html;*.htm" << true;
    QTest::newRow("neither") << "a.txt"
                             << "*.html;*.htm" << false;
    // The separators at both ends leave empty parts. Were one of them taken as a mask that matches
    // anything, "a.txt" would wrongly be accepted.
    QTest::newRow("empty parts skipped") << "a.txt"
                                         << ";*.htm;" << false;
    QTest::newRow("no masks at all") << "a.txt"
                                     << "" << true;
}

void ListingTest::matchesMasks() {
    QFETCH(QString, name);
    QFETCH(QString, masks);
    QFETCH(bool, matches);
    QCOMPARE(MatchesMasks(name, masks), matches);
}

void ListingTest::nameOrder() {
    CwdGuard cwd;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Created out of order, so the expected sequence must come from sorting. "A" beside "a" needs
    // a file system that tells case apart.
    for (const char* name : {"beta", "Alpha", "gamma", "B", "a", "A"}) {
        WriteFile(QDir(tmp.path()).filePath(name));
    }
    // Names sort without regard to case, and case decides between equals: "A" before "a". Plain
    // byte order would put "B" ahead of "a" and "Alpha". The listing is a temporary that lives to
    // the end of this expression, so FileNames must return its own copies.
    QCOMPARE(FileNames(*EnterDirectory(tmp.path())),
             (QStringList{"A", "a", "Alpha", "B", "beta", "gamma"}));
}

void ListingTest::enterDirectoryListsVisibleEntries() {
    CwdGuard cwd;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Symbolic links in the temporary path are resolved here, because the current directory is
    // later compared with this string.
    const QString root = QDir(tmp.path()).canonicalPath();
    QDir dir(root);
    // "site.htm" is a directory with a page's extension: it must be sorted by its type, not by its
    // name.
    for (const char* sub : {"beta", "Alpha", ".hidden", "site.htm"}) {
        QVERIFY(dir.mkdir(sub));
    }
    for (const char* file : {"zeta.htm", "Page.htm", ".secret.htm", "notes.txt"}) {
        WriteFile(dir.filePath(file));
    }
    QVERIFY(QFile::link(dir.filePath("Page.htm"), dir.filePath("link.htm")));
    // The link's target does not exist, so it is neither file nor directory and is expected in
    // neither list. The links around it are followed and listed as what they point to.
    QVERIFY(QFile::link(dir.filePath("missing"), dir.filePath("dangling.htm")));
    QVERIFY(QFile::link(dir.filePath("Alpha"), dir.filePath("dirlink")));

    const DirectoryListingPtr entries = EnterDirectory(root);
    QCOMPARE(FileNames(*entries), (QStringList{"link.htm", "notes.txt", "Page.htm", "zeta.htm"}));
    QCOMPARE(DirectoryNames(*entries), (QStringList{"Alpha", "beta", "dirlink", "site.htm"}));
    QCOMPARE(CurrentDirectory(), root);
}

// Names that are not valid text are listed decoded for showing, each with its own bytes beside it;
// names that show alike keep a stable order. A directory named so is entered by its bytes.
void ListingTest::enterDirectoryKeepsNameBytes() {
    CwdGuard cwd;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QByteArray root = QFile::encodeName(QDir(tmp.path()).canonicalPath());
    // \xC3 opens a two-byte UTF-8 sequence, but "(" cannot continue it, so the name is not valid
    // text.
    const QByteArray odd = root + "/\xC3(dir";
    QVERIFY(::mkdir(odd.constData(), 0700) == 0);
    // \xE9 and \xE8 standing before a dot are invalid too, while \xC3\xA9 is a proper é. The E9
    // file is made before the E8 one, so creation order differs from the byte order expected
    // below. Plain open() is used because a QString path could not carry these bytes.
    for (const QByteArray& name : {QByteArray("b\xE9.htm"), QByteArray("b\xE8.htm"),
                                   QByteArray("a.htm"), QByteArray("caf\xC3\xA9.htm")}) {
        const int fd = ::open((odd + '/' + name).constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        (void)::close(fd);
    }
    QVERIFY(::mkdir((odd + "/sub\xFF").constData(), 0700) == 0);

    const DirectoryListingPtr entries = EnterDirectoryBytes(odd);
    // The E8 name decodes to this same string, which is why it is expected twice in the shown
    // names.
    const QString shownB = QFile::decodeName("b\xE9.htm");
    QCOMPARE(FileNames(*entries),
             (QStringList{"a.htm", shownB, shownB, QString::fromUtf8("café.htm")}));
    // Names that show alike are ordered by their bytes, E8 before E9; the bytes are what still
    // tells the two files apart.
    QCOMPARE(FileBytes(*entries),
             (QList<QByteArray>{"a.htm", "b\xE8.htm", "b\xE9.htm", "caf\xC3\xA9.htm"}));
    QCOMPARE(DirectoryNames(*entries), QStringList{QFile::decodeName("sub\xFF")});
    QCOMPARE(DirectoryBytes(*entries), QList<QByteArray>{"sub\xFF"});
    QCOMPARE(CurrentDirectoryBytes(), odd);
    QCOMPARE(CurrentDirectory(), QFile::decodeName(odd));

    // The decoded path names another (missing) directory: it is not the way in.
    QCOMPARE(ErrorCodeOf([&] { EnterDirectory(QFile::decodeName(odd)); }), 2);
    QCOMPARE(CurrentDirectoryBytes(), odd);

    // The undecodable names cannot be reached through QString paths, so they are removed here by
    // their bytes, after stepping out of the directory. The order matters: rmdir accepts only an
    // empty directory, so contents go before `odd`.
    QVERIFY(QDir::setCurrent(QFile::decodeName(root)));
    for (const char* name : {"a.htm", "b\xE8.htm", "b\xE9.htm", "caf\xC3\xA9.htm"}) {
        QVERIFY(::unlink((odd + '/' + name).constData()) == 0);
    }
    QVERIFY(::rmdir((odd + "/sub\xFF").constData()) == 0);
    QVERIFY(::rmdir(odd.constData()) == 0);
}

void ListingTest::enterDirectoryFailures_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("code");

    // Code 2 means that just the last part of the path is missing; a missing parent or a file in
    // the directory's place gives 3.
    QTest::newRow("missing directory") << "gone" << 2;
    QTest::newRow("missing parent") << "gone/deeper" << 3;
    QTest::newRow("a file") << "file.htm" << 3;
}

void ListingTest::enterDirectoryFailures() {
    QFETCH(QString, relative);
    QFETCH(int, code);
    CwdGuard cwd;
    QTemporaryDir tmp;
    const QString root = QDir(tmp.path()).canonicalPath();
    WriteFile(root + "/file.htm");
    // Starting from a known place gives the last check its meaning: after the failure the process
    // must still be here.
    QVERIFY(QDir::setCurrent(root));

    QCOMPARE(ErrorCodeOf([&] { EnterDirectory(root + '/' + relative); }), code);
    QCOMPARE(CurrentDirectory(), root);
}

void ListingTest::enterDirectoryWithoutPermission_data() {
    QTest::addColumn<int>("mode");
    // Modes are octal and the owner's digit decides. With 0600 the directory can be read but not
    // entered; with 0300 changing into it would succeed while listing it fails, so entering has to
    // refuse on unreadable contents as well.
    QTest::newRow("neither read nor enter") << 0000;
    QTest::newRow("read but not enter") << 0600;
    QTest::newRow("enter but not read") << 0300;
}

void ListingTest::enterDirectoryWithoutPermission() {
    QFETCH(int, mode);
    // The parent process only hands the test to an unprivileged child and takes over its verdict;
    // the body below runs in that child, where the mode bits count.
    if (!testing::InUnprivilegedChild()) {
        QVERIFY(testing::PassesInUnprivilegedChild());
        return;
    }
    CwdGuard cwd;
    QTemporaryDir tmp;
    const QString root = QDir(tmp.path()).canonicalPath();
    const QString locked = root + "/locked";
    QVERIFY(QDir(root).mkdir("locked"));
    QVERIFY(::chmod(QFile::encodeName(locked).constData(), mode_t(mode)) == 0);
    // Declared after `tmp`, so it runs before the temporary tree is removed and gives the clean-up
    // access again, also when a check below fails.
    const auto unlock =
        qScopeGuard([&] { (void)::chmod(QFile::encodeName(locked).constData(), 0700); });
    QVERIFY(QDir::setCurrent(root));

    QCOMPARE(ErrorCodeOf([&] { EnterDirectory(locked); }), 5);
    // Checking a directory without entering it must give the same answer as trying to enter it.
    QCOMPARE(ErrorCodeOf([&] { CheckDirectoryBytes(QFile::encodeName(locked)); }), 5);
    QCOMPARE(CurrentDirectory(), root);
}

void ListingTest::displayName_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");

    QTest::newRow("fixed with label") << int(VolumeKind::Fixed) << "System"
                                      << "/mnt/v [System]";
    QTest::newRow("fixed without label") << int(VolumeKind::Fixed) << ""
                                         << "/mnt/v";
    QTest::newRow("CD with label") << int(VolumeKind::CD) << "DISC 1"
                                   << "/mnt/v [DISC 1]";
    QTest::newRow("RAM with label") << int(VolumeKind::RAM) << "scratch"
                                    << "/mnt/v [scratch]";
    QTest::newRow("removable shows no label") << int(VolumeKind::Removable) << "STICK"
                                              << "/mnt/v";
    // A network volume shows its source after the mount point and leaves the label "x" out.
    QTest::newRow("network shows its source") << int(VolumeKind::Network) << "x"
                                              << "/mnt/v server:/export";
}

void ListingTest::displayName() {
    QFETCH(int, kind);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    Volume volume;
    // Mount point and source are the same for each row, so the rows for other kinds also prove
    // that the source stays hidden there.
    volume.mountPoint = "/mnt/v";
    volume.source = "server:/export";
    volume.kind = VolumeKind(kind);
    volume.label = label.toStdString();
    QCOMPARE(VolumeDisplayName(volume), shown);
}

// With no descriptor to spare, entering fails as "Too many open files", not as some other
// failure, and the process stays where it was.
void ListingTest::enterDirectoryWithNoDescriptorLeft() {
    CwdGuard cwd;
    QTemporaryDir tmp;
    const QString root = QDir(tmp.path()).canonicalPath();
    QVERIFY(QDir(root).mkdir("target"));
    const QStringList outcomes = EnterWithFewDescriptors(root, root + "/target");
    // On failure the joined outcomes show what happened at each count of spare descriptors, from 0
    // to 6.
    QVERIFY2(EachFailedAsTooManyOpenFilesOrEntered(outcomes), qPrintable(outcomes.join(", ")));
}

// The promise to stay where it was holds also in a folder that may be entered but not read.
void ListingTest::enterDirectoryFailureStaysInAFolderThatMayOnlyBeEntered() {
    if (!testing::InUnprivilegedChild()) {
        QVERIFY(testing::PassesInUnprivilegedChild());
        return;
    }
    CwdGuard cwd;
    QTemporaryDir tmp;
    const QString root = QDir(tmp.path()).canonicalPath();
    QVERIFY(QDir(root).mkdir("enter-only"));
    QVERIFY(QDir(root).mkdir("target"));
    const QByteArray enterOnly = QFile::encodeName(root + "/enter-only");
    // 0311 lets the owner write and enter but not read. Staying in, or returning to, this folder
    // therefore cannot depend on opening it for reading.
    QVERIFY(::chmod(enterOnly.constData(), 0311) == 0);
    const auto unlock = qScopeGuard([&] { (void)::chmod(enterOnly.constData(), 0700); });
    const QStringList outcomes = EnterWithFewDescriptors(root + "/enter-only", root + "/target");
    QVERIFY2(EachFailedAsTooManyOpenFilesOrEntered(outcomes), qPrintable(outcomes.join(", ")));
}

// Runs the tests without creating an application object. The moc output is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_APPLESS_MAIN(ListingTest)
#include "tst_listing.moc"
