// The factory previews' render: the built plug-in module loaded with dlopen as a host loads it, its
// factory handed to the editor's own preview render (samples/patch_preview.h), which drives one full
// instance per patch. Used by the tool that makes the shipped previews and by the tests that check
// every factory sound plays.
#pragma once

#include <string>

#include "samples/patch_preview.h"
#include "vst3/factory.h"

namespace velmorant::ui {

// A plug-in module: dlopen, ModuleEntry, and on destruction ModuleExit and dlclose.
class PluginModule {
public:
    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // A new reference to the module's factory (the caller releases it), or null with `error` set.
    Steinberg::IPluginFactory* factory(std::string* error) const;

private:
    void* handle_ = nullptr;
    bool entered_ = false;
    std::string error_;
};

} // namespace velmorant::ui
