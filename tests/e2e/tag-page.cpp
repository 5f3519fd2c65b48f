// Tags one page as Process does, with the entries given as bytes on the command line (typed text
// in UTF-8, as the window hands it over), so that a script can read the result with other
// programs.
// Usage: tag-page PAGE TITLE KEYWORDS DESCRIPTION

#include "tagging/TagPage.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PAGE TITLE KEYWORDS DESCRIPTION\n", argv[0]);
        return 2;
    }
    try {
        pagewright::TagPage(pagewright::TagData{argv[1], argv[2], argv[3], argv[4]});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
