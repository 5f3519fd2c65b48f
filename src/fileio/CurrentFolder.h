#pragma once

#include <string>

namespace pagewright {

// The process's current folder, in the file system's own bytes. Only the kernel's own record of
// it is read, never the file system it lies on, so a folder on a mount that no longer answers
// still gives its path.

// Throws InOutError when it has none (it was removed meanwhile).
std::string CurrentFolderPath();

// Where the Step 1 lists start: the current folder, or the path it had when it has been removed
// since, so that the lists show the way out of it. Throws InOutError when neither is known.
std::string StartFolderPath();

} // namespace pagewright
