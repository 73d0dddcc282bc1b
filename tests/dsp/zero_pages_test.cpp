#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "dsp/band_filter.h"
#include "dsp/zero_pages.h"

namespace velmorant::dsp {
namespace {

// Resident pages of [data, data + bytes), as the kernel reports them.
std::size_t resident_pages(void const* data, std::size_t bytes) {
    auto const page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(data), bytes, flags.data()) != 0) return ~std::size_t{0};
    std::size_t n = 0;
    for (unsigned char f : flags) n += f & 1u;
    return n;
}

std::size_t pages_of(std::size_t bytes) {
    auto const page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page;
}

TEST(ZeroPages, ABufferCostsNoPageUntilWrittenAndKeepsItsValuesThroughAPrefault) {
    ZeroBuffer<double> line(kCombLine);
    std::size_t const bytes = kCombLine * sizeof(double);
    ASSERT_NE(line.get(), nullptr);
    EXPECT_EQ(resident_pages(line.get(), bytes), 0u);

    line[3] = 1.5;
    line[kCombLine - 1] = -2.0;
    EXPECT_EQ(resident_pages(line.get(), bytes), 2u);

    ASSERT_TRUE(line.prefault());
    EXPECT_EQ(resident_pages(line.get(), bytes), pages_of(bytes));
    for (std::size_t i = 0; i < line.size(); ++i) {
        double const want = i == 3 ? 1.5 : i == kCombLine - 1 ? -2.0 : 0.0;
        ASSERT_EQ(line[i], want) << i;
    }

    // Moved, the pages go with the owner.
    ZeroBuffer<double> moved = std::move(line);
    EXPECT_EQ(moved[3], 1.5);
}

// A prefault while another thread writes the block loses none of its writes.
TEST(ZeroPagesConcurrency, APrefaultBesideAWriterChangesNothingItWrote) {
    ZeroBuffer<double> line(kCombLine);
    std::atomic<bool> go{false};
    std::thread writer([&] {
        while (!go.load()) std::this_thread::yield();
        for (std::size_t i = 0; i < line.size(); i += 64) line[i] = static_cast<double>(i);
    });
    go.store(true);
    ASSERT_TRUE(line.prefault());
    writer.join();
    for (std::size_t i = 0; i < line.size(); i += 64) ASSERT_EQ(line[i], static_cast<double>(i));
}

BandData comb_band() {
    BandData band;
    band.on = 1;
    band.type = kComb;
    band.freq = 220.0f;
    band.comb_feedback = 0.8f;
    band.comb_mix = 1.0f;
    return band;
}

BandData peak_band() {
    BandData band;
    band.on = 1;
    band.type = kBell;
    band.freq = 1000.0f;
    band.gain = 6.0f;
    band.q = 1.0f;
    return band;
}

// A filter that never ran as a comb leaves its line untouched through every reset; one that did
// clears it, and after it stops being a comb its next reset still clears what it left.
TEST(ZeroPages, AResetClearsOnlyALineACombWrote) {
    std::size_t const bytes = kCombLine * sizeof(double);
    BandFilter plain;
    plain.configure(peak_band(), 48000.0, true);
    for (int n = 0; n < 1000; ++n) plain.process(n == 0 ? 1.0 : 0.0);
    plain.clear();
    plain.configure(BandData{}, 48000.0, true);
    EXPECT_EQ(resident_pages(plain.comb_line.get(), bytes), 0u);

    BandFilter comb;
    ASSERT_TRUE(comb.prefault_comb());
    comb.configure(comb_band(), 48000.0, true);
    for (int n = 0; n < 1000; ++n) comb.process(n == 0 ? 1.0 : 0.0);
    bool wrote = false;
    for (std::size_t i = 0; i < comb.comb_line.size(); ++i) wrote = wrote || comb.comb_line[i] != 0.0;
    ASSERT_TRUE(wrote);
    // Now a peak band, without a reset: the line still holds the comb's echoes.
    comb.configure(peak_band(), 48000.0, false);
    comb.clear();
    for (std::size_t i = 0; i < comb.comb_line.size(); ++i) ASSERT_EQ(comb.comb_line[i], 0.0) << i;

    // A copy of a comb fills the copy's line, which a reset then clears.
    BandFilter source;
    ASSERT_TRUE(source.prefault_comb());
    source.configure(comb_band(), 48000.0, true);
    for (int n = 0; n < 1000; ++n) source.process(n == 0 ? 1.0 : 0.0);
    BandFilter copy;
    ASSERT_TRUE(copy.prefault_comb());
    copy.copy_from(source);
    copy.configure(peak_band(), 48000.0, false);
    copy.clear();
    for (std::size_t i = 0; i < copy.comb_line.size(); ++i) ASSERT_EQ(copy.comb_line[i], 0.0) << i;
}

} // namespace
} // namespace velmorant::dsp
