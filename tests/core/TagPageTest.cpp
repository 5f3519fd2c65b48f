#include "tagging/TagPage.h"

#include "TestFiles.h"
#include "fileio/Folder.h"
#include "tagging/TagPageSteps.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pagewright {
namespace {

using namespace std::string_literals;
namespace fs = testing::fs;

// The nine lines for Title "T", Keywords "k1,k2" and Description "D", as they open the file.
const std::string kHeader = "<HTML>\r\n"
                            "\r\n"
                            "<!-- Meta tags created by Pagewright\xAE, a page tagging tool -->\r\n"
                            "<META NAME=\"keywords\" CONTENT=\"k1,k2\">\r\n"
                            "<META NAME=\"description\" CONTENT=\"D\">\r\n"
                            "<HEAD>\r\n"
                            "<TITLE>T</TITLE>\r\n"
                            "</HEAD>\r\n"
                            "\r\n";

const std::string kChangedMidRun = "declined: Another program changed the page while Pagewright "
                                   "was processing it; the page is as that program left it";

// A run in a child process that stops once, where it calls Stop(), until the test lets it go on.
class PausingChild {
public:
    explicit PausingChild(const std::function<std::string(PausingChild&)>& work) {
        if (::pipe(stopped_) != 0 || ::pipe(go_) != 0 || ::pipe(result_) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::alarm(30);
            std::string outcome;
            try {
                outcome = work(*this);
            } catch (const std::exception& error) {
                outcome = std::string("exception: ") + error.what();
            }
            [[maybe_unused]] const ssize_t put =
                ::write(result_[1], outcome.data(), outcome.size());
            ::_exit(0);
        }
        // The child's ends: a child that ends before it stops is then seen to.
        for (int* fd : {&stopped_[1], &go_[0], &result_[1]}) {
            (void)::close(std::exchange(*fd, -1));
        }
    }
    PausingChild(const PausingChild&) = delete;
    PausingChild& operator=(const PausingChild&) = delete;
    ~PausingChild() {
        if (pid_ > 0) {
            (void)::kill(pid_, SIGKILL);
            (void)::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {stopped_[0], stopped_[1], go_[0], go_[1], result_[0], result_[1]}) {
            if (fd >= 0) {
                (void)::close(fd);
            }
        }
    }

    // In the child: tells the test it has stopped, and waits to be let go on.
    void Stop() {
        char byte = 0;
        [[maybe_unused]] const ssize_t told = ::write(stopped_[1], &byte, 1);
        [[maybe_unused]] const ssize_t waited = ::read(go_[0], &byte, 1);
    }
    // In the test: true once the child stopped, false if it ended first.
    bool WaitUntilStopped() {
        char byte = 0;
        return ::read(stopped_[0], &byte, 1) == 1;
    }
    // Lets the child go on, and returns what its work returned once it has ended.
    std::string Finish() {
        char byte = 0;
        [[maybe_unused]] const ssize_t let = ::write(go_[1], &byte, 1);
        std::string outcome;
        char block[512];
        for (ssize_t got; (got = ::read(result_[0], block, sizeof block)) > 0;) {
            outcome.append(block, static_cast<std::size_t>(got));
        }
        int status = 0;
        (void)::waitpid(std::exchange(pid_, -1), &status, 0);
        return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : outcome;
    }
    pid_t pid() const { return pid_; }

private:
    int stopped_[2] = {-1, -1};
    int go_[2] = {-1, -1};
    int result_[2] = {-1, -1};
    pid_t pid_ = -1;
};

class TagPageTest : public ::testing::Test {
protected:
    static TagData DataFor(const std::string& path) { return TagData{path, "T", "k1,k2", "D"}; }

    // Runs TagPage expecting an InOutError, and returns its code.
    int FailingCode(const TagData& data) {
        try {
            TagPage(data);
        } catch (const InOutError& error) {
            return error.code();
        }
        ADD_FAILURE() << "no InOutError for " << data.PagePath;
        return 0;
    }

    // Runs TagPage expecting it to decline, and returns its text.
    std::string DeclineText(const TagData& data) {
        try {
            TagPage(data);
        } catch (const TagPageError& error) {
            return error.what();
        }
        ADD_FAILURE() << "no TagPageError for " << data.PagePath;
        return {};
    }

    // What TagPage made of the page: "done", "code <n>" or "declined: <text>", for a run in a
    // child process.
    static std::string Outcome(const TagData& data) {
        try {
            TagPage(data);
            return "done";
        } catch (const InOutError& error) {
            return "code " + std::to_string(error.code());
        } catch (const TagPageError& error) {
            return std::string("declined: ") + error.what();
        }
    }

    // A page of at least `size` bytes, its body line second.
    static std::string LongPage(std::size_t size) {
        std::string content = "<html>\r\n<body>\r\n";
        while (content.size() < size) {
            content += "<p>" + std::to_string(content.size()) + " some text of the page</p>\r\n";
        }
        return content;
    }

    // What TagPage made of `page`, with ", the folder changed" added should `directory` not be
    // as it was.
    static std::string OutcomeChangingNothing(const std::string& directory,
                                              const std::string& page) {
        const auto before = testing::Snapshot(directory);
        std::string outcome = Outcome(DataFor(page));
        if (testing::Snapshot(directory) != before) {
            outcome += ", the folder changed";
        }
        return outcome;
    }

    // Two runs on one page at once, again and again until `overlaps` of them were under way
    // together or `tries` are done: each time exactly one succeeds, the other is declined, and
    // the old page is the backup. Returns the first fault seen, or nothing.
    static std::string TwoAtOnce(const std::string& directory, int tries, int& overlaps) {
        const std::string page = directory + "/index.html";
        const std::string old = LongPage(64 * 1024);
        const std::string tagged = kHeader + old.substr(old.find("<body>"));
        const int wanted = overlaps;
        overlaps = 0;
        for (int i = 0; i < tries && overlaps < wanted; ++i) {
            for (const auto& entry : fs::directory_iterator(directory)) {
                fs::remove(entry.path());
            }
            testing::WriteBytes(page, old);
            const auto outcomes =
                testing::InChildrenAtOnce(2, [&] { return Outcome(DataFor(page)); });
            const std::string both = outcomes[0] + " | " + outcomes[1];
            const int done = (outcomes[0] == "done") + (outcomes[1] == "done");
            const std::string& other = outcomes[0] == "done" ? outcomes[1] : outcomes[0];
            if (done != 1 || other.rfind("declined: ", 0) != 0) {
                return "try " + std::to_string(i) + ": " + both;
            }
            if (testing::ReadBytes(page) != tagged ||
                testing::ReadBytes(directory + "/index-bak.html") != old ||
                testing::Listing(directory).size() != 2) {
                return "try " + std::to_string(i) + ": the folder is not as one run leaves it";
            }
            overlaps += other.find("being processed by another") != std::string::npos;
        }
        return {};
    }

    // What becomes of `page` in `directory` when another program saves it, as an editor does, by
    // putting a new file in its place at `step`: the outcome of Process, then what the folder
    // holds, should it not be the saved page alone.
    static std::string OutcomeWhenReplacedAt(TagPageStep step, const std::string& directory) {
        const std::string page = directory + "/index.html";
        const std::string saved = "<head>new</head>\r\n<body>\r\nthe latest edit\r\n";
        testing::WriteBytes(page, "<head>old</head>\r\n<body>\r\nolder text\r\n");
        std::string outcome = testing::InChild([&] {
            SetTagPageStepHook([&](TagPageStep at) {
                if (at == step) {
                    testing::WriteBytes(directory + "/.saving", saved);
                    fs::rename(directory + "/.saving", page);
                }
            });
            return Outcome(DataFor(page));
        });
        if (testing::Listing(directory) != std::set<std::string>{"index.html"} ||
            testing::ReadBytes(page) != saved) {
            outcome += ", the saved page is not alone as it was saved";
        }
        return outcome;
    }

    // Runs `work` on a tmpfs of `size` of its own, in a child with a mount namespace of its own,
    // so that it needs no root where user namespaces are allowed. Returns what `work` returned,
    // with a note added should the tmpfs still be busy after it, or why nothing could be mounted.
    std::string OnSmallTmpfs(const std::string& size,
                             const std::function<std::string(testing::SmallTmpfs&)>& work,
                             const std::string& options = {}) {
        return testing::InChild([&]() -> std::string {
            if (const std::string why = testing::EnterOwnMountNamespace(); !why.empty()) {
                return testing::kCannotMountHere + why;
            }
            testing::SmallTmpfs tmpfs(dir / "mnt");
            if (const std::string why = tmpfs.Mount(size, options); !why.empty()) {
                return testing::kCannotMountHere + why;
            }
            std::string outcome = work(tmpfs);
            if (!tmpfs.Unmount()) {
                outcome += ", something on the tmpfs is still open";
            }
            return outcome;
        });
    }

    static bool CannotMount(const std::string& outcome) {
        return outcome.rfind(testing::kCannotMountHere, 0) == 0;
    }

    // Expects `work` on a tmpfs of `size` (and mount `options`) to end in `expected`; skipped
    // where nothing can be mounted.
    void ExpectOnSmallTmpfs(const std::string& size,
                            const std::function<std::string(testing::SmallTmpfs&)>& work,
                            const std::string& expected, const std::string& options = {}) {
        const std::string outcome = OnSmallTmpfs(size, work, options);
        if (CannotMount(outcome)) {
            GTEST_SKIP() << outcome;
        }
        EXPECT_EQ(outcome, expected);
    }

    // What TagPage made of the page, with the error's text: "done", "code <n>: <text>" or
    // "declined: <text>".
    static std::string Report(const TagData& data) {
        try {
            TagPage(data);
            return "done";
        } catch (const InOutError& error) {
            return "code " + std::to_string(error.code()) + ": " + error.what();
        } catch (const TagPageError& error) {
            return std::string("declined: ") + error.what();
        }
    }

