// PITCH SHIFT (module kind 11): a master pitch stage of its own, driven by the module's parameters,
// with a dry line delayed by the same N so that dry and wet stay aligned. The whole output is N
// samples late. The chain never bypasses this kind: a disabled module fades its wet part out over 3 ms.
//
// Audio thread: `reset` and `process` allocate, lock and call the system nowhere; `prepare` allocates
// only when the rate changes.
#pragma once

#include <vector>

#include "rack/master_pitch.h"
#include "rack/module.h"

namespace velmorant::rack {

class PitchShiftModule final : public Module {
public:
    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void process(ui::ModuleData const& data, Frame& frame) override;
    // At rest for +0.0 in every channel once the dry line holds only +0.0, the mix has reached its
    // target and the stage rests (MasterPitch::rests) at the settings process() would give it.
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;
    void rest(ui::ModuleData const& data, Frame const& in, int samples) override;

    // The module's delay in samples (the stage's N).
    int latency() const { return stage_.latency; }

private:
    double wet_target(ui::ModuleData const& data) const;
    // The stage's settings as the record and the modulation give them.
    struct Settings {
        double semitones;
        double grain_ms;
        int algorithm;
        bool phase_lock;
        double tonality_hz;
        double formant_semitones;
    };
    Settings settings(ui::ModuleData const& data) const;

    MasterPitch stage_;
    std::vector<double> dry_left_, dry_right_;
    int dry_index_ = 0;
    int dry_length_ = 0;
    double wet_ = 0.0;      // current mix 0..1
    double wet_step_ = 1.0; // per sample: a full change takes 3 ms
    double rate_ = 0.0;     // the rate it was prepared for; 0 = never
    int dry_quiet_ = 0;     // samples since the dry line last took anything but +0.0, up to its length
    int phase_lock_ = -1;   // the phase lock last handed to the stage; -1 = none yet
};

} // namespace velmorant::rack
