// Times the Step 1 lists on a generated folder of 100,000 pages and a few subfolders against a
// plain listing of it (one read, entry types from the directory, names sorted ignoring case),
// and measures the window's resident memory with those names shown; then a folder of a million
// pages, in a tmpfs of the benchmark's own, where a move in the folder list must read nothing it
// has just read; then the window beside slow and hung mounts (SlowMounts.cpp). First, the cost
// of one listing through the folder helper against the program's memory. Prints the
// figures; never fails on them.

#include "../tests/fuse/MountNamespace.h"
#include "BenchTools.h"
#include "SlowMounts.h"
#include "Unit1.h"
#include "controls/Application.h"
#include "controls/DirectoryListBox.h"
#include "controls/FileListBox.h"
#include "fileio/FolderListing.h"
#include "fileio/Helper_linux.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Fail;
using bench::ResidentKiB;
using bench::Seconds;
using bench::Verdict;

constexpr int kPages = 100'000;
constexpr int kMillion = 1'000'000;
constexpr double kMillionKeyTarget = 1.2;    // times the plain listing
constexpr double kMillionMemoryTarget = 1.5; // times a bare window holding a plain listing
constexpr int kSubfolders = 5;
constexpr int kRounds = 5;
constexpr double kReReadTarget = 3.0;  // times the plain listing
constexpr double kStartUpTarget = 3.0; // plain listings beyond the empty folder's start-up
constexpr double kMemoryTargetMiB = 60;
constexpr double kListingCostTarget = 3.0; // times an in-process read and sort
constexpr int kListingsPerRound = 2000;
constexpr double kFirstFrameTarget = 1.5;   // times a bare Qt window's
constexpr double kReReadMemoryTarget = 1.5; // times the resident memory after the first read

void MakeFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0755) != 0) {
        Fail("cannot create " + dir);
    }
}

// `pages` empty pages with names of mixed case and length, and a few subfolders.
void MakeBigFolder(const std::string& dir, int pages) {
    MakeFolder(dir);
    char name[64];
    for (int i = 0; i < pages; ++i) {
        std::snprintf(name, sizeof name, "%s-%06d%s", (i % 3 == 0) ? "Page" : "report-page",
                      int((i * 7919LL) % pages), (i % 2 == 0) ? ".htm" : ".html");
        const int fd = ::open((dir + '/' + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            Fail(std::string("cannot create ") + name);
        }
        (void)::close(fd);
    }
    for (int i = 0; i < kSubfolders; ++i) {
        MakeFolder(dir + "/folder-" + std::to_string(i));
    }
}

// The floor: the folder read once, the entry types taken from the directory, the names sorted
// ignoring case.
std::size_t PlainListing(const std::string& dir) {
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) {
        Fail("cannot open " + dir);
    }
    std::vector<std::string> files;
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        if (entry->d_type == DT_REG) {
            files.emplace_back(entry->d_name);
        } else if (entry->d_type == DT_DIR) {
            folders.emplace_back(entry->d_name);
        }
    }
    ::closedir(stream);
    const auto less = [](const std::string& a, const std::string& b) {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    };
    std::sort(files.begin(), files.end(), less);
    std::sort(folders.begin(), folders.end(), less);
    return files.size() + folders.size();
}

double Best(const std::function<void()>& work) {
    return bench::Best(kRounds, work);
}

// The window started in `dir`, shown, and every pending layout and paint done.
double StartUp(const std::string& dir) {
    QDir::setCurrent(QString::fromStdString(dir));
    return Seconds([] {
        pagewright::TForm1 form;
        form.show();
        QApplication::processEvents();
    });
}

// A fresh process shows the window in `dir` and reports its resident memory, so nothing this
// benchmark did before counts.
double ResidentMiBOfWindowIn(const std::string& dir) {
    return std::atof(bench::RunCopy({"--resident", dir}).c_str()) / 1024.0;
}

int ShowResident(int argc, char** argv) {
    pagewright::TApplication application(argc, argv);
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    pagewright::TForm1 form;
    form.show();
    QApplication::processEvents();
    std::printf("%ld\n", ResidentKiB());
    return 0;
}

