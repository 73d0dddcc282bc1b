// The effect-object interface of the rack: every module kind derives from rack::Module, and one
// rack::Frame carries one sample through the chain's path.
//
// Everything a Module does runs on the audio thread, called by rack::Chain (and the engine's
// control pass). prepare() may size a module's own buffers for a new rate; every other operation
// allocates, locks and calls the system nowhere.
#pragma once

namespace velmorant::ui {
struct ModuleData;
} // namespace velmorant::ui

namespace velmorant::rack {

// One sample in flight. A mono frame (stereo false) carries only left; right is meaningless and
// the right channel follows the left.
struct Frame {
    double left = 0.0;
    double right = 0.0;
    bool stereo = true;
};

// An EQ addresses 3 values per band over 16 bands; every other kind uses the first 10.
inline constexpr int kModulationSlots = 48;

class Module {
public:
    Module() = default;
    Module(Module const&) = delete;
    Module& operator=(Module const&) = delete;
    virtual ~Module() = default;

    // The virtual operations keep this order; the base bodies do nothing.

    // Sets the module up for a rate and a record (sizes, coefficients).
    virtual void prepare(ui::ModuleData const& /*data*/, double /*rate*/) {}
    // Clears the signal state (lines, filter memories, envelopes), keeping the coefficients.
    virtual void reset(ui::ModuleData const& /*data*/, double /*rate*/) {}
    // Follows an edited record without clearing the state; called before the slot's copy changes.
    virtual void changed(ui::ModuleData const& /*old*/, ui::ModuleData const& /*now*/, double /*rate*/) {}
    // Control-rate update after the engine has summed the routes into `modulation`.
    virtual void control(ui::ModuleData const& /*data*/, double /*rate*/) {}
    // Whether control() may change anything. A control pass that would hand every module the
    // modulation it holds and finds this false everywhere leaves the rack untouched.
    virtual bool control_moves() const { return false; }
    // Copies the left channel's state over the right one: a stereo frame follows mono ones.
    virtual void split() {}
    // Processes one sample in place.
    virtual void process(ui::ModuleData const& data, Frame& frame) = 0;
    // At rest: when `frame`, taken sample after sample, would come out as one same frame each time
    // and move nothing but what rest() moves, sets `frame` to that output and returns true; false
    // (and `frame` as it was) otherwise. Reads the state as it is, so a change of the module or its
    // modulation asks again.
    virtual bool rest_output(ui::ModuleData const& /*data*/, Frame& /*frame*/) const { return false; }
    // Moves what `samples` samples of `in` at rest move, exactly as process() would; called only
    // while rest_output() holds for `in`.
    virtual void rest(ui::ModuleData const& /*data*/, Frame const& /*in*/, int /*samples*/) {}

    // Parameter `index` as the stored value plus this module's modulation times the parameter's
    // span in ui::kModules. Parameters a kind reads as stored are read straight from the record.
    double modulated(ui::ModuleData const& data, int index) const;

    // Modulation offset per parameter index, cleared and re-summed by the engine before `control`.
    float modulation[kModulationSlots] = {};
    // Whether the last frame this instance processed was stereo.
    bool stereo = false;
    // Bypass crossfade position: 1 fully processed, 0 fully bypassed.
    double mix = 1.0;
    // The engine's current key 0..127, -1 when none; written by the chain before every process().
    int note = -1;
};

} // namespace velmorant::rack
