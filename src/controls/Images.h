#pragma once

#include <QIcon>
#include <QString>

namespace pagewright {

// The glyph of a glyph button, from the SVG images bundled with the program: `name` is "ok",
// "retry" or "abort"; the grey image is shown while the button is disabled.
QIcon GlyphIcon(const QString& name, int size);

// The program's own icon, for the window frame and the taskbar.
QIcon ProgramIcon();

} // namespace pagewright
