// The fixed-size records a patch is made of: shapes, routes, oscillators, EQ bands and rack modules.
// Every record is a plain value with no heap member; widths and member order are part of the stored
// forms and of what the engine, the rack and the blob code read, so do not reorder or retype members.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velmorant {

// One point of a drawn shape; `curve` and `kind` describe the segment that starts here.
struct ShapePt {
    float x = 0.0f;     // 0..1, never decreasing along a shape
    float y = 0.0f;     // 0..1
    float curve = 0.0f; // -1..1
    int32_t kind = 0;   // 0 CURVE, 1 LINEAR, 2 S-CURVE, 3 HOLD, 4 STAIRS

    friend bool operator==(const ShapePt&, const ShapePt&) = default;
};

inline constexpr int kEnvPoints = 16;
inline constexpr int kPitchPoints = 12;
inline constexpr int kShaperPoints = 8;

// The points a stored shape carries by default: a rising ramp, the unused points parked at (1, 1)
// the way `ui::write_env` leaves them after a two-point ramp.
inline constexpr std::array<ShapePt, kEnvPoints> default_env_points() {
    std::array<ShapePt, kEnvPoints> points{};
    points[0] = {0.0f, 0.0f, 0.0f, 1};
    points[1] = {1.0f, 1.0f, 0.0f, 1};
    for (int i = 2; i < kEnvPoints; ++i) points[i] = {1.0f, 1.0f, 0.0f, 0};
    return points;
}

// One stored modulator shape.
struct EnvData {
    uint8_t on = 0;      // an inactive modulator contributes nothing
    uint8_t loop = 0;    // timing fallback when the modulator's mode is not 1..3
    float length = 1.0f; // beats, 1..4
    int32_t count = 2;   // points used, 0..16
    std::array<ShapePt, kEnvPoints> points = default_env_points();

    friend bool operator==(const EnvData&, const EnvData&) = default;
};

// One modulation route; contributes depth * (v or v - 0.5) + offset to its target.
struct RouteData {
    int32_t source = 0;  // modulator 0..18
    int32_t target = 0;  // modulation target id, see model/targets.h
    float depth = 0.0f;  // -16..16
    int32_t bipolar = 0; // 0 or 1
    float offset = 0.0f; // -16..16
    float curve = 0.0f;  // -1..1
    uint8_t range = 0;   // level-link range mode, see `ui::sanitize_route_values`

    friend bool operator==(const RouteData&, const RouteData&) = default;
};

// One EQ band. A default-constructed band is the empty band of an unused rack slot; the band a new
// EQ module gets comes from `ui::make_module`.
struct BandData {
    uint8_t on = 0;
    int32_t type = 0;           // band type id of the band designer's type table
    float freq = 0.0f;          // Hz, 1..96000
    float gain = 0.0f;          // dB, -120..120
    float q = 0.0f;             // 0..1000
    float slope = 0.0f;         // 0..4
    float spread = 0.0f;        // -16..16
    float comb_feedback = 0.0f; // 0..1
    float comb_mix = 0.0f;      // 0..1
    float legacy_wide = 0.0f;   // older-model flag, always 0 once sanitised
    int32_t peaks = 3;          // 2..9, MULTI PEAK bands
    int32_t spread_mode = 2;    // 0 EXPONENTIAL, 1 LOGARITHMIC, 2 LINEAR
    int32_t spread_dir = 2;     // 0 UP, 1 DOWN, 2 CENTERED

    friend bool operator==(const BandData&, const BandData&) = default;
};

// The waveshaper transfer curve, 0..8 points.
struct ShaperData {
    int32_t count = 0;
    std::array<float, kShaperPoints> x{}; // 0..1, never decreasing
    std::array<float, kShaperPoints> y{}; // 0..1

    friend bool operator==(const ShaperData&, const ShaperData&) = default;
};

// The pitch block: a pitch offset from a drawn shape or an envelope, added to the oscillators that
// follow it.
struct PitchData {
    uint8_t on = 0;
    uint8_t envelope = 0; // 1: attack/decay/sustain envelope, 0: the drawn shape
    uint8_t loop = 0;     // the drawn shape repeats
    float amount = 0.0f;  // semitones at full modulation
    float attack = 0.0f;  // ms
    float decay = 0.0f;   // ms
    float sustain = 0.0f;
    float reserved = 0.0f;   // stored and validated, read by nothing
    float length = 0.0f;     // beats of the drawn shape
    int32_t follow_mask = 0; // older model: bit n = older oscillator n follows; 0 = all follow
    int32_t count = 0;       // drawn-shape points, 0..12
    std::array<ShapePt, kPitchPoints> points{};

