/*
 * Checks the nine lines that BuildTagBlock makes from the typed entries, before any page is read
 * or written. The lines come back as an array without line ends, with the bytes as typed, so these
 * tests deal with wording and escaping alone. Since the array has a fixed layout, the tests pick a
 * line by its index, counted from 0: 2 is the comment, 3 the keywords, 4 the description and 6 the
 * title.
 */
#include "tagging/TagPage.h"

#include <gtest/gtest.h>

namespace pagewright {
namespace {

TEST(BuildTagBlockTest, NineLinesByteForByte) {
    // The entries are path, title, keywords and description, in that order. The path shows up in
    // none of the lines, and the line break typed in the description stays inside element 4
    // instead of starting a new element.
    const TagData data{"/web/index.html", "Tom & \"Jerry\" <3", "cats,\"mice\",<b>&amp;",
                       "One line\r\nand a second \xE9"};
    const std::array<std::string, 9> expected = {
        "<HTML>",
        "",
        "<!-- Meta tags created by Pagewright\xAE, a page tagging tool -->",
        "<META NAME=\"keywords\" CONTENT=\"cats,&quot;mice&quot;,<b>&amp;\">",
        "<META NAME=\"description\" CONTENT=\"One line\r\nand a second \xE9\">",
        "<HEAD>",
        "<TITLE>Tom & \"Jerry\" &lt;3</TITLE>",
        "</HEAD>",
        "",
    };
    EXPECT_EQ(BuildTagBlock(data), expected);
}

// Only what would end a text early is escaped: a quote the CONTENT value, a "<" the title. The
// rest, "&" above all, is as typed, so a typed reference still works.
TEST(BuildTagBlockTest, EscapesWhatWouldEndATextAndNothingElse) {
    // Each case compares a single line, so entries filled in for other lines go unchecked there.
    const struct {
        const char* name;
        TagData data;
        std::size_t line;
        std::string expected;
    } cases[] = {
        {"quote in the description",
         {"", "", "", "Say \"hi\""},
         4,
         "<META NAME=\"description\" CONTENT=\"Say &quot;hi&quot;\">"},
        {"quotes in a keyword",
         {"", "", "\"trattoria\",pasta", ""},
         3,
         "<META NAME=\"keywords\" CONTENT=\"&quot;trattoria&quot;,pasta\">"},
        {"less-than in the title", {"", "a < b", "", ""}, 6, "<TITLE>a &lt; b</TITLE>"},
        {"end of the title typed",
         {"", "x</TITLE><script>alert(1)</script>", "", ""},
         6,
         "<TITLE>x&lt;/TITLE>&lt;script>alert(1)&lt;/script></TITLE>"},
        {"a quote in the title stays",
         {"", "\"Q\" & 'A' >", "", ""},
         6,
         "<TITLE>\"Q\" & 'A' ></TITLE>"},
        {"angle brackets and apostrophes in a content stay",
         {"", "", "<b>'x'</b>", ""},
         3,
         "<META NAME=\"keywords\" CONTENT=\"<b>'x'</b>\">"},
        {"typed references stay",
         {"", "caf&eacute; &lt;", "&quot;", "&#233; &amp;"},
         6,
         "<TITLE>caf&eacute; &lt;</TITLE>"},
        {"typed references stay in a content",
         {"", "", "&quot;", "&#233; &amp;"},
         3,
         "<META NAME=\"keywords\" CONTENT=\"&quot;\">"},
        {"bytes above ASCII stay",
         {"", "\x93<\x94", "\x93\"\x94", ""},
         3,
         "<META NAME=\"keywords\" CONTENT=\"\x93&quot;\x94\">"},
        {"bytes above ASCII stay in the title",
         {"", "\x93<\x94", "", ""},
         6,
         "<TITLE>\x93&lt;\x94</TITLE>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildTagBlock(c.data)[c.line], c.expected);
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
    const std::string opening = "<!-- Meta tags created by Pagewright\xAE, ";
    // Makes sure the substr calls below stay within the text and that some words stand between the
    // opening and " -->".
    ASSERT_GT(comment.size(), opening.size() + 4);
    EXPECT_EQ(comment.substr(0, 26), "<!-- Meta tags created by ");
    EXPECT_EQ(comment.substr(0, opening.size()), opening);
    EXPECT_EQ(comment.substr(comment.size() - 4), " -->");
    // The search starts at 4, just past the "--" of "<!--". The first hit must then be the one in
    // the closing "-->", three characters from the end, because an earlier "--" could end the
    // comment too soon.
    EXPECT_EQ(comment.find("--", 4), comment.size() - 3) << "no -- inside the comment";
}

} // namespace
} // namespace pagewright
