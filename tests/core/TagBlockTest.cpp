#include "tagging/TagPage.h"

#include <gtest/gtest.h>

namespace pagewright {
namespace {

TEST(BuildTagBlockTest, NineLinesByteForByte) {
    const TagData data{"/web/index.html", "Tom & \"Jerry\" <3", "cats,\"mice\",<b>&amp;",
                       "One line\r\nand a second \xE9"};
    const std::array<std::string, 9> expected = {
        "<HTML>",
        "",
        "<!-- Meta tags created by Pagewright\xAE, a page tagging tool -->",
        "<META NAME=\"keywords\" CONTENT=\"cats,\"mice\",<b>&amp;\">",
        "<META NAME=\"description\" CONTENT=\"One line\r\nand a second \xE9\">",
        "<HEAD>",
        "<TITLE>Tom & \"Jerry\" <3</TITLE>",
        "</HEAD>",
        "",
    };
    EXPECT_EQ(BuildTagBlock(data), expected);
}

TEST(BuildTagBlockTest, EmptyEntriesLeaveOpeningsAndClosingsTouching) {
    const auto block = BuildTagBlock(TagData{});
    EXPECT_EQ(block[3], "<META NAME=\"keywords\" CONTENT=\"\">");
    EXPECT_EQ(block[4], "<META NAME=\"description\" CONTENT=\"\">");
    EXPECT_EQ(block[6], "<TITLE></TITLE>");
}

TEST(BuildTagBlockTest, GeneratorCommentNamesThisProgram) {
    const std::string comment = BuildTagBlock(TagData{})[2];
    const std::string opening = "<!-- Meta tags created by Pagewright\xAE, ";
    ASSERT_GT(comment.size(), opening.size() + 4);
    EXPECT_EQ(comment.substr(0, 26), "<!-- Meta tags created by ");
    EXPECT_EQ(comment.substr(0, opening.size()), opening);
    EXPECT_EQ(comment.substr(comment.size() - 4), " -->");
    EXPECT_EQ(comment.find("--", 4), comment.size() - 3) << "no -- inside the comment";
}

} // namespace
} // namespace pagewright