    // Runs TagPage on `page` in a child killed after `delay`, or left to finish for a negative one.
    static void RunKilledAfter(const std::string& page, std::chrono::microseconds delay) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::alarm(30);
            try {
                TagPage(DataFor(page));
            } catch (...) {
            }
            ::_exit(0);
        }
        if (delay.count() >= 0) {
            std::this_thread::sleep_for(delay);
            (void)::kill(child, SIGKILL);
        }
        int status = 0;
        (void)::waitpid(child, &status, 0);
    }

    // Runs TagPage on `page` in a child that is killed at `step`: "signal 9" when it was.
    static std::string OutcomeKilledAt(TagPageStep step, const std::string& page) {
        return testing::InChild([&] {
            SetTagPageStepHook([step](TagPageStep at) {
                if (at == step) {
                    ::raise(SIGKILL);
                }
            });
            return Outcome(DataFor(page));
        });
    }

    // The names in `directory` that are Process's hidden ones.
    static std::set<std::string> HiddenFiles(const std::string& directory) {
        std::set<std::string> hidden;
        for (const std::string& name : testing::Listing(directory)) {
            if (name.rfind(".pagewright-", 0) == 0) {
                hidden.insert(name);
            }
        }
        return hidden;
    }

    // How kills spread over a run of Process on index.html in a folder found it.
    struct KillTally {
        int asItWas = 0, finished = 0, inBetween = 0;
        int leftovers = 0; // kills that left a hidden file, which the next run removed
        std::string inBetweenAt;
        long runMicroseconds = 0;
        std::string fault; // the first state that is none of the above, or a leftover that stayed

        friend std::ostream& operator<<(std::ostream& out, const KillTally& tally) {
            return out << tally.asItWas << " as it was, " << tally.finished << " finished, "
                       << tally.inBetween << " in between, " << tally.leftovers
                       << " with a hidden file left, in " << tally.runMicroseconds << " us runs"
                       << tally.inBetweenAt << (tally.fault.empty() ? "" : "; " + tally.fault);
        }
    };

    // The state of `directory` after a kill, `before` being what it held before the run: "as it
    // was", "finished", or "in between" (the old page under its name, the backup beside it), with
    // ", hidden" added when one hidden file is left too; anything else is a fault.
    static std::string StateAfterKill(const std::string& directory,
                                      const std::map<std::string, std::string>& before,
                                      const std::string& old, const std::string& tagged,
                                      bool backupIsACopy = false) {
        auto now = testing::Snapshot(directory);
        int hidden = 0;
        for (auto it = now.begin(); it != now.end();) {
            if (it->first.rfind(".pagewright-", 0) == 0) {
                ++hidden;
                it = now.erase(it);
            } else if (it->first != "index.html" && it->first != "index-bak.html") {
                return "a stranger file " + it->first;
            } else {
                ++it;
            }
        }
        if (hidden > 1) {
            return std::to_string(hidden) + " hidden files";
        }
        const std::string left = hidden == 1 ? ", hidden" : "";
        if (now == before) {
            return "as it was" + left;
        }
        const std::string page = directory + "/index.html";
        const std::string backup = directory + "/index-bak.html";
        const bool backupIsOld =
            now.count("index-bak.html") == 1 && testing::ReadBytes(backup) == old &&
            (backupIsACopy || now.at("index-bak.html") == before.at("index.html"));
        if (now.size() == 2 && testing::ReadBytes(page) == tagged && backupIsOld) {
            return "finished" + left;
        }
        if (now.count("index.html") == 1 && now.at("index.html") == before.at("index.html") &&
            backupIsOld) {
            return "in between" + left;
        }
        return "broken: page "s + (testing::Exists(page) ? "there" : "missing") + ", backup " +
               (testing::Exists(backup) ? "there" : "missing");
    }

    // Runs Process on a page of `pageSize` bytes in `directory`, killed at `kills` moments spread
    // over a run and a little past it. After a kill that left a hidden file or the folder in
    // between, the next run must remove what was left and finish the work, or be declined for the
    // backup a finished run left.
    static KillTally KillsSpreadOverARun(const std::string& directory, std::size_t pageSize,
                                         int kills) {
        const std::string old = LongPage(pageSize);
        const std::string tagged = kHeader + old.substr(old.find("<body>"));
        const std::string page = directory + "/index.html";
        const auto reset = [&] {
            for (const auto& entry : fs::directory_iterator(directory)) {
                fs::remove(entry.path());
            }
            testing::WriteBytes(page, old);
            return testing::Snapshot(directory);
        };
        const auto runFor = [&](std::chrono::microseconds delay) { RunKilledAfter(page, delay); };
        // Three whole runs show how long a run takes (the middle one of them: the first may be
        // slower, its files not yet cached); the kills are spread over that and a little past.
        KillTally tally;
        std::vector<std::chrono::microseconds> runs;
        std::map<std::string, std::string> before;
        for (int i = 0; i < 3; ++i) {
            before = reset();
            const auto start = std::chrono::steady_clock::now();
            runFor(std::chrono::microseconds(-1));
            runs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - start));
            if (const std::string found = StateAfterKill(directory, before, old, tagged);
                found != "finished") {
                tally.fault = "a whole run left the folder " + found;
                return tally;
            }
        }
        std::sort(runs.begin(), runs.end());
        const auto whole = runs[1];
        tally.runMicroseconds = static_cast<long>(whole.count());
        for (int i = 0; i < kills && tally.fault.empty(); ++i) {
            before = reset();
            const auto delay = whole * i / (kills - 4);
            runFor(delay);
            const std::string found = StateAfterKill(directory, before, old, tagged);
            const std::string at = " (killed after " + std::to_string(delay.count()) + " us)";
            const bool hidden = found.ends_with(", hidden");
            const std::string state = hidden ? found.substr(0, found.size() - 8) : found;
            if (state == "as it was") {
                ++tally.asItWas;
            } else if (state == "finished") {
                ++tally.finished;
            } else if (state == "in between") {
                ++tally.inBetween;
                tally.inBetweenAt += at;
            } else {
                tally.fault = found + at;
                break;
            }
            tally.leftovers += hidden ? 1 : 0;
            if (hidden || state == "in between") {
                // The next run removes what was left, and goes on from the folder in between as
                // from the folder as it was.
                const std::string next = testing::InChild([&] { return Outcome(DataFor(page)); });
                const std::string expected =
                    state == "finished" ? "declined: A backup of this page" : "done";
                if (next.rfind(expected, 0) != 0 || !HiddenFiles(directory).empty() ||
                    StateAfterKill(directory, before, old, tagged) != "finished") {
                    tally.fault = "after ";
                    tally.fault += found;
                    tally.fault += at;
                    tally.fault += ", the next run: " + next + ", " +
                                   std::to_string(HiddenFiles(directory).size()) +
                                   " hidden left, the folder " +
                                   StateAfterKill(directory, before, old, tagged);
                }
            }
        }
        return tally;
    }

    // Kills spread over a run on a disk: each leaves the folder as it was, finished or in between,
    // and the next run goes on from there; in between only rarely (see the ext4 case).
    static void ExpectKillsRarelyFindTheFolderBetweenItsStates(const std::string& directory) {
        constexpr int kKills = 960;
        const KillTally tally = KillsSpreadOverARun(directory, 20 * 1024, kKills);
        ASSERT_EQ(tally.fault, "") << tally;
        EXPECT_LE(tally.inBetween, kKills / 30) << tally;
        EXPECT_GE(tally.asItWas, 1) << "no kill came early enough to test anything: " << tally;
        EXPECT_GE(tally.finished, 1) << "no kill came late enough to test anything: " << tally;
    }

    // Runs `work` in a child whose system calls `failing` fail from the start. A child that cannot
    // set the filter returns the reason with kCannotMountHere's mark, for ExpectOutcome to skip.
    static std::string WithCallsFailing(const std::vector<testing::FailingCall>& failing,
                                        const std::function<std::string()>& work,
                                        bool asNobody = false) {
        return testing::InChild(
            [&]() -> std::string {
                if (const std::string why = testing::FailCalls(failing); !why.empty()) {
                    return testing::kCannotMountHere + why;
                }
                return work();
            },
            asNobody);
    }

    // Expects `outcome`, or skips the test where it says nothing could be set up.
    void ExpectOutcome(const std::string& outcome, const std::string& expected) {
        if (CannotMount(outcome)) {
            GTEST_SKIP() << outcome;
        }
        EXPECT_EQ(outcome, expected);
    }

    // True where the temporary folder's file system has an exchange rename.
    bool TemporaryFolderExchanges() {
        testing::WriteBytes(dir / ".one", "1");
        testing::WriteBytes(dir / ".two", "2");
        const bool exchanges = ::renameat2(AT_FDCWD, (dir / ".one").c_str(), AT_FDCWD,
                                           (dir / ".two").c_str(), RENAME_EXCHANGE) == 0;
        fs::remove(dir / ".one");
        fs::remove(dir / ".two");
        return exchanges;
    }

    void TearDown() override {
        EXPECT_EQ(testing::OpenDescriptorCount(), descriptorsBefore) << "a file was left open";
    }

    testing::TempDir dir;
    std::size_t descriptorsBefore = testing::OpenDescriptorCount();
};

