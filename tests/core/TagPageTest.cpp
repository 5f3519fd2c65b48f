#include "tagging/TagPage.h"

#include "TestFiles.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

class TagPageTest : public ::testing::Test {
protected:
    TagData DataFor(const std::string& path) const { return TagData{path, "T", "k1,k2", "D"}; }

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

TEST_F(TagPageTest, BackupKeepsThePermissionsAndTheNewPageIsOrdinary) {
    const std::string page = dir / "index.html";
    testing::WriteBytes(page, "<body>\r\n");
    ASSERT_EQ(::chmod(page.c_str(), 0400), 0);
    const mode_t oldMask = ::umask(022);
    TagPage(DataFor(page));
    ::umask(oldMask);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "index-bak.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    ASSERT_EQ(::stat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_TRUE(S_ISREG(st.st_mode));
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

TEST_F(TagPageTest, NoBodyLineAndThePageNameTakenMeanwhileLeavesBoth) {
    // The page is a FIFO, so TagPage waits at opening its backup; meanwhile a file appears under
    // the page's name, and putting the page back must not replace it.
    const std::string page = dir / "index.html";
    const std::string backup = dir / "index-bak.html";
    ASSERT_EQ(::mkfifo(page.c_str(), 0600), 0);
    std::thread other([&] {
        for (int i = 0; i < 1000 && !testing::Exists(backup); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!testing::Exists(backup)) {
            return; // TagPage never moved the page: it has failed already
        }
        testing::WriteBytes(page, "a newer page");
        testing::WriteBytes(backup, "<html>\r\nno body here\r\n");
    });
    std::string text;
    try {
        TagPage(DataFor(page));
    } catch (const TagPageError& error) {
        text = error.what();
    }
    other.join();

    EXPECT_NE(text.find("No body tag"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + backup + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("I/O error 183"), std::string::npos) << text;
    EXPECT_GT(text.back(), '.') << "the error box adds the full stop";
    struct stat st {};
    ASSERT_EQ(::lstat(page.c_str(), &st), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode)) << "the page was put back over the newer file";
    EXPECT_EQ(testing::ReadBytes(page), "a newer page");
    ASSERT_EQ(::lstat(backup.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the page stays under its backup name";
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

class TagPageOnTmpfsTest : public TagPageTest {
protected:
    void TearDown() override {
        TagPageTest::TearDown();
        EXPECT_TRUE(tmpfs.Unmount()) << "something on the tmpfs is still open";
    }

    testing::SmallTmpfs tmpfs{dir / "mnt"};
    std::string page = tmpfs.dir() + "/index.html";
    std::string backup = tmpfs.dir() + "/index-bak.html";
};

TEST_F(TagPageOnTmpfsTest, DiskFullKeepsTheOldContentInTheBackup) {
    if (const std::string reason = tmpfs.Mount("64k"); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    std::string content = "<html>\r\n<body>\r\n";
    while (content.size() < 40 * 1024) {
        content += "<p>" + std::to_string(content.size()) + " some text of the page</p>\r\n";
    }
    testing::WriteBytes(page, content);

    EXPECT_EQ(FailingCode(DataFor(page)), 112);

    EXPECT_EQ(testing::ReadBytes(backup), content);
    const std::string written = testing::ReadBytes(page);
    const std::string wanted = kHeader + content.substr(content.find("<body>"));
    EXPECT_LT(written.size(), wanted.size());
    EXPECT_EQ(written.size() % 128, 0u) << "whole blocks only";
    EXPECT_EQ(written, wanted.substr(0, written.size()));
}

TEST_F(TagPageOnTmpfsTest, ReadOnlyMediumIsFileNotFoundAndChangesNothing) {
    if (const std::string reason = tmpfs.Mount("64k"); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    testing::WriteBytes(page, "<body>\r\n");
    tmpfs.MakeReadOnly();

    EXPECT_EQ(FailingCode(DataFor(page)), 2);

    EXPECT_EQ(testing::ReadBytes(page), "<body>\r\n");
    EXPECT_EQ(testing::Listing(tmpfs.dir()), std::set<std::string>{"index.html"});
}

TEST_F(TagPageOnTmpfsTest, ReadOnlyMediumWithAnOlderBackupStops) {
    if (const std::string reason = tmpfs.Mount("64k"); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    testing::WriteBytes(page, "<body>\r\nnew\r\n");
    testing::WriteBytes(backup, "<body>\r\nold\r\n");
    tmpfs.MakeReadOnly();

    const std::string text = DeclineText(DataFor(page));

    EXPECT_NE(text.find(backup), std::string::npos) << text;
    EXPECT_EQ(testing::ReadBytes(page), "<body>\r\nnew\r\n");
    EXPECT_EQ(testing::ReadBytes(backup), "<body>\r\nold\r\n");
}

} // namespace
} // namespace pagewright
