/*
 * Holds the line reader and writer to one definition of a line, by running tables of byte strings
 * through real files at several block sizes. Reading line by line and copying in blocks share one
 * table, so both must split input alike; skipping to a tag has its own. The remaining tests cover
 * error codes and when written bytes reach the file.
 */
#include "TestFiles.h"
#include "fileio/InOutError.h"
#include "fileio/LineReader.h"
#include "fileio/LineWriter.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace pagewright {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Block sizes that put every CR LF pair and every needle of the fixtures across a block edge.
constexpr std::size_t kBlockSizes[] = {1, 2, 3, 4, 5, 7, LineReader::kDefaultBlockSize};

struct LineCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

// CR ends a line and takes one directly following LF with it: in "ab\r\r\ncd" the first CR ends
// "ab", the second ends an empty line together with its LF, and "cd" is left. 0x1A ends the whole
// input. The s suffix keeps NUL bytes in the string, and the literals are split after \x1A because
// a following c, d or a would be read as a further hex digit.
const LineCase kLineCases[] = {
    {"empty file", "", {}},
    {"one line without end", "abc", {"abc"}},
    {"one line with CR LF", "abc\r\n", {"abc"}},
    {"two lines", "ab\r\ncd\r\n", {"ab", "cd"}},
    {"lone CR ends a line", "ab\rcd", {"ab", "cd"}},
    {"CR CR LF is a line end and an empty line", "ab\r\r\ncd", {"ab", "", "cd"}},
    {"empty lines", "\r\n\r\n", {"", ""}},
    {"LF alone is an ordinary character", "ab\ncd\nef\n", {"ab\ncd\nef\n"}},
    {"LF before CR stays in the line", "ab\n\rcd", {"ab\n", "cd"}},
    {"second LF after CR LF starts the next line", "ab\r\n\ncd", {"ab", "\ncd"}},
    {"0x1A inside a line ends line and input", "ab\x1A"s + "cd\r\nef", {"ab"}},
    {"0x1A after a line end adds no line", "ab\r\n\x1A"s + "cd\r\n", {"ab"}},
    {"0x1A first: no line at all", "\x1A"s + "ab\r\n", {}},
    {"0x1A between CR and LF", "ab\r\x1A\n", {"ab"}},
    {"NUL bytes are ordinary", "a\0b\r\n\0"s, {"a\0b"s, "\0"s}},
    {"high bytes pass unchanged", "\xAE\xE9\xFF\r\n", {"\xAE\xE9\xFF"}},
};