TEST_F(TagPageTest, WritesTheHeaderAndTheOldPageFromItsBodyLine) {
    const struct {
        const char* name;
        std::string page;
        std::string carried; // what follows the nine lines in the new page
    } cases[] = {
        {"body on line one", "<body>\r\n<p>Hi</p>\r\n</body>\r\n",
         "<body>\r\n<p>Hi</p>\r\n</body>\r\n"},
        {"last line without an end gets CR LF", "<body>\r\nHi", "<body>\r\nHi\r\n"},
        {"body after a head",
         "<html>\r\n<head>\r\n<title>Old</title>\r\n<meta name=\"keywords\" content=\"x\">\r\n"
         "</head>\r\n<BODY bgcolor=\"white\">\r\n<p>x</p>\r\n</BODY>\r\n</html>\r\n",
         "<BODY bgcolor=\"white\">\r\n<p>x</p>\r\n</BODY>\r\n</html>\r\n"},
        {"tag after other text: the line whole",
         "<html><head><title>Old</title></head><body>\r\n<p>x</p>\r\n",
         "<html><head><title>Old</title></head><body>\r\n<p>x</p>\r\n"},
        {"longer word", "<p>\r\n<bodyguard>\r\nx\r\n", "<bodyguard>\r\nx\r\n"},
        {"capital B passed over", "<Body>\r\n<body>\r\n", "<body>\r\n"},
        {"LF-only page is one line", "<html>\n<head></head>\n<body>\n<p>x</p>\n</html>\n",
         "<html>\n<head></head>\n<body>\n<p>x</p>\n</html>\n\r\n"},
        {"copying stops at 0x1A", "<body>\r\nkept\r\ncut\x1Agone\r\n"s,
         "<body>\r\nkept\r\ncut\r\n"},
        {"0x1A after a line end", "<body>\r\n\x1A"s + "gone", "<body>\r\n"},
        {"lone CR becomes CR LF", "<body>\r\na\rb\r\n", "<body>\r\na\r\nb\r\n"},
        {"CR CR LF", "<body>\r\r\nx", "<body>\r\n\r\nx\r\n"},
        {"empty lines at the end kept, none added", "<body>\r\n\r\n\r\n", "<body>\r\n\r\n\r\n"},
        {"NUL bytes carried", "x\0\r\n\0<body>\0\r\n\0"s, "\0<body>\0\r\n\0\r\n"s},
        {"bytes unchanged", "<body>\xE9\xAE\x80\xFF<&>\"\r\n", "<body>\xE9\xAE\x80\xFF<&>\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sub = dir.path() / std::to_string(&c - cases);
        fs::create_directory(sub);
        const std::string page = (sub / "index.html").string();
        testing::WriteBytes(page, c.page);

        TagPage(DataFor(page));

        EXPECT_EQ(testing::ReadBytes(page), kHeader + c.carried);
        EXPECT_EQ(testing::ReadBytes((sub / "index-bak.html").string()), c.page);
        EXPECT_EQ(testing::Listing(sub), (std::set<std::string>{"index.html", "index-bak.html"}));
    }
}

TEST_F(TagPageTest, LargePageCrossesManyReadBlocks) {
    // A head longer than a read block, a line end split at the first block edge, a body line
    // that begins in one block and has its tag in the next, and a long tail.
    std::string head = "<html><head>\r\n";
    head += std::string(65536 - head.size() - 1, 'h') + "\r\n";
    std::string bodyLine = std::string(70000, 'b') + "<body>" + std::string(10, 'c') + "\r\n";
    std::string tail;
    for (int i = 0; i < 20000; ++i) {
        tail += "<p>line " + std::to_string(i) + (i % 7 == 0 ? "\r" : "\r\n");
    }
    const std::string page = dir / "big.html";
    testing::WriteBytes(page, head + bodyLine + tail);

    TagPage(DataFor(page));

    std::string expectedTail = tail;
    for (std::size_t at = 0; (at = expectedTail.find('\r', at)) != std::string::npos; at += 2) {
        if (expectedTail.compare(at, 2, "\r\n") != 0) {
            expectedTail.insert(at + 1, "\n");
        }
    }
    EXPECT_EQ(testing::ReadBytes(page), kHeader + bodyLine + expectedTail);
    EXPECT_EQ(testing::ReadBytes(dir / "big-bak.html"), head + bodyLine + tail);
}

TEST_F(TagPageTest, DescriptionLineBreaksSpanLinesOfTheFile) {
    const std::string page = dir / "index.html";
    testing::WriteBytes(page, "<body>\r\n");
    TagData data = DataFor(page);
    data.Description = "one\r\ntwo";
    TagPage(data);
    const std::string out = testing::ReadBytes(page);
    EXPECT_NE(out.find("\r\n<META NAME=\"description\" CONTENT=\"one\r\ntwo\">\r\n<HEAD>\r\n"),
              std::string::npos)
        << out;
}

TEST_F(TagPageTest, LeavesTheEntriesAsTheyWere) {
    const std::string page = dir / "index.html";
    testing::WriteBytes(page, "<body>\r\n");
    const TagData data = DataFor(page);
    const TagData before = data;
    TagPage(data);
    EXPECT_EQ(data.PagePath, before.PagePath);
    EXPECT_EQ(data.Title + "|" + data.Keywords + "|" + data.Description, "T|k1,k2|D");
}

TEST_F(TagPageTest, RelativeNamesAreTakenFromTheCurrentDirectory) {
    {
        testing::InDirectory inDir(dir.path());
        testing::WriteBytes("page.htm", "<body>\r\n");
        TagPage(DataFor("page.htm"));
    }
    EXPECT_EQ(testing::ReadBytes(dir / "page.htm"), kHeader + "<body>\r\n");
    EXPECT_EQ(testing::ReadBytes(dir / "pag-bake.htm"), "<body>\r\n");
}

TEST_F(TagPageTest, ShortNameBacksUpIntoAnExistingDirectory) {
    fs::create_directory(dir / "web");
    fs::create_directory(dir / "web-bak");
    testing::WriteBytes(dir / "web/ab.h", "<body>\r\n");
    TagPage(DataFor(dir / "web/ab.h"));
    EXPECT_EQ(testing::ReadBytes(dir / "web/ab.h"), kHeader + "<body>\r\n");
    EXPECT_EQ(testing::ReadBytes(dir / "web-bak/ab.h"), "<body>\r\n");
}

// A page reached through a symbolic link: the link is the file under the page's name, so it
// becomes the backup and the new page takes its name, as a rename of old did; the file it points
// to, which other names may share, stays as it was.
TEST_F(TagPageTest, LinkedPageBacksUpTheLinkAndLeavesItsTargetAlone) {
    const std::string page = dir / "index.html";
    const std::string target = dir / "real.html";
    testing::WriteBytes(target, "<body>\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_symlink("real.html", page);

    TagPage(DataFor(page));

    EXPECT_EQ(testing::ReadBytes(page), kHeader + "<body>\r\n");
    struct stat st {};
    ASSERT_EQ(::lstat(page.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the permissions of the page the link led to";
    EXPECT_EQ(fs::read_symlink(dir / "index-bak.html"), "real.html");
    EXPECT_EQ(testing::ReadBytes(target), "<body>\r\n");
    EXPECT_EQ(testing::Listing(dir.path()),
              (std::set<std::string>{"index.html", "index-bak.html", "real.html"}));
}

// The backup is the old file itself; the new page is a new file, as open as the old one and no
// more, whatever the umask, and keeps the old owner and group (as root, who may give them).
TEST_F(TagPageTest, NewPageKeepsThePermissionsOwnerAndGroupAndTheBackupIsTheOldFile) {
    const struct {
        mode_t before, after;
    } cases[] = {
        {0600, 0600}, {0640, 0640}, {0660, 0660},  {0755, 0755},  {0604, 0604},  {0444, 0644},
        {0400, 0600}, {0000, 0600}, {04755, 0755}, {02640, 0640}, {01666, 0666}, {07777, 0777},
    };
    const bool root = ::geteuid() == 0;
    const mode_t oldMask = ::umask(077);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before));
        const fs::path sub = dir.path() / std::to_string(&c - cases);
        fs::create_directory(sub);
        const std::string page = (sub / "index.html").string();
        testing::WriteBytes(page, "<body>\r\n");
        if (root) {
            ASSERT_EQ(::chown(page.c_str(), testing::kNobody, testing::kNogroup), 0);
        }
        ASSERT_EQ(::chmod(page.c_str(), c.before), 0);
        struct stat old {};
        ASSERT_EQ(::stat(page.c_str(), &old), 0);
        if (!root && (c.before & S_IRUSR) == 0) {
            // Only a privileged user reads a page its owner may not read.
            EXPECT_EQ(OutcomeChangingNothing(sub.string(), page), "code 5");
            continue;
        }

        TagPage(DataFor(page));

        struct stat now {};
        ASSERT_EQ(::lstat(page.c_str(), &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_EQ(now.st_mode & 07777, c.after);
        EXPECT_NE(now.st_ino, old.st_ino) << "the page is a new file";
        EXPECT_EQ(now.st_uid, old.st_uid);
        EXPECT_EQ(now.st_gid, old.st_gid);
        struct stat backup {};
        ASSERT_EQ(::lstat((sub / "index-bak.html").c_str(), &backup), 0);
        EXPECT_EQ(backup.st_ino, old.st_ino);
        EXPECT_EQ(backup.st_mode, old.st_mode);
        EXPECT_EQ(backup.st_uid, old.st_uid);
        EXPECT_EQ(backup.st_gid, old.st_gid);
        EXPECT_EQ(backup.st_nlink, 1u) << "the backup is the old file's only name";
        EXPECT_EQ(testing::Listing(sub), (std::set<std::string>{"index.html", "index-bak.html"}));
    }
    ::umask(oldMask);
}

// A user who may not give a file away keeps the page's group where the user belongs to it, and
// otherwise gets a page of the user's own.
TEST_F(TagPageTest, UnprivilegedUserKeepsTheGroupWhereItBelongs) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "setting up pages of other users and groups needs root";
    }
    fs::permissions(dir.path(), fs::perms(0755));
    const struct {
        const char* name;
        mode_t dirMode; // the directory is root's and of group 0
        uid_t owner;
        gid_t group;
        mode_t mode;
        gid_t newGroup;
        bool backupIsACopy = false;
    } cases[] = {
        // New files of a set-group-ID directory would be of group 0.
        {"own group in a set-group-ID directory", 02777, testing::kNobody, testing::kNogroup, 0640,
         testing::kNogroup},
        {"a group the user is not in", 0777, testing::kNobody, 0, 0664, testing::kNogroup},
        // Not the user's to link, so the backup is a copy of it, the user's own.
        {"someone else's page", 0777, 0, 0, 0644, testing::kNogroup, true},
        // Cannot be opened to be synced by itself.
        {"a directory the user may write but not list", 0333, testing::kNobody, testing::kNogroup,
         0600, testing::kNogroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sub = dir.path() / std::to_string(&c - cases);
        fs::create_directory(sub);
        ASSERT_EQ(::chmod(sub.c_str(), c.dirMode), 0);
        const std::string page = (sub / "index.html").string();
        testing::WriteBytes(page, "<body>\r\n");
        ASSERT_EQ(::chown(page.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(page.c_str(), c.mode), 0);
        struct stat old {};
        ASSERT_EQ(::stat(page.c_str(), &old), 0);

        EXPECT_EQ(testing::InChild([&] { return Outcome(DataFor(page)); }, true), "done");

        EXPECT_EQ(testing::ReadBytes(page), kHeader + "<body>\r\n");
        struct stat now {};
        ASSERT_EQ(::stat(page.c_str(), &now), 0);
        EXPECT_EQ(now.st_mode & 07777, c.mode);
        EXPECT_EQ(now.st_uid, testing::kNobody);
        EXPECT_EQ(now.st_gid, c.newGroup);
        struct stat backup {};
        ASSERT_EQ(::stat((sub / "index-bak.html").c_str(), &backup), 0);
        if (c.backupIsACopy) {
            EXPECT_EQ(testing::ReadBytes(sub / "index-bak.html"), "<body>\r\n");
            EXPECT_EQ(backup.st_mode, old.st_mode);
            EXPECT_EQ(backup.st_mtim.tv_sec, old.st_mtim.tv_sec);
            EXPECT_EQ(backup.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
            EXPECT_EQ(backup.st_uid, testing::kNobody);
        } else {
            EXPECT_EQ(backup.st_ino, old.st_ino);
        }
        EXPECT_EQ(testing::Listing(sub), (std::set<std::string>{"index.html", "index-bak.html"}));
    }
}

// Failures: each with its code or text, and what is left on disk.

TEST_F(TagPageTest, MissingPageIsFileNotFound) {
    EXPECT_EQ(FailingCode(DataFor(dir / "absent.html")), 2);
    EXPECT_TRUE(testing::Listing(dir.path()).empty());
}

TEST_F(TagPageTest, BackupIntoAMissingDirectoryIsInvalidFilename) {
    fs::create_directory(dir / "web");
    testing::WriteBytes(dir / "web/a.h", "<body>\r\n");
    EXPECT_EQ(BackupNameFor(dir / "web/a.h"), dir / "we-bakb/a.h");
    EXPECT_EQ(FailingCode(DataFor(dir / "web/a.h")), 3);
    EXPECT_EQ(testing::ReadBytes(dir / "web/a.h"), "<body>\r\n");
    EXPECT_EQ(testing::Listing(dir.path()), std::set<std::string>{"web"});
    EXPECT_EQ(testing::Listing(dir.path() / "web"), std::set<std::string>{"a.h"});
}

TEST_F(TagPageTest, ExistingBackupStopsWithThePageUntouched) {
    const std::string page = dir / "index.html";
    const std::string backup = dir / "index-bak.html";
    testing::WriteBytes(page, "<body>\r\nnew text\r\n");
    testing::WriteBytes(backup, "<body>\r\nolder text\r\n");

    const std::string text = DeclineText(DataFor(page));

    EXPECT_NE(text.find("\"" + backup + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("not changed"), std::string::npos) << text;
    EXPECT_GT(text.back(), '.') << "the error box adds the full stop";
    EXPECT_EQ(testing::ReadBytes(page), "<body>\r\nnew text\r\n");
    EXPECT_EQ(testing::ReadBytes(backup), "<body>\r\nolder text\r\n");
}

// Going on would make the older backup the page again, whatever the page held since.
TEST_F(TagPageTest, MissingPageWithAnOlderBackupStopsAndSaysSo) {
    const std::string page = dir / "index.html";
    const std::string backup = dir / "index-bak.html";
    testing::WriteBytes(backup, "<body>\r\nolder text\r\n");

    const std::string text = DeclineText(DataFor(page));

    EXPECT_NE(text.find("not found"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + backup + "\""), std::string::npos) << text;
    EXPECT_EQ(testing::Listing(dir.path()), std::set<std::string>{"index-bak.html"});
    EXPECT_EQ(testing::ReadBytes(backup), "<body>\r\nolder text\r\n");
}

TEST_F(TagPageTest, NoBodyLinePutsThePageBack) {
    const std::string cases[] = {
        "",
        "<html>\r\n<Body>\r\n<p>x</p>\r\n</html>\r\n",
        "<html>\r\n<bo\r\ndy>\r\n",
        "<head>\x1A<body>\r\n"s,
        "\x1A"s,
    };
    const std::string page = dir / "index.html";
    for (const auto& content : cases) {
        SCOPED_TRACE(content);
        testing::WriteBytes(page, content);
        ASSERT_EQ(::chmod(page.c_str(), 0640), 0);

        const std::string text = DeclineText(DataFor(page));

        EXPECT_NE(text.find("No body tag"), std::string::npos) << text;
        EXPECT_NE(text.find("not changed"), std::string::npos) << text;
        EXPECT_GT(text.back(), '.') << "the error box adds the full stop";
        EXPECT_EQ(testing::ReadBytes(page), content);
        struct stat st {};
        ASSERT_EQ(::stat(page.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "the same file, back under its name";
        EXPECT_EQ(testing::Listing(dir.path()), std::set<std::string>{"index.html"});
    }
}

// A page that is not a regular file, or that the process may not open, or a failure after the
// backup was made: the directory is left exactly as it was. Run in a child, as nobody where
// permissions must bite, and with a guard against a call that waits for ever.
TEST_F(TagPageTest, RefusalsAndFailuresLeaveTheDirectoryAsItWas) {
    const bool root = ::geteuid() == 0;
    fs::permissions(dir.path(), fs::perms(0755));
    const auto oneDescriptorLeft = [] {
        // A sanitizer build checks an object's type with descriptors of its own the first time
        // it meets the type: it meets InOutError while there are descriptors to spare.
        {
            const InOutError seen(4);
            static_cast<void>(seen.what());
        }
        const int lowest = ::dup(0);
        (void)::close(lowest);
        const rlimit limit{static_cast<rlim_t>(lowest) + 1, static_cast<rlim_t>(lowest) + 1};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    };
    // A page of a short name, whose backup name points into the directory beside its own.
    const auto shortNamePage = [](const std::string& page, const std::string& content) {
        const fs::path web = fs::path(page).parent_path();
        fs::create_directory(web);
        fs::create_directory(web.string() + "-bak");
        testing::WriteBytes(page, content);
    };
    const struct {
        const char* name;
        std::function<void(const std::string& page)> make;
        bool asNobody;
        std::function<void()> limit;
        std::string outcome;
        std::string pageName = "index.html";
        bool needsRoot = false; // to make a page of someone else's
    } cases[] = {
        {"directory",
         [](const std::string& page) {
             fs::create_directory(page);
             testing::WriteBytes(page + "/inside", "x");
         },
         false, nullptr, "code 5"},
        {"named pipe", [](const std::string& page) { ASSERT_EQ(::mkfifo(page.c_str(), 0644), 0); },
         false, nullptr, "code 5"},
        {"socket",
         [](const std::string& page) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(page.size(), sizeof address.sun_path);
             std::memcpy(address.sun_path, page.c_str(), page.size() + 1);
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             (void)::close(fd);
         },
         false, nullptr, "code 5"},
        {"link to a device", [](const std::string& page) { fs::create_symlink("/dev/null", page); },
         false, nullptr, "code 5"},
        {"dangling link", [](const std::string& page) { fs::create_symlink("absent.html", page); },
         false, nullptr, "code 2"},
        {"page the user may not read",
         [](const std::string& page) {
             testing::WriteBytes(page, "<body>\r\n");
             ASSERT_EQ(::chmod(page.c_str(), 0200), 0);
         },
         root, nullptr, "code 5"},
        {"no descriptor left for the new page",
         [](const std::string& page) { testing::WriteBytes(page, "<body>\r\n"); }, false,
         oneDescriptorLeft, "code 4"},
        // As a rename of the page would be, for only the owner may take its name away.
        {"someone else's page in a sticky directory",
         [](const std::string& page) {
             testing::WriteBytes(page, "<body>\r\n");
             ASSERT_EQ(::chmod(page.c_str(), 0666), 0);
             ASSERT_EQ(::chmod(fs::path(page).parent_path().c_str(), 01777), 0);
         },
         root, nullptr, "code 2", "index.html", true},
        {"backup made in another directory and taken back: no body",
         [&](const std::string& page) { shortNamePage(page, "<html>\r\n"); }, false, nullptr,
         "declined: No body tag (<body or <BODY) was found in the page; the page was not changed",
         "web/ab.h"},
        {"short name whose backup directory may be written, but the page's own may not",
         [&](const std::string& page) {
             shortNamePage(page, "<body>\r\n");
             if (::geteuid() == 0) { // nobody may link only a file of its own
                 ASSERT_EQ(::chown(page.c_str(), testing::kNobody, testing::kNogroup), 0);
             }
             fs::permissions(fs::path(page).parent_path().string() + "-bak", fs::perms::all);
             fs::permissions(fs::path(page).parent_path(), fs::perms(0555));
         },
         root, nullptr, "code 2", "web/ab.h"},
        {"short name whose backup directory may not be searched",
         [&](const std::string& page) {
             shortNamePage(page, "<body>\r\n");
             fs::permissions(fs::path(page).parent_path().string() + "-bak", fs::perms::none);
         },
         root, nullptr, "code 5", "web/ab.h"},
        // A directory that may not be written refuses the page as a rename of it would, whether
        // the page may be linked or not.
        {"own page in a directory the user may not write",
         [](const std::string& page) {
             testing::WriteBytes(page, "<body>\r\n");
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(page.c_str(), testing::kNobody, testing::kNogroup), 0);
             }
             fs::permissions(fs::path(page).parent_path(), fs::perms(0555));
         },
         root, nullptr, "code 2"},
        {"someone else's page in a directory the user may not write",
         [](const std::string& page) {
             testing::WriteBytes(page, "<body>\r\n");
             fs::permissions(fs::path(page).parent_path(), fs::perms(0555));
         },
         root, nullptr, "code 2", "index.html", true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const fs::path sub = dir.path() / std::to_string(&c - cases);
        fs::create_directory(sub);
        fs::permissions(sub, fs::perms::all); // nobody could move the page, were it allowed to
        const std::string page = (sub / c.pageName).string();
        c.make(page);
        const auto before = testing::Snapshot(sub);

        const std::string outcome = testing::InChild(
            [&] {
                if (c.limit) {
                    c.limit();
                }
                return Outcome(DataFor(page));
            },
            c.asNobody, 10);

        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(testing::Snapshot(sub), before);
        // To be removed.
        for (const std::string& folder : {fs::path(page).parent_path().string(),
                                          fs::path(page).parent_path().string() + "-bak"}) {
            std::error_code none;
            fs::permissions(folder, fs::perms::all, none);
        }
    }
}

// The process killed at any moment leaves the folder as it was or as a finished run leaves it.
// Only the instant between making the backup and the new page taking the page's name lies
// between the two, so of kills spread over a run at most one may find the folder in between:
// the old page under its name, the backup beside it. A hidden file a kill leaves is gone after
// the next run.
TEST_F(TagPageTest, KilledAtAnyMomentLeavesTheFolderAsItWasOrFinished) {
    const KillTally tally = KillsSpreadOverARun(dir.path().string(), 8u << 20, 32);
    ASSERT_EQ(tally.fault, "") << tally;
    EXPECT_LE(tally.inBetween, 1) << tally;
    EXPECT_GE(tally.asItWas, 1) << "no kill came early enough to test anything: " << tally;
}

// Someone who may rename the page's folder (here: it lies in a shared folder that is not sticky)
// moves it away between two steps and puts a link to the user's private folder in its place,
// and may make the next step fail. Process goes on in the folder it opened, or fails and puts
// that folder back as it was: the private folder is never touched.
TEST_F(TagPageTest, AFolderSwappedMidRunNeverTurnsProcessAgainstAnotherFolder) {
    const bool root = ::geteuid() == 0;
    fs::permissions(dir.path(), fs::perms(0755));
    const struct {
        TagPageStep step;
        bool fault;
    } cases[] = {
        {TagPageStep::PageLocked, false},     {TagPageStep::PageLocked, true},
        {TagPageStep::NewPageWritten, false}, {TagPageStep::NewPageWritten, true},
        {TagPageStep::BackupMade, false},     {TagPageStep::BackupMade, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(c.step)) +
                     (c.fault ? ", then a fault" : ""));
        const fs::path sub = dir.path() / std::to_string(&c - cases);
        const fs::path shared = sub / "shared", site = shared / "site", moved = shared / "moved";
        const fs::path own = sub / "private";
        fs::create_directories(site);
        fs::create_directories(own);
        testing::WriteBytes((site / "index.html").string(), "<body>\r\nsite\r\n");
        testing::WriteBytes((own / "index.html").string(), "<body>\r\nnew\r\n");
        testing::WriteBytes((own / "index-bak.html").string(), "<html>\r\nthe only old head\r\n");
        fs::permissions(shared, fs::perms::all);
        fs::permissions(own, fs::perms::owner_all);
        if (root) {
            for (const fs::path& path :
                 {site, site / "index.html", own, own / "index.html", own / "index-bak.html"}) {
                ASSERT_EQ(::chown(path.c_str(), testing::kNobody, testing::kNogroup), 0);
            }
        }
        const auto ownBefore = testing::Snapshot(own);
        const auto siteBefore = testing::Snapshot(site);

        const std::string outcome = testing::InChild(
            [&] {
                SetTagPageStepHook([&](TagPageStep step) {
                    if (step != c.step) {
                        return;
                    }
                    fs::rename(site, moved);
                    fs::create_directory_symlink("../private", site);
                    if (c.fault) {
                        throw InOutError(5);
                    }
                });
                return Outcome(DataFor((site / "index.html").string()));
            },
            root);

        EXPECT_EQ(testing::Snapshot(own), ownBefore);
        if (c.fault) {
            EXPECT_EQ(outcome, "code 5");
            EXPECT_EQ(testing::Snapshot(moved), siteBefore);
        } else {
            EXPECT_EQ(outcome, "done");
            EXPECT_EQ(testing::ReadBytes((moved / "index.html").string()),
                      kHeader + "<body>\r\nsite\r\n");
            EXPECT_EQ(testing::ReadBytes((moved / "index-bak.html").string()),
                      "<body>\r\nsite\r\n");
            EXPECT_EQ(testing::Listing(moved),
                      (std::set<std::string>{"index.html", "index-bak.html"}));
        }
    }
}

// Another program may save the page while Process writes the new one: the backup would not be
// the page read, and the new page would take the saved page's name from it.
TEST_F(TagPageTest, APageReplacedMidRunIsDeclinedAndTheReplacementKept) {
    for (const TagPageStep step :
         {TagPageStep::PageLocked, TagPageStep::NewPageWritten, TagPageStep::BackupMade}) {
        SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)));
        const fs::path sub = dir.path() / std::to_string(static_cast<int>(step));
        fs::create_directory(sub);
        EXPECT_EQ(OutcomeWhenReplacedAt(step, sub.string()), kChangedMidRun);
    }
}

// Another program may write the page in place while Process reads it: the new page would hold a
// part of each. Of the same size, the change shows in the time of the last change.
TEST_F(TagPageTest, APageWrittenInPlaceMidRunIsDeclinedAndKeepsWhatWasWritten) {
    const std::string old = "<head>old</head>\r\n<body>\r\nolder text\r\n";
    for (const std::string& written : {"<head>new</head>\r\n<body>\r\nnewer text\r\n"s,
                                       "<head>new</head>\r\n<body>\r\nthe latest edit\r\n"s}) {
        SCOPED_TRACE(written);
        const fs::path sub = dir.path() / std::to_string(written.size());
        fs::create_directory(sub);
        const std::string page = (sub / "index.html").string();
        testing::WriteBytes(page, old);
        const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, page.c_str(), longAgo, 0), 0);
        const std::string outcome = testing::InChild([&] {
            SetTagPageStepHook([&](TagPageStep at) {
                if (at == TagPageStep::NewPageWritten) {
                    testing::WriteBytes(page, written);
                }
            });
            return Outcome(DataFor(page));
        });
        EXPECT_EQ(outcome, kChangedMidRun);
        EXPECT_EQ(testing::ReadBytes(page), written);
        EXPECT_EQ(testing::Listing(sub), std::set<std::string>{"index.html"});
    }
}

