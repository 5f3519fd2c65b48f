#pragma once

#include <QString>
#include <string>

namespace pagewright {

// Typed text as the bytes the page tagging works with: Windows-1252. A character that code page
// cannot hold is written as an HTML numeric character reference, "&#" + its code point in
// decimal + ";", so it still reaches the page instead of turning into "?". The code page itself
// is fileio's (Windows1252.h); this only takes the text out of Qt's UTF-16.
std::string ToCp1252(const QString& text);

} // namespace pagewright
