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

    // The module's delay in samples (the stage's N).
    int latency() const { return stage_.latency; }

private:
    double wet_target(ui::ModuleData const& data) const;

    MasterPitch stage_;
    std::vector<double> dry_left_, dry_right_;
    int dry_index_ = 0;
    int dry_length_ = 0;
    double wet_ = 0.0;      // current mix 0..1
    double wet_step_ = 1.0; // per sample: a full change takes 3 ms
    double rate_ = 0.0;     // the rate it was prepared for; 0 = never
};

} // namespace velmorant::rack