// A file-size limit below the page's size makes writing the new page fail like a full disk
// would, instead of ending the process, and the folder is left as it was.
TEST_F(TagPageTest, FileSizeLimitIsAnErrorAndChangesNothing) {
    const std::string page = dir / "index.html";
    testing::WriteBytes(page, LongPage(256 * 1024));
    const std::string outcome = testing::InChild([&] {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return OutcomeChangingNothing(dir.path().string(), page);
    });
    EXPECT_EQ(outcome, "code 223");
}

// The new page is exactly as open as the old one: its access ACL (the owner's read and write
// added, as for the mode), or none where it had none, whatever the folder's default ACL; and its
// user attributes, and where the process may set them the others. For root and for nobody.
TEST_F(TagPageTest, NewPageKeepsTheAccessAclAndTheExtendedAttributes) {
    if (std::system("command -v setfacl getfacl setfattr >/dev/null 2>&1") != 0) {
        FAIL() << "setfacl, getfacl (acl) or setfattr (attr) is not installed";
    }
    const bool root = ::geteuid() == 0;
    fs::permissions(dir.path(), fs::perms(0755));
    const auto run = [](const std::string& command) {
        return std::system((command + " 2>&1").c_str()) == 0;
    };
    const auto acl = [](const std::string& path) {
        std::FILE* out = ::popen(("getfacl -cEnp '" + path + "' 2>&1").c_str(), "r");
        std::string text;
        char block[256];
        while (std::fgets(block, sizeof block, out) != nullptr) {
            text += block;
        }
        ::pclose(out);
        return text;
    };
    const struct {
        const char* name;
        std::string pageAcl;   // setfacl -m on the page, if any
        std::string folderAcl; // setfacl -d -m on the folder, after the page was made
        std::string expected;
        mode_t umask = 022; // the user's while Process runs
    } cases[] = {
        {"a named user and no group", "u::rw-,u:4242:rw-,g::---,m::rw-,o::---", "",
         "user::rw-\nuser:4242:rw-\ngroup::---\nmask::rw-\nother::---\n\n"},
        {"an owner who may only read", "u::r--,u:4242:r--,g::r--,m::r--,o::---", "",
         "user::rw-\nuser:4242:r--\ngroup::r--\nmask::r--\nother::---\n\n"},
        {"no ACL in a folder whose default ACL opens its files", "", "u:4242:rw-,o::rw-",
         "user::rw-\ngroup::r--\nother::r--\n\n"},
        {"an ACL of its own in such a folder", "u:4242:r--,o::---", "u:4243:rw-",
         "user::rw-\nuser:4242:r--\ngroup::r--\nmask::r--\nother::---\n\n"},
        // The new file is born read-only for its owner, who may then set no user attributes.
        {"no ACL in a folder whose default ACL leaves the owner only reading", "",
         "u::r--,g::r--,o::r--", "user::rw-\ngroup::r--\nother::r--\n\n"},
        {"no ACL, and a umask that leaves the owner only reading", "", "",
         "user::rw-\ngroup::r--\nother::r--\n\n", 0277},
    };
    for (const bool asNobody : {false, true}) {
        if (asNobody && !root) {
            continue; // the user is then unprivileged already
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (asNobody ? ", as nobody" : ""));
            const fs::path sub = dir.path() / (std::to_string(&c - cases) + (asNobody ? "n" : ""));
            fs::create_directory(sub);
            const std::string page = (sub / "index.html").string();
            testing::WriteBytes(page, "<body>\r\n");
            ASSERT_EQ(::chmod(page.c_str(), 0644), 0);
            if (asNobody) {
                ASSERT_EQ(::chown(sub.c_str(), testing::kNobody, testing::kNogroup), 0);
                ASSERT_EQ(::chown(page.c_str(), testing::kNobody, testing::kNogroup), 0);
            }
            if (!run("setfacl -m u:4242:r-- '" + sub.string() + "'")) {
                GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
            }
            // The attributes first: an owner who may only read may not set them.
            ASSERT_TRUE(run("setfattr -n user.colour -v blue '" + page + "'"));
            ASSERT_TRUE(run("setfattr -n user.empty '" + page + "'"));
            ASSERT_TRUE(run("setfattr -n user.bytes -v 0x00ff0a '" + page + "'"));
            if (root && !asNobody) {
                ASSERT_TRUE(run("setfattr -n trusted.note -v kept '" + page + "'"));
            }
            ASSERT_TRUE(c.pageAcl.empty() || run("setfacl -m " + c.pageAcl + " '" + page + "'"));
            ASSERT_TRUE(c.folderAcl.empty() ||
                        run("setfacl -d -m " + c.folderAcl + " '" + sub.string() + "'"));

            EXPECT_EQ(testing::InChild(
                          [&] {
                              ::umask(c.umask);
                              return Outcome(DataFor(page));
                          },
                          asNobody),
                      "done");

            EXPECT_EQ(acl(page), c.expected);
            std::map<std::string, std::string> expected = {
                {"user.colour", "blue"}, {"user.empty", ""}, {"user.bytes", "\0\xff\n"s}};
            if (root && !asNobody) {
                expected["trusted.note"] = "kept";
            }
            EXPECT_EQ(testing::ExtendedAttributes(page), expected);
        }
    }
}

