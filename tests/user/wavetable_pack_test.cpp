/*
 * Checks the wavetable pack embedded in the module, the parser that turns it into float
 * amplitudes, and the installation of a user copy. The helpers fetch the embedded bytes, parse
 * them and address single frames, and the tests use the result as the reference for the installed
 * file and for the bank in memory. The bank is one process-wide atomic pointer shared by the
 * install tests. Once it is set, neither a damaged file nor a repeated install may replace it.
 */
#include "user/wavetable_pack.h"

#include "assets/assets.h"
#include "tests/support/temp_home.h"
#include "user/user_paths.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velmorant {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> module_pack() {
    std::size_t size = 0;
    const auto* bytes = static_cast<const unsigned char*>(embedded_wavetables(size));
    return {bytes, bytes + size};
}

// The EXPECT does not stop the helper, so a failed parse is reported while the caller still gets a
// full-sized vector.
std::vector<float> module_values() {
    const auto pack = module_pack();
    std::vector<float> values(kWavetableValues);
    EXPECT_TRUE(detail::parse_wavetable_pack(pack.data(), pack.size(), values.data()));
    return values;
}

// Values are laid out table by table, then frame by frame. Table 2, frame 3 starts at (2 *
// kWavetableFrames + 3) * kWavetableHarmonics.
const float* frame(const std::vector<float>& values, int table, int f) {
    return values.data() +
           (static_cast<std::size_t>(table) * kWavetableFrames + static_cast<std::size_t>(f)) *
               kWavetableHarmonics;
}

// Sums the sine harmonics over one period at 1024 points and returns the largest magnitude.
// Harmonic n is stored at index n - 1, and harmonic 64 still gets 16 points per cycle.
double peak_of(const float* amplitudes, int harmonics) {
    double peak = 0;
    for (int i = 0; i < 1024; ++i) {
        double y = 0;
        for (int n = 1; n <= harmonics; ++n)
            y += static_cast<double>(amplitudes[n - 1]) * std::sin(2 * std::numbers::pi * n * i / 1024.0);
        peak = std::max(peak, std::abs(y));
    }
    return peak;
}

TEST(WavetablePack, ShippedPackIsWellFormedAndMusicallyDistinct) {
    const auto pack = module_pack();
    ASSERT_EQ(pack.size(), 101396u);
    EXPECT_EQ(std::memcmp(pack.data(), "VLWT", 4), 0);
    const auto values = module_values();
    for (int t = 0; t < kWavetables; ++t) {
        // Tables 0 to 3 are measured with their first 24 harmonics, the others with 64.
        const int used = t < 4 ? 24 : 64;
        for (int f = 0; f < kWavetableFrames; ++f) {
            const double peak = peak_of(frame(values, t, f), used);
            EXPECT_GT(peak, 0.5) << "table " << t << " frame " << f << " is nearly silent";
            EXPECT_LT(peak, 0.95) << "table " << t << " frame " << f << " would clip";
        }
        EXPECT_NE(std::memcmp(frame(values, t, 0), frame(values, t, 32), kWavetableHarmonics * sizeof(float)),
                  0)
            << "table " << t << " does not change across its positions";
        // Running u only up to t compares each pair once: table 2 is held against 0 and 1.
        for (int u = 0; u < t; ++u)
            EXPECT_NE(
                std::memcmp(frame(values, t, 16), frame(values, u, 16), kWavetableHarmonics * sizeof(float)),
                0)
                << "tables " << u << " and " << t << " are the same";
    }
}

TEST(WavetablePack, ParserRefusesDamagedPacks) {
    const auto good = module_pack();
    // Each change is applied to a fresh copy, so a refusal has a single cause.
    auto with = [&](auto change) {
        auto b = good;
        change(b);
        return b;
    };
    const float nan = std::nanf("");
    // The first two cases are one byte short and one byte long. The last puts a NaN at byte 4020,
    // the float at index 1000 counted from byte 20.
    const std::vector<std::vector<unsigned char>> bad = {
        std::vector<unsigned char>(good.begin(), good.end() - 1),
        with([](auto& b) { b.push_back(0); }),
        with([](auto& b) { b[4] = 2; }),
        with([](auto& b) { b[0] = 'X'; }),
        with([](auto& b) { b[8] = 11; }),
        with([&](auto& b) { std::memcpy(&b[20 + 4 * 1000], &nan, 4); }),
    };
    std::vector<float> values(kWavetableValues);
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(detail::parse_wavetable_pack(bad[i].data(), bad[i].size(), values.data())) << i;
    // The intact pack must still parse into the buffer the refused ones were given.
    EXPECT_TRUE(detail::parse_wavetable_pack(good.data(), good.size(), values.data()));
}

TEST(InstallWavetables, PublishesTheUserCopyAndRejectsADamagedOne) {
    test::TempHome home;
    const fs::path root = ui::config_dir();
    ASSERT_TRUE(ui::install_wavetables(root));
    const fs::path file = root / "wavetables" / "wavetables-v1.bin";
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators take the bytes unformatted, so whitespace values are not skipped.
    const std::vector<unsigned char> installed((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(installed, module_pack());
    const float* bank = detail::wavetable_bank.load();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(std::memcmp(bank, module_values().data(), kWavetableValues * sizeof(float)), 0);

    fs::resize_file(file, kWavetablePackBytes - 1);
    EXPECT_FALSE(ui::install_wavetables(root));
    EXPECT_EQ(fs::file_size(file), kWavetablePackBytes - 1) << "the user's file is left as it is";
    EXPECT_EQ(detail::wavetable_bank.load(), bank) << "the installed bank never changes";
    // False although a bank is loaded, so the result does not merely say that a bank exists.
    EXPECT_FALSE(ui::install_wavetables({}));
}

TEST(InstallWavetablesConcurrency, RacingInstancesInstallOneBank) {
    test::TempHome home;
    std::vector<std::thread> threads;
    // Ints rather than bools, because vector<bool> packs its elements and threads writing
    // neighbours would race.
    std::vector<int> results(6, 0);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            // Threads 1, 3 and 5 install the built-in bank first, so both ways of setting the
            // pointer compete.
            if (i % 2) detail::install_builtin_wavetables();
            results[i] = ui::install_wavetables(ui::config_dir()) ? 1 : 0;
        });
    // The results may be read only after the joins, which order the threads' writes before the
    // checks.
    for (auto& t : threads) t.join();
    for (int r : results) EXPECT_EQ(r, 1);
    const float* bank = detail::wavetable_bank.load();
    ASSERT_NE(bank, nullptr);
    detail::install_builtin_wavetables();
    EXPECT_EQ(detail::wavetable_bank.load(), bank);
}

} // namespace
} // namespace velmorant
