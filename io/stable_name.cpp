#include "io/stable_name.h"

#include <mutex>
#include <new>
#include <set>
#include <string>

namespace velmorant::fxp::detail {

const char* stable_name(std::string_view text) {
    // Lives until the process ends or the module is unloaded; no patch reads its name while being
    // destroyed, so static patch copies torn down after the set are harmless. A set that is never
    // freed would leak at every unload of the module by a host.
    static std::set<std::string, std::less<>> names;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = names.find(text);
    if (found != names.end()) return found->c_str();
    try {
        return names.emplace(text).first->c_str();
    } catch (const std::bad_alloc&) {
        // Out of memory: an empty name is the one answer that keeps the patch usable.
        return "";
    } catch (const std::length_error&) {
        return "";
    }
}

} // namespace velmorant::fxp::detail
