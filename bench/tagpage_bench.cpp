// Times TagPage on three 64 MiB pages against a plain copy of the same bytes, and measures the
// memory TagPage takes. The third page is UTF-8 that says so nowhere, so TagPage checks all of it
// before it writes. Then TagPage on a small page in a folder of a million other files against the
// same in an empty folder. Prints the figures; never fails on them.

#include "../tests/fuse/MountNamespace.h"
#include "tagging/TagPage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPageSize = 64u << 20;
constexpr std::size_t kCopyReadBlock = 64u << 10;
constexpr std::size_t kCopyWriteBlock = 128; // the least the page format allows
constexpr int kRounds = 3;
constexpr double kRatioTarget = 1.3;
constexpr double kMemoryTargetMiB = 32;
constexpr int kOtherFiles = 1000000;
constexpr int kFolderRounds = 21;
constexpr double kFolderRatioTarget = 1.2;

// Reads errno, so call it straight after the call that failed, before another can change it.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A page with its body near the top and 64 MiB of ordinary text lines after it, each holding
// `words`.
void WritePage(const std::string& path, const std::string& lineEnd, const std::string& words) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string head = "<html>" + lineEnd + "<head>" + lineEnd + "<title>A long page</title>" +
                       lineEnd + "<meta name=\"keywords\" content=\"old,words\">" + lineEnd +
                       "</head>" + lineEnd + "<body bgcolor=\"white\">" + lineEnd;
    out << head;
    std::size_t size = head.size();
    std::string line;
    // Stops 64 bytes short, as the last line and the closing tags still add to the size.
    for (unsigned i = 0; size < kPageSize - 64; ++i) {
        line = "<p>Line ";
        line += std::to_string(i);
        line += " of the page, ";
        line += words;
        // Varies the line length without chance, so each run gets the same bytes: the padding goes
        // 10, 47, 84, 31 and so on. As 37 and 90 share no factor, every length from 10 to 99 comes
        // up once in 90 lines.
        line.append(10 + (i * 37) % 90, 'x');
        line += "</p>";
        line += lineEnd;
        out << line;
        size += line.size();
    }
    out << "</body>" << lineEnd << "</html>" << lineEnd;
    // A stream stays in its failed state, so a write that failed at an earlier line still shows
    // here.
    if (!out) {
        Fail("cannot write " + path);
    }
}

void PlainCopy(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0) {
        Fail("cannot open for the copy");
    }
    std::vector<char> block(kCopyReadBlock);
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0) {
            Fail("read");
        }
        if (got == 0) {
            break;
        }
        for (ssize_t at = 0; at < got; at += kCopyWriteBlock) {
            const auto size = std::min<ssize_t>(kCopyWriteBlock, got - at);
            if (::write(out, block.data() + at, static_cast<std::size_t>(size)) != size) {
                Fail("write");
            }
        }
    }
    (void)::close(in);
    // TagPage syncs the new page before it takes the page's name; the floor does the same.
    if (::fsync(out) != 0) {
        Fail("fsync");
    }
    if (::close(out) != 0) {
        Fail("close");
    }
}

// Puts a fresh page in place and removes what an earlier run left.
void PreparePage(const std::string& source, const std::string& page) {
    // Removing a file that is not there is no error, so the first round passes here too. The page
    // has to go first, since copy_file throws when its target exists.
    fs::remove(page);
    fs::remove(pagewright::BackupNameFor(page));
    fs::copy_file(source, page);
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double TimeCopy(const std::string& source, const std::string& copy) {
    // Removed before the clock starts, so the copy creates its file each time and freeing the old
    // one's 64 MiB is not counted.
    fs::remove(copy);
    const auto start = Clock::now();
    PlainCopy(source, copy);
    return Seconds(Clock::now() - start);
}

double TimeTagPage(const std::string& source, const pagewright::TagData& data) {
    // TagPage changes the page it is given, so each round starts from a fresh copy of the source,
    // made before the clock starts.
    PreparePage(source, data.PagePath);
    const auto start = Clock::now();
    pagewright::TagPage(data);
    return Seconds(Clock::now() - start);
}

// `field` includes its colon and must begin the line. strtol skips the blanks after it and stops
// at the unit, so "VmHWM:   20480 kB" gives 20480; -1 means that no line matched.
long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
        }
    }
    return -1;
}

