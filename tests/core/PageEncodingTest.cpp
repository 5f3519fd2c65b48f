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
// last byte 0xFF and a reference.
const TagData kTyped{"",
                     "Cr\xE8me br\xFBl\xE9"
                     "e",
                     "caf\xE9,cr\xE8me",
                     "\xDC"
                     "ber \x93"
                     "alles\x94 na\xEFve &#20013; \x80\x81\xFF"};

// The nine lines of kTyped, as each kind of page must receive them, written out by hand.
std::string NineLines(const std::string& comment, const std::string& keywords,
                      const std::string& description, const std::string& title) {
    return "<HTML>\r\n\r\n<!-- Meta tags created by Pagewright" + comment +
           ", a page tagging tool -->\r\n<META NAME=\"keywords\" CONTENT=\"" + keywords +
           "\">\r\n<META NAME=\"description\" CONTENT=\"" + description +
           "\">\r\n<HEAD>\r\n<TITLE>" + title + "</TITLE>\r\n</HEAD>\r\n\r\n";
}

const std::string kWindows1252Lines =
    NineLines("\xAE", kTyped.Keywords, kTyped.Description, kTyped.Title);
const std::string kUtf8Lines =
    NineLines("\xC2\xAE", "caf\xC3\xA9,cr\xC3\xA8me",
              "\xC3\x9C"
              "ber \xE2\x80\x9C"
              "alles\xE2\x80\x9D na\xC3\xAFve &#20013; \xE2\x82\xAC\xC2\x81\xC3\xBF",
              "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
              "e");
const std::string kReferenceLines =
    NineLines("&#174;", "caf&#233;,cr&#232;me",
              "&#220;ber &#8220;alles&#8221; na&#239;ve &#20013; &#8364;&#129;&#255;",
              "Cr&#232;me br&#251;l&#233;e");

const std::string& LinesFor(PageEncoding encoding) {
    switch (encoding) {
    case PageEncoding::Utf8:
        return kUtf8Lines;
    case PageEncoding::Other:
        return kReferenceLines;
    case PageEncoding::Windows1252:
        break;
    }
    return kWindows1252Lines;
}

struct PageCase {
    const char* name;
    std::string head; // dropped from the new page
    std::string kept; // carried over from the body line on, byte for byte
    PageEncoding encoding;
    std::string added = {}; // the line end a last line without one gets
};

const std::string kBody = "<body>\r\n<p>x</p>\r\n</body></html>\r\n";

