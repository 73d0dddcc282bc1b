/*
 * Checks Fft against two references worked out here: a direct sum over all input values, and a
 * radix-2 transform done one stage at a time. Other tests hold one route through the class to
 * another: wide against narrow, ordered input against plain, several threads at once. A transform
 * works in place on the caller's array, so the tests copy the input when they need it again, and
 * prepare must accept the size first. Neither direction scales its result, which is why forward
 * followed by inverse multiplies the input by its size.
 */
#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace velmorant::dsp {
namespace {

using Complex = std::complex<double>;

// The sign picks the direction: -1 is the forward transform, +1 the inverse, and neither is
// divided by n. The cost grows with n squared, so it suits only moderate sizes.
std::vector<Complex> naive_dft(std::vector<Complex> const& x, double sign) {
    size_t const n = x.size();
    std::vector<Complex> out(n);
    for (size_t k = 0; k < n; ++k) {
        Complex sum{};
        for (size_t m = 0; m < n; ++m) {
            // The product k * m is reduced modulo n first, because whole turns change nothing and
            // a small angle loses less precision. With n = 8 and k = m = 7, 49 % 8 = 1 gives one
            // eighth of a turn instead of 49 eighths.
            double angle =
                sign * 2.0 * std::numbers::pi * static_cast<double>((k * m) % n) / static_cast<double>(n);
            sum += x[m] * Complex{std::cos(angle), std::sin(angle)};
        }
        out[k] = sum;
    }
    return out;
}

std::vector<Complex> noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<Complex> x(n);
    // The braces fix the order of the two draws, real part first, so a seed gives the same values
    // from run to run.
    for (auto& v : x) v = {uniform(random), uniform(random)};
    return x;
}

TEST(Fft, MatchesTheDirectTransformInBothDirections) {
    // Both families of sizes: powers of two, and three times a power of two such as 48 = 3 * 16.
    for (int size : {2, 4, 8, 64, 512, 6, 12, 48, 768, 3072}) {
        SCOPED_TRACE(size);
        Fft fft;
        ASSERT_TRUE(fft.prepare(size));
        EXPECT_EQ(fft.size(), size);
        auto x = noise(static_cast<size_t>(size), static_cast<unsigned>(size));
        for (double sign : {-1.0, 1.0}) {
            auto want = naive_dft(x, sign);
            auto got = x;
            if (sign < 0)
                fft.forward(got.data());
            else
                fft.inverse(got.data());
            double worst = 0.0;
            for (size_t k = 0; k < got.size(); ++k) worst = std::max(worst, std::abs(got[k] - want[k]));
            // The allowance grows with the size, as more terms are summed: 2e-9 for 2 values,
            // about 3e-6 for 3072.
            EXPECT_LT(worst, 1e-9 * size) << (sign < 0 ? "forward" : "inverse");
        }
    }
}

// The radix-2 transform one stage at a time, each butterfly spelled out: the FFT's paired,
// vectorised stages must give the same numbers.
std::vector<Complex> stage_by_stage(std::vector<Complex> x, bool inverse) {
    int const n = static_cast<int>(x.size());
    // Puts the input in bit-reversed order. j counts with its bits mirrored: one is added at the
    // top bit and the carry runs downwards, so for n = 8 it takes the values 4, 2, 6, 1, 5, 3, 7.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once; a second swap would put the values
        // back.
        if (i < j) std::swap(x[static_cast<size_t>(i)], x[static_cast<size_t>(j)]);
    }
    // Each pass joins neighbouring transforms of length half into transforms twice as long, so n
    // must be a power of two.
    for (int half = 1; half < n; half *= 2)
        for (int start = 0; start < n; start += 2 * half)
            for (int k = 0; k < half; ++k) {
                double const angle = -std::numbers::pi * k / half;
                // The factors of the first two stages are written as exact 0, 1 and -1, because
                // std::cos of the rounded quarter turn gives about 6e-17 rather than zero.
                double const wr = half == 1 ? 1.0 : half == 2 && k == 1 ? 0.0 : std::cos(angle);
                double const wi = (half == 1             ? 0.0
                                   : half == 2 && k == 1 ? -1.0
                                                         : std::sin(angle)) *
                                  (inverse ? -1.0 : 1.0);
                Complex& a = x[static_cast<size_t>(start + k)];
                Complex& b = x[static_cast<size_t>(start + k + half)];
                // In those two stages the product is only a copy, or a swap of the parts with a
                // sign. Forward, b = 3 + 4i with wi = -1 becomes 4 - 3i, which is b times -i
                // without any rounding.
                Complex const t = half <= 2
                                      ? (k == 0 ? b : Complex{-b.imag() * wi, b.real() * wi})
                                      : Complex{b.real() * wr - b.imag() * wi, b.real() * wi + b.imag() * wr};
                // b is written first because both results need the old a; t already holds what was
                // needed of the old b.
                b = a - t;
                a = a + t;
            }
    return x;
}

