/*
 * One mutex guards the entry count and the stored handle while ModuleEntry and ModuleExit change
 * them.
 */
#include "vst3/module_entry.h"

#include <mutex>

namespace {

std::mutex entry_mutex;
int entry_count = 0;
void* module_handle = nullptr;

} // namespace

void* moduleHandle() {
    return module_handle;
}

bool InitModule() {
    return true;
}
bool DeinitModule() {
    return true;
}

extern "C" SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle) {
    std::lock_guard<std::mutex> lock(entry_mutex);
    if (++entry_count == 1) {
        // Stored before InitModule runs, so start-up code can already use moduleHandle.
        module_handle = sharedLibraryHandle;
        return InitModule();
    }
    return true;
}

extern "C" SMTG_EXPORT_SYMBOL bool ModuleExit() {
    std::lock_guard<std::mutex> lock(entry_mutex);
    // An exit without a matching entry is refused, which keeps the count from going negative.
    if (entry_count == 0) return false;
    if (--entry_count == 0) {
        module_handle = nullptr;
        return DeinitModule();
    }
    return true;
}
