// The reference count of a test host's own objects: they live as long as the test that made
// them, so the count is only watched (a plug-in must release what it takes), never acted on.
#pragma once

#include <atomic>

#include "vst3/base.h"

namespace velmorant::test {

class HostRefCount {
public:
    Steinberg::uint32 add() { return Steinberg::uint32(++count_); }
    Steinberg::uint32 remove() { return Steinberg::uint32(--count_); }
    // References held by others than the test itself.
    int held() const { return count_.load(); }

private:
    std::atomic<int> count_{0};
};

} // namespace velmorant::test
