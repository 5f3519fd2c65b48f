#pragma once

#include "fileio/InOutError.h"

namespace pagewright {

// Runs `work` and gives the code of the InOutError it throws, or -1 when it throws none: the
// core's tests and the lists' tests check failures by their code alike.
template <typename Work> int ErrorCodeOf(Work work) {
    try {
        work();
    } catch (const InOutError& error) {
        return error.code();
    }
    return -1;
}

} // namespace pagewright
