#include "tagging/TagPage.h"

#include "fileio/FileTransaction.h"
#include "fileio/LineReader.h"
#include "fileio/LineWriter.h"
#include "tagging/PageEncoding.h"
#include "tagging/TagPageSteps.h"

#include <utility>

namespace pagewright {

namespace {

TagPageError NoBodyTag() {
    return TagPageError(
        "No body tag (<body or <BODY) was found in the page; the page was not changed");
}

} // namespace

std::function<void(TagPageStep)> SetTagPageStepHook(std::function<void(TagPageStep)> hook) {
    return SetTransactionStepHook(std::move(hook));
}

void TagPage(const TagData& data) {
    // An empty path would make the backup name "-bak" in the current directory, a file that is
    // not this page's.
    if (data.PagePath.empty()) {
        throw InOutError(ErrorCode::FileNotFound);
    }
    const std::array<std::string, 9> block = BuildTagBlock(data);
    const FileSizeSignalIgnored fileSizeLimitIsAnError;
    // Which name holds which file meanwhile: docs/file-states.md.
    FileTransaction transaction(data.PagePath, BackupNameFor(data.PagePath));
    try {
        LineReader oldPage(transaction.ReadOld());
        // Read once the page is locked, so that the page looked at is the one then tagged.
        const EncodingFound encoding = EncodingOfPage(oldPage.file());
        LineWriter newPage(transaction.WriteNew());
        if (!oldPage.SkipToLineContaining({"<body", "<BODY"})) {
            throw NoBodyTag();
        }

        const TagBlockBytes opening = EncodeTagBlock(block, encoding);
        newPage.Write(opening.start);
        for (const std::string& line : opening.lines) {
            newPage.WriteLine(line);
        }
        if (opening.firstLineSkipped > 0) {
            // The body line is the page's first, and its copy leaves out its first bytes (the
            // mark, written above). A LineReader cannot step over bytes: a new one starts past.
            oldPage.file().Seek(opening.firstLineSkipped);
            oldPage = LineReader(std::move(oldPage.file()));
        }
        oldPage.CopyRestTo(newPage);
        newPage.Close();
        oldPage.Close();
        transaction.CommitKeepingBackup();
    } catch (...) {
        RethrowAdding(transaction.RollBack());
    }
}

} // namespace pagewright
