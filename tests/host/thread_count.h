// How many threads the test process runs now, read from /proc/self/task: what a test checks to
// see that a plug-in starts the workers it should and joins them again.
#pragma once

#include <filesystem>

namespace velmorant::test {

inline int thread_count() {
    int count = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

} // namespace velmorant::test
