// Renders the audio preview of every factory preset through the built module, the way a host
// drives it: the module is loaded with dlopen, one full instance per preset gets the preset as its
// component state and plays the library's preview note pattern in offline mode at 44,100 Hz in
// blocks of 512 frames. Each preview is written as a 16-bit stereo WAV, peak-normalised like the
// editor's own local previews, for the encoder to turn into the shipped MP3.
//
//   render_previews MODULE_SO FACTORY_DIR WAV_DIR
//
// Prints one line per preset with the peak it rendered before normalising; exits 1 when a preset
// could not be rendered or rendered silence, so silent content is never shipped.
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/fxp.h"
#include "io/patch_blob.h"
#include "vst3/component.h"
#include "vst3/event_list.h"
#include "vst3/factory.h"
#include "vst3/memory_stream.h"
#include "vst3/processor.h"

namespace velmorant::ui {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double kRateHz = 44100.0;
// Largest number of frames one process call is asked for; announced in setupProcessing, and the
// render buffers have this length.
constexpr int32 kBlockFrames = 512;
// Below this raw peak a preset counts as silent.
constexpr float kAudiblePeak = 1e-3f;

// The preview pattern: beat, note on (true) or off.
struct PatternEvent {
    double beat;
    bool on;
};
// Times are in beats from the start of the render. Where one note ends as the next begins, at 3,
// 3.5 and 4, the off stands before the on; render adds events in this order, so the old note is
// let go before the same key is struck again.
constexpr std::array<PatternEvent, 8> kPattern = {{
    {0.0, true}, {3.0, false}, {3.0, true}, {3.5, false}, {3.5, true}, {4.0, false}, {4.0, true}, {8.0, false}}};

class Module {
public:
    // RTLD_NOW resolves the symbols at load, so an unresolved function makes dlopen fail here
    // rather than in the middle of a render. ModuleEntry receives the dlopen handle; if it is
    // absent or returns false, entered_ stays false and factory() yields null.
    explicit Module(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) return;
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
        entered_ = entry && entry(handle_);
    }
    ~Module() {
        if (!handle_) return;
        // ModuleExit pairs with a successful ModuleEntry and has to run while the library is still
        // mapped, hence before dlclose.
        if (entered_)
            if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"))) exit();
        dlclose(handle_);
    }
    // A copy would run ModuleExit and dlclose a second time on the same handle.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The pointer leads into the loaded library, so the caller has to release it before this
    // Module is destroyed.
    IPluginFactory* factory() const {
        if (!entered_) return nullptr;
        auto get = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory"));
        return get ? get() : nullptr;
    }

private:
    void* handle_ = nullptr;
    bool entered_ = false;
};

void put(MemoryStream& s, const void* data, std::size_t size) {
    // The stream interface takes a non-const buffer even for writing, hence the cast. The number
    // of bytes written is not asked for.
    s.write(const_cast<void*>(data), static_cast<int32>(size), nullptr);
}
void put_i32(MemoryStream& s, int32_t v) { put(s, &v, 4); }
void put_f32(MemoryStream& s, float v) { put(s, &v, 4); }
void put_text(MemoryStream& s, const char* text, std::size_t field, std::size_t max) {
    // The field has a fixed width and is zero-filled: null text gives zeros throughout, and longer
    // text is cut at max bytes. max must not exceed field; one less, as with 127 of 128, keeps a
    // terminating zero.
    std::vector<char> bytes(field, 0);
    if (text) std::memcpy(bytes.data(), text, std::min(std::strlen(text), max));
    put(s, bytes.data(), bytes.size());
}

