#include "tagging/PageEncoding.h"

#include "fileio/Windows1252.h"
#include "tagging/EncodingLabels.h"
#include "tagging/PageCharset.h"
#include "tagging/Prescan.h"
#include "tagging/TagPage.h"
#include "tagging/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pagewright {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The marks of encodings whose characters are not single bytes over ASCII, longest first: a
// UTF-32 little-endian mark begins as a UTF-16 one does.
constexpr std::pair<std::string_view, std::string_view> kWideMarks[] = {
    {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32"},
    {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32"},
    {"\xFF\xFE", "UTF-16"},
    {"\xFE\xFF", "UTF-16"},
};
constexpr std::size_t kLongestMark = 4;

// Line 2 of the block, blank there, where the new page declares its encoding; line 3, the
// generator comment.
constexpr std::size_t kDeclarationLine = 1;
constexpr std::size_t kCommentLine = 2;
constexpr std::string_view kUtf8Label = "utf-8";

// Finds the end of a page's head, the first "<body" or "<BODY", in bytes fed in pieces of any
// size, and says how much of each piece lies before it.
class HeadEnd {
public:
    // How many of `bytes` belong to the head; fewer than all once it ends in them.
    std::size_t Feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (matched_ > 1 && c == tag_[matched_]) {
                if (++matched_ == tag_.size()) {
                    ended_ = true;
                    // The tag's first bytes, fed before, were the head's as far as it knew.
                    return i + 1 >= tag_.size() ? i + 1 - tag_.size() : 0;
                }
            } else if (matched_ == 1 && (c == 'b' || c == 'B')) {
                tag_ = c == 'b' ? "<body" : "<BODY";
                matched_ = 2;
            } else {
                matched_ = c == '<' ? 1 : 0;
            }
        }
        return bytes.size();
    }
    bool Ended() const { return ended_; }

private:
    std::size_t matched_ = 0;
    std::string_view tag_;
    bool ended_ = false;
};

// Looks through the first line of a page, fed in pieces of any size, for "<body" or "<BODY", as
// LineReader finds the body line: the line ends at the first CR or 0x1A.
class FirstLineScan {
public:
    void Feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size() && !Done(); ++i) {
            if (bytes[i] == '\r' || bytes[i] == '\x1A') {
                ended_ = true;
            } else if (bodyTag_.Feed(bytes.substr(i, 1)) == 0) {
                holdsBodyTag_ = true;
            }
        }
    }

    bool Done() const { return holdsBodyTag_ || ended_; }
    bool HoldsBodyTag() const { return holdsBodyTag_; }

private:
    HeadEnd bodyTag_;
    bool holdsBodyTag_ = false;
    bool ended_ = false;
};

EncodingFound Declared(const Declaration& declaration) {
    EncodingFound found;
    found.encoding =
        declaration.encoding == kUtf8Label ? PageEncoding::Utf8 : PageEncoding::Declared;
    found.label = declaration.label;
    found.name = declaration.encoding;
    return found;
}

EncodingFound Undeclared(PageEncoding encoding) {
    EncodingFound found;
    found.encoding = encoding;
    return found;
}

[[noreturn]] void RefuseWide(std::string_view name) {
    throw TagPageError("The page is in " + std::string(name) +
                       ", which Pagewright cannot tag; the page was not changed");
}

} // namespace

EncodingFound EncodingOfPage(const File& page, std::size_t blockSize) {
    std::vector<char> block(std::max<std::size_t>(blockSize, 1));
    std::uint64_t offset = 0;
    const auto readNext = [&]() -> std::string_view {
        const std::size_t got = page.ReadAt(block.data(), block.size(), offset);
        offset += got;
        return {block.data(), got};
    };
    std::string start; // the first bytes, up to the length of the longest mark
    bool startLookedAt = false;
    // Looks at the start once it is long enough, or the page ended: returns what a mark decides.
    const auto lookAtStart = [&](std::string_view bytes,
                                 bool ended) -> std::optional<EncodingFound> {
        start += bytes.substr(0, kLongestMark - std::min(kLongestMark, start.size()));
        if (startLookedAt || (start.size() < kLongestMark && !ended)) {
            return std::nullopt;
        }
        startLookedAt = true;
        for (const auto& [mark, name] : kWideMarks) {
            if (start.substr(0, mark.size()) == mark) {
                RefuseWide(name);
            }
        }
        if (start.substr(0, kByteOrderMark.size()) != kByteOrderMark) {
            return std::nullopt;
        }
        // The first line is looked at from the page's start; it is short where it matters.
        FirstLineScan firstLine;
        std::uint64_t at = 0;
        std::vector<char> line(block.size());
        for (std::size_t got = 1; !firstLine.Done() && got > 0; at += got) {
            got = page.ReadAt(line.data(), line.size(), at);
            firstLine.Feed(std::string_view(line.data(), got));
        }
        EncodingFound found = Undeclared(PageEncoding::Utf8);
        found.byteOrderMark = true;
        found.markOnBodyLine = firstLine.HoldsBodyTag();
        return found;
    };

    HeadEnd headEnd;
    Prescan prescan;
    Utf8Checker utf8;
    for (std::string_view bytes = readNext(); !bytes.empty(); bytes = readNext()) {
        if (const std::optional<EncodingFound> marked = lookAtStart(bytes, false)) {
            return *marked;
        }
        if (!headEnd.Ended()) {
            prescan.Feed(bytes.substr(0, headEnd.Feed(bytes)));
            if (headEnd.Ended()) {
                prescan.Finish();
            }
        }
        // A mark goes before a declaration: neither decides before the start is looked at.
        if (startLookedAt && prescan.Found()) {
            return Declared(*prescan.Found());
        }
        utf8.Feed(bytes);
        if (startLookedAt && prescan.Done() && !utf8.ValidSoFar()) {
            return Undeclared(PageEncoding::Undeclared);
        }
    }
    if (const std::optional<EncodingFound> marked = lookAtStart({}, true)) {
        return *marked;
    }
    prescan.Finish();
    if (const std::optional<Declaration>& declared = prescan.Found()) {
        return Declared(*declared);
    }
    return Undeclared(utf8.ValidWhole() && utf8.BeyondAscii() ? PageEncoding::Utf8
                                                              : PageEncoding::Undeclared);
}

std::string LabelToDeclare(const EncodingFound& page) {
    if (page.label.empty()) {
        return std::string(kUtf8Label);
    }
    const std::optional<std::string_view> named = EncodingForLabel(page.label);
    return named && *named == page.name ? page.label : page.name;
}

TagBlockBytes EncodeTagBlock(const std::array<std::string, 9>& block, const EncodingFound& page) {
    TagBlockBytes bytes;
    const PageCharset charset(page);
    std::transform(block.begin(), block.end(), bytes.lines.begin(),
                   [&charset](const std::string& line) { return charset.Encode(line); });
    if (page.byteOrderMark) {
        bytes.start = kByteOrderMark;
        bytes.firstLineSkipped = page.markOnBodyLine ? kByteOrderMark.size() : 0;
    } else if (page.encoding == PageEncoding::Undeclared) {
        // The comment holds no typed text, and no reader shows it.
        bytes.lines[kCommentLine] = ToWindows1252(DecodeUtf8(block[kCommentLine]));
    } else {
        bytes.lines[kDeclarationLine] =
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=" +
            LabelToDeclare(page) + "\">";
    }
    return bytes;
}

} // namespace pagewright
