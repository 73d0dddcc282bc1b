// SPACE (kind 3): the stereo dsp::SpaceReverb at the stored SPACE, SIZE, DECAY, DAMPING,
// PRE-DELAY and SIDE LOW CUT. Edits only move the reverb's targets, which it follows over 20 ms,
// so turning the knobs never clicks. The output frame is always stereo.
//
// prepare() and reset() rebuild the reverb for the rate (allocating only when the rate rises
// past 192 kHz); process() and changed() run on the audio thread and allocate, lock and call the
// system nowhere.
#pragma once

#include "dsp/space_reverb.h"
#include "rack/module.h"

namespace velmorant::rack {

class SpaceModule final : public Module {
public:
    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void changed(ui::ModuleData const& old, ui::ModuleData const& now, double rate) override;
    void process(ui::ModuleData const& data, Frame& frame) override;
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;
    void rest(ui::ModuleData const& data, Frame const& in, int samples) override;

    dsp::SpaceReverb reverb;
};

} // namespace velmorant::rack
