#include "tagging/PageEncoding.h"

#include "fileio/Windows1252.h"
#include "tagging/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pagewright {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCharset = "charset";

// The labels browsers give the two encodings the tagged lines know, in lower case.
constexpr std::array<std::string_view, 6> kUtf8Labels = {
    "utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};
constexpr std::array<std::string_view, 17> kWindows1252Labels = {
    "windows-1252", "cp1252",        "x-cp1252",        "iso-8859-1", "iso8859-1",
    "iso88591",     "iso_8859-1",    "iso_8859-1:1987", "iso-ir-100", "latin1",
    "l1",           "csisolatin1",   "ibm819",          "cp819",      "us-ascii",
    "ascii",        "ansi_x3.4-1968"};
// The most of a label kept, and written again: longer than every label a browser knows (the
// longest, "cseucpkdfmtjapanese", has 19), so a label cut to it still names none of them.
constexpr std::size_t kLabelKept = 64;

// Line 2 of the block, blank there, where the new page declares its encoding.
constexpr std::size_t kDeclarationLine = 1;
constexpr std::string_view kUndeclaredUtf8Label = "utf-8";

unsigned char Lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsLabelCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == ':' || c == '-';
}

// The encoding a label names, in any case.
PageEncoding EncodingNamed(std::string_view written) {
    std::string label(written);
    std::transform(label.begin(), label.end(), label.begin(),
                   [](char c) { return static_cast<char>(Lower(static_cast<unsigned char>(c))); });
    if (std::find(kUtf8Labels.begin(), kUtf8Labels.end(), label) != kUtf8Labels.end()) {
        return PageEncoding::Utf8;
    }
    if (std::find(kWindows1252Labels.begin(), kWindows1252Labels.end(), label) !=
        kWindows1252Labels.end()) {
        return PageEncoding::Windows1252;
    }
    return PageEncoding::Other;
}

// Looks through the head of a page, fed in pieces of any size, for the label of its first
// charset declaration, and stops at the first body tag. A declaration may be split between
// pieces.
class DeclarationScan {
public:
    void Feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size() && !Done(); ++i) {
            Step(static_cast<unsigned char>(bytes[i]));
        }
    }
    // The page has ended: a label read up to its last byte ends there.
    void Finish() {
        if (state_ == State::Label) {
            declared_ = label_;
        }
        headEnded_ = true;
    }

    // A declaration was found, or the head ended without one.
    bool Done() const { return declared_.has_value() || headEnded_; }
    // The label as the page wrote it.
    const std::optional<std::string>& declared() const { return declared_; }

private:
    enum class State { Scan, Name, Body, BeforeEquals, AfterEquals, AfterQuote, Label };

    void Step(unsigned char c) {
        // A partial match that fails on c leaves c to be looked at afresh, once.
        for (;;) {
            switch (state_) {
            case State::Scan:
                if (Lower(c) == kCharset[0]) {
                    state_ = State::Name;
                    matched_ = 1;
                } else if (c == '<') {
                    state_ = State::Body;
                    matched_ = 1;
                }
                return;
            case State::Name:
                if (Lower(c) == static_cast<unsigned char>(kCharset[matched_])) {
                    if (++matched_ == kCharset.size()) {
                        state_ = State::BeforeEquals;
                    }
                    return;
                }
                break;
            case State::Body:
                // "<body" or "<BODY", nothing in between.
                if (matched_ == 1 && (c == 'b' || c == 'B')) {
                    bodyTag_ = c == 'b' ? "<body" : "<BODY";
                    ++matched_;
                    return;
                }
                if (matched_ > 1 && c == static_cast<unsigned char>(bodyTag_[matched_])) {
                    headEnded_ = ++matched_ == bodyTag_.size();
                    return;
                }
                break;
            case State::BeforeEquals:
                if (IsBlank(c)) {
                    return;
                }
                if (c == '=') {
                    state_ = State::AfterEquals;
                    return;
                }
                break;
            case State::AfterEquals:
            case State::AfterQuote:
                if (IsBlank(c)) {
                    return;
                }
                if (state_ == State::AfterEquals && (c == '"' || c == '\'')) {
                    state_ = State::AfterQuote;
                    return;
                }
                if (IsLabelCharacter(c)) {
                    state_ = State::Label;
                    label_.assign(1, static_cast<char>(c));
                    return;
                }
                break;
            case State::Label:
                if (IsLabelCharacter(c)) {
                    if (label_.size() < kLabelKept) {
                        label_ += static_cast<char>(c);
                    }
                    return;
                }
                declared_ = label_;
                return;
            }
            state_ = State::Scan;
        }
    }

    State state_ = State::Scan;
    std::size_t matched_ = 0;
    std::string_view bodyTag_;
    std::string label_;
    std::optional<std::string> declared_;
    bool headEnded_ = false;
};