// The last line gets its CR LF even where the input had none, and no lines give an empty string.
std::string WithCrLf(const Lines& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

class LineModelTest : public ::testing::Test {
protected:
    // Declared before the two paths, whose initialisers use it.
    testing::TempDir dir;
    std::string in = dir / "in";
    std::string out = dir / "out";
};

TEST_F(LineModelTest, ReadLineFollowsTheLineModel) {
    for (const auto& c : kLineCases) {
        testing::WriteBytes(in, c.bytes);
        for (const std::size_t blockSize : kBlockSizes) {
            LineReader reader(in, blockSize);
            Lines lines;
            while (!reader.AtEnd()) {
                lines.push_back(reader.ReadLine());
            }
            EXPECT_EQ(lines, c.lines) << c.name << ", block size " << blockSize;
            // Past the end ReadLine gives an empty string instead of failing, so only AtEnd tells
            // the end from an empty line.
            EXPECT_EQ(reader.ReadLine(), "") << c.name;
            reader.Close();
        }
    }
}

TEST_F(LineModelTest, BlockCopyWritesTheSameLinesEachWithCrLf) {
    for (const auto& c : kLineCases) {
        testing::WriteBytes(in, c.bytes);
        for (const std::size_t blockSize : kBlockSizes) {
            LineReader reader(in, blockSize);
            LineWriter writer(out);
            reader.CopyRestTo(writer);
            reader.Close();
            // Must come before the comparison: bytes short of a whole block reach the file only on
            // closing.
            writer.Close();
            EXPECT_EQ(testing::ReadBytes(out), WithCrLf(c.lines))
                << c.name << ", block size " << blockSize;
        }
    }
}

TEST_F(LineModelTest, BlockCopyGoesOnAfterLinesAlreadyRead) {
    testing::WriteBytes(in, "one\r\ntwo\rthree\r\nfour");
    for (const std::size_t blockSize : kBlockSizes) {
        LineReader reader(in, blockSize);
        // A 7-byte block takes in "one\r\ntw", so the copy has to start with bytes already read
        // from the file, not with the next block.
        ASSERT_EQ(reader.ReadLine(), "one");
        LineWriter writer(out);
        reader.CopyRestTo(writer);
        writer.Close();
        EXPECT_EQ(testing::ReadBytes(out), "two\r\nthree\r\nfour\r\n")
            << "block size " << blockSize;
    }
}

struct SkipCase {
    const char* name;
    std::string bytes;
    bool found;
    Lines rest; // the lines read after the skip, starting with the one found
};

// The needles are plain substrings compared by case, so "<bodyguard>" is found and "<Body>" is
// not. Where nothing is found the input is used up and no line remains.
const SkipCase kSkipCases[] = {
    {"tag on line one", "<body>\r\nx", true, {"<body>", "x"}},
    {"tag after a head", "<head>\r\n</head>\r\n<BODY>\r\nx\r\n", true, {"<BODY>", "x"}},
    {"tag after other text",
     "a\r\n</head><body onload=f()>\r\nx",
     true,
     {"</head><body onload=f()>", "x"}},
    {"longer word", "<bodyguard>\r\n", true, {"<bodyguard>"}},
    {"capital B only", "<Body>\r\nx\r\n", false, {}},
    {"split by a line end", "<bo\r\ndy>\r\n", false, {}},
    {"0x1A before the tag", "x\x1A<body>"s, false, {}},
    {"0x1A in the found line", "<body>\x1A"s + "x", true, {"<body>"}},
    {"LF-only page is one line", "<html>\n<body>\n</html>\n", true, {"<html>\n<body>\n</html>\n"}},
    {"LF after CR LF begins the found line", "x\r\n\n<body>", true, {"\n<body>"}},
    {"lone CR before", "x\r<body>", true, {"<body>"}},
    {"NUL before the tag", "\0<body>\0"s, true, {"\0<body>\0"s}},
    {"long line before it", std::string(23, 'a') + "\r\n<body>", true, {"<body>"}},
    {"found line starts blocks before its tag",
     "xy\r\n" + std::string(19, 'a') + "<BODY>\r\nend",
     true,
     {std::string(19, 'a') + "<BODY>", "end"}},
    {"empty file", "", false, {}},
};

TEST_F(LineModelTest, SkipToLineContainingFindsTheWholeLine) {
    for (const auto& c : kSkipCases) {
        testing::WriteBytes(in, c.bytes);
        for (const std::size_t blockSize : kBlockSizes) {
            LineReader reader(in, blockSize);
            // The found line must come back whole even when its start lies blocks before the tag.
            // With 4-byte blocks, 19 letters after "xy\r\n" fill four blocks, the next is "aaa<"
            // and the one after "BODY", so the needle itself is split too.
            EXPECT_EQ(reader.SkipToLineContaining({"<body", "<BODY"}), c.found)
                << c.name << ", block size " << blockSize;
            Lines rest;
            while (!reader.AtEnd()) {
                rest.push_back(reader.ReadLine());
            }
            EXPECT_EQ(rest, c.rest) << c.name << ", block size " << blockSize;
        }
    }
}

TEST_F(LineModelTest, ReadErrorIsReportedNotTakenForTheEnd) {
    LineReader reader(dir.path().string(), 16); // a directory opens but cannot be read
    try {
        // Opening reads nothing that fails; AtEnd has to read to know its answer, and the EISDIR
        // from that read becomes code 5.
        reader.AtEnd();
        FAIL() << "reading a directory did not fail";
    } catch (const InOutError& error) {
        EXPECT_EQ(error.code(), 5);
    }
}

TEST_F(LineModelTest, OpenFailuresCarryTheirCodes) {
    const struct {
        const char* name;
        std::string path;
        bool forWriting;
        int code;
    } cases[] = {
        {"missing file", dir / "absent", false, 2},
        {"missing directory", dir / "absent/in", false, 3},
        {"directory for writing", dir.path().string(), true, 5},
        {"create in missing directory", dir / "absent/out", true, 3},
    };
    for (const auto& c : cases) {
        try {
            if (c.forWriting) {
                LineWriter writer(c.path);
            } else {
                LineReader reader(c.path);
            }
            // Does not leave the test as FAIL would, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": opened";
        } catch (const InOutError& error) {
            EXPECT_EQ(error.code(), c.code) << c.name;
        }
    }
}

// Asks the file system while the writer is still open, so it counts only bytes already handed
// over, not those the writer holds.
off_t SizeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_size;
}

TEST_F(LineModelTest, WrittenDataReachTheFileIn128ByteBlocks) {
    LineWriter writer(out);
    EXPECT_EQ(SizeOf(out), 0) << "created empty";
    writer.Write(std::string(127, 'a'));
    EXPECT_EQ(SizeOf(out), 0);
    writer.Write("b");
    EXPECT_EQ(SizeOf(out), 128);
    writer.WriteLine(std::string(300, 'c')); // 302 more bytes: two whole blocks, 46 held
    EXPECT_EQ(SizeOf(out), 384);
    // Closing writes the 46 bytes still held, which makes 430 in all.
    writer.Close();
    EXPECT_EQ(testing::ReadBytes(out),
              std::string(127, 'a') + "b" + std::string(300, 'c') + "\r\n");
}

// Of 200 bytes one block of 128 is written and the other 72 are lost: the destructor closes the
// descriptor but does not write what is held. Code that needs its last bytes must call Close.
TEST_F(LineModelTest, WriterDroppedWithoutCloseKeepsItsWholeBlocks) {
    const auto before = testing::OpenDescriptorCount();
    {
        LineWriter writer(out);
        writer.Write(std::string(200, 'x'));
    }
    EXPECT_EQ(testing::ReadBytes(out), std::string(128, 'x'));
    EXPECT_EQ(testing::OpenDescriptorCount(), before);
}

TEST_F(LineModelTest, CreatingEmptiesAnExistingFile) {
    // Longer than what is written next, so any old bytes left behind would show after the new
    // line.
    testing::WriteBytes(out, "old content");
    LineWriter writer(out);
    writer.WriteLine("new");
    writer.Close();
    EXPECT_EQ(testing::ReadBytes(out), "new\r\n");
}

} // namespace
} // namespace pagewright
