// A factory sound auditioned as a musician tries a synth in a host: one full instance per note,
// 48 kHz, Key Mapped Pitch on as a fresh instance has it, each key held for two seconds at velocity
// 100 and then given three seconds of release. Measured per note, and summed up per preset: its
// offset, its level and whether it is a percussive sound. The tool that prints the library's table
// and the test that holds the library to it both play the presets through here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "model/patch.h"
#include "vst3/factory.h"

namespace velmorant::ui {

inline constexpr double kAuditionRateHz = 48000.0;
inline constexpr double kAuditionHoldS = 2.0;
inline constexpr double kAuditionReleaseS = 3.0;
// The fixed keys every preset is played at; its ideal note comes on top.
inline constexpr std::array<int, 4> kAuditionKeys = {36, 48, 60, 72};

// What one held note sounded like.
struct NoteTake {
    int key = 0;
    std::vector<float> stereo; // interleaved, latency left out
    std::size_t non_finite = 0;
    double dc = 0.0;          // mean of both channels while the key is held
    double held_rms = 0.0;    // first second of the hold
    double end_rms = 0.0;     // near the end of the hold
    double peak = 0.0;        // the whole take
    long zero_cut_frame = -1; // first frame where the output steps to exact zero from above -120 dBFS
};

// A preset's takes and what they add up to.
struct Audition {
    std::string path;            // relative to the library, for the table
    std::vector<NoteTake> takes; // the fixed keys, then the ideal note
    bool percussive = false;     // the held ideal note falls below -60 dBFS within the hold
    double level_db = 0.0;       // the level it is levelled by: percussive peak, else held RMS
    double worst_dc = 0.0;       // the largest offset of any take, signed
    double worst_peak = 0.0;     // the largest peak of any take
    bool failed = false;         // an instance could not be made or played

    const NoteTake& ideal() const { return takes.back(); }
};

// Plays `key` on a new instance from `factory` (not released here). False when any step failed.
bool play_held_note(Steinberg::IPluginFactory* factory, const Patch& patch, int key, NoteTake& take);

// Plays every audition key and the patch's ideal note and measures them.
Audition audition(Steinberg::IPluginFactory* factory, const Patch& patch, const std::string& path);

double to_db(double amplitude);

// The median of the levels, each sound class apart (percussive when `percussive`).
double median_level_db(const std::vector<Audition>& all, bool percussive);

} // namespace velmorant::ui
