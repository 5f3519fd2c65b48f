#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pagewright {

// A page's declaration of its encoding: the label as the page wrote it (its own case, without
// the blanks around it), and the encoding the label names (EncodingForLabel), UTF-16 being read
// as UTF-8 and x-user-defined as windows-1252, as the prescan has it.
struct Declaration {
    std::string label;
    std::string_view encoding;

    bool operator==(const Declaration&) const = default;
};

// The HTML standard's prescan of a byte stream for its encoding, over a page's head however long,
// fed in pieces of any size: only <meta charset=...> and <meta http-equiv="content-type"
// content="...charset=..."> declare, and only with a label the table of labels knows; comments,
// the attributes of other tags, and text are stepped over. The first such declaration counts.
class Prescan {
public:
    // The next bytes of the head.
    void Feed(std::string_view bytes);
    // The head has ended: what is left is looked at as its end.
    void Finish();

    // A declaration was found, or the head ended.
    bool Done() const { return found_.has_value() || finished_; }
    const std::optional<Declaration>& Found() const { return found_; }

private:
    void Scan(bool atEnd);

    // The bytes fed but not yet looked at: a tag, a comment or a value that may go on in the
    // next piece, never more than that.
    std::string pending_;
    // A construct that ran past the bytes fed is looked at again only once they have doubled, so
    // that a long one (a comment, a quoted value) costs its length a few times, not once a piece.
    std::size_t retryAt_ = 0;
    std::optional<Declaration> found_;
    bool finished_ = false;
};

// The prescan of a whole head.
std::optional<Declaration> PrescanHead(std::string_view head);

} // namespace pagewright
