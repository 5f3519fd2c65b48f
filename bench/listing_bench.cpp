// Times the Step 1 lists on a generated folder of 100,000 pages and a few subfolders against a
// plain listing of it (one read, entry types from the directory, names sorted ignoring case),
// and measures the window's resident memory with those names shown. Prints the figures; never
// fails on them.

#include "Unit1.h"
#include "controls/Application.h"
#include "controls/DirectoryListBox.h"
#include "controls/FileListBox.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 100'000;
constexpr int kSubfolders = 5;
constexpr int kRounds = 5;
constexpr double kReReadTarget = 3.0;  // times the plain listing
constexpr double kStartUpTarget = 3.0; // plain listings beyond the empty folder's start-up
constexpr double kMemoryTargetMiB = 60;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void MakeFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0755) != 0) {
        Fail("cannot create " + dir);
    }
}

// 100,000 empty pages with names of mixed case and length, and a few subfolders.
void MakeBigFolder(const std::string& dir) {
    MakeFolder(dir);
    char name[64];
    for (int i = 0; i < kPages; ++i) {
        std::snprintf(name, sizeof name, "%s-%06d%s", (i % 3 == 0) ? "Page" : "report-page",
                      (i * 7919) % kPages, (i % 2 == 0) ? ".htm" : ".html");
        const int fd = ::open((dir + '/' + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            Fail(std::string("cannot create ") + name);
        }
        ::close(fd);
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

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Best(const std::function<void()>& work) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        best = std::min(best, Seconds(work));
    }
    return best;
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

long ResidentKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kib = std::atol(line + 6);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kib;
}

// A fresh process shows the window in `dir` and reports its resident memory, so nothing this
// benchmark did before counts.
double ResidentMiBOfWindowIn(const std::string& dir) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        Fail("pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        // This program again, found by its own link: its cwd has moved since it started.
        ::execl("/proc/self/exe", "listing_bench", "--resident", dir.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[64] = {};
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer - 1);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return got > 0 ? std::atof(buffer) / 1024.0 : -1;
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

const char* Verdict(bool met) {
    return met ? "meets" : "MISSES";
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--resident") == 0) {
        return ShowResident(argc, argv);
    }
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
        MakeBigFolder(big);
        MakeFolder(empty);
        std::printf("folder: %d pages and %d subfolders\n", kPages, kSubfolders);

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

        const double rssEmpty = ResidentMiBOfWindowIn(empty);
        const double rssBig = ResidentMiBOfWindowIn(big);
        std::printf("resident, window, empty folder: %7.1f MiB\n", rssEmpty);
        std::printf("resident, window, big folder:   %7.1f MiB  target <= %.0f MiB: %s\n", rssBig,
                    kMemoryTargetMiB, Verdict(rssBig >= 0 && rssBig <= kMemoryTargetMiB));
        QDir::setCurrent(QDir::rootPath());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "listing_bench: %s\n", error.what());
        result = 1;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return result;
}