// In a fresh process: the window started in `argv[2]`, whose folder then changes three times, the
// file list read again after each; prints the resident memory after the first reading and after
// the last.
int ShowReReadResident(int argc, char** argv) {
    pagewright::TApplication application(argc, argv);
    const std::string dir = argv[2];
    QDir::setCurrent(QString::fromStdString(dir));
    pagewright::TForm1 form;
    form.show();
    QApplication::processEvents();
    const long first = ResidentKiB();
    for (int round = 0; round < 3; ++round) {
        const std::string added = dir + "/added-" + std::to_string(round) + ".htm";
        const int fd = ::open(added.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            std::perror(added.c_str());
            return 1;
        }
        (void)::close(fd);
        form.FileListBox1->Update();
        QApplication::processEvents();
    }
    std::printf("%ld %ld %d\n", first, ResidentKiB(), form.FileListBox1->count());
    return 0;
}

// The floor's memory: a bare Qt window beside a plain listing of `argv[2]`, its names kept.
int ShowFloorResident(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(576, 409);
    window.show();
    QApplication::processEvents();
    std::vector<std::string> names;
    DIR* stream = ::opendir(argv[2]);
    while (const dirent* entry = stream != nullptr ? ::readdir(stream) : nullptr) {
        names.emplace_back(entry->d_name);
    }
    if (stream != nullptr) {
        ::closedir(stream);
    }
    std::printf("%ld\n", ResidentKiB());
    return names.empty() ? 1 : 0;
}

// For timing a process's start: a bare Qt window, or the program's in `argv[2]`, shown once.
int ShowWindow(int argc, char** argv, bool bare) {
    if (bare) {
        QApplication application(argc, argv);
        QWidget window;
        window.resize(576, 409);
        window.show();
        QApplication::processEvents();
        return 0;
    }
    pagewright::TApplication application(argc, argv);
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    pagewright::TForm1 form;
    form.show();
    QApplication::processEvents();
    return 0;
}

// The moment a window's first frame reaches the screen, on the clock all processes share.
long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               bench::Clock::now().time_since_epoch())
        .count();
}

// Watches a bare window for its first frame: the expose that paints it, then the frame sent on.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched == window_->windowHandle() &&
            window_->windowHandle()->isExposed()) {
            qApp->removeEventFilter(this);
            static_cast<QObject*>(watched)->event(event);
            QGuiApplication::sync();
            std::printf("%lld\n", NowNs());
            QCoreApplication::exit(0);
            return true;
        }
        return false;
    }

private:
    QWidget* window_;
};

// The program's window, which tells when its first frame is out and when the lists are filled.
class TimedForm : public pagewright::TForm1 {
protected:
    void FirstShown() override {
        const long long frame = NowNs();
        TForm1::FirstShown();
        std::printf("%lld %lld\n", frame, NowNs());
        QCoreApplication::exit(0);
    }
};

// In a fresh process: a bare Qt window, or the program's in `argv[2]`, shown; prints when its
// first frame was out (and, for the program, when its lists were filled).
int ShowFirstFrame(int argc, char** argv, bool bare) {
    if (bare) {
        QApplication application(argc, argv);
        QWidget window;
        window.resize(576, 409);
        const FirstFrameWatch watch(&window);
        window.show();
        return QApplication::exec();
    }
    pagewright::TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Pagewright®"));
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    TimedForm form;
    form.show();
    return QApplication::exec();
}

struct FirstFrame {
    double frame = 1e9;  // seconds from the process's start
    double filled = 1e9; // and until the lists show the start folder
};

