#include "tagging/TagPage.h"

#include <gtest/gtest.h>

namespace pagewright {
namespace {

TEST(BuildTagBlockTest, NineLinesByteForByte) {
    const TagData data{"/web/index.html", "Tom & \"Jerry\" <3", "cats,\"mice\",<b>&amp;",
                       "One line\r\nand a second \xC3\xA9"};
    const std::array<std::string, 9> expected = {
        "<HTML>",
        "",
        "<!-- Meta tags created by Pagewright\xC2\xAE, a page tagging tool -->",
        "<META NAME=\"keywords\" CONTENT=\"cats,&quot;mice&quot;,&lt;b>&amp;\">",
        "<META NAME=\"description\" CONTENT=\"One line\r\nand a second \xC3\xA9\">",
        "<HEAD>",
        "<TITLE>Tom &amp; \"Jerry\" &lt;3</TITLE>",
        "</HEAD>",
        "",
    };
    EXPECT_EQ(BuildTagBlock(data), expected);
}

// Each text is written so that a reader reads it as typed: what would end it or start a tag is
// escaped, an '&' stays only where it begins a whole reference, and control characters go.
TEST(BuildTagBlockTest, WritesEachTextSoThatItReadsAsTyped) {
    using namespace std::string_literals;
    enum Field { Title, Keywords, Description };
    const struct {
        Field field;
        std::string typed;
        std::string written;
    } cases[] = {
        {Title, "a < b > c", "a &lt; b > c"},
        {Title, "x</TITLE><script>", "x&lt;/TITLE>&lt;script>"},
        {Title, "\"Q\" 'A'", "\"Q\" 'A'"},
        {Keywords, "\"trattoria\",<body>", "&quot;trattoria&quot;,&lt;body>"},
        {Description, "Say \"hi\" <BODY", "Say &quot;hi&quot; &lt;BODY"},
        {Keywords, "charset=utf-8", "charset=utf-8"},
        // References that are whole stay; an '&' that begins none is written "&amp;".
        {Title, "caf&eacute; &lt; &#233; &#xE9; &#Xe9; &AMP;",
         "caf&eacute; &lt; &#233; &#xE9; &#Xe9; &AMP;"},
        {Title, "&notes Q&A &copy2024 &not fixed &",
         "&amp;notes Q&amp;A &amp;copy2024 &amp;not fixed &amp;"},
        {Title, "&eacute &Eacute; &EACUTE; &bogus;",
         "&amp;eacute &Eacute; &amp;EACUTE; &amp;bogus;"},
        {Title, "&#; &#x; &#12 &#x1g; &;", "&amp;#; &amp;#x; &amp;#12 &amp;#x1g; &amp;;"},
        // Numbers every reader takes for the same character, and none else.
        {Title, "&#1114111; &#1114112; &#xD800; &#0; &#128; &#x9F; &#9;",
         "&#1114111; &amp;#1114112; &amp;#xD800; &amp;#0; &amp;#128; &amp;#x9F; &#9;"},
        {Title, "&#99999999999999999999;", "&amp;#99999999999999999999;"},
        {Keywords, "&quot;&amp;&", "&quot;&amp;&amp;"},
        // Control characters go; a line break is a space on one line, CR LF in the description.
        {Title,
         "a\tb\x01\x1F\x7F\xC2\x80\xC2\x9F"
         "c",
         "a\tbc"},
        {Title,
         "one\r\ntwo\rthree\nfour\xC2\x85"
         "five\xE2\x80\xA8six\xE2\x80\xA9seven",
         "one two three four five six seven"},
        {Keywords, "red\xC2\x85green", "red green"},
        {Description,
         "one\r\ntwo\rthree\nfour\xC2\x85"
         "five\xE2\x80\xA8six\0seven"s,
         "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsixseven"},
        // Characters beyond ASCII are kept in UTF-8; bytes that are not UTF-8 read U+FFFD.
        {Title, "\xE4\xB8\xAD \xF0\x9F\x98\x80 \xC2\xA0", "\xE4\xB8\xAD \xF0\x9F\x98\x80 \xC2\xA0"},
        {Title, "caf\xE9 \xC3", "caf\xEF\xBF\xBD \xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TagData data;
        (c.field == Title      ? data.Title
         : c.field == Keywords ? data.Keywords
                               : data.Description) = c.typed;
        const std::array<std::string, 9> block = BuildTagBlock(data);
        const std::string& line = block[c.field == Title ? 6 : c.field == Keywords ? 3 : 4];
        const std::string expected =
            c.field == Title      ? "<TITLE>" + c.written + "</TITLE>"
            : c.field == Keywords ? "<META NAME=\"keywords\" CONTENT=\"" + c.written + "\">"
                                  : "<META NAME=\"description\" CONTENT=\"" + c.written + "\">";
        EXPECT_EQ(line, expected);
    }
}

// An empty entry still gets its line; dropping it would shift the index of every line below.
TEST(BuildTagBlockTest, EmptyEntriesLeaveOpeningsAndClosingsTouching) {
    const auto block = BuildTagBlock(TagData{});
    EXPECT_EQ(block[3], "<META NAME=\"keywords\" CONTENT=\"\">");
    EXPECT_EQ(block[4], "<META NAME=\"description\" CONTENT=\"\">");
    EXPECT_EQ(block[6], "<TITLE></TITLE>");
}

TEST(BuildTagBlockTest, GeneratorCommentNamesThisProgram) {
    const std::string comment = BuildTagBlock(TagData{})[2];
    const std::string opening = "<!-- Meta tags created by Pagewright\xC2\xAE, ";
    ASSERT_GT(comment.size(), opening.size() + 4);
    EXPECT_EQ(comment.substr(0, 26), "<!-- Meta tags created by ");
    EXPECT_EQ(comment.substr(0, opening.size()), opening);
    EXPECT_EQ(comment.substr(comment.size() - 4), " -->");
    EXPECT_EQ(comment.find("--", 4), comment.size() - 3) << "no -- inside the comment";
}

} // namespace
} // namespace pagewright