// Looks through the first line of a page, fed in pieces of any size, for "<body" or "<BODY", as
// LineReader finds the body line: the line ends at the first CR or 0x1A.
class FirstLineScan {
public:
    void Feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size() && !Done(); ++i) {
            Step(static_cast<unsigned char>(bytes[i]));
        }
    }

    bool Done() const { return holdsBodyTag_ || ended_; }
    bool HoldsBodyTag() const { return holdsBodyTag_; }

private:
    void Step(unsigned char c) {
        if (c == '\r' || c == '\x1A') {
            ended_ = true;
        } else if (matched_ > 1 && c == static_cast<unsigned char>(bodyTag_[matched_])) {
            holdsBodyTag_ = ++matched_ == bodyTag_.size();
        } else if (matched_ == 1 && (c == 'b' || c == 'B')) {
            bodyTag_ = c == 'b' ? "<body" : "<BODY";
            matched_ = 2;
        } else {
            matched_ = c == '<' ? 1 : 0;
        }
    }

    std::size_t matched_ = 0;
    std::string_view bodyTag_;
    bool holdsBodyTag_ = false;
    bool ended_ = false;
};

EncodingFound Declared(const std::string& label) {
    return {EncodingNamed(label), label, false, false};
}

EncodingFound Undeclared(PageEncoding encoding) {
    return {encoding, {}, false, false};
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // The code page holds nothing beyond the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Encode(std::string_view line, PageEncoding encoding) {
    std::string out;
    out.reserve(line.size());
    for (const char byte : line) {
        const char32_t c = Windows1252Character(static_cast<unsigned char>(byte));
        if (c < 0x80 || encoding == PageEncoding::Windows1252) {
            out += byte;
        } else if (encoding == PageEncoding::Utf8) {
            AppendUtf8(out, c);
        } else {
            AppendCharacterReference(out, c);
        }
    }
    return out;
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
    std::string start; // the first bytes, up to the length of the byte order mark
    DeclarationScan declaration;
    Utf8Checker utf8;
    for (std::string_view bytes = readNext(); !bytes.empty(); bytes = readNext()) {
        if (start.size() < kByteOrderMark.size()) {
            start += bytes.substr(0, kByteOrderMark.size() - start.size());
            if (start == kByteOrderMark) {
                // What came before this block was the mark alone.
                FirstLineScan firstLine;
                firstLine.Feed(bytes);
                while (!firstLine.Done() && !(bytes = readNext()).empty()) {
                    firstLine.Feed(bytes);
                }
                return {PageEncoding::Utf8, {}, true, firstLine.HoldsBodyTag()};
            }
        }
        declaration.Feed(bytes);
        if (const std::optional<std::string>& label = declaration.declared()) {
            return Declared(*label);
        }
        utf8.Feed(bytes);
        if (declaration.Done() && !utf8.ValidSoFar()) {
            return Undeclared(PageEncoding::Windows1252);
        }
    }
    declaration.Finish();
    if (const std::optional<std::string>& label = declaration.declared()) {
        return Declared(*label);
    }
    return Undeclared(utf8.ValidWhole() && utf8.BeyondAscii() ? PageEncoding::Utf8
                                                              : PageEncoding::Windows1252);
}

TagBlockBytes EncodeTagBlock(const std::array<std::string, 9>& block, const EncodingFound& page) {
    TagBlockBytes bytes;
    std::transform(block.begin(), block.end(), bytes.lines.begin(),
                   [&page](const std::string& line) { return Encode(line, page.encoding); });
    if (page.byteOrderMark) {
        bytes.start = kByteOrderMark;
        bytes.firstLineSkipped = page.markOnBodyLine ? kByteOrderMark.size() : 0;
    } else if (page.encoding != PageEncoding::Windows1252) {
        const std::string_view label = page.label.empty() ? kUndeclaredUtf8Label : page.label;
        bytes.lines[kDeclarationLine] =
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=" + std::string(label) +
            "\">";
    }
    return bytes;
}

} // namespace pagewright
