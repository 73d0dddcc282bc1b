/*
 * Runs the gate sample by sample and checks its timing, levels and display against numbers worked
 * out at 48 kHz, where 5 ms is 240 samples. The fixture's step() feeds the key to detect() and
 * then a unit frame to process(), so the returned left value is the gain itself. Settings reach
 * the gate through prepare() and reset(), which the tests call again after editing data.params.
 * The gate carries its state from sample to sample, so many tests first drive it closed or open
 * and measure from there.
 */
#include "rack/tail_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/make_module.h"
#include "tests/rack/audio_probe.h"

namespace velmorant::rack {
namespace {

constexpr double kRate = 48000.0;

class TailGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = ui::make_module(ui::ModuleType::TailGate, 9, 0); // -48 dB, 1 ms, 40 ms, 80 ms
        gate.prepare(data, kRate);
        gate.reset(data, kRate);
    }
    // One chain sample: the detector on the key, then the gain on a unit frame.
    double step(double key) {
        gate.detect(key);
        Frame f{1.0, 1.0, true};
        gate.process(data, f);
        return f.left;
    }
    // Returns the 1-based count of samples until the gain equals the target exactly, which needs
    // ramps that land on 0.0 and 1.0 and do not merely approach them. After 10 s without a hit it
    // returns -1, which fails the EXPECT_NEAR checks. Some tests drop the result and call it just
    // to bring the gate to a known state.
    int samples_until(double key, double gain, int limit = 480000) {
        for (int n = 1; n <= limit; ++n)
            if (step(key) == gain) return n;
        return -1;
    }

    ui::ModuleData data;
    GateModule gate;
};

TEST_F(TailGateTest, EnabledGateClosesOnSilenceOverFiveMilliseconds) {
    // The depth slews from 0 to 1 in 5 ms while the closed ramp pulls the gain to 0.
    EXPECT_NEAR(samples_until(0.0, 0.0), 240, 1);
}

TEST_F(TailGateTest, ClosesAfterTheKeyStopsByDecayHoldAndRelease) {
    // 100 ms of key at 0.5, far above the threshold, so that the decay measured below starts from
    // a fully open gate.
    for (int n = 0; n < 4800; ++n) step(0.5);
    ASSERT_EQ(step(0.5), 1.0);
    std::vector<double> heard;
    for (int n = 0; n < 24000; ++n) heard.push_back(step(0.0));
    // The 10 ms envelope falls below the closing threshold (-54 dB) after about 61 ms; then
    // 40 ms of hold, then an 80 ms release with an S-shaped gain.
    auto first_below = [&](double g) {
        for (std::size_t n = 0; n < heard.size(); ++n)
            if (heard[n] < g) return static_cast<double>(n) / kRate * 1000.0;
        return -1.0;
    };
    // The envelope falls as 0.5 * exp(-t / 10 ms), and 0.5011872 is -6 dB, the distance from the
    // opening to the closing threshold. 0.5 / (0.003981 * 0.5012) is about 250.6, its logarithm
    // 5.52, so the hold starts after about 55.2 ms.
    double const ms_open = std::log(0.5 / (std::pow(10.0, -48.0 / 20.0) * 0.5011872)) * 10.0;
    EXPECT_NEAR(first_below(1.0), ms_open + 40.0, 0.2) << test::dump_csv("gate_close", {heard});
    // The S-shaped release is symmetric, so it passes half gain at its midpoint, 40 ms into the 80
    // ms.
    EXPECT_NEAR(first_below(0.5), ms_open + 40.0 + 40.0, 0.2) << test::dump_csv("gate_close", {heard});
    EXPECT_NEAR(first_below(1e-12), ms_open + 40.0 + 80.0, 0.2) << test::dump_csv("gate_close", {heard});
    EXPECT_EQ(heard.back(), 0.0);
}

TEST_F(TailGateTest, AttackTimeIsClampedToItsRange) {
    struct Case {
        float attack_ms;
        int samples;
    } const cases[] = {{1.0f, 48}, {10.0f, 480}, {0.0f, 5}, {300.0f, 1440}};
    // At 48 samples per ms, 1 ms gives 48 and 10 ms gives 480. The last two cases lie outside the
    // range: 0 ms still takes about 5 samples (0.1 ms), and 300 ms ends at 1440 (30 ms).
    for (auto const& c : cases) {
        data.params[1] = c.attack_ms;
        gate.prepare(data, kRate);
        gate.reset(data, kRate);
        // A reset leaves the gain at 1.0, so without closing the gate first the attack count would
        // end at its first sample.
        samples_until(0.0, 0.0); // closed
        EXPECT_NEAR(samples_until(0.1, 1.0), c.samples, 1) << c.attack_ms;
    }
}