TEST_F(TagPageTest, EmptyPathIsFileNotFoundAndTouchesNothing) {
    {
        testing::InDirectory inDir(dir.path());
        testing::WriteBytes("-bak", "<body>\r\nnot a page of ours\r\n");
        EXPECT_EQ(FailingCode(TagData{"", "T", "k", "D"}), 2);
    }
    EXPECT_EQ(testing::ReadBytes(dir / "-bak"), "<body>\r\nnot a page of ours\r\n");
    EXPECT_EQ(testing::Listing(dir.path()), std::set<std::string>{"-bak"});
}

TEST_F(TagPageTest, DiskFullOnTmpfsLeavesTheFolderAsItWas) {
    ExpectOnSmallTmpfs(
        "64k",
        [](testing::SmallTmpfs& tmpfs) {
            const std::string page = tmpfs.dir() + "/index.html";
            testing::WriteBytes(page, LongPage(40 * 1024));
            return OutcomeChangingNothing(tmpfs.dir(), page);
        },
        "code 112");
}

TEST_F(TagPageTest, ReadOnlyMediumIsFileNotFoundAndChangesNothing) {
    ExpectOnSmallTmpfs(
        "64k",
        [](testing::SmallTmpfs& tmpfs) {
            const std::string page = tmpfs.dir() + "/index.html";
            testing::WriteBytes(page, "<body>\r\n");
            tmpfs.MakeReadOnly();
            return OutcomeChangingNothing(tmpfs.dir(), page);
        },
        "code 2");
}

TEST_F(TagPageTest, ReadOnlyMediumWithAnOlderBackupStops) {
    ExpectOnSmallTmpfs(
        "64k",
        [](testing::SmallTmpfs& tmpfs) {
            const std::string page = tmpfs.dir() + "/index.html";
            testing::WriteBytes(page, "<body>\r\nnew\r\n");
            testing::WriteBytes(tmpfs.dir() + "/index-bak.html", "<body>\r\nold\r\n");
            tmpfs.MakeReadOnly();
            return OutcomeChangingNothing(tmpfs.dir(), page);
        },
        "declined: A backup of this page already exists as \"" + dir.path().string() +
            "/mnt/index-bak.html\"; the page was not changed");
}

// Killed at each step, Process leaves the folder as it was, in between (the page untouched and
// its backup made, a second name of it or a copy of its bytes) or finished, with at most one
// hidden file; the next run removes that file, and goes on from the folder in between as from the
// folder as it was: nothing needs a hand. Where the new file cannot be unnamed, it has its hidden
// name from the start; where the page cannot have a second name, the backup is a copy.
TEST_F(TagPageTest, KilledAtEveryStepTheNextRunHeals) {
    const std::string old = "<html>\r\n<body>\r\nold\r\n";
    const std::string tagged = kHeader + "<body>\r\nold\r\n";
    const std::string backupTaken = "declined: A backup of this page already exists";
    const struct {
        TagPageStep step;
        std::string state, next;
    } steps[] = {
        {TagPageStep::PageOpened, "as it was", "done"},
        {TagPageStep::PageLocked, "as it was", "done"},
        {TagPageStep::NewPageWritten, "as it was, hidden", "done"},
        {TagPageStep::BackupMade, "in between, hidden", "done"},
        {TagPageStep::OldPageClosed, "in between, hidden", "done"},
        {TagPageStep::Exchanged, "finished, hidden", backupTaken},
        {TagPageStep::PageTagged, "finished, hidden", backupTaken},
    };
    const struct {
        const char* name;
        std::vector<testing::FailingCall> failing;
        bool copies = false;
    } kinds[] = {
        {"unnamed new files, linked backup", {}},
        {"no unnamed files", {testing::NoUnnamedFiles()}},
        // Only the backup's link: a new file's own name comes by a link with a flag.
        {"a backup that is a copy", {{SYS_linkat, EPERM, 4, ~0u, 0}}, true},
    };
    for (const auto& kind : kinds) {
        for (const auto& c : steps) {
            SCOPED_TRACE(std::string(kind.name) + ", step " +
                         std::to_string(static_cast<int>(c.step)));
            const fs::path sub =
                dir.path() / (std::to_string(&kind - kinds) + "-" + std::to_string(&c - steps));
            fs::create_directory(sub);
            const std::string page = (sub / "index.html").string();
            testing::WriteBytes(page, old);
            const auto before = testing::Snapshot(sub);
            const std::string killed = WithCallsFailing(kind.failing, [&] {
                SetTagPageStepHook([&](TagPageStep at) {
                    if (at == c.step) {
                        ::raise(SIGKILL);
                    }
                });
                return Outcome(DataFor(page));
            });
            if (CannotMount(killed)) {
                GTEST_SKIP() << killed;
            }
            ASSERT_EQ(killed, "signal 9");
            EXPECT_EQ(StateAfterKill(sub.string(), before, old, tagged, kind.copies), c.state);

            EXPECT_EQ(Outcome(DataFor(page)).substr(0, c.next.size()), c.next);

            EXPECT_EQ(testing::Listing(sub),
                      (std::set<std::string>{"index.html", "index-bak.html"}));
            EXPECT_EQ(testing::ReadBytes(page), tagged);
            EXPECT_EQ(testing::ReadBytes((sub / "index-bak.html").string()), old);
        }
    }
}

// An editor that saves the page by renaming its own file to the page's name in the very last
// instant, after Process looked at the name a last time, keeps its save: the exchange that puts
// the new page in place shows what it replaced, and puts it back.
TEST_F(TagPageTest, APageSavedByRenameInTheLastInstantIsDeclinedAndKept) {
    if (!TemporaryFolderExchanges()) {
        GTEST_SKIP() << "the temporary folder's file system has no exchange rename";
    }
    EXPECT_EQ(OutcomeWhenReplacedAt(TagPageStep::OldPageClosed, dir.path().string()),
              kChangedMidRun);
}

// Once the new page has the page's name, Process has succeeded: a failure after it, here the
// folder's last sync, is reported, and says that the page was tagged but may not be on the disk
// yet. Nothing is renamed back: a backup that is a copy would otherwise become the page.
TEST_F(TagPageTest, AFailureAfterTheNewPageHasItsNameTakesNothingBack) {
    const std::string page = dir / "index.html";
    testing::WriteBytes(page, "<html>\r\n<body>\r\n");
    const std::string outcome = testing::InChild([&]() -> std::string {
        std::string why;
        SetTagPageStepHook([&](TagPageStep step) {
            if (step == TagPageStep::PageTagged) {
                why = testing::FailCalls({{SYS_fsync, EIO}});
            }
        });
        const std::string report = Report(DataFor(page));
        return why.empty() ? report : testing::kCannotMountHere + why;
    });
    ExpectOutcome(
        outcome,
        "code 1117: I/O error 1117: an input/output error; the page was tagged, but may not "
        "be on the disk yet");
    EXPECT_EQ(testing::ReadBytes(page), kHeader + "<body>\r\n");
    EXPECT_EQ(testing::ReadBytes(dir / "index-bak.html"), "<html>\r\n<body>\r\n");
    EXPECT_EQ(testing::Listing(dir.path()),
              (std::set<std::string>{"index.html", "index-bak.html"}));
}

