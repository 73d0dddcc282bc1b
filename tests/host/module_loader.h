// Loads a built plug-in module the way a Linux host does: dlopen, ModuleEntry with the library
// handle, GetPluginFactory; and on destruction ModuleExit and dlclose.
#pragma once

#include <string>

#include "vst3/factory.h"

namespace velmorant::test {

class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool ok() const { return handle_ && entered_; }
    const std::string& error() const { return error_; }
    // A symbol of the module, or null.
    void* symbol(const char* name) const;
    // A new reference to the module's factory, or null; the caller releases it.
    Steinberg::IPluginFactory* factory() const;

private:
    void* handle_ = nullptr;
    bool entered_ = false;
    std::string error_;
};

} // namespace velmorant::test
