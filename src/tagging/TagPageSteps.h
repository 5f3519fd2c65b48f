#pragma once

#include "fileio/FileTransaction.h"

#include <functional>

namespace pagewright {

// The points between TagPage's steps at which a test may act: those of its file transaction
// (TransactionStep). No hook is set in the program.
using TagPageStep = TransactionStep;

// Sets the function called at each step, or none; returns the one set before.
std::function<void(TagPageStep)> SetTagPageStepHook(std::function<void(TagPageStep)> hook);

} // namespace pagewright
