#pragma once

#include <QString>
#include <string>

namespace pagewright {

// Typed text as the bytes the page tagging works with: Windows-1252. A character that code page
// cannot hold is written as an HTML numeric character reference, "&#" + its code point in
// decimal + ";", so it still reaches the page instead of turning into "?".
std::string ToCp1252(const QString& text);

} // namespace pagewright
