#include "io/stable_name.h"

#include <mutex>
#include <new>
#include <set>
#include <string>

namespace velmorant::fxp::detail {

const char* stable_name(std::string_view text) {
    // Never destroyed before exit: handed-out pointers must outlive every patch copy, including
    // those in static objects torn down after this function's statics would be.
    static auto* const names = new std::set<std::string, std::less<>>();
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = names->find(text);
    if (found != names->end()) return found->c_str();
    try {
        return names->emplace(text).first->c_str();
    } catch (const std::bad_alloc&) {
        // Out of memory: an empty name is the one answer that keeps the patch usable.
        return "";
    } catch (const std::length_error&) {
        return "";
    }
}

} // namespace velmorant::fxp::detail