TEST(Fft, PairedStagesGiveTheNumbersOfOneStageAfterTheOther) {
    for (int size : {2, 4, 8, 16, 32, 64, 128, 1024, 2048, 4096, 8192}) {
        Fft fft;
        ASSERT_TRUE(fft.prepare(size));
        auto const x = noise(static_cast<size_t>(size), 11u * static_cast<unsigned>(size));
        for (bool inverse : {false, true}) {
            auto const want = stage_by_stage(x, inverse);
            auto got = x;
            if (inverse)
                fft.inverse(got.data());
            else
                fft.forward(got.data());
            double worst = 0.0, largest = 0.0;
            for (size_t k = 0; k < got.size(); ++k) {
                worst = std::max(worst, std::abs(got[k] - want[k]));
                // The error is judged against the largest bin, since rounding follows the size of
                // the values combined, and a bin that nearly cancels would fail a bound relative
                // to itself.
                largest = std::max(largest, std::abs(want[k]));
            }
            // The same products and sums in the same order; only a compiler that fuses
            // multiply-adds in one of the two could move the last bits.
            EXPECT_LE(worst, 1e-14 * largest) << size << (inverse ? " inverse" : " forward");
        }
    }
}

// Processors with 256-bit vectors take the wide path; it must give the narrow path's numbers bit for
// bit, or a host on another machine would hear other roundings.
TEST(Fft, TheWidePathGivesTheNumbersOfTheNarrowOneBitForBit) {
    if (!Fft::wide_available()) GTEST_SKIP() << "no 256-bit vectors on this processor";
    for (int size : {8, 16, 32, 64, 256, 1024, 2048, 4096, 8192, 24, 96, 3072, 6144}) {
        Fft wide, narrow;
        ASSERT_TRUE(wide.prepare(size) && narrow.prepare(size));
        narrow.use_wide = false;
        auto const x = noise(static_cast<size_t>(size), 5u * static_cast<unsigned>(size));
        for (bool inverse : {false, true}) {
            auto a = x, b = x;
            if (inverse) {
                wide.inverse(a.data());
                narrow.inverse(b.data());
            } else {
                wide.forward(a.data());
                narrow.forward(b.data());
            }
            // Bytes are compared because == would accept 0.0 for -0.0.
            EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)), 0)
                << size << (inverse ? " inverse" : " forward");
        }
    }
}

// Input written where the transform starts from gives the numbers of the plain transform, bit for bit.
TEST(Fft, OrderedInputGivesThePlainTransformBitForBit) {
    for (int size : {2, 4, 8, 64, 1024, 4096, 6, 12, 48, 768, 3072}) {
        Fft fft;
        ASSERT_TRUE(fft.prepare(size));
        auto const x = noise(static_cast<size_t>(size), 13u * static_cast<unsigned>(size));
        // A permutation: every place is written once.
        std::vector<int> hits(x.size(), 0);
        for (size_t j = 0; j < x.size(); ++j) {
            // order()[j] is the place that input value j is written to, not the place it is read
            // from.
            int const to = fft.order()[j];
            // Must stop the test here, as a place out of range would index outside hits below.
            ASSERT_TRUE(to >= 0 && to < size) << size << ": value " << j << " goes to " << to;
            ++hits[static_cast<size_t>(to)];
        }
        // With exactly size writes, all of them in range, size places hit once means none is
        // missed or doubled.
        EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), size);
        // For 2^k it is the bit reversal, its own inverse: the vocoder gathers its input by it.
        if ((size & (size - 1)) == 0) {
            for (int j = 0; j < size; ++j)
                ASSERT_EQ(fft.order()[fft.order()[j]], j) << size << ": value " << j;
        }
        for (bool inverse : {false, true}) {
            auto want = x;
            std::vector<Complex> got(x.size());
            for (size_t j = 0; j < x.size(); ++j) got[static_cast<size_t>(fft.order()[j])] = x[j];
            if (inverse) {
                fft.inverse(want.data());
                fft.inverse_ordered(got.data());
            } else {
                fft.forward(want.data());
                fft.forward_ordered(got.data());
            }
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(Complex)), 0)
                << size << (inverse ? " inverse" : " forward");
        }
    }
}

