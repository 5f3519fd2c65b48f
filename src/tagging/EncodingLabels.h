#pragma once

#include <optional>
#include <string_view>

namespace pagewright {

// The encoding that `label` names in the WHATWG Encoding Standard's table of labels, which
// browsers read pages by: its name there in lower case ("utf-8", "windows-1252", "shift_jis",
// "replacement" ...), or none where the table lacks the label. ASCII whitespace around the label
// and its case do not count. So "latin1", "iso-8859-1" and "us-ascii" name "windows-1252".
std::optional<std::string_view> EncodingForLabel(std::string_view label);

// Whether `name` (its ";" included: "eacute;") is one of the HTML standard's named character
// references.
bool IsNamedReference(std::string_view name);

} // namespace pagewright
