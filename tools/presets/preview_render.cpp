#include "tools/presets/preview_render.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "io/patch_blob.h"
#include "model/host_parameters.h"
#include "samples/offline_instance.h"
#include "vst3/component.h"
#include "vst3/event_list.h"
#include "vst3/memory_stream.h"
#include "vst3/processor.h"

namespace velmorant::ui {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32 kBlockFrames = 512;
// The preview pattern: beat, note on (true) or off.
struct PatternEvent {
    double beat;
    bool on;
};
constexpr std::array<PatternEvent, 8> kPattern = {{{0.0, true},
                                                   {3.0, false},
                                                   {3.0, true},
                                                   {3.5, false},
                                                   {3.5, true},
                                                   {4.0, false},
                                                   {4.0, true},
                                                   {8.0, false}}};

void put(MemoryStream& s, const void* data, std::size_t size) {
    s.write(const_cast<void*>(data), static_cast<int32>(size), nullptr);
}
void put_i32(MemoryStream& s, int32_t v) {
    put(s, &v, 4);
}
void put_f32(MemoryStream& s, float v) {
    put(s, &v, 4);
}
void put_text(MemoryStream& s, const char* text, std::size_t field, std::size_t max) {
    std::vector<char> bytes(field, 0);
    if (text) std::memcpy(bytes.data(), text, std::min(std::strlen(text), max));
    put(s, bytes.data(), bytes.size());
}

// The component state a fresh instance is given: the patch, its tempo and neutral master settings.
bool write_state(MemoryStream& s, const Patch& patch, float tempo_bpm) {
    const std::vector<std::uint8_t> blob = write_patch(patch);
    if (blob.empty()) return false;
    put(s, "0LVC", 4);
    put_i32(s, 0);
    put_f32(s, 0.0f);
    put_f32(s, tempo_bpm);
    put_i32(s, static_cast<int32_t>(blob.size()));
    put(s, blob.data(), blob.size());
    put_text(s, patch.name, 128, 127);
    put_text(s, patch.author, 129, 128);
    put_i32(s, 0);
    put(s, "PITC", 4);
    for (int i = 0; i < 3; ++i) put_i32(s, 0);
    put(s, "MPGS", 4);
    for (float v : kMasterSettingDefaults) put_f32(s, v);
    return s.seek(0, IBStream::kIBSeekSet, nullptr) == kResultOk;
}

float peak_of(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

} // namespace

// Kept mapped after dlclose, as by hosts that never unload a module: what the module keeps for the
// life of the process (its wavetable bank) then stays reachable instead of reading as a leak.
PluginModule::PluginModule(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (!handle_) {
        const char* message = dlerror();
        error_ = message ? message : "dlopen failed";
        return;
    }
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
    entered_ = entry && entry(handle_);
    if (!entered_) error_ = "ModuleEntry failed";
}

PluginModule::~PluginModule() {
    if (!handle_) return;
    if (entered_)
        if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"))) exit();
    dlclose(handle_);
}

Steinberg::IPluginFactory* PluginModule::factory(std::string* error) const {
    auto get =
        entered_ ? reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory")) : nullptr;
    IPluginFactory* f = get ? get() : nullptr;
    if (!f && error) *error = error_.empty() ? "the module has no factory" : error_;
    return f;
}

double preview_tempo_bpm(const Patch& patch) {
    return patch.bpm < 1 ? 150.0 : static_cast<double>(std::clamp(patch.bpm, 20, 400));
}

int64_t preview_last_release_frame(const Patch& patch) {
    return static_cast<int64_t>(2646000.0 / preview_tempo_bpm(patch) * kPattern.back().beat);
}

bool render_preview(IPluginFactory& factory, const Patch& patch, std::vector<float>& out,
                    std::size_t* non_finite) {
    PClassInfo info{};
    if (factory.getClassInfo(0, &info) != kResultOk) return false;
    void* object = nullptr;
    if (factory.createInstance(info.cid, IComponent::iid, &object) != kResultOk || !object) return false;
    OfflineInstance instance(static_cast<IComponent*>(object), false);

    const auto tempo = static_cast<float>(preview_tempo_bpm(patch));
    const int16 key = static_cast<int16>(patch.ideal_note < 0 ? 53 : patch.ideal_note);
    MemoryStream state;
    if (!instance.set_up(kPreviewRateHz) || !write_state(state, patch, tempo) || !instance.restore(state) ||
        !instance.activate())
        return false;

    const int64_t latency = std::min<int64_t>(instance.latency(), 44100);
    const double beat = 2646000.0 / static_cast<double>(tempo);
    const int64_t total = static_cast<int64_t>(44100.0 + 8.0 * beat) + latency;
    const auto prepare = [&](OfflineInstance::Block& block) {
        for (const PatternEvent& p : kPattern) {
            const int64_t t = static_cast<int64_t>(beat * p.beat);
            if (t < block.position || t >= block.position + block.frames) continue;
            Event e{};
            e.sampleOffset = static_cast<int32>(t - block.position);
            if (p.on) {
                e.type = Event::kNoteOnEvent;
                e.noteOn = {0, key, 0.0f, 0.9f, 0, -1};
            } else {
                e.type = Event::kNoteOffEvent;
                e.noteOff = {0, key, 0.0f, -1, 0.0f};
            }
            block.events.addEvent(e);
        }
        block.context.projectTimeMusic = static_cast<double>(block.position) / beat;
        block.context.tempo = static_cast<double>(tempo);
        return true;
    };
    const bool ok = instance.render(total, latency, SIZE_MAX, prepare, out, non_finite);
    return ok && !out.empty();
}

std::vector<std::uint8_t> preview_wav(std::vector<float> samples) {
    const float peak = peak_of(samples);
    const float gain = peak > 0.0f ? std::min(0.89f / peak, 8.0f) : 1.0f;
    std::size_t frames = samples.size() / 2;
    while (frames > 11025 && std::fabs(samples[2 * frames - 2] * gain) <= 0.002f &&
           std::fabs(samples[2 * frames - 1] * gain) <= 0.002f)
        --frames;
    std::vector<std::uint8_t> wav;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        wav.push_back(static_cast<std::uint8_t>(v));
        wav.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto text = [&](const char* t) {
        for (int i = 0; i < 4; ++i) wav.push_back(static_cast<std::uint8_t>(t[i]));
    };
    const auto data_bytes = static_cast<std::uint32_t>(frames * 4);
    text("RIFF");
    u32(36 + data_bytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(176400);
    u16(4);
    u16(16);
    text("data");
    u32(data_bytes);
    for (std::size_t i = 0; i < frames * 2; ++i) {
        const double x = static_cast<double>(samples[i] * gain);
        const long v = x < -1.0 ? -32767 : x > 1.0 ? 32767 : std::lround(x * 32767.0);
        u16(static_cast<std::uint16_t>(static_cast<int16_t>(v)));
    }
    return wav;
}

} // namespace velmorant::ui
