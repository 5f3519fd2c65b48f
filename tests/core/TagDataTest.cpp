/*
 * Checks how twelve keyword inputs become one comma-separated list, and how page entries are
 * stored and cleared. One test runs a table through BuildKeywordList; the other takes a single
 * TagData through stores and a clear, so its checks depend on the calls before them.
 */
#include "tagging/TagData.h"

#include <gtest/gtest.h>

namespace pagewright {
namespace {

using Keywords = std::array<std::string, 12>;

// The first input goes in bare and each later filled one brings its own comma, so three empty
// inputs before "blue" give one comma, not three.
TEST(BuildKeywordListTest, JoinsTheFilledInputsInOrder) {
    const struct {
        const char* name;
        // Inputs a row leaves out are empty strings.
        Keywords keywords;
        const char* list;
    } cases[] = {
        {"only the first", {"red"}, "red"},
        {"an empty one between closes up", {"red", "", "blue"}, "red,blue"},
        {"empty first leaves a leading comma", {"", "", "", "blue"}, ",blue"},
        {"all empty", {}, ""},
        {"first, fifth and twelfth", {"a", "", "", "", "e", "", "", "", "", "", "", "l"}, "a,e,l"},
        {"all twelve",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
         "1,2,3,4,5,6,7,8,9,10,11,12"},
        {"taken whole, untrimmed",
         {" big red ", "a,b", "say \"hi\"", "<&>"},
         " big red ,a,b,say \"hi\",<&>"},
        {"case and duplicates kept", {"Red", "red", "Red"}, "Red,red,Red"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildKeywordList(c.keywords), c.list) << c.name;
    }
}

TEST(TagDataTest, StoresReplaceAndClearKeepsTheDescription) {
    TagData data;
    EXPECT_EQ(data.PagePath + data.Title + data.Keywords + data.Description, "");

    StorePagePath(data, "/web/index.html");
    StoreTitleAndKeywords(data, "First", Keywords{"a", "b"});
    // Both values are replaced outright: "a,b" goes, and the empty first input turns "c" into
    // ",c".
    StoreTitleAndKeywords(data, "Delete this and enter Title here before proceeding",
                          Keywords{"", "c"});
    StoreDescription(data, "line one\r\nline two");
    EXPECT_EQ(data.PagePath, "/web/index.html");
    EXPECT_EQ(data.Title, "Delete this and enter Title here before proceeding");
    EXPECT_EQ(data.Keywords, ",c");
    EXPECT_EQ(data.Description, "line one\r\nline two");

    ClearEntries(data);
    EXPECT_EQ(data.PagePath, "");
    EXPECT_EQ(data.Title, "");
    EXPECT_EQ(data.Keywords, "");
    EXPECT_EQ(data.Description, "line one\r\nline two");

    // Since the clear spares the description, storing an empty one is what empties it here.
    StoreDescription(data, "");
    EXPECT_EQ(data.Description, "");
}

} // namespace
} // namespace pagewright
