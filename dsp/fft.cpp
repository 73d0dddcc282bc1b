#include "dsp/fft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <immintrin.h>
#include <memory>
#include <numbers>

namespace velmorant::dsp {
namespace {

using Complex = std::complex<double>;

// One complex value as {real, imaginary} in a vector register.
using Pair = double __attribute__((vector_size(16)));

inline Pair load(Complex const* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(Complex* p, Pair v) {
    std::memcpy(static_cast<void*>(p), &v, sizeof v);
}
inline Pair swapped(Pair v) {
    return __builtin_shufflevector(v, v, 1, 0);
}

// a, b = a + t, a - t with t = b x w (w conjugated when `sign` is the inverse's): the plain complex
// product, {br wr - bi wi, br wi + bi wr}, spelled out because std::complex's operator* takes the
// slow NaN-checking path without -ffast-math.
[[gnu::always_inline]] inline void butterfly(Pair& a, Pair& b, Pair w, Pair sign) {
    Pair const t =
        b * __builtin_shufflevector(w, w, 0, 0) + swapped(b) * (__builtin_shufflevector(w, w, 1, 1) * sign);
    b = a - t;
    a = a + t;
}

} // namespace

struct Fft::Tables {
    // Pairs (i, j), i < j, that the bit-reversed reordering swaps.
    std::vector<int> swaps;
    std::vector<int> order;
    // Stage twiddles, one contiguous run per stage: half-size h starts at h - 1.
    std::vector<Complex> stage_twiddles;
    // e^(-2 pi i k / size) for k < size, the radix-3 combination's twiddles (3 x 2^k only).
    std::vector<Complex> twiddles;
};

namespace {

// One slot per size, 2^k and 3 x 2^k, filled once; constant-initialised, so no guard runs on
// first use, and emptied when the module is unloaded.
struct TableSlots {
    std::atomic<Fft::Tables const*> slots[2][32] = {};
    ~TableSlots() {
        for (auto& row : slots)
            for (auto& slot : row) delete slot.load(std::memory_order_acquire);
    }
};
TableSlots table_slots;

} // namespace

Fft::Tables const* Fft::tables_for(int size, int radix2_size, bool three) {
    int bits = 0;
    while ((1 << bits) < radix2_size) ++bits;
    std::atomic<Tables const*>& slot = table_slots.slots[three ? 1 : 0][bits];
    if (Tables const* built = slot.load(std::memory_order_acquire)) return built;
    auto tables = std::make_unique<Tables>();
    std::vector<int> reversed(static_cast<size_t>(radix2_size));
    for (int i = 0; i < radix2_size; ++i) {
        int j = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) j |= 1 << (bits - 1 - b);
        reversed[static_cast<size_t>(i)] = j;
        if (i < j) {
            tables->swaps.push_back(i);
            tables->swaps.push_back(j);
        }
    }
    // Value 3i + r of a 3 x 2^k transform starts as value i of sub-sequence r, whose radix-2
    // stages then read it from its bit-reversed place.
    tables->order.resize(static_cast<size_t>(size));
    int const ways = three ? 3 : 1;
    for (int i = 0; i < radix2_size; ++i)
        for (int r = 0; r < ways; ++r)
            tables->order[static_cast<size_t>(ways * i + r)] =
                r * radix2_size + reversed[static_cast<size_t>(i)];
    tables->stage_twiddles.assign(static_cast<size_t>(radix2_size - 1), Complex{});
    for (int half = 1; half < radix2_size; half *= 2)
        for (int k = 0; k < half; ++k) {
            double angle = -std::numbers::pi * k / half;
            tables->stage_twiddles[static_cast<size_t>(half - 1 + k)] = {std::cos(angle), std::sin(angle)};
        }
    if (three) {
        tables->twiddles.resize(static_cast<size_t>(size));
        for (int k = 0; k < size; ++k) {
            double angle = -2.0 * std::numbers::pi * k / size;
            tables->twiddles[static_cast<size_t>(k)] = {std::cos(angle), std::sin(angle)};
        }
    }
    // Two threads may build the same size at once: the first to publish wins, the other's goes.
    Tables const* expected = nullptr;
    if (slot.compare_exchange_strong(expected, tables.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire))
        return tables.release();
    return expected;
}

bool Fft::prepare(int size) {
    size_ = 0;
    if (size < 2) return false;
    int radix2_size = size;
    bool three = false;
    if (size % 3 == 0) {
        radix2_size = size / 3;
        three = true;
    }
    if (radix2_size < 2 || (radix2_size & (radix2_size - 1)) != 0) return false;
    try {
        tables_ = tables_for(size, radix2_size, three);
        scratch_.clear();
        if (three) scratch_.assign(static_cast<size_t>(size), Complex{});
    } catch (std::exception const&) {
        tables_ = nullptr;
        return false;
    }
    size_ = size;
    radix2_size_ = radix2_size;
    wide_ = wide_available();
    return true;
}

int const* Fft::order() const {
    return tables_ != nullptr ? tables_->order.data() : nullptr;
}

namespace {

// Values per block whose early stages run while the block sits in the first-level cache: 16 KB.
constexpr int kCacheBlock = 1024;

// The stages from `half` on while four of them fit within `span` values, over data[0, n), two at
// a time: each group of four values takes both stages' butterflies in registers, with the same
// arithmetic as one stage after the other. Returns the half-size of the first stage left.
int paired_stages(Complex* data, int n, int half, int span, Complex const* twiddles, Pair sign) {
    for (; 4 * half <= span; half *= 4) {
        Complex const* w1 = twiddles + (half - 1);
        Complex const* w2 = twiddles + (2 * half - 1);
        for (int start = 0; start < n; start += 4 * half) {
            Complex* p = data + start;
            for (int k = 0; k < half; ++k) {
                Pair a0 = load(p + k), a1 = load(p + k + half), a2 = load(p + k + 2 * half),
                     a3 = load(p + k + 3 * half);
                Pair const w = load(w1 + k);
                butterfly(a0, a1, w, sign);
                butterfly(a2, a3, w, sign);
                butterfly(a0, a2, load(w2 + k), sign);
                butterfly(a1, a3, load(w2 + k + half), sign);
                store(p + k, a0);
                store(p + k + half, a1);
                store(p + k + 2 * half, a2);
                store(p + k + 3 * half, a3);
            }
        }
    }
    return half;
}

void single_stages(Complex* data, int n, int half, Complex const* twiddles, Pair sign) {
    for (; half < n; half *= 2) {
        Complex const* w = twiddles + (half - 1);
        for (int start = 0; start < n; start += 2 * half) {
            Complex* a = data + start;
            Complex* b = a + half;
            for (int k = 0; k < half; ++k) {
                Pair x = load(a + k), y = load(b + k);
                butterfly(x, y, load(w + k), sign);
                store(a + k, x);
                store(b + k, y);
            }
        }
    }
}

// The same two loops on two complex values per 256-bit register, for processors that have them:
// the same products and sums of the same values, so the same numbers bit for bit (no fused
// multiply-adds, which would round once where the 128-bit path rounds twice).
[[gnu::target("avx"), gnu::always_inline]] inline void butterfly_wide(__m256d& a, __m256d& b, __m256d w,
                                                                      __m256d sign) {
    __m256d const t = _mm256_add_pd(
        _mm256_mul_pd(b, _mm256_movedup_pd(w)),
        _mm256_mul_pd(_mm256_permute_pd(b, 0x5), _mm256_mul_pd(_mm256_permute_pd(w, 0xF), sign)));
    b = _mm256_sub_pd(a, t);
    a = _mm256_add_pd(a, t);
}

[[gnu::target("avx")]] inline __m256d load_wide(Complex const* p) {
    return _mm256_loadu_pd(reinterpret_cast<double const*>(p));
}
[[gnu::target("avx")]] inline void store_wide(Complex* p, __m256d v) {
    _mm256_storeu_pd(reinterpret_cast<double*>(p), v);
}

[[gnu::target("avx")]] int paired_stages_wide(Complex* data, int n, int half, int span,
                                              Complex const* twiddles, Pair sign_pair) {
    __m256d const sign = _mm256_setr_pd(sign_pair[0], sign_pair[1], sign_pair[0], sign_pair[1]);
    for (; 4 * half <= span; half *= 4) {
        Complex const* w1 = twiddles + (half - 1);
        Complex const* w2 = twiddles + (2 * half - 1);
        for (int start = 0; start < n; start += 4 * half) {
            Complex* p = data + start;
            for (int k = 0; k < half; k += 2) {
                __m256d a0 = load_wide(p + k), a1 = load_wide(p + k + half), a2 = load_wide(p + k + 2 * half),
                        a3 = load_wide(p + k + 3 * half);
                __m256d const w = load_wide(w1 + k);
                butterfly_wide(a0, a1, w, sign);
                butterfly_wide(a2, a3, w, sign);
                butterfly_wide(a0, a2, load_wide(w2 + k), sign);
                butterfly_wide(a1, a3, load_wide(w2 + k + half), sign);
                store_wide(p + k, a0);
                store_wide(p + k + half, a1);
                store_wide(p + k + 2 * half, a2);
                store_wide(p + k + 3 * half, a3);
            }
        }
    }
    return half;
}

[[gnu::target("avx")]] void single_stages_wide(Complex* data, int n, int half, Complex const* twiddles,
                                               Pair sign_pair) {
    __m256d const sign = _mm256_setr_pd(sign_pair[0], sign_pair[1], sign_pair[0], sign_pair[1]);
    for (; half < n; half *= 2) {
        Complex const* w = twiddles + (half - 1);
        for (int start = 0; start < n; start += 2 * half) {
            Complex* a = data + start;
            Complex* b = a + half;
            for (int k = 0; k < half; k += 2) {
                __m256d x = load_wide(a + k), y = load_wide(b + k);
                butterfly_wide(x, y, load_wide(w + k), sign);
                store_wide(a + k, x);
                store_wide(b + k, y);
            }
        }
    }
}

} // namespace

bool Fft::wide_available() {
    return __builtin_cpu_supports("avx");
}

void Fft::radix2(Complex* data, bool inverse) const {
    std::vector<int> const& swaps = tables_->swaps;
    for (size_t s = 0; s < swaps.size(); s += 2) std::swap(data[swaps[s]], data[swaps[s + 1]]);
    stages(data, inverse);
}

void Fft::stages(Complex* data, bool inverse) const {
    int const n = radix2_size_;
    // (-1, 1) multiplies a swapped value into the cross terms of b x w; the inverse uses the
    // conjugate twiddle, which flips the sign.
    Pair const sign = inverse ? Pair{1.0, -1.0} : Pair{-1.0, 1.0};
    if (n < 4) {
        Pair const a = load(data), b = load(data + 1);
        store(data, a + b);
        store(data + 1, a - b);
        return;
    }
    Complex const* twiddles = tables_->stage_twiddles.data();
    bool const wide = use_wide && wide_ && n >= 8;
    // Blocks small enough for the first-level cache take all their early stages at once, the first
    // two (twiddles 1 and -+i, no multiplications) included; the late stages then span the whole.
    int const span = std::min(n, kCacheBlock);
    int half = 4;
    for (int block = 0; block < n; block += span) {
        Complex* b = data + block;
        for (int start = 0; start < span; start += 4) {
            Pair const x0 = load(b + start), x1 = load(b + start + 1);
            Pair const x2 = load(b + start + 2), x3 = load(b + start + 3);
            Pair const a0 = x0 + x1, a1 = x0 - x1, b0 = x2 + x3, b1 = x2 - x3;
            Pair const t1 = swapped(b1) * -sign;
            store(b + start, a0 + b0);
            store(b + start + 2, a0 - b0);
            store(b + start + 1, a1 + t1);
            store(b + start + 3, a1 - t1);
        }
        half = wide ? paired_stages_wide(b, span, 4, span, twiddles, sign)
                    : paired_stages(b, span, 4, span, twiddles, sign);
    }
    if (wide) {
        half = paired_stages_wide(data, n, half, n, twiddles, sign);
        single_stages_wide(data, n, half, twiddles, sign);
    } else {
        half = paired_stages(data, n, half, n, twiddles, sign);
        single_stages(data, n, half, twiddles, sign);
    }
}

void Fft::transform(Complex* data, bool inverse) {
    if (size_ == 0) return;
    if (radix2_size_ == size_) {
        radix2(data, inverse);
        return;
    }
    // Decimation in time by 3: three interleaved sub-sequences, each transformed with radix 2, then
    // combined with one radix-3 butterfly per output triple.
    int const m = radix2_size_;
    Complex* sub[3] = {scratch_.data(), scratch_.data() + m, scratch_.data() + 2 * m};
    for (int i = 0; i < m; ++i)
        for (int r = 0; r < 3; ++r) sub[r][i] = data[3 * i + r];
    for (Complex* s : sub) radix2(s, inverse);
    combine_three(scratch_.data(), data, inverse);
}

void Fft::transform_ordered(Complex* data, bool inverse) {
    if (size_ == 0) return;
    if (radix2_size_ == size_) {
        stages(data, inverse);
        return;
    }
    int const m = radix2_size_;
    for (int r = 0; r < 3; ++r) stages(data + r * m, inverse);
    combine_three(data, data, inverse);
}

void Fft::combine_three(Complex const* sub, Complex* data, bool inverse) const {
    // Each output triple k, k + m, k + 2m reads only the same three places of the sub-sequences,
    // so `sub` may be `data`.
    int const m = radix2_size_;
    // W3 = -1/2 + i sin60 (sign by direction): X1 = a + W3 b + W3^2 c, X2 = a + W3^2 b + W3 c.
    double const sin60 = inverse ? std::sqrt(3.0) / 2.0 : -std::sqrt(3.0) / 2.0;
    Pair const sign = inverse ? Pair{1.0, -1.0} : Pair{-1.0, 1.0};
    Pair const rotate{-sin60, sin60};
    Pair const half{0.5, 0.5};
    Complex const* twiddles = tables_->twiddles.data();
    for (int k = 0; k < m; ++k) {
        Pair const a = load(sub + k);
        // The twiddle products are butterfly()'s.
        Pair const w1 = load(twiddles + k), w2 = load(twiddles + 2 * k);
        Pair const b1 = load(sub + m + k), c1 = load(sub + 2 * m + k);
        Pair const b = b1 * __builtin_shufflevector(w1, w1, 0, 0) +
                       swapped(b1) * (__builtin_shufflevector(w1, w1, 1, 1) * sign);
        Pair const c = c1 * __builtin_shufflevector(w2, w2, 0, 0) +
                       swapped(c1) * (__builtin_shufflevector(w2, w2, 1, 1) * sign);
        Pair const sum = b + c;
        Pair const diff = b - c;
        Pair const mid = a - half * sum;
        Pair const rot = swapped(diff) * rotate;
        store(data + k, a + sum);
        store(data + k + m, mid + rot);
        store(data + k + 2 * m, mid - rot);
    }
}

} // namespace velmorant::dsp
