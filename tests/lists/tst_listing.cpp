// Directory reading, mask matching and the mount table behind the Step 1 lists.
#include "Unprivileged.h"
#include "controls/FileListing.h"
#include "controls/VolumeTable.h"
#include "fileio/InOutError.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pagewright;

Q_DECLARE_METATYPE(pagewright::VolumeKind)

namespace {

void WriteFile(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Runs `work` and gives the code of the InOutError it throws, or -1 when it throws none.
template <typename Work> int ErrorCodeOf(Work work) {
    try {
        work();
    } catch (const InOutError& error) {
        return error.code();
    }
    return -1;
}

// Puts the process back where it was when a test changed directory.
class CwdGuard {
public:
    CwdGuard() : saved_(QDir::currentPath()) {}
    ~CwdGuard() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

// The names of a reading, as the lists show them and in the file system's own bytes.
template <typename Item>
QList<Item> Names(const DirectoryListing& listing, qsizetype count,
                  Item (DirectoryListing::*name)(qsizetype) const) {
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
QList<QByteArray> FileBytes(const DirectoryListing& l) {
    return Names(l, l.FileCount(), &DirectoryListing::FileBytes);
}
QList<QByteArray> DirectoryBytes(const DirectoryListing& l) {
    return Names(l, l.DirectoryCount(), &DirectoryListing::DirectoryBytes);
}

} // namespace

class ListingTest : public QObject {
    Q_OBJECT

private slots:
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

    void parseMountInfo();
    void parseMountInfoSkipsBrokenLines();
    void displayName_data();
    void displayName();
    void volumeIndexOf_data();
    void volumeIndexOf();
    void diskLabels();
    void deviceRemovable();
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
    QTest::newRow("longer extension via short name") << "page.html"
                                                     << "*.htm" << true;
    QTest::newRow("longer extension, mixed case") << "Page.HtMl"
                                                  << "*.htm" << true;
    QTest::newRow("shorter extension") << "page.ht"
                                       << "*.htm" << false;
    QTest::newRow("extension only ending alike") << "page.xhtml"
                                                 << "*.htm" << false;
    QTest::newRow("last extension counts") << "page.htm.bak"
                                           << "*.htm" << false;
    QTest::newRow("two dots, html last") << "a.b.html"
                                         << "*.htm" << true;
    QTest::newRow("four-character mask is exact") << "page.htm"
                                                  << "*.html" << false;
    QTest::newRow("four-character mask, longer name") << "page.htmlx"
                                                      << "*.html" << false;
    QTest::newRow("question mark in three-character extension") << "x.html"
                                                                << "*.ht?" << true;
    QTest::newRow("star-dot-star, two dots") << "archive.tar.gz"
                                             << "*.*" << true;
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
    QTest::newRow("star after a false start") << "aXbXc"
                                              << "a*b*c" << true;
    QTest::newRow("lone star") << "anything.at.all"
                               << "*" << true;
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
    for (const char* name : {"beta", "Alpha", "gamma", "B", "a", "A"}) {
        WriteFile(QDir(tmp.path()).filePath(name));
    }
    QCOMPARE(FileNames(*EnterDirectory(tmp.path())),
             (QStringList{"A", "a", "Alpha", "B", "beta", "gamma"}));
}

void ListingTest::enterDirectoryListsVisibleEntries() {
    CwdGuard cwd;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = QDir(tmp.path()).canonicalPath();
    QDir dir(root);
    for (const char* sub : {"beta", "Alpha", ".hidden", "site.htm"}) {
        QVERIFY(dir.mkdir(sub));
    }
    for (const char* file : {"zeta.htm", "Page.htm", ".secret.htm", "notes.txt"}) {
        WriteFile(dir.filePath(file));
    }
    QVERIFY(QFile::link(dir.filePath("Page.htm"), dir.filePath("link.htm")));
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
    const QByteArray odd = root + "/\xC3(dir";
    QVERIFY(::mkdir(odd.constData(), 0700) == 0);
    for (const QByteArray& name : {QByteArray("b\xE9.htm"), QByteArray("b\xE8.htm"),
                                   QByteArray("a.htm"), QByteArray("caf\xC3\xA9.htm")}) {
        const int fd = ::open((odd + '/' + name).constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QVERIFY(::mkdir((odd + "/sub\xFF").constData(), 0700) == 0);

    const DirectoryListingPtr entries = EnterDirectoryBytes(odd);
    const QString shownB = QFile::decodeName("b\xE9.htm");
    QCOMPARE(FileNames(*entries),
             (QStringList{"a.htm", shownB, shownB, QString::fromUtf8("café.htm")}));
    QCOMPARE(FileBytes(*entries),
             (QList<QByteArray>{"a.htm", "b\xE8.htm", "b\xE9.htm", "caf\xC3\xA9.htm"}));
    QCOMPARE(DirectoryNames(*entries), QStringList{QFile::decodeName("sub\xFF")});
    QCOMPARE(DirectoryBytes(*entries), QList<QByteArray>{"sub\xFF"});
    QCOMPARE(CurrentDirectoryBytes(), odd);
    QCOMPARE(CurrentDirectory(), QFile::decodeName(odd));

    // The decoded path names another (missing) directory: it is not the way in.
    QCOMPARE(ErrorCodeOf([&] { EnterDirectory(QFile::decodeName(odd)); }), 2);
    QCOMPARE(CurrentDirectoryBytes(), odd);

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
    QVERIFY(QDir::setCurrent(root));

    QCOMPARE(ErrorCodeOf([&] { EnterDirectory(root + '/' + relative); }), code);
    QCOMPARE(CurrentDirectory(), root);
}

void ListingTest::enterDirectoryWithoutPermission_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("neither read nor enter") << 0000;
    QTest::newRow("read but not enter") << 0600;
    QTest::newRow("enter but not read") << 0300;
}

void ListingTest::enterDirectoryWithoutPermission() {
    QFETCH(int, mode);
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
    const auto unlock = qScopeGuard([&] { ::chmod(QFile::encodeName(locked).constData(), 0700); });
    QVERIFY(QDir::setCurrent(root));

    QCOMPARE(ErrorCodeOf([&] { EnterDirectory(locked); }), 5);
    QCOMPARE(ErrorCodeOf([&] { CheckDirectoryBytes(QFile::encodeName(locked)); }), 5);
    QCOMPARE(CurrentDirectory(), root);
}

namespace {

const QByteArray kMountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=1k\n"
    "27 24 0:25 / /dev/pts rw,relatime - devpts devpts rw,mode=600\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "29 28 8:3 / /home rw,relatime shared:2 master:7 - ext4 /dev/sda3 rw\n"
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n"
    "33 28 0:30 / /run rw,nosuid - tmpfs tmpfs rw\n"
    "34 33 0:31 / /run/user/1000 rw,nosuid - tmpfs tmpfs rw\n"
    "35 28 0:32 / /tmp rw - tmpfs tmpfs rw\n"
    "36 33 8:17 / /run/media/ann/STICK rw - vfat /dev/sdb1 rw\n"
    "37 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "38 28 0:40 / /mnt/nfs rw - nfs4 server:/export rw\n"
    "39 28 0:41 / /mnt/win rw - cifs //srv/share rw\n"
    "40 28 0:42 / /mnt/ssh rw - fuse.sshfs ann@host:/data rw\n"
    "41 28 8:4 / /mnt/my\\040disk rw - ext4 /dev/sda4 rw\n"
    "42 28 0:43 / /net rw - autofs /etc/auto.net rw\n"
    "43 28 7:1 / /snap/core/123 ro - squashfs /dev/loop1 ro\n"
    "44 28 8:5 / /data rw - ext4 /dev/sda5 rw\n"
    "45 28 0:44 / /data rw - nfs fileserver:/data rw\n"
    "46 28 0:45 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n";

} // namespace

void ListingTest::parseMountInfo() {
    const std::vector<Volume> volumes = ParseMountInfo(kMountInfo);

    struct Expected {
        const char* mountPoint;
        VolumeKind kind;
        const char* fsType;
        const char* source;
        const char* deviceId;
    };
    const Expected expected[] = {
        {"/", VolumeKind::Fixed, "ext4", "/dev/sda2", "8:2"},
        {"/home", VolumeKind::Fixed, "ext4", "/dev/sda3", "8:3"},
        {"/tmp", VolumeKind::RAM, "tmpfs", "tmpfs", "0:32"},
        {"/run/media/ann/STICK", VolumeKind::Removable, "vfat", "/dev/sdb1", "8:17"},
        {"/media/cdrom", VolumeKind::CD, "iso9660", "/dev/sr0", "11:0"},
        {"/mnt/nfs", VolumeKind::Network, "nfs4", "server:/export", "0:40"},
        {"/mnt/win", VolumeKind::Network, "cifs", "//srv/share", "0:41"},
        {"/mnt/ssh", VolumeKind::Network, "fuse.sshfs", "ann@host:/data", "0:42"},
        {"/mnt/my disk", VolumeKind::Fixed, "ext4", "/dev/sda4", "8:4"},
        {"/data", VolumeKind::Network, "nfs", "fileserver:/data", "0:44"},
    };
    QCOMPARE(volumes.size(), std::size(expected));
    for (size_t i = 0; i < volumes.size(); ++i) {
        const Volume& got = volumes[i];
        const Expected& want = expected[i];
        QCOMPARE(got.mountPoint, QString(want.mountPoint));
        QCOMPARE(got.kind, want.kind);
        QCOMPARE(got.fsType, QString(want.fsType));
        QCOMPARE(got.source, QString(want.source));
        QCOMPARE(got.deviceId, QString(want.deviceId));
        QVERIFY(got.label.isEmpty());
    }
}

void ListingTest::parseMountInfoSkipsBrokenLines() {
    const QByteArray text = "\n"
                            "garbage\n"
                            "1 2 3:4 / /nodash rw ext4 /dev/x rw\n"
                            "5 1 8:1 / relative rw - ext4 /dev/sda1 rw\n"
                            "6 1 8:2 / /ok rw - ext4 /dev/sda2 rw"; // last line without line end
    const std::vector<Volume> volumes = ParseMountInfo(text);
    QCOMPARE(volumes.size(), size_t(1));
    QCOMPARE(volumes[0].mountPoint, QString("/ok"));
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
    QTest::newRow("network shows its source") << int(VolumeKind::Network) << "x"
                                              << "/mnt/v server:/export";
}

void ListingTest::displayName() {
    QFETCH(int, kind);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    Volume volume;
    volume.mountPoint = "/mnt/v";
    volume.source = "server:/export";
    volume.kind = VolumeKind(kind);
    volume.label = label;
    QCOMPARE(VolumeDisplayName(volume), shown);
}

void ListingTest::volumeIndexOf_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");

    QTest::newRow("root itself") << "/" << 0;
    QTest::newRow("below root") << "/usr/share" << 0;
    QTest::newRow("mount point") << "/home" << 1;
    QTest::newRow("below a mount point") << "/home/ann/web" << 1;
    QTest::newRow("name only starting alike") << "/homework" << 0;
    QTest::newRow("deeper mount wins") << "/home/ann/nfs/x" << 2;
    QTest::newRow("blank in mount point") << "/mnt/my disk/a" << 3;
}

void ListingTest::volumeIndexOf() {
    QFETCH(QString, path);
    QFETCH(int, index);
    std::vector<Volume> volumes(4);
    volumes[0].mountPoint = "/";
    volumes[1].mountPoint = "/home";
    volumes[2].mountPoint = "/home/ann/nfs";
    volumes[3].mountPoint = "/mnt/my disk";
    QCOMPARE(VolumeIndexOf(volumes, path), index);
}

void ListingTest::diskLabels() {
    QTemporaryDir tmp;
    const QString root = QDir(tmp.path()).canonicalPath();
    QVERIFY(QDir(root).mkpath("dev/disk/by-label"));
    WriteFile(root + "/dev/sda1");
    WriteFile(root + "/dev/sdb1");
    QVERIFY(QFile::link("../../sda1", root + "/dev/disk/by-label/My\\x20Disk"));
    QVERIFY(QFile::link(root + "/dev/sdb1", root + "/dev/disk/by-label/DATA"));
    QVERIFY(QFile::link(root + "/dev/none", root + "/dev/disk/by-label/GONE"));

    const QHash<QString, QString> labels = ReadDiskLabels(root + "/dev/disk/by-label");
    QCOMPARE(labels.value(root + "/dev/sda1"), QString("My Disk"));
    QCOMPARE(labels.value(root + "/dev/sdb1"), QString("DATA"));
    QCOMPARE(labels.size(), 2);

    Volume volume;
    volume.source = root + "/dev/sda1";
    QCOMPARE(LabelFor(volume, labels), QString("My Disk"));
    volume.source = root + "/dev/sdc1";
    QCOMPARE(LabelFor(volume, labels), QString());
    volume.source = "server:/export";
    QCOMPARE(LabelFor(volume, labels), QString());
    volume.deviceId = "8:1";
    QCOMPARE(LabelFor(volume, QHash<QString, QString>{{"8:1", "ByNumber"}}), QString("ByNumber"));
}

void ListingTest::deviceRemovable() {
    QTemporaryDir tmp;
    const QString root = QDir(tmp.path()).canonicalPath();
    QDir dir(root);
    QVERIFY(dir.mkpath("devices/sda/sda1"));
    QVERIFY(dir.mkpath("devices/sdb/sdb1"));
    QVERIFY(dir.mkpath("block"));
    WriteFile(root + "/devices/sda/removable", "1\n");
    WriteFile(root + "/devices/sdb/removable", "0\n");
    QVERIFY(QFile::link("../devices/sda", root + "/block/8:0"));
    QVERIFY(QFile::link("../devices/sda/sda1", root + "/block/8:1"));
    QVERIFY(QFile::link("../devices/sdb/sdb1", root + "/block/8:17"));

    const QString block = root + "/block";
    QVERIFY(DeviceRemovable("8:0", block));
    QVERIFY(DeviceRemovable("8:1", block));
    QVERIFY(!DeviceRemovable("8:17", block));
    QVERIFY(!DeviceRemovable("9:9", block));
    QVERIFY(!DeviceRemovable("", block));
}

QTEST_APPLESS_MAIN(ListingTest)
#include "tst_listing.moc"