// The best of a few fresh starts of a bare window (`dir` empty) or of the program in `dir`.
FirstFrame MeasureFirstFrame(const std::string& dir) {
    FirstFrame best;
    for (int round = 0; round < kRounds; ++round) {
        const long long started = NowNs();
        const std::string out = dir.empty() ? bench::RunCopy({"--bare-first-frame"})
                                            : bench::RunCopy({"--first-frame", dir});
        long long frame = 0;
        long long filled = 0;
        const int got = std::sscanf(out.c_str(), "%lld %lld", &frame, &filled);
        if (got < 1) {
            Fail("no first frame from a copy: " + out);
        }
        best.frame = std::min(best.frame, double(frame - started) / 1e9);
        if (got == 2) {
            best.filled = std::min(best.filled, double(filled - started) / 1e9);
        }
    }
    return best;
}

void PrintFirstFrame(const char* where, const FirstFrame& program, double bare) {
    std::printf("first frame, %-14s  %8.1f ms  %.2fx a bare window's %.1f ms, target <= %.1fx: "
                "%s; lists filled at %.1f ms\n",
                where, program.frame * 1e3, program.frame / bare, bare * 1e3, kFirstFrameTarget,
                Verdict(program.frame <= kFirstFrameTarget * bare), program.filled * 1e3);
}

// A tmpfs on `dir` where one can be mounted (the benchmark has a mount namespace of its own),
// else `dir` on the temporary folder's own file system. Says which.
const char* TmpfsOn(const std::string& dir, bool ownNamespace) {
    MakeFolder(dir);
    if (ownNamespace && ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512m") == 0) {
        return "a tmpfs";
    }
    return "the temporary folder's file system";
}

// A key pressed and let go in `widget`, and all it set off done.
void PressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    QApplication::processEvents();
}

// The million-page folder: a move in the folder list, which updates the file list, against the
// plain listing; and the window's memory against a bare window holding the plain listing.
void MeasureMillion(const std::string& root, bool ownNamespace) {
    const std::string dir = root + "/million";
    const char* where = TmpfsOn(dir, ownNamespace);
    const std::string big = dir + "/pages";
    MakeBigFolder(big, kMillion);
    std::printf("\nfolder: %d pages and %d subfolders, on %s\n", kMillion, kSubfolders, where);
    std::size_t names = 0;
    const double floor = bench::Best(3, [&] { names = PlainListing(big); });
    std::printf("plain listing (floor):         %8.1f ms  (%zu names)\n", floor * 1e3, names);
    // A reading made within a moment of the folder's last change is not kept (a change in the
    // same tick of the file system's clock would not show); a user opens the folder later.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    QDir::setCurrent(QString::fromStdString(big));
    std::unique_ptr<pagewright::TForm1> form;
    const double start = Seconds([&] {
        form = std::make_unique<pagewright::TForm1>();
        form->show();
        QApplication::processEvents();
    });
    std::printf("window start-up in it:         %8.1f ms  %.2fx floor\n", start * 1e3,
                start / floor);
    PrintFirstFrame("a million:", MeasureFirstFrame(big), MeasureFirstFrame({}).frame);
    form->DirectoryListBox1->setFocus();
    double key = 1e9;
    for (int round = 0; round < 5; ++round) {
        key = std::min(key, Seconds([&] { PressKey(form->DirectoryListBox1, Qt::Key_Down); }));
        key = std::min(key, Seconds([&] { PressKey(form->DirectoryListBox1, Qt::Key_Up); }));
    }
    std::printf("a key in the folder list:      %8.1f ms  %.2fx floor, target <= %.1fx: %s\n",
                key * 1e3, key / floor, kMillionKeyTarget,
                Verdict(key <= kMillionKeyTarget * floor));
    form.reset();
    QDir::setCurrent(QDir::rootPath());

    const double window = ResidentMiBOfWindowIn(big);
    const double bare = std::atof(bench::RunCopy({"--floor-resident", big}).c_str()) / 1024.0;
    std::printf("resident, window:               %7.1f MiB  bare window and plain listing "
                "%.1f MiB: %.2fx, target <= %.1fx: %s\n",
                window, bare, window / bare, kMillionMemoryTarget,
                Verdict(window > 0 && window <= kMillionMemoryTarget * bare));

    long first = 0;
    long after = 0;
    int shown = 0;
    std::sscanf(bench::RunCopy({"--reread-resident", big}).c_str(), "%ld %ld %d", &first, &after,
                &shown);
    std::printf("resident after 3 re-reads of the changed folder: %.1f MiB, after the first read "
                "%.1f MiB: %.2fx, target <= %.1fx: %s (%d pages shown)\n",
                double(after) / 1024, double(first) / 1024, double(after) / double(first),
                kReReadMemoryTarget,
                Verdict(first > 0 && double(after) <= kReReadMemoryTarget * double(first)), shown);
    (void)::umount2(dir.c_str(), MNT_DETACH);
}

