#include "dsp/fft.h"

#include <cmath>
#include <exception>
#include <numbers>

namespace velmorant::dsp {
namespace {

using Complex = std::complex<double>;

// Spelled out because std::complex's operator* takes the slow NaN-checking path without -ffast-math.
inline Complex mul(Complex a, Complex b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline Complex conj_if(Complex a, bool flip) { return flip ? Complex{a.real(), -a.imag()} : a; }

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
    // The first two stages' twiddles are 1 and -+i: no multiplications.
    for (int start = 0; start + 1 < radix2_size_; start += 2) {
        Complex a = data[start], b = data[start + 1];
        data[start] = a + b;
        data[start + 1] = a - b;
    }
    for (int start = 0; start + 3 < radix2_size_; start += 4) {
        Complex a0 = data[start], a1 = data[start + 1], b0 = data[start + 2], b1 = data[start + 3];
        Complex t1 = inverse ? Complex{-b1.imag(), b1.real()} : Complex{b1.imag(), -b1.real()};
        data[start] = a0 + b0;
        data[start + 2] = a0 - b0;
        data[start + 1] = a1 + t1;
        data[start + 3] = a1 - t1;
    }
    for (int half = 4; half < radix2_size_; half *= 2) {
        Complex const* w = stage_twiddles_.data() + (half - 1);
        for (int start = 0; start < radix2_size_; start += 2 * half) {
            Complex* a = data + start;
            Complex* b = a + half;
            for (int k = 0; k < half; ++k) {
                Complex t = mul(b[k], conj_if(w[k], inverse));
                b[k] = a[k] - t;
                a[k] += t;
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
