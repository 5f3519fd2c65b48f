#include "tagging/Prescan.h"

#include "tagging/EncodingLabels.h"

#include <algorithm>
#include <vector>

namespace pagewright {

namespace {

bool IsSpace(int c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

bool IsLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() && std::equal(text.begin(), text.end(), lower.begin(),
                                                     [](char a, char b) { return Lower(a) == b; });
}

struct Attribute {
    std::string name;  // in lower case
    std::string value; // as written
};

// Reads the bytes of one construct from `at`; a look past the end is marked, so that the caller
// can wait for more bytes or, at the end of the head, stop.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

    // The byte at `at`, or -1 past the end.
    int At(std::size_t i) {
        if (i >= bytes_.size()) {
            ranOut_ = true;
            return -1;
        }
        return static_cast<unsigned char>(bytes_[i]);
    }
    // Whether the bytes from `i` are `lower`, letters in any case.
    bool StartsWith(std::size_t i, std::string_view lower) {
        for (std::size_t k = 0; k < lower.size(); ++k) {
            const int c = At(i + k);
            if (c < 0 || Lower(static_cast<char>(c)) != lower[k]) {
                return false;
            }
        }
        return true;
    }
    // The position just past the first `lower` found at or after `i`, or none.
    std::optional<std::size_t> After(std::size_t i, std::string_view lower) {
        const std::size_t found = bytes_.find(lower, i);
        if (found == std::string_view::npos) {
            ranOut_ = true;
            return std::nullopt;
        }
        return found + lower.size();
    }
    bool RanOut() const { return ranOut_; }

private:
    std::string_view bytes_;
    bool ranOut_ = false;
};

// "Get an attribute": the attribute at `at`, which is left past it, or none where the tag ends
// (at its ">", which `at` is left on).
std::optional<Attribute> GetAttribute(Cursor& cursor, std::size_t& at) {
    while (IsSpace(cursor.At(at)) || cursor.At(at) == '/') {
        ++at;
    }
    if (cursor.At(at) == '>' || cursor.RanOut()) {
        return std::nullopt;
    }
    Attribute attribute;
    for (;; ++at) {
        const int c = cursor.At(at);
        if (c < 0) {
            return std::nullopt;
        }
        if (c == '=' && !attribute.name.empty()) {
            ++at;
            break;
        }
        if (IsSpace(c)) {
            while (IsSpace(cursor.At(at))) {
                ++at;
            }
            if (cursor.At(at) != '=') {
                return cursor.RanOut() ? std::nullopt : std::optional(attribute);
            }
            ++at;
            break;
        }
        if (c == '/' || c == '>') {
            return attribute;
        }
        attribute.name += Lower(static_cast<char>(c));
    }
    while (IsSpace(cursor.At(at))) {
        ++at;
    }
    const int first = cursor.At(at);
    if (first < 0) {
        return std::nullopt;
    }
    if (first == '"' || first == '\'') {
        for (++at;; ++at) {
            const int c = cursor.At(at);
            if (c < 0) {
                return std::nullopt;
            }
            if (c == first) {
                ++at;
                return attribute;
            }
            attribute.value += static_cast<char>(c);
        }
    }
    if (first == '>') {
        return attribute;
    }
    for (;; ++at) {
        const int c = cursor.At(at);
        if (c < 0) {
            return std::nullopt;
        }
        if (IsSpace(c) || c == '>') {
            return attribute;
        }
        attribute.value += static_cast<char>(c);
    }
}

// The label `text` gives, trimmed, where the table knows it.
std::optional<Declaration> DeclarationOf(std::string_view text) {
    const std::optional<std::string_view> encoding = EncodingForLabel(text);
    if (!encoding) {
        return std::nullopt;
    }
    const std::size_t first = text.find_first_not_of("\t\n\f\r ");
    const std::size_t last = text.find_last_not_of("\t\n\f\r ");
    return Declaration{std::string(text.substr(first, last - first + 1)), *encoding};
}

// "Extracting a character encoding from a meta element", from a content attribute's value.
std::optional<Declaration> FromContent(std::string_view content) {
    std::size_t at = 0;
    for (;;) {
        std::size_t found = std::string_view::npos;
        for (std::size_t i = at; i + 7 <= content.size(); ++i) {
            if (EqualsIgnoringCase(content.substr(i, 7), "charset")) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos) {
            return std::nullopt;
        }
        at = found + 7;
        while (at < content.size() && IsSpace(static_cast<unsigned char>(content[at]))) {
            ++at;
        }
        if (at < content.size() && content[at] == '=') {
            break;
        }
    }
    ++at;
    while (at < content.size() && IsSpace(static_cast<unsigned char>(content[at]))) {
        ++at;
    }
    if (at == content.size()) {
        return std::nullopt;
    }
    const char first = content[at];
    if (first == '"' || first == '\'') {
        const std::size_t end = content.find(first, at + 1);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        return DeclarationOf(content.substr(at + 1, end - at - 1));
    }
    const std::size_t end = content.find_first_of("\t\n\f\r ;", at);
    return DeclarationOf(content.substr(at, end == std::string_view::npos ? end : end - at));
}

// The attributes of a <meta> tag, from its first blank or "/": the declaration they make, if
// any. `at` is left at the tag's end.
std::optional<Declaration> MetaDeclaration(Cursor& cursor, std::size_t& at) {
    std::vector<std::string> seen;
    bool gotPragma = false;
    std::optional<bool> needPragma;
    std::optional<Declaration> charset;
    bool charsetFailed = false;
    while (const std::optional<Attribute> attribute = GetAttribute(cursor, at)) {
        if (std::find(seen.begin(), seen.end(), attribute->name) != seen.end()) {
            continue;
        }
        seen.push_back(attribute->name);
        if (attribute->name == "http-equiv") {
            gotPragma = gotPragma || EqualsIgnoringCase(attribute->value, "content-type");
        } else if (attribute->name == "content") {
            if (!charset && !charsetFailed) {
                if (std::optional<Declaration> found = FromContent(attribute->value)) {
                    charset = std::move(found);
                    needPragma = true;
                }
            }
        } else if (attribute->name == "charset") {
            charset = DeclarationOf(attribute->value);
            charsetFailed = !charset;
            needPragma = false;
        }
    }
    if (cursor.RanOut() || !needPragma || (*needPragma && !gotPragma) || !charset) {
        return std::nullopt;
    }
    if (charset->encoding == "utf-16be" || charset->encoding == "utf-16le") {
        charset->encoding = "utf-8";
    } else if (charset->encoding == "x-user-defined") {
        charset->encoding = "windows-1252";
    }
    return charset;
}

} // namespace

