// The built plug-in module loaded once for a whole test suite, as a host loads it, under a scratch
// HOME: for the suites that play presets through the real module. The including test binary
// defines VELMORANT_MODULE_PATH as the module's file.
#pragma once

#include <string>

#include "tests/support/temp_home.h"
#include "tools/presets/preview_render.h"
#include "vst3/factory.h"

namespace velmorant::test {

class ModuleSuite {
protected:
    static void SetUpTestSuite() {
        home_ = new TempHome;
        module_ = new ui::PluginModule(VELMORANT_MODULE_PATH);
        factory_ = module_->factory(&error_);
    }
    static void TearDownTestSuite() {
        if (factory_) factory_->release();
        factory_ = nullptr;
        delete module_;
        delete home_;
    }

    static inline TempHome* home_ = nullptr;
    static inline ui::PluginModule* module_ = nullptr;
    static inline Steinberg::IPluginFactory* factory_ = nullptr; // null when loading failed: see error_
    static inline std::string error_;
};

} // namespace velmorant::test