// TagPage's peak resident memory above its starting point, in MiB, measured in a child process
// whose high-water mark is reset just before the call.
double PeakMemoryMiB(const std::string& source, const pagewright::TagData& data) {
    PreparePage(source, data.PagePath);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        Fail("pipe");
    }
    const pid_t child = ::fork();
    if (child < 0) {
        Fail("fork");
    }
    if (child == 0) {
        (void)::close(pipeFds[0]);
        double peak = -1;
        {
            std::ofstream("/proc/self/clear_refs") << "5"; // resets the high-water mark
            const long before = StatusKiB("VmRSS:");
            try {
                pagewright::TagPage(data);
                peak = static_cast<double>(StatusKiB("VmHWM:") - before) / 1024.0;
            } catch (...) {
            }
        }
        [[maybe_unused]] const auto written = ::write(pipeFds[1], &peak, sizeof peak);
        ::_exit(0);
    }
    (void)::close(pipeFds[1]);
    double peak = -1;
    if (::read(pipeFds[0], &peak, sizeof peak) != sizeof peak) {
        peak = -1;
    }
    (void)::close(pipeFds[0]);
    (void)::waitpid(child, nullptr, 0); // the peak came through the pipe, or counts as none
    return peak;
}

// Times in seconds, each the best of its own rounds, so the two may come from different rounds;
// the memory comes from a single run.
struct Figures {
    double copy, tagPage, memoryMiB;
};

Figures Measure(const std::string& dir, const std::string& lineEnd, const std::string& words,
                const char* name) {
    // The source is kept apart from the page TagPage works on, so it stays the same through all
    // rounds.
    const std::string source = dir + "/" + name + "-source.html";
    const pagewright::TagData data{dir + "/" + name + ".html", "A long page", "long,page,test",
                                   "A page of sixty-four mebibytes."};
    WritePage(source, lineEnd, words);
    // Warm the page cache for both sides alike.
    TimeCopy(source, dir + "/copy.html");
    Figures best{1e9, 1e9, 0};
    // The two sides take turns, so a slow spell of the machine is likely to touch both and not
    // just one.
    for (int round = 0; round < kRounds; ++round) {
        best.copy = std::min(best.copy, TimeCopy(source, dir + "/copy.html"));
        best.tagPage = std::min(best.tagPage, TimeTagPage(source, data));
    }
    // Taken after the timing and in a process of its own, so it adds nothing to the times.
    best.memoryMiB = PeakMemoryMiB(source, data);
    // Clears this page's files before the next one is written, so that the 64 MiB files of three
    // pages do not pile up.
    fs::remove(source);
    fs::remove(data.PagePath);
    fs::remove(pagewright::BackupNameFor(data.PagePath));
    fs::remove(dir + "/copy.html");
    return best;
}

// A folder holding the page's source and, with `others`, that many other empty files.
void MakeFolderOf(const std::string& dir, int others) {
    fs::create_directories(dir);
    char name[64];
    for (int i = 0; i < others; ++i) {
        std::snprintf(name, sizeof name, "/other-%07d.html", i);
        const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            Fail(std::string("cannot create ") + name);
        }
        (void)::close(fd);
    }
}

