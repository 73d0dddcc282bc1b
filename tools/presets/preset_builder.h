// Builds one factory preset with the model's own operations: oscillators as the editor adds them,
// drawn-shape modulators, routes, rack modules appended by stable id, and the pitch block. The
// finished patch has passed every sanitiser, and a route or module the model refuses stops the
// generator instead of silently vanishing from a sound.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "model/band_types.h"
#include "model/patch.h"
#include "model/shapes.h"
#include "model/targets.h"

namespace velmorant::ui {

// One point of a drawn shape; `curve` and `kind` shape the segment that starts here.
struct Node {
    float x = 0.0f;
    float y = 0.0f;
    float curve = 0.0f;
    Segment kind = Segment::Linear;
};

// SUB and BLEND waveform indexes.
enum Wave : int32_t {
    kSine = 0,
    kTriangle = 1,
    kSaw = 2,
    kSquare = 3,
    kSubSineBlend = 4,
    kInitSawBlend = 5,
    kRoundedSine = 6,
    kPulse = 7,
};

// Wavetables of the pack, by what they sweep through.
enum Table : int32_t {
    kTableSineToSaw = 0,
    kTableSawToSquare = 1,
    kTablePulseWidth = 2,
    kTableTriangleToReed = 3,
    kTableVowel = 4,
    kTableDrawbars = 5,
    kTableBell = 6,
    kTableSyncSweep = 7,
    kTableComb = 8,
    kTableDigital = 9,
    kTableDrivenSine = 10,
    kTableGrowl = 11,
};

class PresetBuilder {
public:
    // `name` must be static text; the author is always "VELMORANT".
    PresetBuilder(const char* name, int32_t ideal_note, int32_t bpm);

    // Adds an oscillator in the next free slot, with the values the editor gives a new one, and
    // returns its slot; `osc(slot)` then reaches the record for the details.
    int32_t add_osc(OscKind kind, int32_t wave, float level);
    Oscillator& osc(int32_t slot);
    // The oscillator's own attack/hold/decay/sustain envelope in milliseconds (slots 0..2 only).
    void adsr(int32_t slot, float attack_ms, float hold_ms, float decay_ms, float sustain);

    // Adds a drawn-shape modulator of 1..4 beats and returns its index.
    int32_t add_shape(Timing timing, float length_beats, std::initializer_list<Node> nodes);

    // The modulator drives the oscillator's amplitude (a level link of full depth).
    void amp(int32_t modulator, int32_t slot);
    void route(int32_t modulator, int32_t target, float depth, float offset = 0.0f, bool bipolar = false,
               float curve = 0.0f);
    void route_osc(int32_t modulator, int32_t slot, OscParam param, float depth, float offset = 0.0f,
                   bool bipolar = false);
    void route_band(int32_t modulator, const ModuleData& eq, int32_t band, BandParam param, float depth,
                    float offset = 0.0f, bool bipolar = false);
    void route_module(int32_t modulator, const ModuleData& module, int32_t param, float depth,
                      float offset = 0.0f, bool bipolar = false);

    // Appends a module with its table defaults; the listed values replace the first parameters.
    // The reference stays valid while modules are only appended.
    ModuleData& add_module(ModuleType type, std::initializer_list<float> params = {});
    // Switches band `index` of an EQ on with the given shape.
    BandData& band(ModuleData& eq, int32_t index, int32_t kind, float freq_hz, float gain_db, float q);

    // The pitch block as an attack/decay/sustain envelope of `amount_st` semitones.
    void pitch_envelope(float amount_st, float attack_ms, float decay_ms, float sustain);
    // The pitch block as a drawn shape over `length_beats`; y 0.5 is no offset, 0 and 1 are
    // minus and plus `amount_st`.
    void pitch_shape(float amount_st, float length_beats, bool loop, std::initializer_list<Node> nodes);

    const char* name() const { return patch_.name; }

    // Patch output level in dB.
    void level(float db);

    // The finished, sanitised patch; empty, with the reason in `error`, when the model refused a
    // slot, a modulator, a module or a route on the way.
    std::optional<Patch> build(std::string* error) const;

private:
    void refuse(const char* what);

    Patch patch_;
    ModuleData spare_module_; // handed out when the rack refuses a module, so callers need no check
    int32_t next_module_id_ = 1;
    int32_t routes_added_ = 0;
    const char* problem_ = nullptr;
};

} // namespace velmorant::ui
