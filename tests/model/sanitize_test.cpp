/*
 * Feeds damaged records to the sanitisers for bands, envelopes, shapers, oscillators and modules
 * and checks what they leave behind. The property test draws records from one seeded Randomiser,
 * sanitises them, checks the ranges, then sanitises a copy of the result and compares the bytes,
 * so a repair must settle in one pass. The tests after it use hand-picked inputs to fix the exact
 * result: which default replaces a non-finite value, and where a finite one is clamped or reset.
 * make_module supplies the starting point for the module cases and has its own test at the end.
 */
#include "model/sanitize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "model/make_module.h"
#include "model/modules.h"

namespace velmorant::ui {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Random records: half the fields are wild bit patterns (NaN, infinities, huge and negative
// values), the rest plausible numbers, so both the repair and the clamp paths run.
class Randomiser {
public:
    // All draws advance this one engine, so adding, removing or moving a draw changes the records
    // that follow it under the same seed.
    explicit Randomiser(unsigned seed) : engine_(seed) {}

    // Five of the eight picks are hostile and 5, 6 and 7 fall to the small range. Callers scale
    // the result where -2 to 2 would not reach the limit of their field.
    float f() {
        switch (pick(8)) {
        case 0:
            return kNaN;
        case 1:
            return kInf;
        case 2:
            return -kInf;
        case 3:
            return bits<float>();
        case 4:
            return static_cast<float>(std::uniform_real_distribution<double>(-1e6, 1e6)(engine_));
        default:
            return static_cast<float>(std::uniform_real_distribution<double>(-2.0, 2.0)(engine_));
        }
    }
    // A quarter of the draws are raw bits, a quarter the lowest int32_t, which has no positive
    // counterpart, and half lie in -20 to 140, close to the limits under test on both sides.
    int32_t i() {
        switch (pick(4)) {
        case 0:
            return bits<int32_t>();
        case 1:
            return std::numeric_limits<int32_t>::min();
        default:
            return std::uniform_int_distribution<int32_t>(-20, 140)(engine_);
        }
    }
    // Covers 0 to 255, so on-flags also arrive with values other than 0 and 1.
    uint8_t b() { return static_cast<uint8_t>(pick(256)); }

    // Overwrites the whole object, padding and default values included, so T has to be trivially
    // copyable and any field that needs a chosen value must be set afterwards.
    template <typename T> void fill_bytes(T& record) {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
        for (size_t k = 0; k < sizeof record; ++k) bytes[k] = static_cast<unsigned char>(pick(256));
    }

    BandData band() {
        BandData band;
        band.on = b();
        band.type = i();
        band.freq = f();
        // A plain draw of -2 to 2 would sit inside the limit of 120; scaled, it spans -2000 to
        // 2000 and the clamp has work to do. The spread below is scaled for the same reason, to
        // -40 to 40 against a limit of 16.
        band.gain = f() * 1000.0f;
        band.q = f();
        band.slope = f();
        band.spread = f() * 20.0f;
        band.comb_feedback = f();
        band.comb_mix = f();
        band.legacy_wide = f();
        // Three is favoured because it is the one count that the older wide flag turns into five;
        // i() alone would seldom produce it.
        band.peaks = pick(3) == 0 ? 3 : i();
        band.spread_mode = i();
        band.spread_dir = i();
        return band;
    }
    EnvShape shape() {
        EnvShape shape;
        shape.on = b();
        shape.count = i();
        for (ShapePt& p : shape.points) p = {f(), f(), f(), i()};
        return shape;
    }
    ShaperData shaper() {
        ShaperData s;
        // The remainder keeps the sign of the draw, so counts run from -11 to 11 and cross both
        // ends of the allowed 0 to 8. The lowest int32_t gives -8.
        s.count = i() % 12;
        for (int k = 0; k < kShaperPoints; ++k) {
            s.x[k] = f();
            s.y[k] = f();
        }
        return s;
    }
    Oscillator oscillator() {
        Oscillator osc;
        fill_bytes(osc);
        // Set after the byte fill, which would otherwise overwrite it, and kept to 0 to 4. The
        // integer fields and the sample text keep their random bytes.
        osc.kind = static_cast<OscKind>(pick(5));
        for (float* v : {&osc.octave, &osc.semitone, &osc.fine, &osc.level, &osc.wt_position, &osc.blend,
                         &osc.phase, &osc.high_cut, &osc.attack, &osc.hold, &osc.decay, &osc.sustain,
                         &osc.release, &osc.sample_length}) {
            *v = f() * (pick(2) == 0 ? 1.0f : 50000.0f);
        }
        return osc;
    }
    ModuleData module() {
        // Starts from a well-formed module with an id of 1 to 100; the lines below then damage its
        // contents, while the side is already a wild draw here.
        ModuleData m = make_module(static_cast<ModuleType>(pick(kModuleTypes)), 1 + pick(100), i());
        // Plausible draws reach 2000000 either way, past the loose bound of 100000, and a large
        // raw one may overflow to infinity and take the non-finite path instead.
        for (float& p : m.params) p = f() * 1e6f;
        // The loop variable hides the method of the same name, so the call needs this->.
        for (BandData& band : m.bands) band = this->band();
        m.band_count = i();
        m.gain_limit = f() * 200.0f;
        m.role = i();
        m.shaper = shaper();
        return m;
    }

private:
    // The distribution includes both ends, hence n - 1; n must be at least 1 or the range would be
    // empty.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    // T must be four bytes wide, since the copy takes sizeof value bytes from a 32-bit number.
    // Copying the bytes avoids reading an integer through a float pointer.
    template <typename T> T bits() {
        uint32_t raw = static_cast<uint32_t>(engine_());
        T value;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    std::mt19937 engine_;
};

// Both ends count as inside. NaN fails both comparisons, so a value that was left unrepaired is
// reported as out of range.
bool within(float v, float lo, float hi) {
    return v >= lo && v <= hi;
}

// Bit equality: fields a sanitiser never looks at may hold NaN, which compares unequal to itself.
template <typename T> bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Shared by lone bands and those inside an EQ module. The type is left out because sanitize_band
// must hand it back unchanged, whatever it holds.
void expect_band_in_range(const BandData& band) {
    EXPECT_TRUE(within(band.freq, 1.0f, 96000.0f)) << band.freq;
    EXPECT_TRUE(within(band.gain, -120.0f, 120.0f)) << band.gain;
    EXPECT_TRUE(within(band.q, 0.0f, 1000.0f)) << band.q;
    EXPECT_TRUE(within(band.slope, 0.0f, 4.0f)) << band.slope;
    EXPECT_TRUE(within(band.spread, -16.0f, 16.0f)) << band.spread;
    EXPECT_TRUE(within(band.comb_feedback, 0.0f, 1.0f));
    EXPECT_TRUE(within(band.comb_mix, 0.0f, 1.0f));
    EXPECT_EQ(band.legacy_wide, 0.0f);
    EXPECT_GE(band.peaks, 2);
    EXPECT_LE(band.peaks, 9);
    EXPECT_GE(band.spread_mode, 0);
    EXPECT_LE(band.spread_mode, 2);
    EXPECT_GE(band.spread_dir, 0);
    EXPECT_LE(band.spread_dir, 2);
}

// Checks that x stays in 0 to 1 and never steps back; equal neighbours are allowed, as a repaired
// point takes the x before it. A count of zero checks nothing.
void expect_x_walk(const float* x, int count) {
    float previous = 0.0f;
    for (int k = 0; k < count; ++k) {
        EXPECT_TRUE(within(x[k], 0.0f, 1.0f)) << x[k];
        EXPECT_GE(x[k], previous);
        previous = x[k];
    }
}

TEST(SanitizeProperties, EveryFieldLandsInRangeAndASecondPassChangesNothing) {
    // The fixed seed makes a failing round repeatable with the same standard library; the
    // distributions may give other numbers under another one.
    Randomiser random(20261221);
    for (int round = 0; round < 3000; ++round) {
        // Adds the round number to each failure message below, which tells which draw to stop at.
        SCOPED_TRACE(round);

        BandData band = random.band();
        const int32_t type_before = band.type;
        sanitize_band(band);
        expect_band_in_range(band);
        EXPECT_EQ(band.type, type_before);
        BandData again = band;
        sanitize_band(again);
        EXPECT_TRUE(same_bits(again, band));

        EnvShape shape = random.shape();
        sanitize_env(shape, 16);
        EXPECT_GE(shape.count, 0);
        EXPECT_LE(shape.count, 16);
        // The points are structs, so their x values are gathered into a flat array for
        // expect_x_walk.
        float xs[16];
        for (int k = 0; k < shape.count; ++k) {
            xs[k] = shape.points[k].x;
            EXPECT_TRUE(within(shape.points[k].y, 0.0f, 1.0f));
            EXPECT_TRUE(within(shape.points[k].curve, -1.0f, 1.0f));
            EXPECT_TRUE(shape.points[k].kind >= 0 && shape.points[k].kind <= 4);
        }
        expect_x_walk(xs, shape.count);
        EnvShape shape_again = shape;
        sanitize_env(shape_again, 16);
        EXPECT_TRUE(same_bits(shape_again, shape));

        ShaperData shaper = random.shaper();
        sanitize_shaper(shaper);
        EXPECT_GE(shaper.count, 0);
        EXPECT_LE(shaper.count, 8);
        expect_x_walk(shaper.x.data(), shaper.count);
        for (int k = 0; k < shaper.count; ++k) EXPECT_TRUE(within(shaper.y[k], 0.0f, 1.0f));
        ShaperData shaper_again = shaper;
        sanitize_shaper(shaper_again);
        EXPECT_TRUE(same_bits(shaper_again, shaper));

        // Cycles through slots 0 to 7, because the slot decides whether adsr_mode may survive.
        const int slot = round % 8;
        Oscillator osc = random.oscillator();
        sanitize_oscillator(osc, slot);
        EXPECT_TRUE(osc.retrigger >= 0 && osc.retrigger <= 2);
        EXPECT_TRUE(osc.wave >= 0 && osc.wave <= (osc.kind == OscKind::Wavetable ? 11 : 7));
        EXPECT_TRUE(within(osc.high_cut, 20.0f, 20000.0f));
        EXPECT_TRUE(within(osc.blend, 0.0f, 1.0f));
        EXPECT_TRUE(within(osc.wt_position, 0.0f, 1.0f));
        EXPECT_TRUE(within(osc.octave, -3.0f, 3.0f));
        EXPECT_TRUE(within(osc.semitone, -12.0f, 12.0f));
        EXPECT_TRUE(within(osc.fine, -100.0f, 100.0f));
        EXPECT_TRUE(within(osc.phase, 0.0f, 360.0f));
        EXPECT_TRUE(within(osc.level, 0.0f, 1.0f));
        for (float t : {osc.attack, osc.hold, osc.decay, osc.release}) EXPECT_TRUE(within(t, 0.0f, 60000.0f));
        EXPECT_TRUE(within(osc.sustain, 0.0f, 1.0f));
        // In slots 0 to 2 the other kinds may keep their mode, so nothing is asked of it there
        // beyond surviving the second pass unchanged.
        if (slot > 2 || osc.kind == OscKind::Sampler) {
            EXPECT_EQ(osc.adsr_mode, 0);
        }
        EXPECT_TRUE(osc.sample_route >= 0 && osc.sample_route <= 1);
        EXPECT_TRUE(osc.sample_pitch >= 0 && osc.sample_pitch <= 1);
        EXPECT_TRUE(osc.root_key >= 0 && osc.root_key <= 127);
        EXPECT_TRUE(osc.sample_trigger >= 0 && osc.sample_trigger <= 2);
        // The random fill may leave no terminator, so the last byte has to be forced to zero
        // before the text can be read as a string.
        EXPECT_EQ(osc.sample[kSampleRefBytes - 1], 0);
        EXPECT_TRUE(within(osc.sample_length, 0.0f, 1.0f));
        Oscillator osc_again = osc;
        sanitize_oscillator(osc_again, slot);
        EXPECT_TRUE(same_bits(osc_again, osc));

        ModuleData module = random.module();
        sanitize_module(module);
        const ModuleInfo& info = module_info(module.type);
        // Parameters past the count of the kind are not sanitised and may still be NaN, so the
        // loop stops at param_count.
        for (int k = 0; k < info.param_count; ++k)
            EXPECT_TRUE(within(module.params[k], -100000.0f, 100000.0f));
        // The EQ fields are checked for EQ modules alone, though random.module() damages them for
        // each kind. All the bands are checked, including those past band_count.
        if (module.type == ModuleType::Eq) {
            EXPECT_TRUE(module.side == 0 || module.side == 1);
            EXPECT_TRUE(module.band_count >= 0 && module.band_count <= 16);
            EXPECT_TRUE(within(module.gain_limit, 0.0f, 120.0f));
            EXPECT_TRUE(module.role >= 0 && module.role <= 5);
            for (const BandData& b : module.bands) expect_band_in_range(b);
        }
        if (module.type == ModuleType::Waveshaper) {
            EXPECT_LE(module.shaper.count, 8);
            expect_x_walk(module.shaper.x.data(), module.shaper.count);
        }
        ModuleData module_again = module;
        sanitize_module(module_again);
        EXPECT_TRUE(same_bits(module_again, module));
    }
}

TEST(SanitizeBand, NonFiniteValuesBecomeTheirDefaults) {
    BandData band;
    for (float* v :
         {&band.freq, &band.gain, &band.q, &band.slope, &band.spread, &band.comb_feedback, &band.comb_mix}) {
        *v = kNaN;
    }
    band.legacy_wide = kInf;
    sanitize_band(band);
    EXPECT_EQ(band.freq, 1000.0f);
    EXPECT_EQ(band.gain, 0.0f);
    // The repair value differs from the q of 1 that make_module gives a fresh band, so the two
    // defaults can't be swapped for each other.
    EXPECT_EQ(band.q, 0.7071f);
    EXPECT_EQ(band.slope, 1.0f);
    EXPECT_EQ(band.spread, 0.35f);
    EXPECT_EQ(band.comb_feedback, 0.6f);
    EXPECT_EQ(band.comb_mix, 0.5f);
    EXPECT_EQ(band.peaks, 3); // an infinite older flag is not "wide"
}

// The flag counts at 0.7 but not at exactly 0.5, and turns 3 into 5 while 4 stays 4. The count is
// clamped as well, 12 to 9 and 1 to 2, and the flag ends at zero in each case.
TEST(SanitizeBand, OlderWideFlagBecomesFivePeaksOnlyFromThree) {
    struct Case {
        float wide;
        int32_t peaks;
        int32_t expected;
    };
    for (const Case& c :
         {Case{0.7f, 3, 5}, Case{0.7f, 4, 4}, Case{0.5f, 3, 3}, Case{0.7f, 12, 9}, Case{0.0f, 1, 2}}) {
        BandData band;
        band.legacy_wide = c.wide;
        band.peaks = c.peaks;
        sanitize_band(band);
        EXPECT_EQ(band.peaks, c.expected) << c.wide << " " << c.peaks;
        EXPECT_EQ(band.legacy_wide, 0.0f);
    }
}

TEST(SanitizeEnv, BackwardsOrBadXTakesThePreviousPoint) {
    EnvShape shape;
    shape.count = 4;
    const float xs[] = {0.2f, kNaN, 0.1f, 1.5f};
    // The bad fields are repaired in different ways: a NaN y becomes the middle, 0.5, a curve of 7
    // is clamped to 1, and a kind of 9 goes back to 0 instead of to the highest kind, 4.
    for (int k = 0; k < 4; ++k) shape.points[k] = {xs[k], kNaN, 7.0f, 9};
    shape.points[5] = {kNaN, kNaN, kNaN, 99}; // past the count: untouched
    sanitize_env(shape, 16);
    // 0.2 stands; NaN takes the 0.2 before it; 0.1 would step back and is raised to 0.2; 1.5 is
    // clamped to 1.
    const float expected[] = {0.2f, 0.2f, 0.2f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(shape.points[k].x, expected[k]);
        EXPECT_EQ(shape.points[k].y, 0.5f);
        EXPECT_EQ(shape.points[k].curve, 1.0f);
        EXPECT_EQ(shape.points[k].kind, 0);
    }
    EXPECT_TRUE(std::isnan(shape.points[5].x));
    EXPECT_EQ(shape.points[5].kind, 99);

    // The point limit comes from the caller: with 12 passed in, a count of 40 becomes 12, where
    // the calls above allow 16.
    EnvShape limited;
    limited.count = 40;
    sanitize_env(limited, 12);
    EXPECT_EQ(limited.count, 12);
}

TEST(SanitizeShaper, AStoredCountOfZeroLeavesThePointsAlone) {
    ShaperData shaper;
    shaper.count = 0;
    shaper.x[0] = kNaN;
    sanitize_shaper(shaper);
    EXPECT_TRUE(std::isnan(shaper.x[0]));

    shaper.count = 3;
    // Assigning three values sets the remaining slots to zero, which also removes the NaN from the
    // first half. The 0.25 then steps back and becomes 0.5, and 2 is clamped to 1.
    shaper.x = {0.5f, 0.25f, 2.0f};
    shaper.y = {-1.0f, kNaN, 3.0f};
    sanitize_shaper(shaper);
    EXPECT_EQ(shaper.x[0], 0.5f);
    EXPECT_EQ(shaper.x[1], 0.5f);
    EXPECT_EQ(shaper.x[2], 1.0f);
    EXPECT_EQ(shaper.y[0], 0.0f);
    // A NaN y ends at 0 here, unlike an envelope point, where it becomes 0.5.
    EXPECT_EQ(shaper.y[1], 0.0f);
    EXPECT_EQ(shaper.y[2], 1.0f);
}

TEST(SanitizeOscillator, WaveRangeFollowsTheKindAndOlderEnvelopeOnlyInFirstSlots) {
    Oscillator table;
    table.kind = OscKind::Wavetable;
    table.wave = 11;
    sanitize_oscillator(table, 0);
    EXPECT_EQ(table.wave, 11);

    Oscillator sub;
    sub.kind = OscKind::Sub;
    sub.wave = 11;
    sub.adsr_mode = 1;
    sanitize_oscillator(sub, 2);
    EXPECT_EQ(sub.wave, 7);
    EXPECT_EQ(sub.adsr_mode, 1);
    // The same record goes through again as slot 3, the first slot where the older envelope mode
    // is cleared; slot 2 has just kept it.
    sanitize_oscillator(sub, 3);
    EXPECT_EQ(sub.adsr_mode, 0);

    Oscillator sampler;
    sampler.kind = OscKind::Sampler;
    sampler.adsr_mode = 1;
    // Fills the array with no terminator, so the strlen below is valid only because the sanitiser
    // has cut the text at its last byte, leaving 255 characters.
    std::memset(sampler.sample, 'a', sizeof sampler.sample);
    sampler.attack = kNaN;
    // An infinity counts as bad, not as very large: decay becomes its default of 350 and not the
    // upper limit of 60000, and release becomes 450 and not 0.
    sampler.decay = kInf;
    sampler.release = -kInf;
    sampler.sustain = kNaN;
    sampler.high_cut = kNaN;
    sampler.sample_length = kNaN;
    // A negative phase is finite, so it is clamped to 0 and not wrapped round to 355.
    sampler.phase = -5.0f;
    sanitize_oscillator(sampler, 0);
    EXPECT_EQ(sampler.adsr_mode, 0);
    EXPECT_EQ(std::strlen(sampler.sample), 255u);
    EXPECT_EQ(sampler.attack, 10.0f);
    EXPECT_EQ(sampler.decay, 350.0f);
    EXPECT_EQ(sampler.release, 450.0f);
    EXPECT_EQ(sampler.sustain, 0.7f);
    EXPECT_EQ(sampler.high_cut, 20000.0f);
    EXPECT_EQ(sampler.sample_length, 1.0f);
    EXPECT_EQ(sampler.phase, 0.0f);
}

TEST(SanitizeModule, NonFiniteParametersTakeTheTableDefaultAndOthersAreBoundedLoosely) {
    ModuleData delay = make_module(ModuleType::Delay, 4, 0);
    delay.params[0] = kNaN;
    // Finite but absurd, so it is cut to the loose bound of 100000 and not replaced by the
    // default, as the NaN and the infinity beside it are.
    delay.params[1] = 5e6f;
    delay.params[2] = -kInf;
    delay.params[5] = kNaN; // beyond the kind's count: not looked at
    sanitize_module(delay);
    EXPECT_EQ(delay.params[0], 50.0f);
    EXPECT_EQ(delay.params[1], 100000.0f);
    EXPECT_EQ(delay.params[2], 0.55f);
    EXPECT_TRUE(std::isnan(delay.params[5]));

    // Side 2 is out of range and ends at 0, not at the nearer 1. The NaN gain limit returns to 96,
    // the value that make_module also sets.
    ModuleData eq = make_module(ModuleType::Eq, 1, 2);
    eq.gain_limit = kNaN;
    eq.role = -1;
    eq.band_count = 40;
    sanitize_module(eq);
    EXPECT_EQ(eq.side, 0);
    EXPECT_EQ(eq.gain_limit, 96.0f);
    EXPECT_EQ(eq.role, 0);
    EXPECT_EQ(eq.band_count, 16);
}

TEST(MakeModule, BuildsTheTableDefaultsWithFlatBandsAndAnIdentityCurve) {
    const ModuleData m = make_module(ModuleType::ChordResonator, 77, 1);
    EXPECT_EQ(m.type, ModuleType::ChordResonator);
    EXPECT_EQ(m.enabled, 1);
    EXPECT_EQ(m.id, 77);
    EXPECT_EQ(m.side, 1);
    // Row 13 has to be the entry for ChordResonator, so reordering the table breaks this check. It
    // compares all kModuleParams slots, including those the kind may not use.
    for (int k = 0; k < kModuleParams; ++k) EXPECT_EQ(m.params[k], kModules[13].params[k].default_value);
    for (const BandData& band : m.bands) {
        EXPECT_EQ(band.on, 0);
        EXPECT_EQ(band.type, 2);
        EXPECT_EQ(band.freq, 1000.0f);
        EXPECT_EQ(band.q, 1.0f);
        EXPECT_EQ(band.spread, 0.35f);
        EXPECT_EQ(band.peaks, 3);
    }
    EXPECT_EQ(m.band_count, 7);
    EXPECT_EQ(m.gain_limit, 96.0f);
    EXPECT_EQ(m.shaper.count, 2);
    EXPECT_EQ(m.shaper.x[1], 1.0f);
    EXPECT_EQ(m.shaper.y[1], 1.0f);
    EXPECT_EQ(make_module(ModuleType::Saturator, 1, 0).params[1], 0.0f);
}

} // namespace
} // namespace velmorant::ui
