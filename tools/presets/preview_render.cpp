#include "tools/presets/preview_render.h"

#include <dlfcn.h>

namespace velmorant::ui {

using namespace Steinberg;

// Kept mapped after dlclose, as by hosts that never unload a module: what the module keeps for the
// life of the process (its wavetable bank) then stays reachable instead of reading as a leak.
PluginModule::PluginModule(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (!handle_) {
        const char* message = dlerror();
        error_ = message ? message : "dlopen failed";
        return;
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
    entered_ = entry && entry(handle_);
    if (!entered_) error_ = "ModuleEntry failed";
}

PluginModule::~PluginModule() {
    if (!handle_) return;
    if (entered_)
        if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"))) exit();
    dlclose(handle_);
}

Steinberg::IPluginFactory* PluginModule::factory(std::string* error) const {
    auto get =
        entered_ ? reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory")) : nullptr;
    IPluginFactory* f = get ? get() : nullptr;
    if (!f && error) *error = error_.empty() ? "the module has no factory" : error_;
    return f;
}

} // namespace velmorant::ui