const PageCase kPages[] = {
    {"ByteOrderMarkBeatsDeclarationAndBadBytes",
     "\xEF\xBB\xBF<html><head><meta charset=\"windows-1252\"></head>\r\n",
     "<body>\r\n<p>caf\xE9</p>\r\n", PageEncoding::Utf8},
    {"MetaCharsetUtf8", "<html>\r\n<head><meta charset=\"utf-8\"><title>Old</title></head>\r\n",
     "<body>\r\n<p>caf\xC3\xA9</p>\r\n", PageEncoding::Utf8},
    {"HttpEquivQuotedUtf8AnyCase",
     "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
     "CharSet='UTF8'\">\r\n</head>\r\n",
     kBody, PageEncoding::Utf8},
    {"BlanksAndLineBreakAroundTheEqualsSign",
     "<head><meta content=\"text/html; charset \r\n = \"  unicode-1-1-UTF-8\">\r\n", kBody,
     PageEncoding::Utf8},
    {"WordCharsetWithoutEqualsIsNoDeclaration",
     "<!-- the charset is set below -->\r\n<meta charset=utf-8>\r\n", kBody, PageEncoding::Utf8},
    {"UndeclaredValidUtf8UpToTheLastCharacter", "<html>\r\n",
     "<body>\r\n<p>Cr\xC3\xA8me \xE2\x82\xAC \xEF\xBF\xBF \xF0\x9F\x8D\xB0 "
     "\xF4\x8F\xBF\xBF</p>\r\n",
     PageEncoding::Utf8},
    {"UndeclaredAsciiOnly", "<html>\r\n", kBody, PageEncoding::Windows1252},
    {"UndeclaredOverlongTwoBytes", "<html>\r\n", "<body>\r\n\xC3\xA9 \xC0\xAF\r\n",
     PageEncoding::Windows1252},
    {"UndeclaredOverlongThreeBytes", "<html>\r\n", "<body>\r\n\xC3\xA9 \xE0\x80\xAF\r\n",
     PageEncoding::Windows1252},
    {"UndeclaredSurrogate", "<html>\r\n", "<body>\r\n\xC3\xA9 \xED\xA0\x80\r\n",
     PageEncoding::Windows1252},
    {"UndeclaredBeyondLastCharacter", "<html>\r\n", "<body>\r\n\xC3\xA9 \xF4\x90\x80\x80\r\n",
     PageEncoding::Windows1252},
    {"UndeclaredCutShortAtTheEnd", "<html>\r\n", "<body>\r\n\xC3\xA9 \xE2\x82",
     PageEncoding::Windows1252, "\r\n"},
    {"DeclaredLatin1OverUtf8LookingBytes", "<html><head><meta charset=ISO-8859-1></head>\r\n",
     "<body>\r\n<p>caf\xC3\xA9</p>\r\n", PageEncoding::Windows1252},
    {"DeclaredKoi8r",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
     "charset=koi8-r\"></head>\r\n",
     "<body>\r\n<p>\xF0\xD2\xC9\xD7\xC5\xD4</p>\r\n", PageEncoding::Other},
    {"UnknownLabelThatBeginsLikeUtf8", "<meta charset=\"utf-8x\">\r\n", kBody, PageEncoding::Other},
    {"DeclarationAfterTheBodyTagIsIgnored", "<html><head></head>\r\n",
     "<body>\r\n<meta charset=\"koi8-r\">\r\n<p>caf\xC3\xA9</p>\r\n", PageEncoding::Utf8},
    {"DeclarationOnTheBodyLineBeforeTheTagCounts", "<html>\r\n",
     "<head><meta charset=\"utf-8\"></head><body>\r\n<p>caf\xE9</p>\r\n", PageEncoding::Utf8},
    {"OnlyFirstDeclarationCounts", "<meta charset=koi8-r>\r\n<meta charset=utf-8>\r\n", kBody,
     PageEncoding::Other},
    {"CapitalBSmallOdyIsNoBodyTag", "<html><Body>\r\n<meta charset=utf-8>\r\n", kBody,
     PageEncoding::Utf8},
    {"LfOnlyPageIsOneLineDeclarationAndAll", "",
     "<html>\n<head><meta charset=\"utf-8\"></head>\n<body>\n<p>caf\xE9</p>\n</body>\n",
     PageEncoding::Utf8, "\r\n"},
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.name;
}

class PageEncodingTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageEncodingTest, TaggedPageCarriesTheNineLinesInThePagesEncoding) {
    const PageCase& c = GetParam();
    TempDir dir;
    TagData data = kTyped;
    data.PagePath = dir / "page.html";
    WriteBytes(data.PagePath, c.head + c.kept);

    TagPage(data);

    EXPECT_EQ(ReadBytes(data.PagePath), LinesFor(c.encoding) + c.kept + c.added);
    EXPECT_EQ(ReadBytes(BackupNameFor(data.PagePath)), c.head + c.kept);
}

// The page is read in blocks: a mark, a declaration, a body tag or a character split between two
// blocks is found as when it lies in one.
TEST_P(PageEncodingTest, SameEncodingForEveryBlockSize) {
    const PageCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "page.html";
    WriteBytes(path, c.head + c.kept);
    const File page = File::OpenForReading(path);
    for (const std::size_t blockSize : {1, 2, 3, 5, 7, 64}) {
        EXPECT_EQ(EncodingOfPage(page, blockSize), c.encoding) << "blocks of " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageEncodingTest, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodingOfPageTest, LeavesTheReadPositionWhereItWas) {
    TempDir dir;
    const std::string path = dir / "page.html";
    WriteBytes(path, "<html>\r\n<body>\r\ncaf\xC3\xA9\r\n");
    File page = File::OpenForReading(path);
    char first[6] = {};
    ASSERT_EQ(page.Read(first, 2), 2u);
    EXPECT_EQ(EncodingOfPage(page), PageEncoding::Utf8);
    ASSERT_EQ(page.Read(first + 2, 4), 4u);
    EXPECT_EQ(std::string(first, 6), "<html>");
}

TEST(EncodingOfPageTest, ReadErrorIsAnErrorNotTheEnd) {
    TempDir dir;
    // A directory opens for reading, but reading it fails.
    const File directory = File::OpenForReading(dir.path().string());
    EXPECT_THROW(EncodingOfPage(directory), InOutError);
}

} // namespace
} // namespace pagewright