void Prescan::Scan(bool atEnd) {
    const std::string_view bytes = pending_;
    std::size_t done = 0; // up to where every construct has been looked at whole
    while (done < bytes.size() && !found_) {
        Cursor cursor(bytes);
        std::size_t at = done;
        if (bytes[at] != '<') {
            const std::size_t next = bytes.find('<', at);
            done = next == std::string_view::npos ? bytes.size() : next;
            continue;
        }
        std::size_t next = at + 1;
        std::optional<Declaration> declared;
        if (cursor.StartsWith(at, "<!--")) {
            // The "--" of the "-->" may be that of the "<!--".
            next = cursor.After(at + 2, "-->").value_or(next);
        } else if (cursor.StartsWith(at, "<meta") &&
                   (IsSpace(cursor.At(at + 5)) || cursor.At(at + 5) == '/')) {
            at += 5;
            declared = MetaDeclaration(cursor, at);
            next = at + 1;
        } else if (cursor.At(at + 1) == '/' ? IsLetter(cursor.At(at + 2))
                                            : IsLetter(cursor.At(at + 1))) {
            at += 2;
            while (cursor.At(at) >= 0 && !IsSpace(cursor.At(at)) && cursor.At(at) != '>') {
                ++at;
            }
            while (GetAttribute(cursor, at)) {
            }
            next = at + 1;
        } else if (cursor.At(at + 1) == '!' || cursor.At(at + 1) == '/' ||
                   cursor.At(at + 1) == '?') {
            next = cursor.After(at + 1, ">").value_or(next);
        }
        if (cursor.RanOut()) {
            // The construct goes on past the bytes so far: it waits for more, and at the end of
            // the head the scan has found nothing.
            finished_ = finished_ || atEnd;
            break;
        }
        found_ = std::move(declared);
        done = next;
    }
    pending_.erase(0, std::min(done, pending_.size()));
    retryAt_ = pending_.empty() ? 0 : 2 * pending_.size();
    if (atEnd) {
        finished_ = true;
    }
}

void Prescan::Feed(std::string_view bytes) {
    if (Done()) {
        return;
    }
    pending_ += bytes;
    if (pending_.size() >= retryAt_) {
        Scan(false);
    }
}

void Prescan::Finish() {
    if (!Done()) {
        Scan(true);
    }
    finished_ = true;
}

std::optional<Declaration> PrescanHead(std::string_view head) {
    Prescan prescan;
    prescan.Feed(head);
    prescan.Finish();
    return prescan.Found();
}

} // namespace pagewright
