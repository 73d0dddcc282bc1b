// In-place complex FFT for the pitch shifters: radix 2 with bit-reversed reordering, plus one radix-3
// step for sizes of 3 x 2^k (the spectral stretcher's 3072-sample frames). Tables are built in
// `prepare`; `forward` and `inverse` run on the audio thread and allocate nothing. Processors with
// 256-bit vectors take two butterflies per instruction, with the same numbers bit for bit. The
// tables of a size never change, so one copy of them per size serves every transform in the
// process; each transform owns only its scratch.
#pragma once

#include <complex>
#include <vector>

namespace velmorant::dsp {

class Fft {
public:
    // Sizes 2^k (k >= 1) and 3 x 2^k (k >= 1); allocates. False (and size 0) for any other size.
    bool prepare(int size);
    int size() const { return size_; }

    // Unnormalised transforms: forward uses e^(-2 pi i / size), inverse e^(+2 pi i / size);
    // inverse(forward(x)) is size x x. Audio thread.
    void forward(std::complex<double>* data) { transform(data, false); }
    void inverse(std::complex<double>* data) { transform(data, true); }

    // The same transforms of input written in the order they start from: value j of the input goes
    // to data[order()[j]] (size() entries), which spares them their reordering pass. For 2^k it is
    // the bit reversal, its own inverse. Audio thread.
    int const* order() const;
    void forward_ordered(std::complex<double>* data) { transform_ordered(data, false); }
    void inverse_ordered(std::complex<double>* data) { transform_ordered(data, true); }

    // The reordering and twiddles of one size, built once per process.
    struct Tables;

    // Whether this processor has the 256-bit vectors the wide path needs.
    static bool wide_available();
    // Off: the 128-bit path even where the wide one could run (the two give the same numbers).
    bool use_wide = true;

private:
    void transform(std::complex<double>* data, bool inverse);
    void transform_ordered(std::complex<double>* data, bool inverse);
    void radix2(std::complex<double>* data, bool inverse) const;
    void stages(std::complex<double>* data, bool inverse) const;
    // The radix-3 step over three transformed sub-sequences of radix2_size_ values each.
    void combine_three(std::complex<double> const* sub, std::complex<double>* data, bool inverse) const;

    // The shared tables of `size`, built on first use; null when they could not be.
    static Tables const* tables_for(int size, int radix2_size, bool three);

    int size_ = 0;
    int radix2_size_ = 0; // size_ or size_ / 3
    bool wide_ = false;
    Tables const* tables_ = nullptr; // shared, read-only, alive as long as the module is loaded
    std::vector<std::complex<double>> scratch_;
};

} // namespace velmorant::dsp