    friend bool operator==(const PitchData&, const PitchData&) = default;
};

namespace ui {

inline constexpr int kOscillatorSlots = 8;
inline constexpr int kModulators = 19;
inline constexpr int kFreezeKeys = 8;
inline constexpr int kMaxRoutes = 547;
inline constexpr int kRackSlots = 32;
inline constexpr int kEqBands = 16;
inline constexpr int kModuleParams = 10;
inline constexpr int kLinksPerSet = 4;
inline constexpr int kSampleRefBytes = 256;

inline constexpr int32_t kMinRecommendedBpm = 20;
inline constexpr int32_t kMaxRecommendedBpm = 400;
inline constexpr float kMacroMinDepth = -1.0f;
inline constexpr float kMacroMaxDepth = 2.0f;

// A count followed by a fixed list; entries at and past the count are zero.
template <typename T, int N> struct CountedList {
    int32_t count = 0;
    std::array<T, N> items{};

    friend bool operator==(const CountedList&, const CountedList&) = default;
};

enum class OscKind : int32_t { Empty = 0, Sub = 1, Blend = 2, Wavetable = 3, Sampler = 4 };

// Row index of `ui::kModules`; stored values above 13 are invalid and refused wherever they enter.
enum class ModuleType : uint8_t {
    Eq = 0,
    Waveshaper = 1,
    Flanger = 2,
    Space = 3,
    Saturator = 4,
    HardClip = 5,
    Phaser = 6,
    Delay = 7,
    TubeSaturator = 8,
    Clipper = 9,
    TailGate = 10,
    PitchShift = 11,
    Distortion = 12,
    ChordResonator = 13,
};
inline constexpr int kModuleTypes = 14;

struct FreezeKey {
    int32_t key = -1;      // MIDI key, -1 = slot unused
    float position = 0.0f; // beats, 0 or more

    friend bool operator==(const FreezeKey&, const FreezeKey&) = default;
};

// The key block the pitch baker renders; `ui::bake_block_problem` says whether it may be used.
struct BakeBlock {
    int32_t key = -1;  // centre key 0..127, -1 = none
    int32_t below = 5; // 0..12
    int32_t above = 5; // 0..12

    friend bool operator==(const BakeBlock&, const BakeBlock&) = default;
};

// A default-constructed oscillator is the EMPTY slot record.
struct Oscillator {
    int32_t wave = 0; // SUB/BLEND formula 0..7, WAVETABLE table 0..11
    uint8_t on = 0;
    uint8_t adsr_on = 0;      // gate of the older per-oscillator envelope
    uint8_t adsr_mode = 0;    // level follows attack..release; slots 0..2, non-SAMPLER only
    float octave = 0.0f;      // -3..3
    float semitone = 0.0f;    // -12..12
    float fine = 0.0f;        // cents, -100..100
    float level = 0.0f;       // 0..1
    float wt_position = 0.0f; // 0..1
    float blend = 0.0f;       // 0..1, kept only on a BLEND whose wave is 4 or 5
    float phase = 0.0f;       // degrees, 0..360
    float high_cut = 0.0f;    // Hz, 20..20000 (SUB)
    float attack = 0.0f;      // ms, 0..60000
    float hold = 0.0f;        // ms
    float decay = 0.0f;       // ms
    float sustain = 0.0f;     // 0..1
    float release = 0.0f;     // ms
    OscKind kind = OscKind::Empty;
    uint8_t pitch_follow = 1; // the pitch block's offset applies to this oscillator
    uint8_t phase_sync = 0;
    int32_t retrigger = 0;             // 0 Note, 1 "1", 2 Beat
    int32_t sample_route = 0;          // SAMPLER: 0 CHAIN, 1 MASTER
    int32_t sample_pitch = 0;          // SAMPLER: 0 ORIG, 1 KEY
    int32_t root_key = 60;             // SAMPLER: 0..127
    int32_t sample_trigger = 0;        // SAMPLER: 0 NOTE, 1 NOTE+, 2 BEAT
    float sample_length = 1.0f;        // SAMPLER: fraction of the sample that plays
    char sample[kSampleRefBytes] = {}; // sample reference, NUL-terminated, last byte always 0

    friend bool operator==(const Oscillator&, const Oscillator&) = default;
};

// The edited form of a modulator shape (no loop flag, no length).
struct EnvShape {
    uint8_t on = 0;
    int32_t count = 0;
    std::array<ShapePt, kEnvPoints> points{};

