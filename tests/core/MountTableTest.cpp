// The mount table behind the drive selector: which volumes a user would pick, what kind each is,
// their labels, and "/" where the table does not list it.
#include "fileio/MountTable.h"

#include "TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pagewright {
namespace {

namespace fs = testing::fs;

// Fields run: mount id, parent id, device number, root within the file system, mount point,
// options, any number of optional fields, a lone "-", then type, source and further options. The
// lines for "/" and "/home" carry one and two optional fields and the others none, so a parser has
// to look for the "-" instead of counting. "\\040" reaches it as the octal escape for a blank. Of
// the two lines mounted on /data, the later one covers the earlier.
const std::string kMountInfo =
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

// Keeps the order of the table, so one comparison checks which volumes are listed, how often and
// in what order.
std::vector<std::string> MountPoints(const std::vector<Volume>& volumes) {
    std::vector<std::string> points;
    points.reserve(volumes.size());
    for (const Volume& volume : volumes) {
        points.push_back(volume.mountPoint);
    }
    return points;
}

// Twenty-one lines come down to ten volumes: kernel file systems, the automounter, the squashfs
// image and the tmpfs mounts under /run are dropped, while the tmpfs on /tmp stays as a RAM
// volume.
TEST(MountTableTest, ParseMountInfo) {
    const std::vector<Volume> volumes = ParseMountInfo(kMountInfo);

    struct Expected {
        const char* mountPoint;
        VolumeKind kind;
        const char* fsType;
        const char* source;
        const char* deviceId;
    };
    // In the order of the text. /data appears once and with the values of its later line, "nfs"
    // and 0:44 instead of "ext4" and 8:5, because that is the file system a user reaches there.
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
    // Ends the test on a mismatch, since the loop indexes both lists by the length of one.
    ASSERT_EQ(volumes.size(), std::size(expected));
    for (size_t i = 0; i < volumes.size(); ++i) {
        const Volume& got = volumes[i];
        const Expected& want = expected[i];
        EXPECT_EQ(got.mountPoint, want.mountPoint);
        EXPECT_EQ(got.kind, want.kind) << want.mountPoint;
        EXPECT_EQ(got.fsType, want.fsType);
        EXPECT_EQ(got.source, want.source);
        EXPECT_EQ(got.deviceId, want.deviceId);
        // Parsing leaves the label blank; VolumeTable joins it from the label directory.
        EXPECT_TRUE(got.label.empty());
    }
}

// An empty line, a lone word, a line without the "-" and a mount point that does not begin with
// "/" are each passed over, and the parse goes on to the good line behind them. That one has to
// count although no line end closes it.
TEST(MountTableTest, ParseMountInfoSkipsBrokenLines) {
    const std::string text = "\n"
                             "garbage\n"
                             "1 2 3:4 / /nodash rw ext4 /dev/x rw\n"
                             "5 1 8:1 / relative rw - ext4 /dev/sda1 rw\n"
                             "6 1 8:2 / /ok rw - ext4 /dev/sda2 rw"; // last line without line end
    const std::vector<Volume> volumes = ParseMountInfo(text);
    ASSERT_EQ(volumes.size(), size_t(1));
    EXPECT_EQ(volumes[0].mountPoint, "/ok");
}

// Containers bind single files (/etc/hosts, /etc/resolv.conf) over the system's own: they are no
// volumes, and the table is not looked at to find that out.
TEST(MountTableTest, FilesBoundOntoTheSystemsConfigurationAreNoVolumes) {
    // Both files lie below /etc and are dropped. "/etcetera" shares those letters but is a
    // directory of its own, so a plain prefix test on "/etc" would lose it.
    const std::string text = "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                             "29 28 8:2 /var/lib/c/1/hosts /etc/hosts rw - ext4 /dev/sda2 rw\n"
                             "30 28 8:2 /var/lib/c/1/resolv.conf /etc/resolv.conf rw - ext4 "
                             "/dev/sda2 rw\n"
                             "31 28 8:3 / /etcetera rw - ext4 /dev/sda3 rw\n";
    EXPECT_EQ(MountPoints(ParseMountInfo(text)), (std::vector<std::string>{"/", "/etcetera"}));
}

// The volume of a path is the deepest mount point that equals it or holds it, and a match has to
// end at a "/". "/homework" begins with "/home" but goes on with "w", so it falls back to "/" and
// index 0; "/home/ann/nfs/x" lies below volumes 0, 1 and 2 and gets 2.
TEST(MountTableTest, VolumeIndexOf) {
    std::vector<Volume> volumes(4);
    volumes[0].mountPoint = "/";
    volumes[1].mountPoint = "/home";
    volumes[2].mountPoint = "/home/ann/nfs";
    // A real blank, as ParseMountInfo leaves it after decoding "\\040".
    volumes[3].mountPoint = "/mnt/my disk";
    const struct {
        const char* name;
        const char* path;
        int index;
    } cases[] = {
        {"root itself", "/", 0},
        {"below root", "/usr/share", 0},
        {"mount point", "/home", 1},
        {"below a mount point", "/home/ann/web", 1},
        {"name only starting alike", "/homework", 0},
        {"deeper mount wins", "/home/ann/nfs/x", 2},
        {"blank in mount point", "/mnt/my disk/a", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VolumeIndexOf(volumes, c.path), c.index) << c.name;
    }
}

// Each link in the directory is named after a label and points to a device. ReadDiskLabels turns
// that round, from resolved device path to label, so that LabelFor can look up a volume's source.
TEST(MountTableTest, DiskLabels) {
    testing::TempDir tmp;
    // Resolved beforehand, because the map's keys are resolved paths: if the temporary directory
    // lay behind a link, the lookups below would miss.
    const std::string root = fs::canonical(tmp.path()).string();
    fs::create_directories(root + "/dev/disk/by-label");
    testing::WriteBytes(root + "/dev/sda1", "x");
    testing::WriteBytes(root + "/dev/sdb1", "x");
    // One relative target with an escaped blank in its name, one absolute target, and one that
    // leads nowhere. The last must add no entry, hence the size of 2 below.
    fs::create_symlink("../../sda1", root + "/dev/disk/by-label/My\\x20Disk");
    fs::create_symlink(root + "/dev/sdb1", root + "/dev/disk/by-label/DATA");
    fs::create_symlink(root + "/dev/none", root + "/dev/disk/by-label/GONE");

    const auto labels = ReadDiskLabels(root + "/dev/disk/by-label");
    EXPECT_EQ(labels.at(root + "/dev/sda1"), "My Disk");
    EXPECT_EQ(labels.at(root + "/dev/sdb1"), "DATA");
    EXPECT_EQ(labels.size(), 2U);

    Volume volume;
    volume.source = root + "/dev/sda1";
    EXPECT_EQ(LabelFor(volume, labels), "My Disk");
    volume.source = root + "/dev/sdc1";
    EXPECT_EQ(LabelFor(volume, labels), "");
    volume.source = "server:/export";
    EXPECT_EQ(LabelFor(volume, labels), "");
    // The source is still "server:/export", which is no key of this map, so the label can come
    // only from the device number.
    volume.deviceId = "8:1";
    EXPECT_EQ(LabelFor(volume, {{"8:1", "ByNumber"}}), "ByNumber");
}

// Laid out like sysfs, where the "removable" file belongs to the whole disk and a partition is a
// directory inside it. For 8:1 the link leads to sda/sda1, which has no such file, so the answer
// is the "1" of sda one level up; 8:17 gets the "0" of sdb in the same way.
TEST(MountTableTest, DeviceRemovable) {
    testing::TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string();
    fs::create_directories(root + "/devices/sda/sda1");
    fs::create_directories(root + "/devices/sdb/sdb1");
    fs::create_directories(root + "/block");
    testing::WriteBytes(root + "/devices/sda/removable", "1\n");
    testing::WriteBytes(root + "/devices/sdb/removable", "0\n");
    fs::create_symlink("../devices/sda", root + "/block/8:0");
    fs::create_symlink("../devices/sda/sda1", root + "/block/8:1");
    fs::create_symlink("../devices/sdb/sdb1", root + "/block/8:17");

    const std::string block = root + "/block";
    EXPECT_TRUE(DeviceRemovable("8:0", block));
    EXPECT_TRUE(DeviceRemovable("8:1", block));
    EXPECT_FALSE(DeviceRemovable("8:17", block));
    // A number without a link, and an empty one, count as not removable and raise no error.
    EXPECT_FALSE(DeviceRemovable("9:9", block));
    EXPECT_FALSE(DeviceRemovable("", block));
}

// The volume table joins the mount table, the labels and the removable disks.
TEST(MountTableTest, VolumeTableGivesLabelsAndRemovableDisks) {
    testing::TempDir tmp;
    const std::string root = fs::canonical(tmp.path()).string();
    fs::create_directories(root + "/by-label");
    fs::create_directories(root + "/devices/sdb/sdb1");
    fs::create_directories(root + "/block");
    testing::WriteBytes(root + "/sda2", "x");
    fs::create_symlink(root + "/sda2", root + "/by-label/System");
    testing::WriteBytes(root + "/devices/sdb/removable", "1\n");
    fs::create_symlink("../devices/sdb/sdb1", root + "/block/8:17");
    // The source names the same file that the "System" link resolves to, which is what joins the
    // label to "/".
    const std::string text = "28 1 8:2 / / rw - ext4 " + root + "/sda2 rw\n" +
                             "40 28 8:17 / /mnt/stick rw - vfat /dev/sdb1 rw\n";

    const std::vector<Volume> volumes = VolumeTable(text, root + "/by-label", root + "/block");
    ASSERT_EQ(MountPoints(volumes), (std::vector<std::string>{"/", "/mnt/stick"}));
    EXPECT_EQ(volumes[0].label, "System");
    // 8:2 has no link in the block directory, so the kind stays as parsed.
    EXPECT_EQ(volumes[0].kind, VolumeKind::Fixed);
    EXPECT_EQ(volumes[1].kind, VolumeKind::Removable);
}

// A chroot, and some containers, have no "/" in their mount table: the drive selector still
// offers it, first, as the volume every path lies on.
TEST(MountTableTest, VolumeTableHoldsTheRootWhereTheMountTableDoesNot) {
    // /proc is dropped as usual, and the missing root goes in front of the two volumes that
    // remain.
    const std::string chroot = "340 280 8:3 / /home rw - ext4 /dev/sda3 rw\n"
                               "341 280 0:32 / /tmp rw - tmpfs tmpfs rw\n"
                               "342 280 0:21 / /proc rw - proc proc rw\n";
    // The empty table is spelled std::string() because both elements of the braced list need the
    // same type for it to be deduced.
    for (const std::string& text : {chroot, std::string()}) {
        // Missing label and block directories must not fail the call; they just contribute
        // nothing.
        const std::vector<Volume> volumes = VolumeTable(text, "/nonexistent", "/nonexistent");
        ASSERT_FALSE(volumes.empty());
        EXPECT_EQ(volumes[0].mountPoint, "/");
        EXPECT_EQ(volumes[0].kind, VolumeKind::Fixed);
        // With neither /home nor /tmp above it, the path has the added root as its only match.
        EXPECT_EQ(VolumeIndexOf(volumes, "/srv/www"), 0);
    }
    EXPECT_EQ(MountPoints(VolumeTable(chroot, "/nonexistent", "/nonexistent")),
              (std::vector<std::string>{"/", "/home", "/tmp"}));
}

// The running system's table holds "/" whatever its mount table lists.
TEST(MountTableTest, MountedVolumesHoldTheRoot) {
    // Reads the real machine, so nothing beyond "/" can be expected.
    const std::vector<std::string> points = MountPoints(MountedVolumes());
    EXPECT_NE(std::find(points.begin(), points.end(), "/"), points.end());
}

} // namespace
} // namespace pagewright
