#include "controls/Cp1252.h"

#include "fileio/Windows1252.h"

namespace pagewright {

std::string ToCp1252(const QString& text) {
    // UTF-16 to code points by hand rather than QString::toUcs4(), which would turn a lone
    // surrogate into U+FFFD: it keeps its own number, and so its own reference.
    std::u32string characters;
    characters.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        characters += c;
    }
    return ToWindows1252(characters);
}

} // namespace pagewright