// The cost of Process does not grow with the folder: a 20 KiB page in a folder of a million other
// files against the same page in an empty folder, on a tmpfs of the benchmark's own (where a sync
// costs nothing, so that only the work on the folder's names is measured), the two alternated,
// best of each.
void MeasureCrowdedFolder(const std::string& root, bool ownNamespace) {
    const std::string base = root + "/folders";
    fs::create_directories(base);
    const char* where = "the temporary folder's file system";
    if (ownNamespace && ::mount("tmpfs", base.c_str(), "tmpfs", 0, "size=256m") == 0) {
        where = "a tmpfs";
    }
    const std::string crowded = base + "/crowded";
    const std::string empty = base + "/empty";
    MakeFolderOf(crowded, kOtherFiles);
    MakeFolderOf(empty, 0);
    std::string page = "<html>\r\n<head><title>A page</title></head>\r\n<body>\r\n";
    while (page.size() < 20 * 1024) {
        page += "<p>Some text of the page, line " + std::to_string(page.size()) + "</p>\r\n";
    }
    const std::string source = base + "/source.html";
    std::ofstream(source, std::ios::binary) << page;
    const auto data = [](const std::string& dir) {
        return pagewright::TagData{dir + "/index.html", "A page", "page,test", "A small page."};
    };
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < kFolderRounds; ++round) {
        best[0] = std::min(best[0], TimeTagPage(source, data(empty)));
        best[1] = std::min(best[1], TimeTagPage(source, data(crowded)));
    }
    const double ratio = best[1] / best[0];
    std::printf("\nTagPage on a 20 KiB page, on %s, best of %d\n", where, kFolderRounds);
    std::printf("empty folder:                  %8.3f ms\n", best[0] * 1e3);
    std::printf("folder of %d other files: %8.3f ms  ratio %.2f, target <= %.1f: %s\n", kOtherFiles,
                best[1] * 1e3, ratio, kFolderRatioTarget,
                ratio <= kFolderRatioTarget ? "ok" : "OVER");
    (void)::umount2(base.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

} // namespace

int main() {
    // Before any thread starts: the tmpfs of the crowded folder is the benchmark's own.
    const std::string noNamespace = pagewright::testing::EnterOwnMountNamespace();
    std::string dir = (fs::temp_directory_path() / "tagpage-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return 0;
    }
    try {
        std::printf("TagPage against a plain copy (64 KiB reads, 128-byte writes, one fsync), "
                    "best of %d\n",
                    kRounds);
        std::printf("%-16s %12s %12s %8s %14s\n", "page (64 MiB)", "copy", "TagPage", "ratio",
                    "peak memory");
        const struct {
            const char* label;
            const char* lineEnd;
            const char* words;
            const char* name;
            bool memoryTarget;
        } pages[] = {
            {"CR LF lines", "\r\n", "", "crlf", true},
            {"LF-only lines", "\n", "", "lf", false},
            // Crème brûlée, “Über”, 中文: two-, three-byte characters in every line, none declared.
            {"UTF-8 CR LF", "\r\n",
             "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
             "e, \xE2\x80\x9C\xC3\x9C"
             "ber\xE2\x80\x9D, \xE4\xB8\xAD\xE6\x96\x87, ",
             "utf8", true},
        };
        for (const auto& page : pages) {
            const Figures f = Measure(dir, page.lineEnd, page.words, page.name);
            const double ratio = f.tagPage / f.copy;
            std::printf("%-16s %10.3f s %10.3f s %8.2f %10.1f MiB   ratio %s", page.label, f.copy,
                        f.tagPage, ratio, f.memoryMiB, ratio <= kRatioTarget ? "ok" : "OVER");
            if (page.memoryTarget) {
                std::printf(", memory %s", f.memoryMiB <= kMemoryTargetMiB ? "ok" : "OVER");
            }
            std::printf("\n");
        }
        std::printf("targets: ratio <= %.1f on every page, peak memory <= %.0f MiB on the CR LF "
                    "pages\n",
                    kRatioTarget, kMemoryTargetMiB);
        MeasureCrowdedFolder(dir, noNamespace.empty());
    } catch (const std::exception& error) {
        std::printf("benchmark could not run: %s\n", error.what());
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