TEST(Fft, ForwardThenInverseGivesTheInputTimesTheSize) {
    for (int size : {4096, 3072}) {
        Fft fft;
        ASSERT_TRUE(fft.prepare(size));
        auto x = noise(static_cast<size_t>(size), 7);
        auto y = x;
        fft.forward(y.data());
        fft.inverse(y.data());
        double worst = 0.0;
        // The division undoes the factor of size that the round trip leaves.
        for (size_t k = 0; k < x.size(); ++k) worst = std::max(worst, std::abs(y[k] / double(size) - x[k]));
        EXPECT_LT(worst, 1e-12) << size;
    }
}

// Transforms made on several threads at once share one set of tables per size, built by whichever
// comes first: every thread's transform is still the right one.
TEST(FftConcurrency, TransformsPreparedTogetherAllTransformRightly) {
    std::vector<int> const sizes{48, 64, 192, 256};
    std::vector<std::vector<Complex>> inputs, wanted;
    for (int size : sizes) {
        inputs.push_back(noise(static_cast<size_t>(size), static_cast<unsigned>(size)));
        // The expected results are finished before any thread starts, so the threads only read
        // them.
        wanted.push_back(naive_dft(inputs.back(), -1.0));
    }
    // One slot per thread in both vectors: no two threads write the same element, and no lock is
    // needed.
    std::vector<double> worst(8, 0.0);
    std::vector<int> failed(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < worst.size(); ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                // The starting size is shifted by the thread number, so with eight threads and
                // four sizes two threads begin with each size: threads 0 and 4 both start at 48.
                std::size_t const s = (i + t) % sizes.size();
                Fft fft;
                if (!fft.prepare(sizes[s])) {
                    ++failed[t];
                    continue;
                }
                auto y = inputs[s];
                fft.forward(y.data());
                for (std::size_t k = 0; k < y.size(); ++k)
                    worst[t] = std::max(worst[t], std::abs(y[k] - wanted[s][k]));
            }
        });
    // The results may be read only after the joins, which also keep the captured locals alive
    // while threads use them.
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < worst.size(); ++t) {
        EXPECT_EQ(failed[t], 0) << t;
        EXPECT_LT(worst[t], 1e-9) << t;
    }
}

TEST(Fft, PutsASineAtBinCentreIntoItsBin) {
    Fft fft;
    ASSERT_TRUE(fft.prepare(4096));
    std::vector<Complex> x(4096);
    for (size_t m = 0; m < x.size(); ++m)
        x[m] = {std::cos(2.0 * std::numbers::pi * 100.0 * double(m) / 4096.0), 0.0};
    fft.forward(x.data());
    // A cosine of amplitude 1 with 100 whole cycles splits evenly between bin 100 and its mirror
    // 3996, each receiving 4096 / 2 = 2048, real and positive because the phase starts at zero.
    EXPECT_NEAR(x[100].real(), 2048.0, 1e-8);
    EXPECT_NEAR(x[4096 - 100].real(), 2048.0, 1e-8);
    EXPECT_LT(std::abs(x[101]), 1e-8);
}

TEST(Fft, RejectsSizesItCannotTransform) {
    // Besides sizes below 2 and odd ones, this holds 10 = 2 * 5 and 54 = 2 * 27, even numbers that
    // are neither a power of two nor three times one.
    for (int size : {-4, 0, 1, 3, 5, 9, 10, 18 * 3, 4095}) {
        Fft fft;
        EXPECT_FALSE(fft.prepare(size)) << size;
        EXPECT_EQ(fft.size(), 0);
        Complex sample{1.0, 2.0};
        fft.forward(&sample); // an unprepared transform leaves the data alone
        EXPECT_EQ(sample, (Complex{1.0, 2.0}));
    }
}

} // namespace
} // namespace velmorant::dsp
