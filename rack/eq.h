// EQ (module kind 0): sixteen bands on both channels, or on the side signal only in side mode.
// Bands that routes modulate are re-designed at control rate and glide to each new design over
// 48 samples; the others keep a static design that changes only with the record. The chain
// decides which bands are modulated (route()). Every operation runs on the audio thread and
// allocates, locks and calls the system nowhere.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/band_filter.h"
#include "model/records.h"
#include "rack/module.h"

namespace velmorant::rack {

// The bands of an EQ record that run as combs (bit b: band b).
std::uint32_t comb_bands(ui::ModuleData const& data);

class EqModule final : public Module {
public:
    void prepare(ui::ModuleData const& data, double rate) override;
    void reset(ui::ModuleData const& data, double rate) override;
    void changed(ui::ModuleData const& old, ui::ModuleData const& now, double rate) override;
    void control(ui::ModuleData const& data, double rate) override;
    bool control_moves() const override;
    void split() override;
    void process(ui::ModuleData const& data, Frame& frame) override;
    bool rest_output(ui::ModuleData const& data, Frame& frame) const override;
    void rest(ui::ModuleData const& data, Frame const& in, int samples) override;

    // Sets the modulated flags from the routes that reach this module's bands (only bands that
    // are on and below the record's band count). A band that leaves the modulated state gets its
    // static design again; with `full`, every band that was modulated does.
    void route(ui::ModuleData const& data, ui::RouteTable const& routes, double rate, bool full);

    // Set 0: the left channel, or the side signal in side mode. Set 1: the right channel.
    std::array<std::array<dsp::BandFilter, ui::kEqBands>, 2> filters{};
    std::array<bool, ui::kEqBands> modulated{};
    // Samples until the next flush of tiny memories (read by tests).
    int flush_countdown() const { return flush_countdown_; }

private:
    void configure_both(int band, BandData const& data, double rate, bool reset);

    // Scratch for designs, held here rather than per thread so that the first design on a new
    // audio thread allocates nothing.
    dsp::BandDesign design_{};
    // The last design of each modulated band and what it was made from: one design serves both
    // sets, and a band whose modulated values have not moved needs no new one.
    std::array<dsp::BandDesign, ui::kEqBands> modulated_design_{};
    std::array<BandData, ui::kEqBands> modulated_band_{};
    std::array<double, ui::kEqBands> modulated_rate_{};
    // Each modulated MULTI PEAK band's last peak gains, the next design's starting point.
    std::array<dsp::PeakGains, ui::kEqBands> modulated_peaks_{};
    // Whether every memory in use is +0.0 and stays so for +0.0 in: the EQ then gives +0.0 for
    // +0.0 without filtering. Found only right after a flush, so the flushes it skips change nothing.
    bool at_rest() const;
    void run(ui::ModuleData const& data, Frame& frame);
    int flush_countdown_ = 0;
    bool resting_ = false;
};

} // namespace velmorant::rack