TEST_F(TailGateTest, ThresholdOpensAtItsLevelAndClosesSixDecibelsLower) {
    struct Case {
        float threshold_db;
        double key_db;
        bool opens;
    } const cases[] = {{-48.0f, -47.0, true},   {-48.0f, -49.0, false}, {-200.0f, -89.0, true},
                       {-200.0f, -91.0, false}, {0.0f, -5.0, true},     {0.0f, -7.0, false}};
    // The -200 dB and 0 dB settings act as -90 dB and -6 dB, so keys 1 dB either side of those
    // limits decide whether the gate opens. 200 ms per case is enough for a gate that stays shut
    // to reach exactly 0.0.
    for (auto const& c : cases) {
        data.params[0] = c.threshold_db;
        gate.prepare(data, kRate);
        gate.reset(data, kRate);
        double const key = std::pow(10.0, c.key_db / 20.0);
        double gain = 0.0;
        for (int n = 0; n < 9600; ++n) gain = step(key);
        EXPECT_EQ(gain, c.opens ? 1.0 : 0.0) << c.threshold_db << " dB, key " << c.key_db << " dB";
    }
    // Once open at -48 dB it stays open at -53 dB.
    data.params[0] = -48.0f;
    gate.prepare(data, kRate);
    gate.reset(data, kRate);
    // Opens the gate at -40 dB, then holds the key between the closing level (-54 dB) and the
    // opening level (-48 dB) for a second, much longer than hold and release together.
    for (int n = 0; n < 4800; ++n) step(std::pow(10.0, -40.0 / 20.0));
    double gain = 0.0;
    for (int n = 0; n < 48000; ++n) gain = step(std::pow(10.0, -53.0 / 20.0));
    EXPECT_EQ(gain, 1.0);
}

TEST_F(TailGateTest, DisablingFadesToUnityWithoutClearingTheDetector) {
    samples_until(0.0, 0.0);
    ui::ModuleData off = data;
    off.enabled = 0;
    double const ramp = gate.ramp;
    gate.changed(data, off, kRate);
    EXPECT_EQ(gate.ramp, ramp);
    EXPECT_EQ(gate.depth, 1.0);
    // The key stays silent and the ramp closed, so the gain rises through the depth alone: one
    // step takes it from 1 to 239/240, which lets 1/240 through. The other 239 steps follow below.
    EXPECT_NEAR(step(0.0), 1.0 / 240.0, 1e-9);
    EXPECT_NEAR(samples_until(0.0, 1.0), 239, 1) << "settled at unity within 5 ms";
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(step(0.0), 1.0);
}

TEST_F(TailGateTest, MonoFramesAreGatedOnTheLeftOnly) {
    samples_until(0.0, 0.0);
    Frame f{0.7, 0.7, false};
    gate.process(data, f);
    EXPECT_EQ(f.left, 0.0);
    EXPECT_EQ(f.right, 0.7);
}

TEST_F(TailGateTest, DisplayEntriesEveryFiveMilliseconds) {
    GateDisplay display;
    gate.display = &display;
    // The gate writes through this pointer to a local, so it must not run after the test body
    // ends. The id is copied into each entry.
    gate.display_id = 9;
    // 240 samples per entry at 48 kHz; 130 entries wrap the 128-entry ring.
    for (int n = 0; n < 240 * 130; ++n) {
        // The values are exact in binary, so the float comparisons below can ask for equality. The
        // key spans -0.125 to 0.25, and doubling it gives an input peak of 0.5.
        double const key = n % 2 ? 0.25 : -0.125;
        gate.detect(key);
        Frame f{key * 2.0, -0.5, true};
        gate.process(data, f);
    }
    EXPECT_EQ(display.written.load(), 130u);
    GateDisplayEntry const& last = display.entries[129 % kGateDisplayEntries];
    EXPECT_EQ(last.id.load(), 9);
    EXPECT_EQ(last.key_min.load(), -0.125f);
    EXPECT_EQ(last.key_max.load(), 0.25f);
    EXPECT_EQ(last.input_peak.load(), 0.5f);
    EXPECT_EQ(last.output_peak.load(), 0.5f);
    EXPECT_EQ(last.mean_gain.load(), 1.0f);

    // A quiet key: the entry's key range starts from 0 and the mean gain falls as the gate closes.
    for (int n = 0; n < 240; ++n) {
        gate.detect(0.0);
        Frame f{0.0, 0.0, true};
        gate.process(data, f);
    }
    // Entry 130 goes into the slot after the previous one. Its 5 ms of silence are shorter than
    // the 40 ms hold, so the mean gain is still 1.
    GateDisplayEntry const& quiet = display.entries[130 % kGateDisplayEntries];
    EXPECT_EQ(quiet.key_min.load(), 0.0f);
    EXPECT_EQ(quiet.key_max.load(), 0.0f);
    EXPECT_EQ(quiet.mean_gain.load(), 1.0f) << "still in its hold";
}

TEST_F(TailGateTest, ResetClearsTheDetector) {
    for (int n = 0; n < 480; ++n) step(0.5);
    gate.reset(data, kRate);
    // Depth 0 gives unity gain even though the ramp is closed, so a freshly reset gate starts
    // audible and takes 5 ms to shut on silence.
    EXPECT_EQ(gate.gain, 1.0);
    EXPECT_EQ(gate.ramp, 0.0);
    EXPECT_EQ(gate.depth, 0.0);
    EXPECT_EQ(gate.envelope, 0.0);
    EXPECT_FALSE(gate.open);
    EXPECT_EQ(gate.hold_counter, 0);
    EXPECT_EQ(gate.threshold, std::pow(10.0, -48.0 / 20.0)) << "settings are kept";
}

} // namespace
} // namespace velmorant::rack