// The component state a fresh instance is given: the patch, its tempo and neutral master settings.
bool write_state(MemoryStream& s, const Patch& patch, float tempo_bpm) {
    const std::vector<std::uint8_t> blob = write_patch(patch);
    if (blob.empty()) return false;
    // The fields carry no names, so their order and widths are the format. Around the patch blob
    // they add up to 317 bytes: 20 before it, then 128 + 129 + 4, then 16 for the PITC part and 20
    // for the MPGS part.
    put(s, "0LVC", 4);
    put_i32(s, 0);
    put_f32(s, 0.0f);
    put_f32(s, tempo_bpm);
    // The blob varies in length, so its size goes ahead of it to show where the name field starts.
    put_i32(s, static_cast<int32_t>(blob.size()));
    put(s, blob.data(), blob.size());
    put_text(s, patch.name, 128, 127);
    put_text(s, patch.author, 129, 128);
    put_i32(s, 0);
    put(s, "PITC", 4);
    for (int i = 0; i < 3; ++i) put_i32(s, 0);
    put(s, "MPGS", 4);
    for (float v : {40.0f, 1.0f, 0.0f, 0.0f}) put_f32(s, v);
    // The stream's position is at its end after writing; setState reads from the current position
    // and would find nothing without the rewind.
    return s.seek(0, IBStream::kIBSeekSet, nullptr) == kResultOk;
}

template <class I> I* query(FUnknown* object) {
    // A successful queryInterface adds a reference, which the caller has to release.
    void* face = nullptr;
    return object->queryInterface(I::iid, &face) == kResultOk ? static_cast<I*>(face) : nullptr;
}

