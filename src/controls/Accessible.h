#pragma once

namespace pagewright {

// How screen readers see the window's own kinds of control where Qt's defaults fall short:
// - a TForm is announced as a window (a frame), not as a pane inside one, and the pages and
//   bars inside it (TContainer) as panes, not as windows;
// - a drop-down list to pick from (a TPickList) is named by its accessible name when it has one,
//   its entry shown being its value (Qt would name it by that entry).
// Safe to call more than once.
void InstallAccessibleInterfaces();

} // namespace pagewright
