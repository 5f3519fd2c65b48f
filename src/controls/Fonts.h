#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace pagewright {

// The window's fonts and colours. Fonts are asked for by their names. Where a machine lacks them,
// the substitutes registered by RegisterFontSubstitutes() render them.
QFont WindowFont();      // "MS Sans Serif", 11 pixels
QFont InstructionFont(); // "Comic Sans MS", 13 pixels, regular
QFont StatusFont();      // as the instruction font
QFont CreditFont();      // "Comic Sans MS", 13 pixels, bold

// Close free fonts for the two families: Comic Neue for Comic Sans MS, a plain sans serif of
// similar width for MS Sans Serif.
void RegisterFontSubstitutes();

inline const QColor Navy{0, 0, 128};
inline const QColor Maroon{128, 0, 0};

// The window's own light colours: black text on light grey pages and bars and on white inputs
// and lists, navy behind selected text, dark grey for what is disabled. The window keeps them
// whatever the system's colours, so that its navy and maroon texts stay readable.
QPalette ClassicPalette();

} // namespace pagewright
