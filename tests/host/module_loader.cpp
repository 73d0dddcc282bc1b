/*
 * Opens a shared library, enters it through ModuleEntry and undoes both in reverse order on
 * destruction. A failed step leaves its reason in error_. Factories and objects taken from the
 * module must be released before that, as dlclose may unmap their code.
 */
#include "tests/host/module_loader.h"

#include <dlfcn.h>

namespace velmorant::test {

LoadedModule::LoadedModule(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* message = dlerror();
        error_ = message ? message : "dlopen failed";
        return;
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(symbol("ModuleEntry"));
    if (!entry) {
        error_ = "the module has no ModuleEntry";
        return;
    }
    entered_ = entry(handle_);
    if (!entered_) error_ = "ModuleEntry failed";
}

LoadedModule::~LoadedModule() {
    if (!handle_) return;
    // ModuleExit is called only after an entry that succeeded, so the module's entry count stays
    // balanced.
    if (entered_)
        if (auto exit = reinterpret_cast<bool (*)()>(symbol("ModuleExit"))) exit();
    dlclose(handle_);
}

void* LoadedModule::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

Steinberg::IPluginFactory* LoadedModule::factory() const {
    auto get = reinterpret_cast<Steinberg::IPluginFactory* (*)()>(symbol("GetPluginFactory"));
    return get ? get() : nullptr;
}

} // namespace velmorant::test
