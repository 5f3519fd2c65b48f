#pragma once

#include <string>

namespace bench {

// The window beside mounts of slowfs that answer each call late, and one that never answers,
// mounted under `root` in the benchmark's own mount namespace: the program's start-up against a
// bare Qt window's, the drive selector dropping down, and a slow volume picked, or a slow folder
// of entries of unknown type entered, against `ls -1` of it. Prints the figures; never fails on
// them. `noNamespace` says why no mount can be made, when it cannot.
void MeasureSlowMounts(const std::string& root, const std::string& noNamespace);

} // namespace bench
