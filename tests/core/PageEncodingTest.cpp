/*
 * Checks how a page's encoding is found and how its tags are then written in that encoding. One
 * table of pages drives three tests: each page is written to a temporary directory, tagged with
 * the same typed text and compared byte for byte, tagged a second time, and examined with small
 * read blocks. The expected lines are spelled out for Windows-1252, UTF-8 and everything else, so
 * they do not lean on the code under test. Two separate tests cover the file's read position and
 * read errors.
 */
#include "tagging/PageEncoding.h"

#include "TestFiles.h"
#include "fileio/InOutError.h"
#include "tagging/TagPage.h"

#include <gtest/gtest.h>

namespace pagewright {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Typed text as the window hands it over: Windows-1252, with a reference for what it cannot
// hold. The description has the curly quotes and euro of 0x80..0x9F, the unassigned 0x81, the
// last byte 0xFF, a reference and a straight quote; the keywords a quote, the title a "</title>".
const TagData kTyped{"",
                     "Cr\xE8me br\xFBl\xE9"
                     "e</title><b>",
                     "caf\xE9,\"cr\xE8me\"",
                     "\xDC"
                     "ber \x93"
                     "alles\x94 na\xEFve &#20013; \x80\x81\xFF, say \"hi\" & <b>"};

// The nine lines of kTyped, as each kind of page must receive them, written out by hand; line 2
// is the page's declaration, or blank.
std::string NineLines(const std::string& comment, const std::string& keywords,
                      const std::string& description, const std::string& title,
                      const std::string& declaration) {
    // Every line ends in CR LF, the blank ninth included, so the kept part of the page can follow
    // directly. The comment argument is the registered sign in the form the page's encoding needs.
    return "<HTML>\r\n" + declaration + "\r\n<!-- Meta tags created by Pagewright" + comment +
           ", a page tagging tool -->\r\n<META NAME=\"keywords\" CONTENT=\"" + keywords +
           "\">\r\n<META NAME=\"description\" CONTENT=\"" + description +
           "\">\r\n<HEAD>\r\n<TITLE>" + title + "</TITLE>\r\n</HEAD>\r\n\r\n";
}

std::string Windows1252Lines() {
    return NineLines("\xAE", "caf\xE9,&quot;cr\xE8me&quot;",
                     "\xDC"
                     "ber \x93"
                     "alles\x94 na\xEFve &#20013; \x80\x81\xFF, say &quot;hi&quot; & <b>",
                     "Cr\xE8me br\xFBl\xE9"
                     "e&lt;/title>&lt;b>",
                     "");
}

// Each typed byte is converted by its Windows-1252 meaning: 0xE9 becomes C3 A9, the curly quote
// 0x93 becomes E2 80 9C and the euro 0x80 becomes E2 82 AC. The unassigned 0x81 is kept as U+0081,
// written C2 81, and the typed reference stays a reference.
std::string Utf8Lines(const std::string& declaration) {
    return NineLines("\xC2\xAE", "caf\xC3\xA9,&quot;cr\xC3\xA8me&quot;",
                     "\xC3\x9C"
                     "ber \xE2\x80\x9C"
                     "alles\xE2\x80\x9D na\xC3\xAFve &#20013; \xE2\x82\xAC\xC2\x81\xC3\xBF, say "
                     "&quot;hi&quot; & <b>",
                     "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                     "e&lt;/title>&lt;b>",
                     declaration);
}

// For an encoding the program does not write itself, each byte above ASCII becomes a decimal
// reference: 0x93 gives &#8220; and 0x81 gives &#129;. The lines are then pure ASCII and do not
// depend on what the declared encoding makes of higher bytes.
std::string ReferenceLines(const std::string& declaration) {
    return NineLines("&#174;", "caf&#233;,&quot;cr&#232;me&quot;",
                     "&#220;ber &#8220;alles&#8221; na&#239;ve &#20013; &#8364;&#129;&#255;, say "
                     "&quot;hi&quot; & <b>",
                     "Cr&#232;me br&#251;l&#233;e&lt;/title>&lt;b>", declaration);
}

// Repeats the label in the page's own spelling, so "UTF8" and "Shift_JIS" keep their letter case.
std::string Declaring(const std::string& label) {
    return "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=" + label + "\">";
}

const std::string kMark = "\xEF\xBB\xBF";

// The old page is head + kept, and the tagged one has to be lines + kept + added. The cut between
// head and kept is where the line with the body tag begins, except that a mark opening that line
// counts as head.
struct PageCase {
    const char* name;
    std::string head; // dropped from the new page
    std::string kept; // carried over from the body line on, byte for byte
    EncodingFound found;
    std::string lines;      // what opens the new page, before the kept bytes
    std::string added = {}; // the line end a last line without one gets
};

EncodingFound Declared(PageEncoding encoding, const std::string& label) {
    return {encoding, label, false, false};
}

// The empty label shows that the encoding was judged from the bytes alone.
EncodingFound Undeclared(PageEncoding encoding) {
    return {encoding, "", false, false};
}

// The mark is on a line before the body line. Cases with the last flag set have both on one line,
// where carrying that line over whole would write the mark twice.
const EncodingFound kMarked = {PageEncoding::Utf8, "", true, false};

// Plain ASCII, so it gives no hint of an encoding.
const std::string kBody = "<body>\r\n<p>x</p>\r\n</body></html>\r\n";

// A byte order mark beats a declaration, and a declaration beats the bytes. Without either, a page
// is UTF-8 if it holds a character above ASCII and is valid to its end; F4 8F BF BF, the last
// character, passes, while F4 90 80 80, one beyond it, makes the whole page Windows-1252. The
// first declaration ahead of the body tag counts, with its label cut to 64 characters. Lines end
// at CR LF, so a page with bare LFs is a single line: all of it is kept, and a CR LF is added at
// the end.
const PageCase kPages[] = {
    {"ByteOrderMarkBeatsDeclarationAndBadBytes",
     kMark + "<html><head><meta charset=\"windows-1252\"></head>\r\n",
     "<body>\r\n<p>caf\xE9</p>\r\n", kMarked, kMark + Utf8Lines("")},
    {"ByteOrderMarkOnTheBodyLineIsWrittenOnce",
     kMark,
     "<html><head><meta charset=\"utf-8\"></head><body>\r\n<p>caf\xC3\xA9</p>\r\n",
     {PageEncoding::Utf8, "", true, true},
     kMark + Utf8Lines("")},
    {"ByteOrderMarkOnAnLfOnlyPage",
     kMark,
     "<html>\n<BODY>\n<p>caf\xC3\xA9</p>\n",
     {PageEncoding::Utf8, "", true, true},
     kMark + Utf8Lines(""),
     "\r\n"},
    // Its tag lies beyond the first block that TagPage reads.
    {"ByteOrderMarkOnABodyLineLongerThanABlock",
     kMark,
     std::string(70000, 'a') + "<body>\r\n<p>x</p>\r\n",
     {PageEncoding::Utf8, "", true, true},
     kMark + Utf8Lines("")},
    {"ByteOrderMarkFirstLineEndsAtItsCr", kMark + "<html>\r\n", "<body>\r\n", kMarked,
     kMark + Utf8Lines("")},
    {"MetaCharsetUtf8", "<html>\r\n<head><meta charset=\"utf-8\"><title>Old</title></head>\r\n",
     "<body>\r\n<p>caf\xC3\xA9</p>\r\n", Declared(PageEncoding::Utf8, "utf-8"),
     Utf8Lines(Declaring("utf-8"))},
    {"HttpEquivQuotedUtf8AnyCase",
     "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
     "CharSet='UTF8'\">\r\n</head>\r\n",
     kBody, Declared(PageEncoding::Utf8, "UTF8"), Utf8Lines(Declaring("UTF8"))},
    {"BlanksAndLineBreakAroundTheEqualsSign",
     "<head><meta content=\"text/html; charset \r\n = \"  unicode-1-1-UTF-8\">\r\n", kBody,
     Declared(PageEncoding::Utf8, "unicode-1-1-UTF-8"), Utf8Lines(Declaring("unicode-1-1-UTF-8"))},
    {"WordCharsetWithoutEqualsIsNoDeclaration",
     "<!-- the charset is set below -->\r\n<meta charset=utf-8>\r\n", kBody,
     Declared(PageEncoding::Utf8, "utf-8"), Utf8Lines(Declaring("utf-8"))},
    {"UndeclaredValidUtf8UpToTheLastCharacter", "<html>\r\n",
     "<body>\r\n<p>Cr\xC3\xA8me \xE2\x82\xAC \xEF\xBF\xBF \xF0\x9F\x8D\xB0 "
     "\xF4\x8F\xBF\xBF</p>\r\n",
     Undeclared(PageEncoding::Utf8), Utf8Lines(Declaring("utf-8"))},
    {"UndeclaredAsciiOnly", "<html>\r\n", kBody, Undeclared(PageEncoding::Windows1252),
     Windows1252Lines()},
    {"UndeclaredOverlongTwoBytes", "<html>\r\n", "<body>\r\n\xC3\xA9 \xC0\xAF\r\n",
     Undeclared(PageEncoding::Windows1252), Windows1252Lines()},
    {"UndeclaredOverlongThreeBytes", "<html>\r\n", "<body>\r\n\xC3\xA9 \xE0\x80\xAF\r\n",
     Undeclared(PageEncoding::Windows1252), Windows1252Lines()},
    {"UndeclaredSurrogate", "<html>\r\n", "<body>\r\n\xC3\xA9 \xED\xA0\x80\r\n",
     Undeclared(PageEncoding::Windows1252), Windows1252Lines()},
    {"UndeclaredBeyondLastCharacter", "<html>\r\n", "<body>\r\n\xC3\xA9 \xF4\x90\x80\x80\r\n",
     Undeclared(PageEncoding::Windows1252), Windows1252Lines()},
    {"UndeclaredCutShortAtTheEnd", "<html>\r\n", "<body>\r\n\xC3\xA9 \xE2\x82",
     Undeclared(PageEncoding::Windows1252), Windows1252Lines(), "\r\n"},
    {"DeclaredLatin1OverUtf8LookingBytes", "<html><head><meta charset=ISO-8859-1></head>\r\n",
     "<body>\r\n<p>caf\xC3\xA9</p>\r\n", Declared(PageEncoding::Windows1252, "ISO-8859-1"),
     Windows1252Lines()},
    {"DeclaredWindows1252GetsTheLinesItAlwaysGot",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
     "charset=Windows-1252\"></head>\r\n",
     "<body>\r\n<p>caf\xE9</p>\r\n", Declared(PageEncoding::Windows1252, "Windows-1252"),
     Windows1252Lines()},
    {"DeclaredKoi8r",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
     "charset=koi8-r\"></head>\r\n",
     "<body>\r\n<p>\xF0\xD2\xC9\xD7\xC5\xD4</p>\r\n", Declared(PageEncoding::Other, "koi8-r"),
     ReferenceLines(Declaring("koi8-r"))},
    {"DeclaredWindows1251", "<html><head><meta charset=\"windows-1251\"></head>\r\n",
     "<body>\r\n<p>\xCF\xF0\xE8\xE2\xE5\xF2</p>\r\n", Declared(PageEncoding::Other, "windows-1251"),
     ReferenceLines(Declaring("windows-1251"))},
    {"DeclaredShiftJisInItsOwnCase",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
     "charset=Shift_JIS\"></head>\r\n",
     "<body>\r\n<p>\x93\xFA\x96\x7B</p>\r\n", Declared(PageEncoding::Other, "Shift_JIS"),
     ReferenceLines(Declaring("Shift_JIS"))},
    {"UnknownLabelThatBeginsLikeUtf8", "<meta charset=\"utf-8x\">\r\n", kBody,
     Declared(PageEncoding::Other, "utf-8x"), ReferenceLines(Declaring("utf-8x"))},
    {"OverlongLabelIsCut", "<meta charset=\"" + std::string(70, 'x') + "\">\r\n", kBody,
     Declared(PageEncoding::Other, std::string(64, 'x')),
     ReferenceLines(Declaring(std::string(64, 'x')))},
    {"DeclarationAfterTheBodyTagIsIgnored", "<html><head></head>\r\n",
     "<body>\r\n<meta charset=\"koi8-r\">\r\n<p>caf\xC3\xA9</p>\r\n",
     Undeclared(PageEncoding::Utf8), Utf8Lines(Declaring("utf-8"))},
    {"DeclarationOnTheBodyLineBeforeTheTagCounts", "<html>\r\n",
     "<head><meta charset=\"utf-8\"></head><body>\r\n<p>caf\xE9</p>\r\n",
     Declared(PageEncoding::Utf8, "utf-8"), Utf8Lines(Declaring("utf-8"))},
    {"OnlyFirstDeclarationCounts", "<meta charset=koi8-r>\r\n<meta charset=utf-8>\r\n", kBody,
     Declared(PageEncoding::Other, "koi8-r"), ReferenceLines(Declaring("koi8-r"))},
    {"CapitalBSmallOdyIsNoBodyTag", "<html><Body>\r\n<meta charset=utf-8>\r\n", kBody,
     Declared(PageEncoding::Utf8, "utf-8"), Utf8Lines(Declaring("utf-8"))},
    {"LfOnlyPageIsOneLineDeclarationAndAll", "",
     "<html>\n<head><meta charset=\"utf-8\"></head>\n<body>\n<p>caf\xE9</p>\n</body>\n",
     Declared(PageEncoding::Utf8, "utf-8"), Utf8Lines(Declaring("utf-8")), "\r\n"},
};

// Found by GoogleTest through the namespace of PageCase. Without it a failure would print the raw
// bytes of the struct.
void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case's page, written out before the test.
class PageEncodingTest : public ::testing::TestWithParam<PageCase> {
protected:
    void SetUp() override {
        data.PagePath = dir / "page.html";
        WriteBytes(data.PagePath, c.head + c.kept);
    }

