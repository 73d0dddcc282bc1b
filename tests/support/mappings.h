// Whether an address lies in one of this process's memory mappings, read from /proc/self/maps: how
// tests see that a buffer got a mapping of its own and gave it back.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace velmorant::test {

inline bool mapping_holds(const void* address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    while (std::getline(maps, line)) {
        const std::size_t dash = line.find('-');
        const std::uintptr_t begin = std::stoull(line.substr(0, dash), nullptr, 16);
        const std::uintptr_t end = std::stoull(line.substr(dash + 1, line.find(' ') - dash - 1), nullptr, 16);
        if (wanted >= begin && wanted < end) return true;
    }
    return false;
}

} // namespace velmorant::test
