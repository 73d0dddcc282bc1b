// The effect rack on the audio thread: owns every module instance a rack can need, maps a patch's
// rack onto them without allocating (plan), keeps two planned paths and fades from the old one to
// the new one, and runs one stereo sample at a time through the active path. It also owns the
// master pitch stage, which the engine runs after the rack.
//
// The constructor and destructor allocate and free, on the thread that builds the plug-in.
// set_rate runs on the host thread during processing set-up or on the audio thread when the rate
// changes; it prepares idle instances (a module may size its buffers then). Everything else runs
// on the audio thread and allocates, locks and calls the system nowhere.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/patch.h"
#include "rack/gate_display.h"
#include "rack/master_pitch.h"
#include "rack/module.h"
#include "rack/scope_tap.h"

namespace velmorant::rack {

class Chain {
public:
    struct Slot {
        Module* module = nullptr; // a pooled instance, not owned
        bool dirty = false;       // the instance is not yet prepared for `data`
        ui::ModuleData data{};
    };
    struct Path {
        int count = 0;
        std::array<Slot, ui::kRackSlots> slots{};
    };

    Chain();
    ~Chain();
    Chain(Chain const&) = delete;
    Chain& operator=(Chain const&) = delete;

    // Fade steps for `rate`, the master stage, and every idle instance prepared and reset with its
    // kind's default record. The caller re-applies the patch afterwards, which prepares the
    // instances in use.
    void set_rate(double rate);

    // Maps the patch's rack onto instances into `out`, which must be the inactive path. While a
    // switch is pending, `out` holds that pending plan and its choices are reused. False when a
    // kind's pool ran out; `out` is then incomplete and must not be activated.
    bool plan(ui::Patch const& patch, Path& out);

    // Prepares the dirty slots of the active path, clears their stereo flag and modulation, sets
    // their bypass position, then routes the EQs and raises eq_routing_changed.
    void activate();

    // Which bands of each EQ module are modulated; the others get their static design.
    void route_eqs(bool full);

    // One sample through the active path, with the switch-over fade and the bypass crossfades.
    void process_stereo(double in_left, double in_right, double& out_left, double& out_right);
    // At rest: when (in_left, in_right), sample after sample, would come out as one same pair each time
    // while the path moves nothing but what rest() moves (no switch or fade under way, every module
    // and gate at rest for what reaches it), gives that pair and returns true. Reads the state as it
    // is: a control pass, an edit or a reset asks again.
    bool rest_output(double in_left, double in_right, double& out_left, double& out_right) const;
    // `samples` samples of (in_left, in_right) at rest at once, exactly as process_stereo() would take
    // them, scope taps and gate displays included; called only while rest_output() holds for them.
    void rest(double in_left, double in_right, int samples);

    // The engine's operations on the paths.

    // A new plan active at once, without a fade (a whole patch, or a rack edit that found no free
    // instances). Takes over the patch's routes.
    void commit(ui::Patch const& patch);
    // A rack edit: plans into the inactive path and starts the fade-out; commits at once when the
    // pools ran out. True when a faded switch is under way.
    bool edit_rack(ui::Patch const& patch);
    // The rack is silent: completes a pending switch at once, ends the fade and resets every
    // module of the active path.
    void silent_reset();
    // A module record was edited: every instance holding its id and type in the active path (and
    // the pending one while switching) follows it once, then the slots take the new record.
    void edit_module(ui::ModuleData const& now);
    // The chain's copy of the patch's routes, count clamped to 0..547.
    void set_routes(ui::RouteTable const& table);

    // Off the audio thread, on any number of threads at once, before a patch or an edit that may
    // run a comb on EQ band b (bit b of `bands`) reaches the audio thread: makes that band's comb
    // lines resident in every EQ instance, both channels', as planning may give the record to
    // any of them. Lines made resident stay so. False when the system refused a line.
    bool ready_comb_bands(std::uint32_t bands);

    // One list per module kind 0..13; kind k holds its per-rack limit plus one instances.
    std::array<std::vector<std::unique_ptr<Module>>, ui::kModuleTypes> pools;
    std::array<Path, 2> paths{};
    int active = 0;
    bool switching = false; // a new plan waits in the other path until the fade-out ends
    bool eq_routing_changed = false;
    int note = -1;                        // the engine's current key, -1 when none
    GateDisplay* gate_displays = nullptr; // kGateDisplayCount records, or null
    ScopeTap* scope_taps = nullptr;       // kScopeTapCount records, or null
    double rate = 48000.0;
    double fade = 1.0;        // output gain of the path switch-over
    double fade_step = 0.005; // per sample: 4 ms each way, at least 16 samples
    double mix_step = 0.007;  // per sample: 3 ms bypass crossfade, at least 16 samples
    ui::RouteTable routes{};
    MasterPitch master;

private:
    Module* take_free(ui::ModuleType type, Path const& out) const;

    std::atomic<std::uint32_t> comb_ready_{0}; // bands whose lines every EQ has resident
    Path previous_{};                          // the pending plan being replaced, while plan() runs
    ScopeTap const* swept_taps_ = nullptr;     // the taps the last sample swept
    int used_taps_ = 0;                        // taps the last sample wrote; all after them hold id 0
};

} // namespace velmorant::rack
