#include "tagging/TagPage.h"

#include "fileio/LineReader.h"
#include "fileio/LineWriter.h"
#include "fileio/Names.h"

#include <cerrno>

namespace pagewright {

namespace {

// The credit closes the generator comment; 0xAE is the registered sign in the page's code page.
const std::string kGeneratorComment =
    "<!-- Meta tags created by Pagewright\xAE, a page tagging tool -->";

TagPageError BackupNameTaken(const std::string& backup) {
    return TagPageError("A backup of this page already exists as \"" + backup +
                        "\"; the page was not changed");
}

// The page, found to hold no body line, goes back under its own name; never over a file that
// has appeared there meanwhile.
[[noreturn]] void PutBackAndReportNoBody(const std::string& backup, const std::string& page) {
    const int err = RenameNoReplace(backup, page);
    if (err != 0) {
        const std::string reason = InOutErrorText(ErrorCodeFromErrno(err, page));
        throw TagPageError(
            "No body tag was found in the page, and it could not be moved back from \"" + backup +
            "\" (" + reason + "); its content is unchanged under that name");
    }
    throw TagPageError("No body tag (<body or <BODY) was found in the page; the page was not "
                       "changed");
}

} // namespace

std::array<std::string, 9> BuildTagBlock(const TagData& data) {
    return {
        "<HTML>",
        "",
        kGeneratorComment,
        "<META NAME=\"keywords\" CONTENT=\"" + data.Keywords + "\">",
        "<META NAME=\"description\" CONTENT=\"" + data.Description + "\">",
        "<HEAD>",
        "<TITLE>" + data.Title + "</TITLE>",
        "</HEAD>",
        "",
    };
}

void TagPage(const TagData& data) {
    // An empty path would make the backup name "-bak" in the current directory, a file that is
    // not this page's.
    if (data.PagePath.empty()) {
        throw InOutError(2);
    }
    const std::array<std::string, 9> block = BuildTagBlock(data);
    const std::string backup = BackupNameFor(data.PagePath);

    const int renameError = RenameNoReplace(data.PagePath, backup);
    if (renameError == EEXIST) {
        throw BackupNameTaken(backup);
    }
    // When the rename failed, opening the backup reports why: it is missing (2), or its directory
    // is (3).
    LineReader oldPage(backup);
    if (renameError != 0) {
        // The page stayed where it was (or is gone), yet a file answers to the backup name: an
        // older backup, which must not become the page.
        if (renameError == ENOENT) {
            throw TagPageError("The page was not found, and an older backup of it exists as \"" +
                               backup + "\"; nothing was changed");
        }
        throw BackupNameTaken(backup);
    }

    if (!oldPage.SkipToLineContaining({"<body", "<BODY"})) {
        oldPage.Close();
        PutBackAndReportNoBody(backup, data.PagePath);
    }

    // Created only now that there is a body line to carry over; until here the page lives under
    // its backup name alone, and after a failure from here on the old content stays there.
    LineWriter newPage(data.PagePath);
    for (const std::string& line : block) {
        newPage.WriteLine(line);
    }
    oldPage.CopyRestTo(newPage);
    oldPage.Close();
    newPage.Close();
}

} // namespace pagewright
