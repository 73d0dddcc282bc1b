#include "user/wavetable_pack.h"

#include "assets/assets.h"
#include "io/byte_order.h"
#include "user/files.h"
#include "user/first_run.h"
#include "user/user_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace velmorant {
namespace detail {

std::atomic<const float*> wavetable_bank{nullptr};

} // namespace detail

namespace {

// The bank lives as long as the module: a host that unloads the module (dlclose) runs this, so
// reloading it does not leak one bank per load. No instance exists any more at that point.
struct BankRelease {
    ~BankRelease() { delete[] detail::wavetable_bank.exchange(nullptr, std::memory_order_acq_rel); }
} g_bank_release;

} // namespace

namespace {

// Installs `bank` unless another thread got there first; the bank is then never freed.
void adopt(std::unique_ptr<float[]> bank) {
    const float* expected = nullptr;
    if (detail::wavetable_bank.compare_exchange_strong(expected, bank.get(), std::memory_order_acq_rel))
        bank.release();
}

} // namespace

namespace detail {

bool parse_wavetable_pack(const void* bytes, std::size_t size, float* values) {
    if (!bytes || size != kWavetablePackBytes) return false;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    using ui::io::load_le32;
    if (std::memcmp(p, "VLWT", 4) != 0 || load_le32(p + 4) != 1 || load_le32(p + 8) != kWavetables ||
        load_le32(p + 12) != kWavetableFrames || load_le32(p + 16) != kWavetableHarmonics)
        return false;
    std::memcpy(values, p + 20, kWavetableValues * sizeof(float));
    for (std::size_t i = 0; i < kWavetableValues; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

void install_builtin_wavetables() {
    if (wavetable_bank.load(std::memory_order_acquire)) return;
    std::unique_ptr<float[]> bank(new (std::nothrow) float[kWavetableValues]);
    if (!bank) return;
    std::size_t size = 0;
    const void* pack = embedded_wavetables(size);
    if (!parse_wavetable_pack(pack, size, bank.get())) {
        // Every frame a pure sine: the oscillator still sounds, just plainly.
        std::fill(bank.get(), bank.get() + kWavetableValues, 0.0f);
        for (std::size_t frame = 0; frame < kWavetableValues; frame += kWavetableHarmonics)
            bank[frame] = 1.0f;
    }
    adopt(std::move(bank));
}

} // namespace detail

namespace ui {

bool install_wavetables(const std::filesystem::path& root) {
    std::size_t size = 0;
    const void* pack = embedded_wavetables(size);
    if (root.empty() || size == 0) return false;
    const std::filesystem::path target = UserPaths::under_config(root, UserLocation::wavetable_pack);
    const AssetChunk chunk{static_cast<const unsigned char*>(pack), size};
    const FactoryAsset content{"wavetables-v1.bin", &chunk, 1};
    if (!publish_file_once(target, content)) return false;

    // The user's copy is what counts, even when it was just written: an edited or truncated file is
    // rejected, not repaired.
    std::vector<std::uint8_t> bytes;
    if (!read_file(target, &bytes, kWavetablePackBytes) || bytes.size() != kWavetablePackBytes) return false;
    std::unique_ptr<float[]> bank(new (std::nothrow) float[kWavetableValues]);
    if (!bank || !detail::parse_wavetable_pack(bytes.data(), bytes.size(), bank.get())) return false;
    adopt(std::move(bank));
    return true;
}

} // namespace ui
} // namespace velmorant