    // Set when the fixture is constructed, so SetUp can already use it.
    const PageCase& c = GetParam();
    TempDir dir;
    // A copy, because each test fills in its own path while kTyped is shared.
    TagData data = kTyped;
};

TEST_P(PageEncodingTest, TaggedPageCarriesTheNineLinesInThePagesEncoding) {
    TagPage(data);

    EXPECT_EQ(ReadBytes(data.PagePath), c.lines + c.kept + c.added);
    // The backup is the old page complete, with the head that the new page drops.
    EXPECT_EQ(ReadBytes(BackupNameFor(data.PagePath)), c.head + c.kept);
}

// The tagged page says what it is in as the old one did: tagged again, with the backup moved
// away, it finds the same and comes out the same, byte for byte.
TEST_P(PageEncodingTest, TaggedAgainItComesOutTheSame) {
    TagPage(data);
    const std::string once = ReadBytes(data.PagePath);
    // With the first backup gone, the one compared at the end can only come from the second run.
    testing::fs::remove(BackupNameFor(data.PagePath));

    TagPage(data);

    // The added line end is expected once: after the first run the page already ends in CR LF, so
    // the second must not append another.
    EXPECT_EQ(ReadBytes(data.PagePath), c.lines + c.kept + c.added);
    EXPECT_EQ(ReadBytes(BackupNameFor(data.PagePath)), once);
}

// The page is read in blocks: a mark, a declaration, a body tag or a character split between two
// blocks is found as when it lies in one.
TEST_P(PageEncodingTest, SameFindingsForEveryBlockSize) {
    // One open file serves all the block sizes, which works because EncodingOfPage does not move
    // the read position.
    const File page = File::OpenForReading(data.PagePath);
    // Blocks of one byte split everything longer than a byte, such as the three bytes of the mark.
    // The other sizes move the splits to different places.
    for (const std::size_t blockSize : {1, 2, 3, 5, 7, 64}) {
        const EncodingFound found = EncodingOfPage(page, blockSize);
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        EXPECT_EQ(found.encoding, c.found.encoding);
        EXPECT_EQ(found.label, c.found.label);
        EXPECT_EQ(found.byteOrderMark, c.found.byteOrderMark);
        EXPECT_EQ(found.markOnBodyLine, c.found.markOnBodyLine);
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Pages, PageEncodingTest, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

// Two bytes are read before the call and four after it. They join up to "<html>" only if the call,
// which has to go through the whole page, puts the position back to 2.
TEST(EncodingOfPageTest, LeavesTheReadPositionWhereItWas) {
    TempDir dir;
    const std::string path = dir / "page.html";
    WriteBytes(path, "<html>\r\n<body>\r\ncaf\xC3\xA9\r\n");
    File page = File::OpenForReading(path);
    char first[6] = {};
    ASSERT_EQ(page.Read(first, 2), 2u);
    EXPECT_EQ(EncodingOfPage(page).encoding, PageEncoding::Utf8);
    ASSERT_EQ(page.Read(first + 2, 4), 4u);
    EXPECT_EQ(std::string(first, 6), "<html>");
}

// Taken for the end, the error would make the page look empty and yield an encoding that no byte
// supports.
TEST(EncodingOfPageTest, ReadErrorIsAnErrorNotTheEnd) {
    TempDir dir;
    // A directory opens for reading, but reading it fails.
    const File directory = File::OpenForReading(dir.path().string());
    EXPECT_THROW(EncodingOfPage(directory), InOutError);
}

} // namespace
} // namespace pagewright
