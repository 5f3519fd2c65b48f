/*
 * Checks where BackupNameFor puts "-bak" by running one table of paths through it and comparing
 * whole strings, so a lost, moved or split byte anywhere in the path fails the case.
 */
#include "tagging/TagPage.h"

#include <gtest/gtest.h>

namespace pagewright {
namespace {

// The count runs over the whole path, slashes included: "/web/a.h" has eight characters, so the
// last five are "b/a.h" and the mark lands after "/we".
TEST(BackupNameForTest, InsertsBeforeTheLastFiveCharacters) {
    const struct {
        const char* name;
        // Some literals below are split after a hex escape because the escape takes in every hex
        // digit that follows: in "\xB1and" the "a" would become part of it.
        std::string page;
        std::string backup;
    } cases[] = {
        {".html: just before the dot", "/web/index.html", "/web/index-bak.html"},
        {".htm: one character earlier", "/web/page.htm", "/web/pag-bake.htm"},
        {"five-character name: in front of it", "/web/a.htm", "/web/-baka.htm"},
        {"short name: into another directory", "/web/a.h", "/we-bakb/a.h"},
        {"short name: beside the directory", "/web/ab.h", "/web-bak/ab.h"},
        {"relative name", "index.html", "index-bak.html"},
        {"six characters", "abcdef", "a-bakbcdef"},
        {"five characters: in front", "abcde", "-bakabcde"},
        {"one character", "a", "-baka"},
        {"empty path", "", "-bak"},
        // Valid UTF-8 counts characters: a multibyte one is never split.
        {"two-byte characters",
         "/w/\xC3\xB1"
         "and\xC3\xBA",
         "/w/-bak\xC3\xB1"
         "and\xC3\xBA"},
        {"three-byte characters", "/p/x\xE6\x97\xA5\xE6\x9C\xAC.h",
         "/p/-bakx\xE6\x97\xA5\xE6\x9C\xAC.h"},
        {"four-byte character", "/p/\xF0\x9F\x98\x80page", "/p/-bak\xF0\x9F\x98\x80page"},
        {"five multibyte characters only", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "-bak\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        // Anything else counts bytes.
        {"Latin-1 byte", "/web/\xE9t\xE9", "/we-bakb/\xE9t\xE9"},
        {"valid sequence beside an invalid byte", "/w/\xC3\xA9\xFF", "/-bakw/\xC3\xA9\xFF"},
        {"truncated sequence", "/web/ab\xC3", "/we-bakb/ab\xC3"},
        {"overlong form",
         "/web/\xC0\xAF"
         "ab",
         "/web-bak/\xC0\xAF"
         "ab"},
        {"surrogate",
         "/web/\xED\xA0\x80"
         "a",
         "/web-bak/\xED\xA0\x80"
         "a"},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the remaining cases run after a mismatch, and the name tells which one
        // failed.
        EXPECT_EQ(BackupNameFor(c.page), c.backup) << c.name;
    }
}

} // namespace
} // namespace pagewright