// One listing of a 10-entry folder through the folder helper (EnterFolder, then the names sorted
// as the lists sort them) against the same folder read and sorted in the process, with the
// process holding nothing, then 1 GiB of touched memory: a helper that copied the process would
// cost more with every page the program holds.
void MeasureListingCost(const std::string& root) {
    const std::string dir = root + "/ten";
    MakeFolder(dir);
    for (int i = 0; i < 8; ++i) {
        const int fd = ::open((dir + "/page-" + std::to_string(i) + ".htm").c_str(),
                              O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            Fail("cannot create a page in " + dir);
        }
        (void)::close(fd);
    }
    MakeFolder(dir + "/sub-1");
    MakeFolder(dir + "/sub-2");
    const auto each = [](const std::function<void()>& work) {
        return Best([&] {
                   for (int i = 0; i < kListingsPerRound; ++i) {
                       work();
                   }
               }) /
               kListingsPerRound;
    };
    const auto helperListing = [&] {
        const pagewright::FolderEntries entries = pagewright::EnterFolder(dir);
        std::vector<std::string_view> names;
        names.reserve(entries.files.size() + entries.folders.size());
        for (const auto* spans : {&entries.files, &entries.folders}) {
            for (const pagewright::NameSpan span : *spans) {
                names.push_back(entries.Name(span));
            }
        }
        std::sort(names.begin(), names.end(), [](std::string_view a, std::string_view b) {
            const int order = ::strncasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
            return order != 0 ? order < 0 : a.size() < b.size();
        });
    };
    std::printf("\nfolder: 10 entries\n");
    const double first = Seconds(helperListing);
    std::printf("first listing (helper starts):  %7.3f ms  (%s)\n", first * 1e3,
                pagewright::FolderHelperInUse() ? "in the helper" : "no helper: in the process");
    for (const std::size_t held : {std::size_t(0), std::size_t(1) << 30}) {
        void* memory = nullptr;
        if (held > 0) {
            memory =
                ::mmap(nullptr, held, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED) {
                std::printf("cannot hold %zu MiB here\n", held >> 20);
                continue;
            }
            std::memset(memory, 1, held);
        }
        const double plain = each([&] { PlainListing(dir); });
        const double listed = each(helperListing);
        std::printf("one listing, %4zu MiB held:     %7.1f us  in-process read and sort %.1f us: "
                    "%.2fx, target <= %.0fx: %s\n",
                    held >> 20, listed * 1e6, plain * 1e6, listed / plain, kListingCostTarget,
                    Verdict(listed <= kListingCostTarget * plain));
        if (memory != nullptr) {
            ::munmap(memory, held);
        }
    }
    QDir::setCurrent(QDir::rootPath());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--resident") == 0) {
        return ShowResident(argc, argv);
    }
    if (argc == 3 && std::strcmp(argv[1], "--reread-resident") == 0) {
        return ShowReReadResident(argc, argv);
    }
    if (argc == 3 && std::strcmp(argv[1], "--floor-resident") == 0) {
        return ShowFloorResident(argc, argv);
    }
    if ((argc == 2 && std::strcmp(argv[1], "--bare-first-frame") == 0) ||
        (argc == 3 && std::strcmp(argv[1], "--first-frame") == 0)) {
        return ShowFirstFrame(argc, argv, argc == 2);
    }
    if ((argc == 2 && std::strcmp(argv[1], "--bare-window") == 0) ||
        (argc == 3 && std::strcmp(argv[1], "--window") == 0)) {
        return ShowWindow(argc, argv, argc == 2);
    }
    // Before any thread starts: the tmpfs and the slow mounts are the benchmark's own.
    const std::string noNamespace = pagewright::testing::EnterOwnMountNamespace();
    char pattern[] = "/tmp/pagewright-listing-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    const std::string big = root + "/big";
    const std::string empty = root + "/empty";
    int result = 0;
    try {
        pagewright::TApplication application(argc, argv);
        MakeBigFolder(big, kPages);
        MakeFolder(empty);
        MeasureListingCost(root);
        if (argc == 2 && std::strcmp(argv[1], "--listing-cost") == 0) {
            fs::remove_all(root);
            return 0;
        }
        std::printf("\nfolder: %d pages and %d subfolders\n", kPages, kSubfolders);

        std::size_t names = 0;
        const double floor = Best([&] { names = PlainListing(big); });
        std::printf("plain listing (floor):         %8.1f ms  (%zu names)\n", floor * 1e3, names);

        QDir::setCurrent(QString::fromStdString(big));
        pagewright::TFileListBox files;
        files.SetMask(QStringLiteral("*.*"));
        files.resize(153, 225);
        files.show();
        QApplication::processEvents();
        const double reRead = Best([&] {
            files.Update();
            QApplication::processEvents();
        });
        std::printf("file list re-read, shown:      %8.1f ms  %.2fx floor, target <= %.0fx: %s\n",
                    reRead * 1e3, reRead / floor, kReReadTarget,
                    Verdict(reRead <= kReReadTarget * floor));

        // Entering the folder from its parent: the directory list reads it and hands the reading
        // to the file list, whose change handler shows it again; both lists shown.
        QDir::setCurrent(QString::fromStdString(root));
        QWidget page;
        auto* followed = new pagewright::TFileListBox(&page);
        auto* folders = new pagewright::TDirectoryListBox(followed, &page);
        QObject::connect(folders, &pagewright::TDirectoryListBox::OnChange, followed,
                         &pagewright::TFileListBox::Update);
        folders->setGeometry(8, 64, 150, 225);
        followed->setGeometry(176, 64, 153, 225);
        page.show();
        QApplication::processEvents();
        double enter = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            folders->SetDirectory(QString::fromStdString(root));
            QApplication::processEvents();
            enter = std::min(enter, Seconds([&] {
                                 folders->SetDirectory(QString::fromStdString(big));
                                 QApplication::processEvents();
                             }));
        }
        std::printf("entering it from its parent:   %8.1f ms  %.2fx floor\n", enter * 1e3,
                    enter / floor);

        double startEmpty = 1e9;
        double startBig = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            startEmpty = std::min(startEmpty, StartUp(empty));
            startBig = std::min(startBig, StartUp(big));
        }
        const double extra = startBig - startEmpty;
        std::printf("window start-up, empty folder: %8.1f ms\n", startEmpty * 1e3);
        std::printf("window start-up, big folder:   %8.1f ms  +%.2fx floor, target <= +%.0fx: %s\n",
                    startBig * 1e3, extra / floor, kStartUpTarget,
                    Verdict(extra <= kStartUpTarget * floor));

        const double bare = MeasureFirstFrame({}).frame;
        PrintFirstFrame("empty folder:", MeasureFirstFrame(empty), bare);

        const double rssEmpty = ResidentMiBOfWindowIn(empty);
        const double rssBig = ResidentMiBOfWindowIn(big);
        std::printf("resident, window, empty folder: %7.1f MiB\n", rssEmpty);
        std::printf("resident, window, big folder:   %7.1f MiB  target <= %.0f MiB: %s\n", rssBig,
                    kMemoryTargetMiB, Verdict(rssBig >= 0 && rssBig <= kMemoryTargetMiB));
        QDir::setCurrent(QDir::rootPath());

        MeasureMillion(root, noNamespace.empty());
        bench::MeasureSlowMounts(root, noNamespace);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "listing_bench: %s\n", error.what());
        result = 1;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return result;
}
