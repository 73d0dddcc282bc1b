// Writes the patch the host pitch test plays into the place of the library's default preset, below
// the configuration root of the environment it runs in, so the plug-in starts with it: one clean
// sine (a SUB oscillator) through an EQ with a raised band and a lightly driven SATURATOR, both of
// which keep the pitch. The test's scratch folders come from the host harness; this runs inside them.
//   velmorant_ardour_tone_preset KEY
// KEY (0..127) is stored as the patch's ideal note. Prints the file written; exits 1 on failure.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "browser/preset_files.h"
#include "browser/preset_library.h"
#include "model/make_module.h"
#include "model/patch.h"
#include "plugin/start_patch.h"
#include "user/user_paths.h"

namespace {

velmorant::ui::Patch tone_patch() {
    using namespace velmorant;
    ui::Patch patch;
    ui::Oscillator& osc = patch.oscillators[0];
    osc.kind = ui::OscKind::Sub;
    osc.wave = 0; // the SUB's sine
    osc.on = 1;
    osc.level = 0.8f;
    osc.high_cut = 20000.0f;
    osc.sustain = 1.0f;
    patch.osc_order.items[0] = 0;
    patch.osc_order.count = 1;

    ui::ModuleData eq = ui::make_module(ui::ModuleType::Eq, 1, 0);
    eq.bands[0].on = 1;
    eq.bands[0].freq = 2000.0f;
    eq.bands[0].gain = 4.0f;
    patch.rack.modules[static_cast<std::size_t>(patch.rack.count++)] = eq;
    patch.rack.modules[static_cast<std::size_t>(patch.rack.count++)] =
        ui::make_module(ui::ModuleType::Saturator, 2, 0);
    return patch;
}

int write_preset(int argc, char** argv) {
    using namespace velmorant;
    char* end = nullptr;
    long const key = argc == 2 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 2 || end == argv[1] || *end != '\0' || key < 0 || key > 127) {
        std::fprintf(stderr, "usage: velmorant_ardour_tone_preset KEY (0..127)\n");
        return 1;
    }
    std::filesystem::path const presets = ui::presets_dir();
    if (presets.empty()) {
        std::fprintf(stderr, "no configuration root in this environment\n");
        return 1;
    }
    std::filesystem::path const folder = presets / ui::kFactoryPresetFolder / kDefaultPresetFolder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    std::filesystem::path const file = folder / kDefaultPresetFile;
    if (!ui::save_preset(file, tone_patch(), static_cast<int>(key))) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s\n", file.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return write_preset(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write the preset: %s\n", e.what());
        return 1;
    }
}
