// Outside bytes into the patch-blob reader, at versions below, inside and above the accepted range.
// A refused blob must leave the patch untouched; an accepted one must be a fixed point of writing:
// its written form reads back and writes again to the same bytes.
#include "io/patch_blob.h"
#include "model/default_patch.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using velmorant::ui::Patch;

// Two starting points: the default patch, and one whose first slots already hold the kinds the
// version-7 records describe, so both ways of starting a version-7 oscillator are reached.
Patch const& start_patch(bool with_oscillators) {
    static Patch const plain = velmorant::legacy::effects_init_patch();
    static Patch const seeded = [] {
        Patch p = velmorant::legacy::effects_init_patch();
        p.oscillators[1].kind = velmorant::ui::OscKind::Blend;
        p.oscillators[1].attack = 123.0f;
        p.oscillators[2].kind = velmorant::ui::OscKind::Sub;
        return p;
    }();
    return with_oscillators ? seeded : plain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    if (size < 1) return 0;
    int const version = 6 + data[0] % 7;
    Patch const& start = start_patch((data[0] / 7) % 2 == 1);
    auto patch = std::make_unique<Patch>(start);
    if (!velmorant::ui::read_patch(*patch, data + 1, size - 1, version)) {
        if (!(*patch == start)) std::abort();
        return 0;
    }
    std::vector<std::uint8_t> const blob = velmorant::ui::write_patch(*patch);
    auto again = std::make_unique<Patch>(start);
    if (!velmorant::ui::read_patch(*again, blob.data(), blob.size(), velmorant::ui::kPatchBlobVersion))
        std::abort();
    if (velmorant::ui::write_patch(*again) != blob) std::abort();
    return 0;
}