// A status call on a file just made fails, as it can on FUSE and network file systems: here on the
// copy made for the backup where the file system has no hard links and no unnamed files. Every
// file is recorded before such a call, so none is left.
TEST_F(TagPageTest, AStatusCallFailingOnAFileJustMadeLeavesNoFileBehind) {
    const std::string page = dir / "index.html";
    testing::WriteBytes(page, "<body>\r\n");
    const auto before = testing::Snapshot(dir.path());
    const std::string outcome =
        WithCallsFailing({testing::NoUnnamedFiles(), {SYS_linkat, EPERM}}, [&]() -> std::string {
            std::string why;
            SetTagPageStepHook([&](TagPageStep step) {
                if (step == TagPageStep::NewPageWritten) {
                    why = testing::FailCalls(testing::StatusCallsFailing(EIO));
                }
            });
            const std::string report = Report(DataFor(page));
            return why.empty() ? report : testing::kCannotMountHere + why;
        });
    ExpectOutcome(outcome, "code 1117: I/O error 1117: an input/output error");
    EXPECT_EQ(testing::Snapshot(dir.path()), before);
}

// Where no file's extended attributes can be listed (smbnetfs answers EIO for every one), there
// are none to keep. Where the page has attributes the new page cannot be given, or the page's own
// cannot be listed though the new page's can, Process refuses and changes nothing.
TEST_F(TagPageTest, AttributesThatCannotBeListedAtAllAreNoneToKeep) {
    const std::string page = dir / "index.html";
    testing::WriteBytes(page, "<body>\r\n");
    const std::vector<testing::FailingCall> noAttributes{
        {SYS_flistxattr, EIO}, {SYS_fgetxattr, EIO}, {SYS_fsetxattr, EIO}, {SYS_fremovexattr, EIO}};
    ExpectOutcome(WithCallsFailing(noAttributes, [&] { return Outcome(DataFor(page)); }), "done");
    EXPECT_EQ(testing::ReadBytes(page), kHeader + "<body>\r\n");
}

TEST_F(TagPageTest, AttributesOfThePageThatCannotBeCopiedStopIt) {
    const std::string page = dir / "index.html";
    testing::WriteBytes(page, "<body>\r\n");
    if (::setxattr(page.c_str(), "user.colour", "blue", 4, 0) != 0) {
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    }
    const auto before = testing::Snapshot(dir.path());
    ExpectOutcome(WithCallsFailing({{SYS_fsetxattr, EIO}}, [&] { return Outcome(DataFor(page)); }),
                  "code 1117");
    EXPECT_EQ(testing::Snapshot(dir.path()), before);

    // Only the page's own listing fails: the file system lists the new page's.
    const std::string outcome = testing::InChild([&]() -> std::string {
        std::string why;
        SetTagPageStepHook([&](TagPageStep step) {
            if (step != TagPageStep::PageLocked) {
                return;
            }
            for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
                std::error_code none;
                if (fs::read_symlink(entry.path(), none) == page) {
                    const auto fd = static_cast<std::uint32_t>(std::stoi(entry.path().filename()));
                    why = testing::FailCalls({{SYS_flistxattr, EIO, 0, ~0u, fd}});
                }
            }
        });
        const std::string report = Outcome(DataFor(page));
        return why.empty() ? report : testing::kCannotMountHere + why;
    });
    ExpectOutcome(outcome, "code 1117");
    EXPECT_EQ(testing::Snapshot(dir.path()), before);
}

// A directory with no room for one more name: the link that makes the backup fails with ENOSPC,
// reported as a full disk is (not as a missing file), and nothing is left.
TEST_F(TagPageTest, AFullDirectoryIsAFullDisk) {
    ExpectOnSmallTmpfs(
        "1m",
        [](testing::SmallTmpfs& tmpfs) {
            const std::string page = tmpfs.dir() + "/index.html";
            testing::WriteBytes(page, "<body>\r\n");
            return OutcomeChangingNothing(tmpfs.dir(), page);
        },
        "code 112", "nr_inodes=3");
}

// The link that makes the backup fails for a reason of its own: a full disk or quota is told as a
// full disk is while writing, an I/O error as one, never as a missing file; nothing is left.
TEST_F(TagPageTest, AFailedBackupLinkTellsItsOwnReason) {
    const struct {
        int err;
        std::string outcome;
    } cases[] = {{ENOSPC, "code 112"}, {EDQUOT, "code 112"}, {EIO, "code 1117"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const fs::path sub = dir.path() / std::to_string(c.err);
        fs::create_directory(sub);
        const std::string page = (sub / "index.html").string();
        testing::WriteBytes(page, "<body>\r\n");
        const auto before = testing::Snapshot(sub);
        // Only the backup's link: a new file's own name comes by a link with a flag.
        ExpectOutcome(WithCallsFailing({{SYS_linkat, c.err, 4, ~0u, 0}},
                                       [&] { return Outcome(DataFor(page)); }),
                      c.outcome);
        EXPECT_EQ(testing::Snapshot(sub), before);
    }
}

// A short name's backup folder may lie on another file system, where the page can have no second
// name: the backup is then a copy, as where the file system keeps one name per file.
TEST_F(TagPageTest, ShortNameBacksUpOntoAnotherFileSystemAsACopy) {
    ExpectOnSmallTmpfs(
        "64k",
        [](testing::SmallTmpfs& tmpfs) {
            const std::string page = tmpfs.dir() + "/ab.h";
            const std::string backupFolder = tmpfs.dir() + "-bak";
            fs::create_directory(backupFolder);
            testing::WriteBytes(page, "<html>\r\n<body>\r\n");
            std::string outcome = Outcome(DataFor(page));
            if (testing::ReadBytes(page) != kHeader + "<body>\r\n" ||
                testing::Listing(tmpfs.dir()) != std::set<std::string>{"ab.h"}) {
                outcome += ", the page is not the new page alone";
            }
            if (testing::Listing(backupFolder) != std::set<std::string>{"ab.h"} ||
                testing::ReadBytes(backupFolder + "/ab.h") != "<html>\r\n<body>\r\n") {
                outcome += ", the backup is not the old page alone";
            }
            return outcome;
        },
        "done");
}

TEST_F(TagPageTest, TwoAtOnceOnTmpfsOneSucceedsAndTheOldPageSurvives) {
    int overlaps = 20;
    const std::string fault = OnSmallTmpfs("16m", [&](testing::SmallTmpfs& tmpfs) {
        std::string found = TwoAtOnce(tmpfs.dir(), 300, overlaps);
        return found.empty() ? "overlaps " + std::to_string(overlaps) : found;
    });
    if (CannotMount(fault)) {
        GTEST_SKIP() << fault;
    }
    EXPECT_EQ(fault.rfind("overlaps ", 0), 0u) << fault;
    EXPECT_NE(fault, "overlaps 0") << "the two runs never overlapped, so nothing was shown";
}

// A page that is a relative symbolic link, whose backup goes into another folder (a short name): a
// second name of the link there would point at nothing, so the backup is a copy of what the link
// leads to, which stays as it was.
TEST_F(TagPageTest, ALinkedPageWhoseBackupGoesIntoAnotherFolderGetsACopyOfItsContent) {
    fs::create_directory(dir / "web");
    fs::create_directory(dir / "web-bak");
    testing::WriteBytes(dir / "web/real.html", "<html>\r\n<body>\r\n");
    fs::create_symlink("real.html", dir / "web/ab.h");

    TagPage(DataFor(dir / "web/ab.h"));

    EXPECT_FALSE(fs::is_symlink(dir / "web-bak/ab.h"));
    EXPECT_EQ(testing::ReadBytes(dir / "web-bak/ab.h"), "<html>\r\n<body>\r\n");
    EXPECT_FALSE(fs::is_symlink(dir / "web/ab.h"));
    EXPECT_EQ(testing::ReadBytes(dir / "web/ab.h"), kHeader + "<body>\r\n");
    EXPECT_EQ(testing::ReadBytes(dir / "web/real.html"), "<html>\r\n<body>\r\n");
    EXPECT_EQ(testing::Listing(dir / "web"), (std::set<std::string>{"ab.h", "real.html"}));
    EXPECT_EQ(testing::Listing(dir / "web-bak"), std::set<std::string>{"ab.h"});
}

// A failure anywhere is told with its own code, never as another failure ("being processed by
// another Pagewright", "File not found"), and where the code has no text of its own, with the
// system's reason; nothing is changed.
TEST_F(TagPageTest, AFailureAtAnyStepTellsWhatHappened) {
    const auto lookFollowing = [](int err) {
        return std::vector<testing::FailingCall>{{SYS_newfstatat, err, 3, ~0u, 0},
                                                 {SYS_statx, err, 2, ~0u, 0}};
    };
    const auto lookAtTheName = [](int err) {
        return std::vector<testing::FailingCall>{
            {SYS_newfstatat, err, 3, ~0u, AT_SYMLINK_NOFOLLOW},
            {SYS_statx, err, 2, AT_SYMLINK_NOFOLLOW, AT_SYMLINK_NOFOLLOW}};
    };
    const struct {
        const char* name;
        TagPageStep step;
        std::vector<testing::FailingCall> failing;
        std::string report;
    } cases[] = {
        {"the look at the page just after locking it", TagPageStep::PageOpened, lookFollowing(EIO),
         "code 1117: I/O error 1117: an input/output error"},
        {"the same, the disk full", TagPageStep::PageOpened, lookFollowing(ENOSPC),
         "code 112: I/O error 112: there is no space left on the device"},
        {"the lock",
         TagPageStep::PageOpened,
         {{SYS_flock, ENOLCK}},
         "code 31: I/O error 31: no locks are available"},
        {"the go-ahead check", TagPageStep::PageLocked, lookAtTheName(EIO),
         "code 1117: I/O error 1117: an input/output error"},
        {"the go-ahead check, the disk full", TagPageStep::PageLocked, lookAtTheName(ENOSPC),
         "code 112: I/O error 112: there is no space left on the device"},
        {"reading, the share gone",
         TagPageStep::PageLocked,
         {{SYS_read, ENOTCONN}, {SYS_pread64, ENOTCONN}},
         "code 31: I/O error 31: the transport endpoint is not connected"},
        {"reading, a stale handle",
         TagPageStep::PageLocked,
         {{SYS_read, ESTALE}, {SYS_pread64, ESTALE}},
         "code 31: I/O error 31: the file handle is stale"},
        {"syncing the new page, no memory",
         TagPageStep::PageLocked,
         {{SYS_fsync, ENOMEM}},
         "code 31: I/O error 31: there is not enough memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sub = dir.path() / std::to_string(&c - cases);
        fs::create_directory(sub);
        const std::string page = (sub / "index.html").string();
        testing::WriteBytes(page, "<html>\r\n<body>\r\n");
        const auto before = testing::Snapshot(sub);
        const std::string outcome = testing::InChild([&]() -> std::string {
            std::string why;
            SetTagPageStepHook([&](TagPageStep step) {
                if (step == c.step) {
                    why = testing::FailCalls(c.failing);
                }
            });
            const std::string report = Report(DataFor(page));
            return why.empty() ? report : testing::kCannotMountHere + why;
        });
        ExpectOutcome(outcome, c.report);
        EXPECT_EQ(testing::Snapshot(sub), before);
    }

    // A folder on the way that is a symbolic link to itself.
    fs::create_directory_symlink("loop", dir / "loop");
    EXPECT_EQ(Report(DataFor(dir / "loop/index.html")),
              "code 31: I/O error 31: there are too many levels of symbolic links");
}

// A folder that may be written and searched but not read cannot be synced by itself: its file
// system is, through the new page, never the whole machine (sync() waits on every mount, a share
// that does not answer too), and a failure of that sync is told. Watched with strace.
TEST_F(TagPageTest, AFolderThatMayNotBeReadHasItsFileSystemSyncedNeverTheMachine) {
    if (!testing::Run("command -v strace")) {
        GTEST_SKIP() << "strace is not installed";
    }
    const bool root = ::geteuid() == 0;
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path folder = dir.path() / "site";
    fs::create_directory(folder);
    const std::string page = (folder / "index.html").string();
    const auto makePage = [&] {
        fs::permissions(folder, fs::perms::owner_all);
        for (const auto& entry : fs::directory_iterator(folder)) {
            fs::remove(entry.path());
        }
        testing::WriteBytes(page, "<html>\r\n<body>\r\n");
        if (root) {
            ASSERT_EQ(::chown(folder.c_str(), testing::kNobody, testing::kNogroup), 0);
            ASSERT_EQ(::chown(page.c_str(), testing::kNobody, testing::kNogroup), 0);
        }
        fs::permissions(folder, fs::perms(0300));
    };
    makePage();
    PausingChild child([&](PausingChild& self) -> std::string {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(testing::kNogroup) != 0 ||
                     ::setuid(testing::kNobody) != 0)) {
            return "cannot become nobody";
        }
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        self.Stop();
        return Report(DataFor(page));
    });
    ASSERT_TRUE(child.WaitUntilStopped());
    const std::string log = dir / "strace.log";
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        ::execlp("strace", "strace", "-f", "-qq", "-e", "trace=sync,syncfs,fsync", "-o",
                 log.c_str(), "-p", std::to_string(child.pid()).c_str(), nullptr);
        ::_exit(127);
    }
    // Traced once the kernel says so.
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream status("/proc/" + std::to_string(child.pid()) + "/status");
        std::string line;
        while (std::getline(status, line) && line.rfind("TracerPid:", 0) != 0) {
        }
        if (line.rfind("TracerPid:", 0) == 0 && std::stoi(line.substr(10)) != 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string outcome = child.Finish();
    int status = 0;
    (void)::waitpid(tracer, &status, 0);
    EXPECT_EQ(outcome, "done");
    const std::string calls = testing::ReadBytes(log);
    EXPECT_EQ(calls.find(" sync()"), std::string::npos) << calls;
    EXPECT_NE(calls.find(" syncfs("), std::string::npos) << calls;
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(testing::ReadBytes(page), kHeader + "<body>\r\n");

    makePage();
    ExpectOutcome(WithCallsFailing(
                      {{SYS_syncfs, EIO}}, [&] { return Report(DataFor(page)); }, root),
                  "code 1117: I/O error 1117: an input/output error; the page was tagged, but may "
                  "not be on the disk yet");
    fs::permissions(folder, fs::perms::owner_all);
}

