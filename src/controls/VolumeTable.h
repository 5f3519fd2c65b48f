#pragma once

#include "fileio/MountTable.h"

#include <QString>

namespace pagewright {

// How the drive selector shows the volumes of fileio's mount table.

// The mount point as text (a name that is not valid text shows with replacement characters).
QString MountPointText(const Volume& volume);

// The text the drive selector shows: the mount point, then the label in square brackets for a
// fixed, CD or RAM volume, or the network source for a network mount.
QString VolumeDisplayName(const Volume& volume);

} // namespace pagewright
