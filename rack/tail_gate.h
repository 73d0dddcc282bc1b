// TAIL GATE: closes on the rack's tail once the dry signal entering the rack stops. The chain runs
// the detector (detect) on the dry key before the path processes; process() applies the gain and
// feeds the gate's display block. A disabled gate is not bypassed: it fades itself to unity gain.
// Everything runs on the audio thread and allocates nothing.
#pragma once

#include <cstdint>

#include "rack/gate_display.h"
#include "rack/module.h"

namespace velmorant::rack {

class GateModule final : public Module {
public:
    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void changed(ui::ModuleData const& old, ui::ModuleData const& now, double rate) override;
    void process(ui::ModuleData const& data, Frame& frame) override;
    // The gain as it stands, once detect_rests() holds for the sample's key.
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;

    // One detector step on `key`, the mono sum of the rack's dry input; called by the chain once
    // per sample before any module of the path processes.
    void detect(double key);
    // Whether detect(key) leaves the detector and the gain as they are: the gate closed and settled.
    bool detect_rests(double key) const;
    // `samples` samples of detect(key) and process() of `in` at rest (detect_rests held), exactly as
    // the chain runs them: only the display moves.
    void rest_run(ui::ModuleData const& data, double key, Frame const& in, int samples);

    // Settings, derived from the record by prepare() and changed().
    double threshold = 0.0;        // linear open threshold
    double attack_step = 0.0;      // ramp increase per sample
    double release_step = 0.0;     // ramp decrease per sample
    double envelope_decay = 0.0;   // 10 ms peak-envelope decay
    double depth_slew = 0.0;       // largest depth change per sample: 5 ms for a full swing
    std::int32_t hold_samples = 0; // stays open this long once the envelope falls below its limit

    // Detector.
    double envelope = 0.0;
    double ramp = 0.0;         // 0 closed .. 1 open
    double depth_target = 0.0; // 1 enabled, 0 disabled
    double depth = 0.0;
    std::int32_t hold_counter = 0;
    bool open = false;
    double gain = 1.0;

    // Display, attached by the chain before every sample (the first four gates of a path only).
    GateDisplay* display = nullptr;
    std::int32_t display_id = 0;
    std::int32_t display_counter = 0;
    std::int32_t display_entry_samples = 1; // 5 ms
    double key_min = 0.0;
    double key_max = 0.0;
    double input_peak = 0.0;
    double output_peak = 0.0;
    double gain_sum = 0.0;

private:
    void configure(ui::ModuleData const& data, double rate);
    // Empties the accumulators of the display entry being gathered.
    void start_display_window();
};

} // namespace velmorant::rack