// Renders the pattern into interleaved stereo floats after the reported latency; false on any
// failure of the instance.
bool render(IPluginFactory& factory, const Patch& patch, std::vector<float>& out) {
    PClassInfo info{};
    // The factory's first class is taken to be the audio component.
    if (factory.getClassInfo(0, &info) != kResultOk) return false;
    void* object = nullptr;
    if (factory.createInstance(info.cid, IComponent::iid, &object) != kResultOk || !object) return false;
    auto* component = static_cast<IComponent*>(object);
    // From here on each way out undoes what was reached: release alone when initialize failed,
    // terminate and then release once it succeeded.
    if (component->initialize(nullptr) != kResultOk) {
        component->release();
        return false;
    }
    IAudioProcessor* processor = query<IAudioProcessor>(component);
    if (!processor) {
        component->terminate();
        component->release();
        return false;
    }

    // A bpm below 1 counts as unset and plays at 150; other values are held to 20..400, so 0 gives
    // 150 but 10 gives 20.
    const float tempo = patch.bpm < 1 ? 150.0f : static_cast<float>(std::clamp(patch.bpm, 20, 400));
    // A negative ideal note means none was chosen, and key 53 is played instead.
    const int16 key = static_cast<int16>(patch.ideal_note < 0 ? 53 : patch.ideal_note);
    MemoryStream state;
    ProcessSetup setup{kOffline, kSample32, kBlockFrames, kRateHz};
    // The chain stops at the first failure. Setup, bus activation and state come before setActive,
    // so the instance already holds the preset when its first block is processed.
    bool ok = write_state(state, patch, tempo) && processor->setupProcessing(setup) == kResultOk &&
              component->activateBus(kAudio, kOutput, 0, true) == kResultOk &&
              component->setState(&state) == kResultOk && component->setActive(true) == kResultOk;

    if (ok) {
        // Asked after activation, once rate, block size and preset are in place. The cap of one
        // second bounds the extra frames rendered.
        const int64_t latency = std::min<int64_t>(processor->getLatencySamples(), 44100);
        // Frames per beat: 44,100 × 60 = 2,646,000 divided by the tempo, so 150 BPM gives 17,640.
        const double beat = 2646000.0 / static_cast<double>(tempo);
        // Eight beats of pattern, one second for the last note to ring out, and the latency that
        // is dropped again below. At 150 BPM that leaves 44,100 + 141,120 = 185,220 frames, or 4.2
        // s.
        const int64_t total = static_cast<int64_t>(44100.0 + 8.0 * beat) + latency;
        std::array<std::vector<float>, 2> buffers{std::vector<float>(kBlockFrames), std::vector<float>(kBlockFrames)};
        std::array<float*, 2> channels{buffers[0].data(), buffers[1].data()};
        EventList events(16);
        for (int64_t pos = 0; ok && pos < total; pos += kBlockFrames) {
            // The last block is usually shorter: 185,220 frames with no latency are 361 full
            // blocks and one of 388.
            const int32 n = static_cast<int32>(std::min<int64_t>(total - pos, kBlockFrames));
            events.clear();
            for (const PatternEvent& p : kPattern) {
                const int64_t t = static_cast<int64_t>(beat * p.beat);
                // The half-open range puts an event on a block border into the later block and not
                // into both. At 150 BPM, beat 3.5 is frame 61,740, which falls into the block
                // starting at 61,440 with offset 300.
                if (t < pos || t >= pos + n) continue;
                Event e{};
                e.sampleOffset = static_cast<int32>(t - pos);
                if (p.on) {
                    e.type = Event::kNoteOnEvent;
                    // The note id -1 means none is given, so the note-off is matched to its note
                    // by channel and key. The two initialisers follow different member orders:
                    // tuning comes before velocity here but last in noteOff.
                    e.noteOn = {0, key, 0.0f, 0.9f, 0, -1};
                } else {
                    e.type = Event::kNoteOffEvent;
                    e.noteOff = {0, key, 0.0f, -1, 0.0f};
                }
                events.addEvent(e);
            }
            AudioBusBuffers bus{};
            bus.numChannels = 2;
            bus.channelBuffers32 = channels.data();
            ProcessContext context{};
            // The flags declare which context members hold values; tempo and musical position are
            // both set below.
            context.state = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid |
                            ProcessContext::kTempoValid;
            context.sampleRate = kRateHz;
            // The position in beats at the block's first frame, from the same beat length that
            // places the notes, so tempo-synced parts of a preset line up with them.
            context.projectTimeMusic = static_cast<double>(pos) / beat;
            context.tempo = static_cast<double>(tempo);
            ProcessData data;
            data.processMode = kOffline;
            data.symbolicSampleSize = kSample32;
            data.numSamples = n;
            data.numOutputs = 1;
            data.outputs = &bus;
            data.inputEvents = &events;
            data.processContext = &context;
            ok = processor->process(data) == kResultOk;
            for (int32 i = 0; ok && i < n; ++i) {
                // Notes are sent at their nominal times and sound latency frames later; dropping
                // that many frames from the front puts the first note at the start of the preview.
                if (pos + i < latency) continue;
                // Non-finite samples become zero. A single infinity would otherwise be the peak
                // and bring the gain in to_wav down to zero for the whole preview.
                for (float* c : channels) out.push_back(std::isfinite(c[i]) ? c[i] : 0.0f);
            }
        }
        // Reached after a failed process call too, since the instance is still active then and has
        // to be deactivated before terminate.
        component->setActive(false);
    }
    component->terminate();
    // Gives back the reference taken by query; the component's own reference goes last.
    processor->release();
    component->release();
    return ok && !out.empty();
}