    friend bool operator==(const EnvShape&, const EnvShape&) = default;
};

// The whole link set of one modulator, carried by one edit; the routes' `source` is ignored.
struct EnvLinks {
    int32_t count = 0; // at most 4 are used
    std::array<RouteData, kLinksPerSet> routes{};

    friend bool operator==(const EnvLinks&, const EnvLinks&) = default;
};

struct MacroData {
    float depth = 1.0f; // kMacroMinDepth..kMacroMaxDepth
    float value = 0.0f; // 0..1
    uint8_t manual = 0; // output the shape at `value` instead of running over time

    friend bool operator==(const MacroData&, const MacroData&) = default;
};

// One effect module. A default-constructed record is the empty record of an unused rack slot; a new
// module with its table defaults comes from `ui::make_module`.
struct ModuleData {
    ModuleType type = ModuleType::Eq;
    uint8_t enabled = 1;
    int32_t id = 0;                            // stable id 1..65535, unique in the rack
    std::array<float, kModuleParams> params{}; // in `ui::kModules` order
    std::array<BandData, kEqBands> bands{};    // EQ only
    int32_t side = 0;                          // EQ side mode: 1 on, 0 off
    int32_t band_count = 7;                    // 0..16: EQ bands that accept modulation links
    float gain_limit = 96.0f;                  // dB, 0..120: modulated band gains stay within +-this
    uint8_t side_variant = 0;                  // EQ flag read in side mode
    int32_t role = 0;    // 0 EQ, 1 MAIN EQ, 2 PRE-CLIP EQ, 3 POST EQ, 4 SIDE EQ, 5 POST SIDE EQ
    ShaperData shaper{}; // WAVESHAPER only

    friend bool operator==(const ModuleData&, const ModuleData&) = default;
};

// The effect rack; slots at and past the count are ignored and kept as empty records.
struct Rack {
    int32_t count = 0; // 0..32
    std::array<ModuleData, kRackSlots> modules{};

    friend bool operator==(const Rack&, const Rack&) = default;
};

using OscOrder = CountedList<int32_t, kOscillatorSlots>;
using ModOrder = CountedList<int32_t, kModulators>;
using RouteTable = CountedList<RouteData, kMaxRoutes>;

} // namespace ui

// The records are copied byte-wise between threads and into stored forms: they must stay plain,
// fixed-size values of exactly these sizes.
namespace detail {
template <typename T>
inline constexpr bool kPlainRecord =
    std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T>&& std::is_trivially_destructible_v<T>;
} // namespace detail

static_assert(detail::kPlainRecord<ShapePt> && sizeof(ShapePt) == 16);
static_assert(detail::kPlainRecord<EnvData> && sizeof(EnvData) == 268);
static_assert(detail::kPlainRecord<RouteData> && sizeof(RouteData) == 28);
static_assert(detail::kPlainRecord<BandData> && sizeof(BandData) == 52);
static_assert(detail::kPlainRecord<ShaperData> && sizeof(ShaperData) == 68);
static_assert(detail::kPlainRecord<PitchData> && sizeof(PitchData) == 228);
static_assert(detail::kPlainRecord<ui::FreezeKey> && sizeof(ui::FreezeKey) == 8);
static_assert(detail::kPlainRecord<ui::BakeBlock> && sizeof(ui::BakeBlock) == 12);
static_assert(detail::kPlainRecord<ui::Oscillator> && sizeof(ui::Oscillator) == 348);
static_assert(detail::kPlainRecord<ui::EnvShape> && sizeof(ui::EnvShape) == 264);
static_assert(detail::kPlainRecord<ui::EnvLinks> && sizeof(ui::EnvLinks) == 116);
static_assert(detail::kPlainRecord<ui::MacroData> && sizeof(ui::MacroData) == 12);
static_assert(detail::kPlainRecord<ui::ModuleData> && sizeof(ui::ModuleData) == 968);
static_assert(detail::kPlainRecord<ui::Rack> && sizeof(ui::Rack) == 4 + 32 * 968);
static_assert(sizeof(ui::OscKind) == 4 && sizeof(ui::ModuleType) == 1);
static_assert(offsetof(ui::Oscillator, kind) == 60 && offsetof(ui::Oscillator, sample) == 92);
static_assert(offsetof(ui::ModuleData, bands) == 48 && offsetof(ui::ModuleData, shaper) == 900);
static_assert(offsetof(BandData, peaks) == 40 && offsetof(PitchData, points) == 36);

} // namespace velmorant