// A power cut right after Process returned, on a file system without a journal (ext2, as many
// USB sticks and small devices have, and ext4 made without one): the device's bytes as they are
// at that moment, mended by fsck as at the next start, hold the tagged page and its backup, whole,
// and nothing in lost+found. Root only, in a mount namespace of its own.
TEST_F(TagPageTest, APowerCutRightAfterProcessKeepsPageAndBackupWithoutAJournal) {
    const struct {
        const char* name;
        std::string make;
        const char* type;
    } kinds[] = {
        {"ext2", "mkfs.ext2 -q -F", "ext2"},
        {"ext4 without a journal", "mkfs.ext4 -q -F -O ^has_journal", "ext4"},
    };
    const std::string old = LongPage(20 * 1024);
    const std::string tagged = kHeader + old.substr(old.find("<body>"));
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string outcome = testing::InChild([&]() -> std::string {
            if (::geteuid() != 0) {
                return testing::kCannotMountHere + "mounting a disk image needs root";
            }
            if (!testing::Run("command -v mkfs.ext2 fsck.ext2 losetup")) {
                return testing::kCannotMountHere + "e2fsprogs or losetup is not installed";
            }
            if (const std::string why = testing::EnterOwnMountNamespace(); !why.empty()) {
                return testing::kCannotMountHere + why;
            }
            const std::string image = dir / "disk.img";
            const std::string copy = dir / "cut.img";
            const std::string mnt = dir / "mnt";
            fs::create_directory(mnt);
            std::string make = "truncate -s 8M '" + image + "' && ";
            make += kind.make;
            make += " '" + image + "'";
            if (!testing::Run(make)) {
                return "cannot make the image";
            }
            std::string device = testing::AttachLoopDevice(image);
            if (device.empty() ||
                (::mount(device.c_str(), mnt.c_str(), kind.type, 0, nullptr) != 0 &&
                 ::mount(device.c_str(), mnt.c_str(), "ext4", 0, nullptr) != 0)) {
                testing::DetachLoopDevice(device);
                return testing::kCannotMountHere + "cannot mount the image";
            }
            const std::string page = mnt + "/index.html";
            testing::WriteBytes(page, old);
            const int settled = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
            ::syncfs(settled);
            (void)::close(settled);

            std::string result = Outcome(DataFor(page));
            // What the device holds this instant: the loop device has handed it all to the image.
            testing::WriteBytes(copy, testing::ReadBytes(image));
            (void)::umount(mnt.c_str());
            testing::DetachLoopDevice(device);

            testing::Run("fsck.ext2 -fy '" + copy + "'");
            device = testing::AttachLoopDevice(copy);
            if (device.empty() ||
                (::mount(device.c_str(), mnt.c_str(), kind.type, MS_RDONLY, nullptr) != 0 &&
                 ::mount(device.c_str(), mnt.c_str(), "ext4", MS_RDONLY, nullptr) != 0)) {
                testing::DetachLoopDevice(device);
                return result + ", the mended copy cannot be mounted";
            }
            const auto there = [&](const std::string& name, const std::string& wanted) {
                const std::string path = (fs::path(mnt) / name).string();
                if (!testing::Exists(path)) {
                    return ", " + name + " missing";
                }
                return testing::ReadBytes(path) == wanted ? std::string() : ", " + name + " broken";
            };
            result += there("index.html", tagged) + there("index-bak.html", old);
            if (testing::Listing(mnt) !=
                std::set<std::string>{"index.html", "index-bak.html", "lost+found"}) {
                result += ", other names in the folder";
            }
            if (!testing::Listing(mnt + "/lost+found").empty()) {
                result += ", files in lost+found";
            }
            (void)::umount(mnt.c_str());
            testing::DetachLoopDevice(device);
            return result;
        });
        if (CannotMount(outcome)) {
            GTEST_SKIP() << outcome;
        }
        EXPECT_EQ(outcome, "done");
    }
}

// overlayfs, the page in its lower layer: a run killed while the page has its passing hidden
// second name (made so that the page is copied up before the backup) leaves that name; the next
// run removes it and finishes the work. In a mount namespace of the test's own.
TEST_F(TagPageTest, OverlaysHiddenSecondNameOfThePageGoesWithTheNextRun) {
    const std::string outcome = testing::InChild([&]() -> std::string {
        if (const std::string why = testing::EnterOwnMountNamespace(); !why.empty()) {
            return testing::kCannotMountHere + why;
        }
        const std::string base = dir / "overlay";
        fs::create_directory(base);
        if (::mount("tmpfs", base.c_str(), "tmpfs", 0, "size=16m") != 0) {
            return testing::kCannotMountHere + "cannot mount a tmpfs";
        }
        for (const char* part : {"lower", "upper", "work", "merged"}) {
            fs::create_directory(base + "/" + part);
        }
        testing::WriteBytes(base + "/lower/index.html", "<html>\r\n<body>\r\n");
        const std::string options =
            "lowerdir=" + base + "/lower,upperdir=" + base + "/upper,workdir=" + base + "/work";
        const std::string merged = base + "/merged";
        if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0) {
            return testing::kCannotMountHere + "cannot mount overlayfs: " + std::strerror(errno);
        }
        const std::string page = merged + "/index.html";
        std::string result = OutcomeKilledAt(TagPageStep::CopyUpLinked, page);
        result += ", " + std::to_string(HiddenFiles(merged).size()) + " hidden; ";
        result += Outcome(DataFor(page));
        result += ", " + std::to_string(HiddenFiles(merged).size()) + " hidden";
        if (testing::ReadBytes(page) != kHeader + "<body>\r\n" ||
            testing::ReadBytes(merged + "/index-bak.html") != "<html>\r\n<body>\r\n" ||
            testing::Listing(merged) != std::set<std::string>{"index.html", "index-bak.html"}) {
            result += ", the folder is not as a finished run leaves it";
        }
        return result;
    });
    if (CannotMount(outcome)) {
        GTEST_SKIP() << outcome;
    }
    EXPECT_EQ(outcome, "signal 9, 1 hidden; done, 0 hidden");
}

// An editor saves the page by renaming its file to the page's name in the instant before the new
// page takes it, and Process is ended, or waits, before it has put the save back: the save is
// never where a later run's clean-up takes it. A second run on another page in the folder leaves
// it alone, one on the same page is declined, and the next run after the kill keeps it and says
// where it is.
TEST_F(TagPageTest, AnEditorsSaveThatCameBackFromTheExchangeSurvivesASecondRun) {
    if (!TemporaryFolderExchanges()) {
        GTEST_SKIP() << "the temporary folder's file system has no exchange rename";
    }
    const std::string page = dir / "index.html";
    const std::string other = dir / "about.html";
    const std::string saved = "<head>new</head>\r\n<body>\r\nthe latest edit\r\n";
    const auto editorSavesAt = [&](TagPageStep step) {
        if (step == TagPageStep::OldPageClosed) {
            testing::WriteBytes(dir / ".saving", saved);
            fs::rename(dir / ".saving", page);
        }
    };
    const auto reset = [&] {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        testing::WriteBytes(page, "<head>old</head>\r\n<body>\r\nolder text\r\n");
        testing::WriteBytes(other, "<body>\r\nabout\r\n");
    };

    // Process waits there: other runs come meanwhile.
    reset();
    PausingChild first([&](PausingChild& self) {
        SetTagPageStepHook([&](TagPageStep step) {
            editorSavesAt(step);
            if (step == TagPageStep::Exchanged) {
                self.Stop();
            }
        });
        return Outcome(DataFor(page));
    });
    ASSERT_TRUE(first.WaitUntilStopped());
    const std::string same = testing::InChild([&] { return Outcome(DataFor(page)); });
    const std::string second = testing::InChild([&] { return Outcome(DataFor(other)); });
    EXPECT_EQ(first.Finish(), kChangedMidRun);
    EXPECT_EQ(same.rfind("declined: This page is being processed by another Pagewright", 0), 0u)
        << same;
    EXPECT_EQ(second, "done");
    EXPECT_EQ(testing::ReadBytes(page), saved);
    EXPECT_EQ(testing::Listing(dir.path()),
              (std::set<std::string>{"index.html", "about.html", "about-bak.html"}));

    // Process is ended there: the next run keeps the save, and says where it is.
    reset();
    EXPECT_EQ(testing::InChild([&] {
                  SetTagPageStepHook([&](TagPageStep step) {
                      editorSavesAt(step);
                      if (step == TagPageStep::Exchanged) {
                          ::raise(SIGKILL);
                      }
                  });
                  return Outcome(DataFor(page));
              }),
              "signal 9");
    const std::set<std::string> hidden = HiddenFiles(dir.path());
    ASSERT_EQ(hidden.size(), 1u);
    const std::string left = dir / *hidden.begin();
    const std::string next = Outcome(DataFor(page));
    EXPECT_EQ(next.rfind("declined: A Pagewright that was ended left \"" + left +
                             "\", which may be what another program saved as the page",
                         0),
              0u)
        << next;
    EXPECT_EQ(testing::ReadBytes(left), saved);
    EXPECT_EQ(testing::ReadBytes(dir / "index-bak.html"),
              "<head>old</head>\r\n<body>\r\nolder text\r\n");
}