float peak_of(const std::vector<float>& samples) {
    float peak = 0.0f;
    // Both channels share one peak, so the later gain leaves the stereo balance as it was.
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

// 16-bit PCM WAV of the normalised render, trailing silence trimmed to no less than 0.25 s.
std::vector<std::uint8_t> to_wav(std::vector<float> samples) {
    const float peak = peak_of(samples);
    // Brings the peak to 0.89 but amplifies at most eightfold: a peak of 0.5 gets gain 1.78, while
    // 0.05 would need 17.8, gets 8 and ends at 0.4. Zero peak keeps gain 1 and avoids the
    // division.
    const float gain = peak > 0.0f ? std::min(0.89f / peak, 8.0f) : 1.0f;
    std::size_t frames = samples.size() / 2;
    // A frame goes only when both channels are quiet after the gain. The floor of 11,025 frames
    // also keeps the indices in range; a render shorter than that is left as it is, not padded.
    while (frames > 11025 && std::fabs(samples[2 * frames - 2] * gain) <= 0.002f &&
           std::fabs(samples[2 * frames - 1] * gain) <= 0.002f)
        --frames;
    std::vector<std::uint8_t> wav;
    auto u32 = [&](std::uint32_t v) {
        // Lowest byte first, as WAV requires, whatever the byte order of the machine.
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
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the fmt chunk, 8 for the data
    // chunk's header, then the samples.
    u32(36 + data_bytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    // Bytes per second, 44,100 frames of 4 bytes; it has to change together with the rate, channel
    // count or sample width.
    u32(176400);
    u16(4);
    u16(16);
    text("data");
    u32(data_bytes);
    for (std::size_t i = 0; i < frames * 2; ++i) {
        const double x = static_cast<double>(samples[i] * gain);
        // Full scale is 32,767 on both sides, so the normalised peak of 0.89 becomes 29,163 or
        // -29,163.
        const long v = x < -1.0 ? -32767 : x > 1.0 ? 32767 : std::lround(x * 32767.0);
        u16(static_cast<std::uint16_t>(static_cast<int16_t>(v)));
    }
    return wav;
}

std::vector<std::uint8_t> read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an exception.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run(const char* module_path, const std::filesystem::path& factory_dir, const std::filesystem::path& wav_dir) {
    Module module(module_path);
    IPluginFactory* factory = module.factory();
    if (!factory) {
        std::fprintf(stderr, "render_previews: cannot load %s: %s\n", module_path, dlerror() ? dlerror() : "no factory");
        return 1;
    }
    std::vector<std::filesystem::path> presets;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(factory_dir))
        if (entry.is_regular_file() && entry.path().extension() == ".vlmrt") presets.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes the printed list comparable between
    // runs.
    std::sort(presets.begin(), presets.end());

    int failures = 0;
    for (const std::filesystem::path& file : presets) {
        const std::filesystem::path relative = std::filesystem::relative(file, factory_dir);
        const std::vector<std::uint8_t> bytes = read_all(file);
        std::string error;
        const fxp::DecodedPreset decoded = fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size(), &error);
        // Starts empty for each preset because render appends to it.
        std::vector<float> samples;
        if (!decoded.valid || !render(*factory, decoded.patch, samples)) {
            std::fprintf(stderr, "render_previews: %s: %s\n", relative.c_str(),
                         decoded.valid ? "the module did not render it" : error.c_str());
            // A failure is counted and the loop goes on, so one run names all presets that need
            // attention.
            ++failures;
            continue;
        }
        const float peak = peak_of(samples);
        // The length shown is that of the whole render, before to_wav trims the quiet end.
        std::printf("%-36s peak %7.4f  %5.2f s\n", relative.c_str(), static_cast<double>(peak),
                    static_cast<double>(samples.size()) / 2.0 / kRateHz);
        if (peak < kAudiblePeak) {
            std::fprintf(stderr, "render_previews: %s rendered silence\n", relative.c_str());
            ++failures;
            continue;
        }
        // The WAV tree mirrors the preset tree, so presets of the same name in different folders
        // do not overwrite each other.
        std::filesystem::path target = wav_dir / relative;
        target.replace_extension(".wav");
        std::filesystem::create_directories(target.parent_path());
        const std::vector<std::uint8_t> wav = to_wav(std::move(samples));
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        if (!out) {
            std::fprintf(stderr, "render_previews: cannot write %s\n", target.c_str());
            ++failures;
        }
    }
    // Must come before the return, where the Module's destructor unloads the code behind this
    // pointer.
    factory->release();
    std::fprintf(stderr, "render_previews: %zu presets, %d failed\n", presets.size(), failures);
    // Finding no preset at all is a failure too, so a wrong folder does not pass as success.
    return failures == 0 && !presets.empty() ? 0 : 1;
}

} // namespace
} // namespace velmorant::ui

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_previews MODULE_SO FACTORY_DIR WAV_DIR\n");
        return 2;
    }
    // The filesystem calls in run report errors by throwing, for example when FACTORY_DIR does not
    // exist; that ends with exit code 1, while 2 is kept for a wrong argument count.
    try {
        return velmorant::ui::run(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_previews: %s\n", e.what());
        return 1;
    }
}
