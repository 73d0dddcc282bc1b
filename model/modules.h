// The effect-module table: names, per-rack limits and parameters of the 14 module kinds, and the
// same row form for the eight modulatable oscillator parameters. Constant data, read everywhere.
#pragma once

#include <array>
#include <cstdint>

#include "model/records.h"

namespace velmorant::ui {

struct ParamInfo {
    const char* name = "";
    const char* unit = "";
    float min = 0.0f;
    float max = 0.0f;
    float default_value = 0.0f;
    // What a modulation sum of 1 adds to the value; 0 means the parameter is never a target.
    double span = 0.0;
    int32_t decimals = 0; // decimal places of the value label
};

struct ModuleInfo {
    const char* name = "";
    int32_t limit = 0;       // modules of this kind one rack may hold
    int32_t param_count = 0; // entries of `params` in use
    std::array<ParamInfo, kModuleParams> params{};
};

// Indexed by `ui::ModuleType`. The fractional bounds are the nearest floats; the spans 7.8 and 1.9
// are double values on purpose, the rack adds them in double precision.
inline constexpr std::array<ModuleInfo, kModuleTypes> kModules = {{
    {"EQ", 8, 0, {}},
    {"WAVESHAPER", 4, 1, {{{"DRY / WET", "%", 0.0f, 1.0f, 1.0f, 0.0, 1}}}},
    {"FLANGER",
     4,
     3,
     {{{"WET", "%", 0.0f, 100.0f, 50.0f, 100.0, 1},
       {"TIME", "ms", 0.2f, 8.0f, 4.0f, 7.8, 2},
       {"FEEDBACK", "", -0.95f, 0.95f, 0.55f, 1.9, 2}}}},
    {"SPACE",
     4,
     6,
     {{{"SPACE", "%", 0.0f, 100.0f, 35.0f, 0.0, 1},
       {"SIZE", "x", 0.5f, 2.0f, 1.0f, 0.0, 2},
       {"DECAY", "%", 0.0f, 100.0f, 0.0f, 0.0, 1},
       {"DAMPING", "%", 0.0f, 100.0f, 0.0f, 0.0, 1},
       {"PRE-DELAY", "ms", 0.0f, 80.0f, 0.0f, 0.0, 1},
       {"SIDE LOW CUT", "Hz", 0.0f, 400.0f, 300.0f, 0.0, 0}}}},
    {"SATURATOR", 4, 1, {{{"DRIVE", "%", 0.0f, 100.0f, 25.0f, 100.0, 1}}}},
    {"HARD CLIP", 4, 1, {{{"DRIVE", "%", 0.0f, 100.0f, 25.0f, 100.0, 1}}}},
    {"PHASER",
     4,
     3,
     {{{"MIX", "%", 0.0f, 100.0f, 50.0f, 100.0, 1},
       {"DEPTH", "%", 0.0f, 100.0f, 50.0f, 0.0, 1},
       {"FEEDBACK", "%", 0.0f, 100.0f, 50.0f, 0.0, 1}}}},
    {"DELAY",
     4,
     3,
     {{{"MIX", "%", 0.0f, 100.0f, 50.0f, 100.0, 1},
       {"TIME", "ms", 0.2f, 8.0f, 4.0f, 7.8, 2},
       {"FEEDBACK", "", -0.95f, 0.95f, 0.55f, 1.9, 2}}}},
    {"TUBE SATURATOR", 4, 1, {{{"DRIVE", "%", 0.0f, 100.0f, 25.0f, 100.0, 1}}}},
    {"CLIPPER",
     4,
     3,
     {{{"DRIVE", "dB", 0.0f, 40.0f, 0.0f, 0.0, 1},
       {"CEILING", "dB", -12.0f, 0.0f, 0.0f, 0.0, 1},
       {"KNEE", "dB", -60.0f, 0.0f, -6.0f, 0.0, 1}}}},
    {"TAIL GATE",
     4,
     4,
     {{{"THRESHOLD", "dB", -90.0f, -6.0f, -48.0f, 0.0, 1},
       {"ATTACK", "ms", 0.1f, 30.0f, 1.0f, 0.0, 1},
       {"HOLD", "ms", 0.0f, 500.0f, 40.0f, 0.0, 0},
       {"RELEASE", "ms", 5.0f, 1000.0f, 80.0f, 0.0, 0}}}},
    {"PITCH SHIFT",
     4,
     7,
     {{{"SEMITONES", "st", -24.0f, 24.0f, 0.0f, 12.0, 1},
       {"GRAIN", "ms", 10.0f, 100.0f, 40.0f, 0.0, 0},
       {"MIX", "%", 0.0f, 100.0f, 100.0f, 100.0, 1},
       {"ALGORITHM", "", 0.0f, 2.0f, 0.0f, 0.0, 0},
       {"PHASE LOCK", "", 0.0f, 1.0f, 1.0f, 0.0, 0},
       {"TONALITY", "Hz", 0.0f, 20000.0f, 0.0f, 0.0, 0},
       {"FORMANTS", "st", -12.0f, 12.0f, 0.0f, 0.0, 1}}}},
    {"DISTORTION",
     4,
     2,
     {{{"DRIVE", "%", 0.0f, 100.0f, 25.0f, 100.0, 1}, {"MODE", "", 0.0f, 2.0f, 0.0f, 0.0, 0}}}},
    {"CHORD RESONATOR",
     4,
     10,
     {{{"CHORD", "", 0.0f, 14.0f, 0.0f, 0.0, 0},
       {"FOLLOW", "", 0.0f, 1.0f, 1.0f, 0.0, 0},
       {"ROOT", "", 0.0f, 11.0f, 0.0f, 0.0, 0},
       {"RESONANCE", "%", 0.0f, 100.0f, 70.0f, 100.0, 1},
       {"GAIN", "dB", -24.0f, 24.0f, 0.0f, 24.0, 1},
       {"MIX", "%", 0.0f, 100.0f, 60.0f, 100.0, 1},
       {"LOW CUT", "Hz", 20.0f, 400.0f, 120.0f, 0.0, 0},
       {"SHAPE", "", 0.0f, 1.0f, 0.0f, 0.0, 0},
       {"WATERFALL", "ms", 0.0f, 50.0f, 0.0f, 0.0, 0},
       {"MASK", "", 0.0f, 4095.0f, 0.0f, 0.0, 0}}}},
}};

inline constexpr int kOscTargets = 8;

// The oscillator link parameters, by target parameter 0..7; HIGH CUT's span is in octaves.
inline constexpr std::array<ParamInfo, kOscTargets> kOscTargetInfo = {{
    {"LEVEL", "%", 0.0f, 1.0f, 1.0f, 1.0, 1},
    {"OCTAVE", "oct", -3.0f, 3.0f, 0.0f, 3.0, 2},
    {"SEMITONE", "st", -12.0f, 12.0f, 0.0f, 12.0, 2},
    {"FINE", "ct", -100.0f, 100.0f, 0.0f, 100.0, 1},
    {"PHASE", "deg", 0.0f, 360.0f, 0.0f, 360.0, 1},
    {"HIGH CUT", "oct", 20.0f, 20000.0f, 20000.0f, 5.0, 2},
    {"BLEND", "%", 0.0f, 1.0f, 0.0f, 1.0, 1},
    {"WT POSITION", "%", 0.0f, 1.0f, 0.0f, 1.0, 1},
}};

// The table row of a module kind; callers make sure the type is 0..13.
constexpr const ModuleInfo& module_info(ModuleType type) {
    return kModules[static_cast<uint8_t>(type)];
}

constexpr bool valid_module_type(ModuleType type) {
    return static_cast<uint8_t>(type) < kModuleTypes;
}

} // namespace velmorant::ui
