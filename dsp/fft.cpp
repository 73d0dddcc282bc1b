#include "dsp/fft.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>

namespace velmorant::dsp {
namespace {

using Complex = std::complex<double>;

// Spelled out because std::complex's operator* takes the slow NaN-checking path without -ffast-math.
inline Complex mul(Complex a, Complex b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline Complex conj_if(Complex a, bool flip) {
    return flip ? Complex{a.real(), -a.imag()} : a;
}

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

// a, b = a + t, a - t with t = b x w (w conjugated when `sign` is the inverse's). The products
// and sums are those of mul() and conj_if(), in an order that gives the same roundings.
[[gnu::always_inline]] inline void butterfly(Pair& a, Pair& b, Pair w, Pair sign) {
    Pair const t =
        b * __builtin_shufflevector(w, w, 0, 0) + swapped(b) * (__builtin_shufflevector(w, w, 1, 1) * sign);
    b = a - t;
    a = a + t;
}

} // namespace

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
        swaps_.clear();
        int bits = 0;
        while ((1 << bits) < radix2_size) ++bits;
        for (int i = 0; i < radix2_size; ++i) {
            int j = 0;
            for (int b = 0; b < bits; ++b)
                if (i & (1 << b)) j |= 1 << (bits - 1 - b);
            if (i < j) {
                swaps_.push_back(i);
                swaps_.push_back(j);
            }
        }
        stage_twiddles_.assign(static_cast<size_t>(radix2_size - 1), Complex{});
        for (int half = 1; half < radix2_size; half *= 2)
            for (int k = 0; k < half; ++k) {
                double angle = -std::numbers::pi * k / half;
                stage_twiddles_[static_cast<size_t>(half - 1 + k)] = {std::cos(angle), std::sin(angle)};
            }
        twiddles_.clear();
        scratch_.clear();
        if (three) {
            twiddles_.resize(static_cast<size_t>(size));
            for (int k = 0; k < size; ++k) {
                double angle = -2.0 * std::numbers::pi * k / size;
                twiddles_[static_cast<size_t>(k)] = {std::cos(angle), std::sin(angle)};
            }
            scratch_.assign(static_cast<size_t>(size), Complex{});
        }
    } catch (std::exception const&) {
        return false;
    }
    size_ = size;
    radix2_size_ = radix2_size;
    return true;
}

void Fft::radix2(Complex* data, bool inverse) const {
    for (size_t s = 0; s < swaps_.size(); s += 2) std::swap(data[swaps_[s]], data[swaps_[s + 1]]);
    int const n = radix2_size_;
    // (-1, 1) multiplies a swapped value into the cross terms of b x w; the inverse uses the
    // conjugate twiddle, which flips the sign.
    Pair const sign = inverse ? Pair{1.0, -1.0} : Pair{-1.0, 1.0};
    // The first two stages' twiddles are 1 and -+i: no multiplications.
    for (int start = 0; start + 1 < n; start += 2) {
        Pair const a = load(data + start), b = load(data + start + 1);
        store(data + start, a + b);
        store(data + start + 1, a - b);
    }
    for (int start = 0; start + 3 < n; start += 4) {
        Pair const a0 = load(data + start), a1 = load(data + start + 1);
        Pair const b0 = load(data + start + 2), b1 = load(data + start + 3);
        Pair const t1 = swapped(b1) * -sign;
        store(data + start, a0 + b0);
        store(data + start + 2, a0 - b0);
        store(data + start + 1, a1 + t1);
        store(data + start + 3, a1 - t1);
    }
    // The remaining stages two at a time where they can: each group of four values takes both
    // stages' butterflies in registers, with the same arithmetic as one stage after the other.
    int half = 4;
    for (; 4 * half <= n; half *= 4) {
        Complex const* w1 = stage_twiddles_.data() + (half - 1);
        Complex const* w2 = stage_twiddles_.data() + (2 * half - 1);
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
    for (; half < n; half *= 2) {
        Complex const* w = stage_twiddles_.data() + (half - 1);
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
    double const sin60 = inverse ? std::sqrt(3.0) / 2.0 : -std::sqrt(3.0) / 2.0;
    for (int k = 0; k < m; ++k) {
        Complex a = sub[0][k];
        Complex b = mul(sub[1][k], conj_if(twiddles_[static_cast<size_t>(k)], inverse));
        Complex c = mul(sub[2][k], conj_if(twiddles_[static_cast<size_t>(2 * k)], inverse));
        Complex sum = b + c;
        Complex diff = b - c;
        // W3 = -1/2 + i sin60 (sign by direction): X1 = a + W3 b + W3^2 c, X2 = a + W3^2 b + W3 c.
        Complex mid = a - 0.5 * sum;
        Complex rot{-sin60 * diff.imag(), sin60 * diff.real()};
        data[k] = a + sum;
        data[k + m] = mid + rot;
        data[k + 2 * m] = mid - rot;
    }
}

} // namespace velmorant::dsp
