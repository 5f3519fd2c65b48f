/*
 * Times the window beside three mounts and prints each figure with its target and verdict.
 * Start-up is timed in fresh copies of the program, first without the mounts and then with them,
 * so the order of the steps in MeasureSlowMounts matters. The drive selector and the folder
 * openings are then timed on one window in this process, which handles its events only where
 * processEvents is called. Each figure is the fastest of several rounds.
 */
#include "SlowMounts.h"

#include "../tests/fuse/SlowMount.h"
#include "BenchTools.h"
#include "Unit1.h"
#include "controls/DirectoryListBox.h"
#include "controls/DriveComboBox.h"

#include <QApplication>
#include <QDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace bench {

namespace {

constexpr int kRounds = 3;
constexpr double kStartUpTarget = 1.5; // times a bare Qt window's
constexpr double kDropDownTargetMs = 50;
constexpr double kOpenTarget = 2.0; // times `ls -1` of the folder
// slowfs keeps what it answered for a second; a measure waits for that to pass, so that each
// one asks the file system again.
constexpr auto kCacheTime = std::chrono::milliseconds(1100);

// Blocks the thread that also runs the window, so no events are handled meanwhile; callers keep it
// outside the timed work.
void Forget() {
    std::this_thread::sleep_for(kCacheTime);
}

// The time the window takes to open a folder of `mount`, against `ls -1` of it.
void CompareWithListing(const char* what, const std::string& dir, const std::function<void()>& open,
                        const std::function<void()>& back) {
    double opened = 1e9;
    double listed = 1e9;
    // Both sides start each round with the cache expired, so neither gains from the other's
    // reading. The untimed back() leaves the folder again; without it the next round would open a
    // folder already shown. If the best `ls -1` took 400 ms, an opening of up to 800 ms meets the
    // target.
    for (int round = 0; round < kRounds; ++round) {
        Forget();
        listed = std::min(listed, ListingCommandSeconds(dir));
        Forget();
        opened = std::min(opened, Seconds(open));
        back();
    }
    std::printf("%-34s %8.1f ms  ls -1 %.1f ms, %.2fx, target <= %.0fx: %s\n", what, opened * 1e3,
                listed * 1e3, opened / listed, kOpenTarget,
                Verdict(opened <= kOpenTarget * listed));
}

} // namespace

void MeasureSlowMounts(const std::string& root, const std::string& noNamespace) {
    std::printf(
        "\nbeside mounts that answer each call after 200 ms, and one that never answers:\n");
    if (!noNamespace.empty()) {
        std::printf("  not measured: %s\n", noNamespace.c_str());
        return;
    }
    // An ordinary folder outside the mounts, so the two start-up figures differ only by the mounts
    // being there.
    const std::string empty = root + "/slow-empty";
    (void)::mkdir(empty.c_str(), 0755);
    // The program's start-up, from its launch to its window shown: the fastest of a few.
    const auto startUp = [&](const std::vector<std::string>& args) {
        double best = 1e9;
        for (int round = 0; round < kRounds + 2; ++round) {
            double seconds = 0;
            // The time runs from before the fork until the copy has been reaped, so its exit
            // counts too.
            RunCopy(args, &seconds);
            best = std::min(best, seconds);
        }
        return best;
    };
    const double bare = startUp({"--bare-window"});
    const double alone = startUp({"--window", empty});

    // Declared before the form, so the mounts are destroyed after it.
    std::vector<std::unique_ptr<pagewright::testing::SlowMount>> mounts;
    const auto mount = [&](const std::string& name, const std::vector<std::string>& options) {
        mounts.push_back(
            std::make_unique<pagewright::testing::SlowMount>(root + '/' + name, options));
        return mounts.back()->Mount();
    };
    for (const auto& [name, options] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"slow", {"--delay-ms", "200", "--files", "100", "--folders", "2"}},
             {"typeless", {"--delay-ms", "200", "--files", "100", "--unknown-types"}},
             {"hung", {"--hang"}}}) {
        // An empty string means mounted; otherwise it is the reason, and the remaining measures
        // are skipped.
        if (const std::string why = mount(name, options); !why.empty()) {
            std::printf("  not measured: %s\n", why.c_str());
            return;
        }
    }
    // The copies inherit this process's mount namespace through fork, so they see the mounts.
    const double beside = startUp({"--window", empty});
    // The verdict compares the program with itself: if it starts in 200 ms alone, up to 300 ms
    // beside the mounts meets the target.
    std::printf("%-34s %8.1f ms  without them %.1f ms, %.2fx, target <= %.1fx: %s\n",
                "program start-up, to the window:", beside * 1e3, alone * 1e3, beside / alone,
                kStartUpTarget, Verdict(beside <= kStartUpTarget * alone));
    std::printf("%-34s %8.1f ms  (offscreen, where a bare window costs less than on a display)\n",
                "a bare Qt window, for comparison:", bare * 1e3);

    QDir::setCurrent(QString::fromStdString(empty));
    pagewright::TForm1 form;
    form.show();
    QApplication::processEvents();
    const double dropDown = Best(kRounds + 2, [&] {
        form.DriveComboBox1->showPopup();
        form.DriveComboBox1->hidePopup();
    });
    std::printf("%-34s %8.1f ms  target <= %.0f ms: %s\n",
                "drive selector dropping down:", dropDown * 1e3, kDropDownTargetMs,
                Verdict(dropDown * 1e3 <= kDropDownTargetMs));

    // setCurrentIndex alone does not emit activated, which Qt keeps for a user's choice, so it is
    // emitted by hand.
    const auto pick = [&](const std::string& mountPoint) {
        const int index = form.DriveComboBox1->findData(QString::fromStdString(mountPoint));
        form.DriveComboBox1->setCurrentIndex(index);
        emit form.DriveComboBox1->activated(index);
        QApplication::processEvents();
    };
    const auto backHome = [&] {
        form.DirectoryListBox1->SetDirectory(QString::fromStdString(empty));
        QApplication::processEvents();
    };
    const std::string slow = root + "/slow";
    CompareWithListing(
        "picking the slow volume:", slow, [&] { pick(slow); }, backHome);
    const std::string typeless = root + "/typeless";
    CompareWithListing(
        "entering 100 pages of unknown type:", typeless,
        [&] {
            form.DirectoryListBox1->SetDirectory(QString::fromStdString(typeless));
            QApplication::processEvents();
        },
        backHome);
    // Steps out of the benchmark's folders before the caller removes them.
    QDir::setCurrent(QDir::rootPath());
}

} // namespace bench
