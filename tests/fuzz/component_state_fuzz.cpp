// Outside bytes into the component state restore, as a host hands back a project. A refused
// stream must leave the instance as it was; an accepted one must save again as a fixed point: its
// saved form restores and saves to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugin/velmorant_synth.h"
#include "vst3/memory_stream.h"

namespace {

using namespace Steinberg;

velmorant::VelmorantSynth& instance() {
    static velmorant::VelmorantSynth* synth = [] {
        auto* s = new velmorant::VelmorantSynth();
        s->is_offline = 1; // no files, no threads
        s->initialize(nullptr);
        return s;
    }();
    return *synth;
}

std::vector<char> saved(velmorant::VelmorantSynth& synth) {
    MemoryStream out;
    if (synth.getState(&out) != kResultOk) std::abort();
    return std::vector<char>(out.getData(), out.getData() + out.getSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmorant::VelmorantSynth& synth = instance();
    const std::int32_t serial = synth.live.patch_serial.load();
    const std::vector<char> before = saved(synth);

    MemoryStream input(data, TSize(size));
    if (synth.setState(&input) != kResultOk) {
        if (synth.live.patch_serial.load() != serial || saved(synth) != before) std::abort();
        return 0;
    }
    const std::vector<char> first = saved(synth);
    MemoryStream again(first.data(), TSize(first.size()));
    if (synth.setState(&again) != kResultOk) std::abort();
    if (saved(synth) != first) std::abort();
    return 0;
}
