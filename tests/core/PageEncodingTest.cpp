#include "tagging/PageEncoding.h"

#include "TestFiles.h"
#include "fileio/InOutError.h"
#include "tagging/Prescan.h"
#include "tagging/TagPage.h"

#include <gtest/gtest.h>

namespace pagewright {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Typed text as the window hands it over, in UTF-8: accents, curly quotes, Chinese, a euro
// sign, a "</title>", quotes, an ampersand alone and one that begins a reference, a pasted NEL
// and a control character.
const TagData kTyped{"", "Cr\u00E8me \u201Cbr\u00FBl\u00E9e\u201D </title>",
                     "caf\u00E9,\"\u4E2D\u6587\",\u20AC",
                     "\u00DCber na\u00EFve & <b> &eacute;\u0085\x01\u00FF"};

// What the page holds of kTyped, written out by hand for each kind of page.
struct Written {
    std::string title, keywords, description, registered; // the last: the generator comment's ®
};

const Written kInUtf8{"Cr\xC3\xA8me \xE2\x80\x9C"
                      "br\xC3\xBBl\xC3\xA9"
                      "e\xE2\x80\x9D &lt;/title>",
                      "caf\xC3\xA9,&quot;\xE4\xB8\xAD\xE6\x96\x87&quot;,\xE2\x82\xAC",
                      "\xC3\x9C"
                      "ber na\xC3\xAFve &amp; &lt;b> &eacute;\r\n\xC3\xBF",
                      "\xC2\xAE"};
const Written kInWindows1252{"Cr\xE8me \x93"
                             "br\xFBl\xE9"
                             "e\x94 &lt;/title>",
                             "caf\xE9,&quot;&#20013;&#25991;&quot;,\x80",
                             "\xDC"
                             "ber na\xEFve &amp; &lt;b> &eacute;\r\n\xFF",
                             "\xAE"};
// Read as ISO-8859-1 by some readers and as Windows-1252 by browsers: what only the second holds
// (curly quotes, euro) is a reference.
const Written kInLatin1{"Cr\xE8me &#8220;br\xFBl\xE9"
                        "e&#8221; &lt;/title>",
                        "caf\xE9,&quot;&#20013;&#25991;&quot;,&#8364;",
                        "\xDC"
                        "ber na\xEFve &amp; &lt;b> &eacute;\r\n\xFF",
                        "\xAE"};
const Written kReferences{"Cr&#232;me &#8220;br&#251;l&#233;e&#8221; &lt;/title>",
                          "caf&#233;,&quot;&#20013;&#25991;&quot;,&#8364;",
                          "&#220;ber na&#239;ve &amp; &lt;b> &eacute;\r\n&#255;", "&#174;"};
// A page that says nothing: references, and the comment's ® the byte it always was.
const Written kUndeclared{kReferences.title, kReferences.keywords, kReferences.description, "\xAE"};
// Shift_JIS holds the Chinese and the curly quotes, nothing else beyond ASCII.
const Written kInShiftJis{"Cr&#232;me \x81\x67"
                          "br&#251;l&#233;e\x81\x68 &lt;/title>",
                          "caf&#233;,&quot;\x92\x86\x95\xB6&quot;,&#8364;",
                          "&#220;ber na&#239;ve &amp; &lt;b> &eacute;\r\n&#255;", "&#174;"};

// The nine lines, as the page must receive them; line 2 is the page's declaration, or blank.
std::string NineLines(const Written& w, const std::string& declaration) {
    return "<HTML>\r\n" + declaration + "\r\n<!-- Meta tags created by Pagewright" + w.registered +
           ", a page tagging tool -->\r\n<META NAME=\"keywords\" CONTENT=\"" + w.keywords +
           "\">\r\n<META NAME=\"description\" CONTENT=\"" + w.description +
           "\">\r\n<HEAD>\r\n<TITLE>" + w.title + "</TITLE>\r\n</HEAD>\r\n\r\n";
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

EncodingFound Found(PageEncoding encoding, const std::string& label = {},
                    const std::string& name = {}) {
    EncodingFound found;
    found.encoding = encoding;
    found.label = label;
    found.name = name;
    return found;
}

EncodingFound Marked(bool onBodyLine) {
    EncodingFound found = Found(PageEncoding::Utf8);
    found.byteOrderMark = true;
    found.markOnBodyLine = onBodyLine;
    return found;
}

const EncodingFound kUndeclaredFound = Found(PageEncoding::Undeclared);
const EncodingFound kFoundUtf8 = Found(PageEncoding::Utf8);

// Plain ASCII, so it gives no hint of an encoding.
const std::string kBody = "<body>\r\n<p>x</p>\r\n</body></html>\r\n";

const PageCase kPages[] = {
    {"ByteOrderMarkBeatsDeclarationAndBadBytes",
     kMark + "<html><head><meta charset=\"windows-1252\"></head>\r\n",
     "<body>\r\n<p>caf\xE9</p>\r\n", Marked(false), kMark + NineLines(kInUtf8, "")},
    {"ByteOrderMarkOnTheBodyLineIsWrittenOnce", kMark,
     "<html><head><meta charset=\"utf-8\"></head><body>\r\n<p>caf\xC3\xA9</p>\r\n", Marked(true),
     kMark + NineLines(kInUtf8, "")},
    {"ByteOrderMarkOnAnLfOnlyPage", kMark, "<html>\n<BODY>\n<p>caf\xC3\xA9</p>\n", Marked(true),
     kMark + NineLines(kInUtf8, ""), "\r\n"},
    // Its tag lies beyond the first block that TagPage reads.
    {"ByteOrderMarkOnABodyLineLongerThanABlock", kMark,
     std::string(70000, 'a') + "<body>\r\n<p>x</p>\r\n", Marked(true),
     kMark + NineLines(kInUtf8, "")},
    {"ByteOrderMarkFirstLineEndsAtItsCr", kMark + "<html>\r\n", "<body>\r\n", Marked(false),
     kMark + NineLines(kInUtf8, "")},
    {"MetaCharsetUtf8", "<html>\r\n<head><meta charset=\"utf-8\"><title>Old</title></head>\r\n",
     "<body>\r\n<p>caf\xC3\xA9</p>\r\n", Found(PageEncoding::Utf8, "utf-8", "utf-8"),
     NineLines(kInUtf8, Declaring("utf-8"))},
    {"HttpEquivQuotedUtf8AnyCase",
     "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
     "CharSet='UTF8'\">\r\n</head>\r\n",
     kBody, Found(PageEncoding::Utf8, "UTF8", "utf-8"), NineLines(kInUtf8, Declaring("UTF8"))},
    {"UndeclaredValidUtf8UpToTheLastCharacter", "<html>\r\n",
     "<body>\r\n<p>Cr\xC3\xA8me \xE2\x82\xAC \xEF\xBF\xBF \xF0\x9F\x8D\xB0 "
     "\xF4\x8F\xBF\xBF</p>\r\n",
     kFoundUtf8, NineLines(kInUtf8, Declaring("utf-8"))},
    {"UndeclaredAsciiOnly", "<html>\r\n", kBody, kUndeclaredFound, NineLines(kUndeclared, "")},
    {"UndeclaredOverlongTwoBytes", "<html>\r\n", "<body>\r\n\xC3\xA9 \xC0\xAF\r\n",
     kUndeclaredFound, NineLines(kUndeclared, "")},
    {"UndeclaredSurrogate", "<html>\r\n", "<body>\r\n\xC3\xA9 \xED\xA0\x80\r\n", kUndeclaredFound,
     NineLines(kUndeclared, "")},
    {"UndeclaredBeyondLastCharacter", "<html>\r\n", "<body>\r\n\xC3\xA9 \xF4\x90\x80\x80\r\n",
     kUndeclaredFound, NineLines(kUndeclared, "")},
    {"UndeclaredCutShortAtTheEnd", "<html>\r\n", "<body>\r\n\xC3\xA9 \xE2\x82", kUndeclaredFound,
     NineLines(kUndeclared, ""), "\r\n"},
    {"UndeclaredShiftJis", "<html><head><title>\x93\xFA\x96\x7B</title></head>\r\n",
     "<body>\r\n<p>\x93\xFA\x96\x7B\x8C\xEA</p>\r\n", kUndeclaredFound, NineLines(kUndeclared, "")},
    {"DeclaredWindows1252KeepsItsDeclaration",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
     "charset=Windows-1252\"></head>\r\n",
     "<body>\r\n<p>\x8C"
     "uvre \x80 \x93q\x94</p>\r\n",
     Found(PageEncoding::Declared, "Windows-1252", "windows-1252"),
     NineLines(kInWindows1252, Declaring("Windows-1252"))},
    {"DeclaredLatin1OverUtf8LookingBytes", "<html><head><meta charset=ISO-8859-1></head>\r\n",
     "<body>\r\n<p>caf\xC3\xA9</p>\r\n",
     Found(PageEncoding::Declared, "ISO-8859-1", "windows-1252"),
     NineLines(kInLatin1, Declaring("ISO-8859-1"))},
    {"DeclaredUsAscii", "<meta charset=\"us-ascii\">\r\n", kBody,
     Found(PageEncoding::Declared, "us-ascii", "windows-1252"),
     NineLines(kReferences, Declaring("us-ascii"))},
    {"DeclaredKoi8r",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
     "charset=koi8-r\"></head>\r\n",
     "<body>\r\n<p>\xF0\xD2\xC9\xD7\xC5\xD4</p>\r\n",
     Found(PageEncoding::Declared, "koi8-r", "koi8-r"),
     NineLines(kReferences, Declaring("koi8-r"))},
    {"DeclaredShiftJisInItsOwnCase",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
     "charset=Shift_JIS\"></head>\r\n",
     "<body>\r\n<p>\x93\xFA\x96\x7B</p>\r\n",
     Found(PageEncoding::Declared, "Shift_JIS", "shift_jis"),
     NineLines(kInShiftJis, Declaring("Shift_JIS"))},
    // Browsers know the label; readers that go by the system's converter do not.
    {"DeclaredXSjisOnlyBrowsersKnow", "<meta charset=x-sjis>\r\n", kBody,
     Found(PageEncoding::Declared, "x-sjis", "shift_jis"),
     NineLines(kReferences, Declaring("x-sjis"))},
    {"Utf16LabelIsReadAsUtf8", "<meta charset=\"UTF-16\">\r\n", "<body>\r\n<p>caf\xC3\xA9</p>\r\n",
     Found(PageEncoding::Utf8, "UTF-16", "utf-8"), NineLines(kInUtf8, Declaring("utf-8"))},
    {"UserDefinedLabelIsReadAsWindows1252", "<meta charset=\"x-user-defined\">\r\n",
     "<body>\r\n<p>\xE9</p>\r\n", Found(PageEncoding::Declared, "x-user-defined", "windows-1252"),
     NineLines(kInWindows1252, Declaring("windows-1252"))},
    {"UnknownLabelIsNoDeclaration", "<meta charset=\"utf-8x\">\r\n", "<body>\r\n<p>\xE9</p>\r\n",
     kUndeclaredFound, NineLines(kUndeclared, "")},
    // Decoys: a charset= that is not a page's declaration, before the one that is.
    {"DecoyScriptCharset",
     "<html><head><script src=\"a.js\" charset=\"windows-1251\"></script>\r\n"
     "<meta charset=\"utf-8\"></head>\r\n",
     "<body>\r\n<p>caf\xC3\xA9 \xE2\x82\xAC</p>\r\n", Found(PageEncoding::Utf8, "utf-8", "utf-8"),
     NineLines(kInUtf8, Declaring("utf-8"))},
    {"DecoyComment",
     "<html><head><!-- saved once as charset=iso-8859-1 <meta charset=koi8-r> -->\r\n",
     "<body>\r\n<p>caf\xC3\xA9</p>\r\n", kFoundUtf8, NineLines(kInUtf8, Declaring("utf-8"))},
    {"DecoyScriptVariable",
     "<html><head><script>var charset = \"koi8-r\";</script>\r\n<meta http-equiv=content-type "
     "content=\"text/html;charset=windows-1251\">\r\n",
     "<body>\r\n<p>\xCF\xF0\xE8</p>\r\n",
     Found(PageEncoding::Declared, "windows-1251", "windows-1251"),
     // windows-1251 holds the curly quotes, the euro and the registered sign.
     NineLines({"Cr&#232;me \x93"
                "br&#251;l&#233;e\x94 &lt;/title>",
                "caf&#233;,&quot;&#20013;&#25991;&quot;,\x88",
                "&#220;ber na&#239;ve &amp; &lt;b> &eacute;\r\n&#255;", "\xAE"},
               Declaring("windows-1251"))},
    {"DecoyTitleText", "<html><head><title>Set charset=koi8-r here</title></head>\r\n",
     "<body>\r\n<p>caf\xC3\xA9</p>\r\n", kFoundUtf8, NineLines(kInUtf8, Declaring("utf-8"))},
    {"DecoyKeywordsContent", "<meta name=\"keywords\" content=\"charset=koi8-r\">\r\n",
     "<body>\r\n<p>\xE9</p>\r\n", kUndeclaredFound, NineLines(kUndeclared, "")},
    {"DeclarationAfterTheBodyTagIsIgnored", "<html><head></head>\r\n",
     "<body>\r\n<meta charset=\"koi8-r\">\r\n<p>caf\xC3\xA9</p>\r\n", kFoundUtf8,
     NineLines(kInUtf8, Declaring("utf-8"))},
    {"DeclarationOnTheBodyLineBeforeTheTagCounts", "<html>\r\n",
     "<head><meta charset=\"utf-8\"></head><body>\r\n<p>caf\xE9</p>\r\n",
     Found(PageEncoding::Utf8, "utf-8", "utf-8"), NineLines(kInUtf8, Declaring("utf-8"))},
    {"DeclarationFarDownALongHead",
     "<html><head>" + std::string(100000, ' ') + "<meta charset=koi8-r>\r\n", kBody,
     Found(PageEncoding::Declared, "koi8-r", "koi8-r"),
     NineLines(kReferences, Declaring("koi8-r"))},
    {"OnlyFirstDeclarationCounts", "<meta charset=koi8-r>\r\n<meta charset=utf-8>\r\n", kBody,
     Found(PageEncoding::Declared, "koi8-r", "koi8-r"),
     NineLines(kReferences, Declaring("koi8-r"))},
    {"CapitalBSmallOdyIsNoBodyTag", "<html><Body>\r\n<meta charset=utf-8>\r\n", kBody,
     Found(PageEncoding::Utf8, "utf-8", "utf-8"), NineLines(kInUtf8, Declaring("utf-8"))},
    {"LfOnlyPageIsOneLineDeclarationAndAll", "",
     "<html>\n<head><meta charset=\"utf-8\"></head>\n<body>\n<p>caf\xE9</p>\n</body>\n",
     Found(PageEncoding::Utf8, "utf-8", "utf-8"), NineLines(kInUtf8, Declaring("utf-8")), "\r\n"},
};

} // namespace

void PrintTo(const EncodingFound& found, std::ostream* out) {
    *out << "{" << static_cast<int>(found.encoding) << ", \"" << found.label << "\", \""
         << found.name << "\", " << found.byteOrderMark << ", " << found.markOnBodyLine << "}";
}

void PrintTo(const Declaration& declaration, std::ostream* out) {
    *out << "{\"" << declaration.label << "\", \"" << declaration.encoding << "\"}";
}

namespace {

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

// The tagged page says what it is in as the old one did, and nothing typed is taken for a
// declaration or a body tag: tagged again, with the backup moved away, it comes out the same,
// byte for byte.
TEST_P(PageEncodingTest, TaggedAgainItComesOutTheSame) {
    TagData typed = data;
    typed.Keywords += ",<body>,charset=koi8-r";
    typed.Description += " <meta charset=\"utf-8\"> <BODY";
    data = typed;
    TagPage(data);
    const std::string once = ReadBytes(data.PagePath);
    testing::fs::remove(BackupNameFor(data.PagePath));

    TagPage(data);

    EXPECT_EQ(ReadBytes(data.PagePath), once);
    EXPECT_EQ(ReadBytes(BackupNameFor(data.PagePath)), once);
}

// The page is read in blocks: a mark, a declaration, a body tag or a character split between two
// blocks is found as when it lies in one.
TEST_P(PageEncodingTest, SameFindingsForEveryBlockSize) {
    const File page = File::OpenForReading(data.PagePath);
    for (const std::size_t blockSize : {1, 2, 3, 5, 7, 64}) {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        EXPECT_EQ(EncodingOfPage(page, blockSize), c.found);
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Pages, PageEncodingTest, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

// The prescan of a head, by the HTML standard's rules: what declares, and what does not.
TEST(PrescanTest, FindsTheDeclarationAsTheStandardDoes) {
    const struct {
        const char* head;
        std::optional<Declaration> found;
    } cases[] = {
        {"<meta charset=\"utf-8\">", Declaration{"utf-8", "utf-8"}},
        {"<META CHARSET='X-SJIS'>", Declaration{"X-SJIS", "shift_jis"}},
        {"<meta charset=latin1>", Declaration{"latin1", "windows-1252"}},
        {"<meta charset=\" Shift_JIS \t\">", Declaration{"Shift_JIS", "shift_jis"}},
        {"<meta/charset=koi8-r>", Declaration{"koi8-r", "koi8-r"}},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">",
         Declaration{"koi8-r", "koi8-r"}},
        {"<meta content='text/html;charset= \"EUC-JP\"' http-equiv=CONTENT-TYPE>",
         Declaration{"EUC-JP", "euc-jp"}},
        {"<meta http-equiv=content-type content=\"charset = gbk;x\">", Declaration{"gbk", "gbk"}},
        {"<meta http-equiv=content-type content=\"charsetx=1; charset=big5\">",
         Declaration{"big5", "big5"}},
        // Without the pragma a content declares nothing, nor does a pragma of another kind.
        {"<meta content=\"text/html; charset=koi8-r\">", std::nullopt},
        {"<meta name=\"keywords\" content=\"charset=utf-8\">", std::nullopt},
        {"<meta http-equiv=\"refresh\" content=\"0; charset=utf-8\">", std::nullopt},
        {"<meta http-equiv=content-type content=\"charset='gbk\">", std::nullopt},
        // A charset attribute goes before a content, and the first of two the same counts.
        {"<meta content=\"charset=koi8-r\" http-equiv=content-type charset=utf-8>",
         Declaration{"utf-8", "utf-8"}},
        {"<meta charset=\"koi8-r\" charset=\"utf-8\">", Declaration{"koi8-r", "koi8-r"}},
        // A label the table lacks makes its tag declare nothing, and the scan goes on.
        {"<meta charset=\"utf-8x\"><meta charset=euc-kr>", Declaration{"euc-kr", "euc-kr"}},
        {"<meta charset=bogus content=\"charset=utf-8\" http-equiv=content-type>", std::nullopt},
        {"<meta charset=utf-16le>", Declaration{"utf-16le", "utf-8"}},
        {"<meta charset=x-user-defined>", Declaration{"x-user-defined", "windows-1252"}},
        {"<meta charset=iso-2022-kr>", Declaration{"iso-2022-kr", "replacement"}},
        // Comments, the attributes of other tags, and text are stepped over.
        {"<!-- <meta charset=koi8-r> --><meta charset=utf-8>", Declaration{"utf-8", "utf-8"}},
        {"<!--><meta charset=koi8-r>", Declaration{"koi8-r", "koi8-r"}},
        {"<!---><meta charset=koi8-r>-->", Declaration{"koi8-r", "koi8-r"}},
        {"<!-- --!><meta charset=koi8-r> --><meta charset=utf-8>", Declaration{"utf-8", "utf-8"}},
        {"<script src=a.js charset=windows-1251></script><meta charset=utf-8>",
         Declaration{"utf-8", "utf-8"}},
        {"<a title=\"<meta charset=koi8-r>\"><meta charset=utf-8>", Declaration{"utf-8", "utf-8"}},
        {"<title>charset=koi8-r</title>", std::nullopt},
        {"<script>var charset = \"koi8-r\";</script>", std::nullopt},
        {"<?xml version=\"1.0\" encoding=\"koi8-r\"?><!DOCTYPE html></x ><meta charset=utf-8>",
         Declaration{"utf-8", "utf-8"}},
        {"<metacharset=utf-8>", std::nullopt},
        // A tag the head ends in the middle of declares nothing.
        {"<meta charset=utf-8", std::nullopt},
        {"<meta charset=\"utf-8\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(PrescanHead(c.head), c.found);
        // Fed a byte at a time, it finds the same.
        Prescan pieces;
        for (const char* at = c.head; *at != '\0'; ++at) {
            pieces.Feed(std::string_view(at, 1));
        }
        pieces.Finish();
        EXPECT_EQ(pieces.Found(), c.found);
    }
}

TEST(EncodingOfPageTest, Utf16AndUtf32PagesAreRefusedUnchanged) {
    using namespace std::string_literals;
    const std::string utf16 =
        "The page is in UTF-16, which Pagewright cannot tag; the page was not changed";
    const std::string utf32 =
        "The page is in UTF-32, which Pagewright cannot tag; the page was not changed";
    const struct {
        std::string start;
        std::string text;
    } cases[] = {
        {"\xFF\xFE<\0b\0o\0d\0y\0>\0"s, utf16},
        {"\xFE\xFF\0<\0b\0o\0d\0y\0>"s, utf16},
        {"\xFF\xFE\0\0<\0\0\0"s, utf32},
        {"\0\0\xFE\xFF\0\0\0<"s, utf32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        const std::string path = dir / "page.html";
        // The body tag also in single bytes, as an ASCII page would hold it.
        const std::string page = c.start + "<body>\r\n";
        WriteBytes(path, page);
        try {
            TagPage(TagData{path, "T", "k", "d"});
            ADD_FAILURE() << "tagged";
        } catch (const TagPageError& error) {
            EXPECT_EQ(error.what(), c.text);
        }
        EXPECT_EQ(ReadBytes(path), page);
        EXPECT_FALSE(testing::fs::exists(BackupNameFor(path)));
    }
}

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