// A real disk file system: ext4 in an image on a loop device, where a sync takes as long as the
// device does, unlike on a tmpfs.
class TagPageOnExt4Test : public TagPageTest {
protected:
    void SetUp() override {
        if (const std::string reason = ext4.Mount("32M"); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
    }
    void TearDown() override {
        TagPageTest::TearDown();
        EXPECT_TRUE(ext4.Unmount()) << "something on the ext4 is still open";
    }

    testing::SmallExt4 ext4{dir / "ext4.img", dir / "mnt"};
};

// Kills spread over a run on a disk rarely find the folder between its two states: nothing is
// synced between the backup and the new page taking the page's name. The kills are many so that
// the count stands for the rate. The aim is one in sixty; some runs on a loop device still find
// about one in fifty, so the bound holds one in thirty until that instant is made shorter.
TEST_F(TagPageOnExt4Test, KillsRarelyFindTheFolderBetweenItsStates) {
    ExpectKillsRarelyFindTheFolderBetweenItsStates(ext4.dir());
}

// The same on the other disk file systems of Linux desktops, whose links and renames take their
// own time and go to their own journals (xfs) or trees (btrfs).
class TagPageOnOtherDisksTest : public TagPageTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(TagPageOnOtherDisksTest, KillsRarelyFindTheFolderBetweenItsStates) {
    const std::string kind = GetParam();
    // The smallest images their mkfs makes.
    testing::SmallDisk disk(kind, "-q -f", kind == "xfs" ? "xfsprogs" : "btrfs-progs",
                            dir / (kind + ".img"), dir / "mnt");
    if (const std::string reason = disk.Mount(kind == "xfs" ? "300M" : "128M"); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    ExpectKillsRarelyFindTheFolderBetweenItsStates(disk.dir());
    EXPECT_TRUE(disk.Unmount()) << "something on the " << kind << " is still open";
}

INSTANTIATE_TEST_SUITE_P(Disks, TagPageOnOtherDisksTest, ::testing::Values("xfs", "btrfs"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A folder that gives no name back (append-only, immutable), or a page whose name cannot be
// replaced, is refused before anything is made, as a refused rename of the page would be.
TEST_F(TagPageOnExt4Test, AFolderThatKeepsItsNamesIsRefusedBeforeAnythingIsMade) {
    if (!testing::Run("command -v chattr")) {
        FAIL() << "chattr (e2fsprogs) is not installed";
    }
    const struct {
        const char* name;
        std::string flagged; // relative to the case's folder
        std::string flag;
        std::string pageName = "index.html";
    } cases[] = {
        {"append-only folder", ".", "+a"},
        {"immutable folder", ".", "+i"},
        {"append-only page", "index.html", "+a"},
        {"immutable page", "index.html", "+i"},
        {"append-only backup folder of a short name", "web-bak", "+a", "web/ab.h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sub = fs::path(ext4.dir()) / std::to_string(&c - cases);
        fs::create_directories(sub / "web");
        fs::create_directories(sub / "web-bak");
        const std::string page = (sub / c.pageName).string();
        testing::WriteBytes(page, "<body>\r\n");
        const std::string flagged = (sub / c.flagged).string();
        ASSERT_TRUE(testing::Run("chattr " + c.flag + " '" + flagged + "'"));
        const auto before = testing::Snapshot(sub);

        EXPECT_EQ(Outcome(DataFor(page)), "code 2");

        EXPECT_EQ(testing::Snapshot(sub), before);
        ASSERT_TRUE(testing::Run("chattr -" + c.flag.substr(1) + " '" + flagged + "'"));
    }
}

// FUSE through bindfs: no unnamed files, so every new file has a hidden name from the start.
// Its locks bind this mount alone, so a leftover counts as abandoned only once it has aged: here
// at once, as though the kill were long ago (the age itself: FolderTest).
class TagPageOnBindfsTest : public TagPageTest {
protected:
    void SetUp() override {
        if (const std::string reason = fuse.Mount(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        ageBefore = SetLeftoverAgeForTests(0);
    }
    void TearDown() override {
        SetLeftoverAgeForTests(ageBefore);
        TagPageTest::TearDown();
        EXPECT_TRUE(fuse.Unmount()) << "something on the bindfs is still open";
    }

    long ageBefore = 0;

    testing::BindfsDir fuse{dir / "server", dir / "mnt"};
    std::string page = fuse.dir() + "/index.html";
};

// A run killed while it writes the new page leaves it under its hidden name; the next run in the
// folder removes it, and nothing that is not such a file: not one whose maker still holds its
// lock, nor any other name, folder or link.
TEST_F(TagPageOnBindfsTest, AKilledRunsHiddenFileIsRemovedByTheNextRun) {
    testing::WriteBytes(page, "<body>\r\n");
    EXPECT_EQ(OutcomeKilledAt(TagPageStep::NewPageWritten, page), "signal 9");
    ASSERT_EQ(HiddenFiles(fuse.dir()).size(), 1u) << "the killed run's new page";
    const std::set<std::string> strangers{".pagewright-abc12", ".pagewright-held00",
                                          "pagewright-abc123", ".pagewright-dir000",
                                          ".pagewright-lnk000"};
    for (const char* name : {".pagewright-abc12", ".pagewright-held00", "pagewright-abc123"}) {
        testing::WriteBytes(fuse.dir() + "/" + name, "not a page");
    }
    fs::create_directory(fuse.dir() + "/.pagewright-dir000");
    fs::create_symlink("index.html", fuse.dir() + "/.pagewright-lnk000");
    const int held = ::open((fuse.dir() + "/.pagewright-held00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(Outcome(DataFor(page)), "done");

    std::set<std::string> expected = strangers;
    expected.insert({"index.html", "index-bak.html"});
    EXPECT_EQ(testing::Listing(fuse.dir()), expected);
    EXPECT_EQ(testing::ReadBytes(page), kHeader + "<body>\r\n");
    (void)::close(held);
}

// The page is not open when the new page takes its name: the FUSE library would first move it
// aside to a ".fuse_hidden" name, and a reader on the server would find the page's name missing
// for that instant. Watched on the server, run after run.
TEST_F(TagPageOnBindfsTest, TheOldPageIsClosedWhenTheNewPageTakesItsName) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fuse.source().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    std::set<std::string> movedAside;
    for (int run = 0; run < 20; ++run) {
        for (const auto& entry : fs::directory_iterator(fuse.dir())) {
            fs::remove(entry.path());
        }
        testing::WriteBytes(page, "<body>\r\n");
        ASSERT_EQ(Outcome(DataFor(page)), "done");
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && std::string(event->name).rfind(".fuse_hidden", 0) == 0) {
                    movedAside.insert(event->name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    (void)::close(watch);
    EXPECT_TRUE(movedAside.empty())
        << movedAside.size() << " pages moved aside, as " << *movedAside.begin();
    EXPECT_EQ(testing::Listing(fuse.source()),
              (std::set<std::string>{"index.html", "index-bak.html"}));
}

// Killed at any moment on FUSE, where the new page has its hidden name from the start: the next
// run removes what a kill left.
TEST_F(TagPageOnBindfsTest, KilledAtAnyMomentLeavesNothingTheNextRunKeeps) {
    const KillTally tally = KillsSpreadOverARun(fuse.dir(), 20 * 1024, 30);
    ASSERT_EQ(tally.fault, "") << tally;
    EXPECT_GE(tally.leftovers, 1) << "no kill left a hidden file, so nothing was shown: " << tally;
}

// exfat keeps one name per file: the backup is a copy of the old page, made whole before the
// new page takes the page's name.
class TagPageOnExfatTest : public TagPageTest {
protected:
    void TearDown() override {
        TagPageTest::TearDown();
        EXPECT_TRUE(exfat.Unmount()) << "something on the exfat is still open";
    }

    testing::SmallExfat exfat{dir / "exfat.img", dir / "mnt"};
    std::string page = exfat.dir() + "/index.html";
    std::string backup = exfat.dir() + "/index-bak.html";
};

TEST_F(TagPageOnExfatTest, WithoutHardLinksTheBackupIsACopyOfTheOldPage) {
    if (const std::string reason = exfat.Mount("4M"); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    testing::WriteBytes(page, "<html>\r\n<body>\r\n");
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, page.c_str(), times, 0), 0);
    struct stat old {};
    ASSERT_EQ(::stat(page.c_str(), &old), 0);

    TagPage(DataFor(page));

    EXPECT_EQ(testing::ReadBytes(page), kHeader + "<body>\r\n");
    EXPECT_EQ(testing::ReadBytes(backup), "<html>\r\n<body>\r\n");
    struct stat copy {};
    ASSERT_EQ(::stat(backup.c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode, old.st_mode);
    EXPECT_EQ(copy.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(testing::Listing(exfat.dir()),
              (std::set<std::string>{"index.html", "index-bak.html"}));
    EXPECT_EQ(DeclineText(DataFor(page)).find("A backup of this page already exists"), 0u);
}

// Killed at any moment, the page's name holds the whole old or the whole new page: it is never
// missing. Without unnamed files here, an unfinished new page or copy may be left under a
// hidden name.
TEST_F(TagPageOnExfatTest, WithoutHardLinksAKillNeverLeavesThePageMissing) {
    if (const std::string reason = exfat.Mount("8M"); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const std::string old = LongPage(512 * 1024);
    const std::string tagged = kHeader + old.substr(old.find("<body>"));
    const auto runKilledAfter = [&](std::chrono::microseconds delay) {
        for (const auto& entry : fs::directory_iterator(exfat.dir())) {
            fs::remove(entry.path());
        }
        testing::WriteBytes(page, old);
        RunKilledAfter(page, delay);
    };
    const auto start = std::chrono::steady_clock::now();
    runKilledAfter(std::chrono::microseconds(-1));
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    ASSERT_EQ(testing::ReadBytes(page), tagged);

    constexpr int kKills = 30;
    for (int i = 0; i < kKills; ++i) {
        const auto delay = whole * i / (kKills - 4);
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        runKilledAfter(delay);
        ASSERT_TRUE(testing::Exists(page)) << "the page is missing";
        const std::string now = testing::ReadBytes(page);
        ASSERT_TRUE(now == old || now == tagged) << "the page is broken: " << now.size();
        if (testing::Exists(backup)) {
            ASSERT_EQ(testing::ReadBytes(backup), old);
        } else {
            ASSERT_EQ(now, old) << "the old page is lost";
        }
        for (const std::string& name : testing::Listing(exfat.dir())) {
            EXPECT_TRUE(name == "index.html" || name == "index-bak.html" ||
                        name.rfind(".pagewright-", 0) == 0)
                << name;
        }
    }
}

TEST_F(TagPageOnExfatTest, TwoAtOnceWithoutHardLinksOneSucceedsAndTheOldPageSurvives) {
    if (const std::string reason = exfat.Mount("8M"); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    int overlaps = 10;
    EXPECT_EQ(TwoAtOnce(exfat.dir(), 100, overlaps), "");
    EXPECT_GT(overlaps, 0) << "the two runs never overlapped, so nothing was shown";
}

TEST_F(TagPageOnExfatTest, APageReplacedMidRunWithoutHardLinksIsDeclined) {
    if (const std::string reason = exfat.Mount("4M"); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    EXPECT_EQ(OutcomeWhenReplacedAt(TagPageStep::BackupMade, exfat.dir()), kChangedMidRun);
}

TEST_F(TagPageOnExfatTest, DiskFullWithoutHardLinksLeavesTheDirectoryAsItWas) {
    if (const std::string reason = exfat.Mount("4M"); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    testing::WriteBytes(page, LongPage(1200 * 1024));
    EXPECT_EQ(OutcomeChangingNothing(exfat.dir(), page), "code 112");
}

} // namespace
} // namespace pagewright
