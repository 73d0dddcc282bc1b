/*
 * Turns the synth's patches and host-facing values into the project stream and back. Saving
 * encodes the patches into a StateBytes under patch_mutex and writes the stream once the lock is
 * released. Restoring parses and repairs the whole stream into a RestoredState before the synth is
 * changed, so a refused stream leaves it as it was. The result then goes to the synth's own
 * members, to `live` and to the host parameters. The new patch is staged as pending, and
 * live.patch_serial is raised only after the patches are in place.
 */
#include "plugin/component_state.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string_view>

#include "io/fxp.h"
#include "io/patch_blob.h"
#include "io/stable_name.h"
#include "model/default_patch.h"
#include "model/host_binding.h"
#include "plugin/velmorant_synth.h"

namespace velmorant {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using Tag = std::array<char, 4>;
// Header tags, compared and written byte by byte, so the machine's byte order plays no part. B
// adds the author field to A's layout, and C adds the separate editor copy.
constexpr Tag kTagA = {'0', 'L', 'V', 'A'};
constexpr Tag kTagB = {'0', 'L', 'V', 'B'};
constexpr Tag kTagC = {'0', 'L', 'V', 'C'};
constexpr Tag kTagPitch = {'P', 'I', 'T', 'C'};
constexpr Tag kTagPitchSettings = {'M', 'P', 'G', 'S'};
constexpr Tag kTagSlots = {'1', 'S', 'B', 'A'};
constexpr Tag kTagGlide = {'G', 'L', 'D', '1'};
constexpr Tag kTagLegato = {'L', 'E', 'G', '1'};

constexpr int kBlobVersionOld = 10; // what "0LVA" and "0LVB" carry
constexpr int kBlobVersionC = 11;

// Cuts by bytes, not characters: a 200-byte name in a 128-byte field keeps 127 bytes and a zero.
// The fill comes first so that a shorter text leaves nothing of an earlier one behind; null gives
// an all-zero field.
template <std::size_t N> void copy_text(std::array<char, N>& out, const char* text) {
    out.fill(0);
    if (text) std::memcpy(out.data(), text, std::min(std::strlen(text), N - 1));
}

// Interns a fixed-size text field whose last byte is forced to 0.
template <std::size_t N> const char* intern_field(std::array<char, N>& field) {
    // A field from the stream may have no terminator at all; giving up its last byte keeps strlen
    // inside the array.
    field[N - 1] = 0;
    // The field is a local array of the caller, so the patch must get an interned pointer, not one
    // into the array.
    return fxp::detail::stable_name(std::string_view(field.data(), std::strlen(field.data())));
}

// Writes numbers in little-endian order on any machine. Its methods return false on a refused or
// short write, so calls joined with && stop at the first failure.
class Writer {
public:
    explicit Writer(IBStream& stream) : stream_(stream) {}

    bool bytes(const void* data, std::size_t size) {
        // The data pointer of an empty vector may be null, so an empty write succeeds without
        // reaching the stream.
        if (size == 0) return true;
        // The stream counts in int32; a larger size would turn negative in the cast below.
        if (size > 0x7FFFFFFFu) return false;
        int32 written = 0;
        const auto count = static_cast<int32>(size);
        return stream_.write(const_cast<void*>(data), count, &written) == kResultOk && written == count;
    }
    bool tag(const Tag& tag) { return bytes(tag.data(), tag.size()); }
    bool u32(std::uint32_t v) {
        // Lowest byte first: 0x12345678 goes out as 78 56 34 12.
        const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                   std::uint8_t(v >> 24)};
        return bytes(b, 4);
    }
    bool i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    bool f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // An empty vector becomes a zero length and no data, which the reader takes as "absent".
    bool block(const std::vector<std::uint8_t>& data) {
        return data.size() <= 0xFFFFFFFFu && u32(static_cast<std::uint32_t>(data.size())) &&
               bytes(data.data(), data.size());
    }

private:
    IBStream& stream_;
};

// Every read must deliver exactly what it asks for: a stream that ends early reads as a failure,
// never as half a number.
class Reader {
public:
    explicit Reader(IBStream& stream) : stream_(stream) {}

    bool bytes(void* data, std::size_t size) {
        if (size == 0) return true;
        if (size > 0x7FFFFFFFu) return false;
        int32 got = 0;
        const auto count = static_cast<int32>(size);
        return stream_.read(data, count, &got) == kResultOk && got == count;
    }
    bool tag(Tag& tag) { return bytes(tag.data(), tag.size()); }
    // On failure `v` keeps its old value.
    bool u32(std::uint32_t& v) {
        std::uint8_t b[4];
        if (!bytes(b, 4)) return false;
        // Each byte is widened before its shift: as a promoted int, a high byte shifted by 24
        // would reach the sign bit.
        v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
            std::uint32_t(b[3]) << 24;
        return true;
    }
    bool i32(std::int32_t& v) {
        std::uint32_t u;
        if (!u32(u)) return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool f32(float& v) {
        std::uint32_t u;
        if (!u32(u)) return false;
        std::memcpy(&v, &u, 4);
        return true;
    }
    // A u32 length of at most kMaxStateBlockBytes and then exactly that many bytes.
    bool block(std::vector<std::uint8_t>& out) {
        std::uint32_t length = 0;
        // The length is tested before any memory is taken, so a damaged one such as 0xFFFFFFFF
        // cannot ask for gigabytes.
        if (!u32(length) || length > kMaxStateBlockBytes) return false;
        out.assign(length, 0);
        return bytes(out.data(), length);
    }

private:
    IBStream& stream_;
};

// Has to run before std::clamp, which lets NaN through because comparisons with NaN are false. An
// infinity also becomes the fallback, not the end of the range.
float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Null stands both for an empty block and for one that does not decode; where the difference
// matters, the caller tests for empty first. `*program` is written only on success.
std::unique_ptr<ui::Patch> decode_fxp(const std::vector<std::uint8_t>& bytes, std::int32_t* program) {
    if (bytes.empty()) return nullptr;
    fxp::DecodedPreset decoded = fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size());
    if (!decoded.valid) return nullptr;
    if (program) *program = std::clamp(decoded.program, 0, fxp::kMaxProgram);
    return std::make_unique<ui::Patch>(decoded.patch);
}

// The sections after the header block; they only ever leave defaults where they are damaged.
void read_sections(Reader& in, RestoredState& state) {
    // The stream only moves forward. A tag that does not match has still used up its four bytes,
    // and the next read goes on from there; once the stream has ended, the remaining reads fail
    // and leave their defaults.
    StateValues& v = state.values;
    Tag tag{};

    float pitch = 0.0f;
    const bool has_pitch = in.tag(tag) && tag == kTagPitch && in.f32(pitch);
    v.master_pitch_semitones =
        has_pitch ? std::clamp(finite_or(pitch, 0.0f), -kMaxMasterPitchSemitones, kMaxMasterPitchSemitones)
                  : 0.0f;
    // These two follow whatever the tag was: older writers left the tag out.
    std::int32_t mapped = 1, algorithm = 0;
    // Any nonzero number counts as on, and so does one that cannot be read.
    v.key_mapped_pitch = in.i32(mapped) ? (mapped != 0 ? 1 : 0) : 1;
    // A stored 7 becomes 2, while a missing number becomes 0.
    v.pitch_algorithm = in.i32(algorithm) ? std::clamp(algorithm, 0, 2) : 0;

    std::array<float, 4> settings{};
    bool settings_read = in.tag(tag) && tag == kTagPitchSettings;
    // All four or none: if the third float is missing, the two already read are dropped as well. A
    // non-finite value among four complete ones is replaced alone.
    for (float& s : settings) settings_read = settings_read && in.f32(s);
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const float fallback = ui::kMasterSettingDefaults[i];
        v.pitch_settings[i] = settings_read ? std::clamp(finite_or(settings[i], fallback),
                                                         kMinPitchSettings[i], kMaxPitchSettings[i])
                                            : fallback;
    }

    v.ab_slot = 0;
    std::int32_t slot = 0;
    std::vector<std::uint8_t> first, second;
    // Both blocks must be read whole before either is decoded. A block that then fails to decode
    // costs only its own patch.
    if (in.tag(tag) && tag == kTagSlots && in.i32(slot) && in.block(first) && in.block(second)) {
        state.other = decode_fxp(first, &state.other_program);
        state.other_editor = decode_fxp(second, nullptr);
        // Slot 1 is kept only with a decoded patch for the other slot; otherwise the slot stays 0.
        if (state.other) v.ab_slot = std::clamp(slot, 0, 1);
    }

    float glide = 0.0f;
    const bool has_glide = in.tag(tag) && tag == kTagGlide && in.f32(glide);
    // A negative or non-finite glide counts as damaged and gives 0; one that is too long is cut to
    // the maximum.
    v.key_glide_ms =
        has_glide && std::isfinite(glide) && glide >= 0.0f ? std::min(glide, kMaxKeyGlideMs) : 0.0f;

    std::int32_t legato = 0;
    // The whole && chain is the condition, so a missing tag, a failed read and a stored 0 all give
    // 0.
    v.key_legato = in.tag(tag) && tag == kTagLegato && in.i32(legato) && legato != 0 ? 1 : 0;
}

} // namespace

bool pack_current(StateBytes& out, const ui::Patch& patch, const ui::Patch* editor) {
    try {
        out.blob = ui::write_patch(patch);
        copy_text(out.name, patch.name);
        copy_text(out.author, patch.author);
        out.editor.clear();
        out.editor_name.fill(0);
        if (editor) {
            // The program is a fixed 0, because the reader ignores the one stored with an editor
            // copy.
            out.editor = fxp::encode(*editor, 0);
            copy_text(out.editor_name, editor->name);
            // An empty block would read back as "no editor copy", so an empty result has to fail
            // the save.
            if (out.editor.empty()) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return !out.blob.empty();
}

bool pack_other_slot(StateBytes& out, const ui::Patch* other, std::int32_t other_program,
                     const ui::Patch* other_editor) {
    try {
        out.other = other ? fxp::encode(*other, other_program) : std::vector<std::uint8_t>();
        out.other_editor = other_editor ? fxp::encode(*other_editor, 0) : std::vector<std::uint8_t>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Emptiness is an error only where a patch was given; a null pointer leaves its block empty on
    // purpose.
    return (!other || !out.other.empty()) && (!other_editor || !out.other_editor.empty());
}

bool write_component_state(IBStream& stream, const StateBytes& b) {
    Writer out(stream);
    const StateValues& v = b.values;
    bool ok = out.tag(kTagC) && out.i32(v.program) && out.f32(v.master_gain_db) && out.f32(v.tempo_bpm) &&
              out.block(b.blob) && out.bytes(b.name.data(), b.name.size()) &&
              out.bytes(b.author.data(), b.author.size()) && out.block(b.editor);
    // The name is written only after a non-empty block, and the reader makes the same test. If the
    // two disagreed, everything after it would be read 128 bytes out of place.
    if (ok && !b.editor.empty()) ok = out.bytes(b.editor_name.data(), b.editor_name.size());
    ok = ok && out.tag(kTagPitch) && out.f32(v.master_pitch_semitones) && out.i32(v.key_mapped_pitch) &&
         out.i32(v.pitch_algorithm) && out.tag(kTagPitchSettings);
    for (float s : v.pitch_settings) ok = ok && out.f32(s);
    // Absent patches are still written, as zero lengths, so the section keeps its shape and "GLD1"
    // is found where it is expected.
    ok = ok && out.tag(kTagSlots) && out.i32(v.ab_slot) && out.block(b.other) && out.block(b.other_editor);
    return ok && out.tag(kTagGlide) && out.f32(v.key_glide_ms) && out.tag(kTagLegato) &&
           out.i32(v.key_legato);
}

std::unique_ptr<RestoredState> read_component_state(IBStream& stream) {
    try {
        Reader in(stream);
        Tag header{};
        if (!in.tag(header) || (header != kTagA && header != kTagB && header != kTagC)) return nullptr;

        auto state = std::make_unique<RestoredState>();
        StateValues& v = state->values;
        float gain = 0.0f, tempo = kDefaultTempoBpm;
        std::int32_t blob_length = 0;
        if (!in.i32(v.program) || !in.f32(gain) || !in.f32(tempo) || !in.i32(blob_length)) return nullptr;
        // The length is signed here, so a negative one must go before the cast to size_t: -1 would
        // become an enormous size.
        if (blob_length < 0 || blob_length > kMaxStateBlobBytes) return nullptr;
        // Values from a project file are repaired like every other value from outside.
        v.master_gain_db =
            std::clamp(finite_or(gain, kDefaultMasterGainDb), kMinMasterGainDb, kMaxMasterGainDb);
        v.tempo_bpm = std::clamp(finite_or(tempo, kDefaultTempoBpm), kMinTempoBpm, kMaxTempoBpm);

        std::vector<std::uint8_t> blob(static_cast<std::size_t>(blob_length));
        if (!in.bytes(blob.data(), blob.size())) return nullptr;
        // read_patch fills an existing patch, so whatever it leaves unset stays as in the init
        // patch.
        state->patch = std::make_unique<ui::Patch>(legacy::effects_init_patch());
        if (!ui::read_patch(*state->patch, blob.data(), blob.size(),
                            header == kTagC ? kBlobVersionC : kBlobVersionOld))
            return nullptr;

        std::array<char, kStateNameBytes> name{};
        if (!in.bytes(name.data(), name.size())) return nullptr;
        state->patch->name = intern_field(name);
        // "0LVA" has no author field; reading one would swallow the bytes of the next section.
        if (header != kTagA) {
            std::array<char, kStateAuthorBytes> author{};
            if (!in.bytes(author.data(), author.size())) return nullptr;
            state->patch->author = intern_field(author);
        }

        if (header == kTagC) {
            std::vector<std::uint8_t> editor;
            if (!in.block(editor)) return nullptr;
            if (!editor.empty()) {
                std::array<char, kStateNameBytes> editor_name{};
                if (!in.bytes(editor_name.data(), editor_name.size())) return nullptr;
                state->editor = decode_fxp(editor, nullptr);
                // Stricter than the "1SBA" blocks: an editor copy that is present but does not
                // decode refuses the whole state.
                if (!state->editor) return nullptr;
                // The name stored beside the block replaces the one that came out of the preset
                // bytes.
                state->editor->name = intern_field(editor_name);
            }
        } else {
            // The older headers carry no editor copy, so it starts equal to the patch. The copy is
            // made here, after name and author are set, so that it has them too.
            state->editor = std::make_unique<ui::Patch>(*state->patch);
        }

        read_sections(in, *state);
        return state;
    } catch (const std::exception&) {
        // No exception may cross into the host, so running out of memory becomes a refusal like
        // any other.
        return nullptr;
    }
}

tresult PLUGIN_API VelmorantSynth::getState(IBStream* state) {
    if (!state) return kInvalidArgument;
    StateBytes bytes;
    bytes.values.master_gain_db = master_gain_db;
    bytes.values.program = program;
    bytes.values.tempo_bpm = static_cast<float>(tempo_param_bpm);
    bool packed;
    {
        std::lock_guard<std::mutex> hold(patch_mutex);
        // A pending patch is newer than the live one and is the one to save; a project saved right
        // after a load would otherwise hold the old sound.
        packed = pack_current(bytes, pending ? *pending_patch : *live_patch, editor_patch.get());
    }
    bytes.values.master_pitch_semitones = master_pitch_semitones;
    bytes.values.key_mapped_pitch = key_mapped_pitch;
    bytes.values.pitch_algorithm = pitch_algorithm;
    bytes.values.pitch_settings = pitch_settings();
    bytes.values.key_glide_ms = key_glide_ms;
    bytes.values.key_legato = key_legato;
    {
        std::lock_guard<std::mutex> hold(patch_mutex);
        packed = packed && pack_other_slot(bytes, other_patch.get(), other_program, other_editor_patch.get());
        // Read under the same lock as the other slot's patches, because setState swaps them
        // together.
        bytes.values.ab_slot = ab_slot;
    }
    // When packing failed, nothing is written, so the stream gets no partial state from that.
    return packed && write_component_state(*state, bytes) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API VelmorantSynth::setState(IBStream* state) {
    if (!state) return kInvalidArgument;
    std::unique_ptr<RestoredState> restored = read_component_state(*state);
    if (!restored) return kResultFalse;
    // `v` stays valid to the end: the moves and swaps below take the patches out of `restored`,
    // not its values.
    const StateValues& v = restored->values;

    // Each of these values goes to a member, which getState saves, to an atomic in `live`, and to
    // the host parameter in normalised form. They were repaired while reading, so no range is
    // checked again.
    master_pitch_semitones = v.master_pitch_semitones;
    key_mapped_pitch = static_cast<std::uint8_t>(v.key_mapped_pitch);
    pitch_algorithm = v.pitch_algorithm;
    const ui::HostParameter& master_pitch = ui::host_parameter(ui::kParamMasterPitch);
    live.master_pitch_value.store(ui::to_normalised(master_pitch, v.master_pitch_semitones),
                                  std::memory_order_release);
    live.key_mapped_pitch.store(key_mapped_pitch.load(), std::memory_order_release);
    live.pitch_algorithm.store(pitch_algorithm.load(), std::memory_order_release);
    setParamNormalized(ui::kParamMasterPitch,
                       ui::to_normalised(master_pitch, double(v.master_pitch_semitones)));
    setParamNormalized(ui::kParamKeyMappedPitch, v.key_mapped_pitch ? 1.0 : 0.0);
    setParamNormalized(
        ui::kParamPitchAlgorithm,
        ui::to_normalised(ui::host_parameter(ui::kParamPitchAlgorithm), double(v.pitch_algorithm)));
    // This parameter knows only on and off: algorithm 1 is on, while 0 and 2 both show as off.
    setParamNormalized(ui::kParamPitchAlgorithmLegacy, v.pitch_algorithm == 1 ? 1.0 : 0.0);

    key_glide_ms = v.key_glide_ms;
    // The state keeps milliseconds, `live` seconds: 250 becomes 0.25.
    live.key_glide_seconds.store(v.key_glide_ms / 1000.0f, std::memory_order_release);
    setParamNormalized(
        ui::kParamKeyTrackingGlide,
        ui::to_normalised(ui::host_parameter(ui::kParamKeyTrackingGlide), double(v.key_glide_ms)));
    key_legato = static_cast<std::uint8_t>(v.key_legato);
    live.key_legato.store(key_legato.load(), std::memory_order_release);
    setParamNormalized(ui::kParamKeyTrackingLegato, v.key_legato ? 1.0 : 0.0);

    set_pitch_settings(v.pitch_settings);
    for (std::size_t i = 0; i < v.pitch_settings.size(); ++i) {
        // `live` takes the plain value; the host parameter gets its position within the range,
        // from 0 to 1.
        live.pitch_settings[i].store(v.pitch_settings[i], std::memory_order_release);
        // The difference in float first, as the setting is kept.
        setParamNormalized(static_cast<ParamID>(ui::kMasterSettingIds[i]),
                           double(v.pitch_settings[i] - kMinPitchSettings[i]) /
                               double(kMaxPitchSettings[i] - kMinPitchSettings[i]));
    }

    tempo_param_bpm = v.tempo_bpm;
    master_gain_db = v.master_gain_db;
    const double master_value =
        ui::to_normalised(ui::host_parameter(ui::kParamMaster), double(v.master_gain_db));
    live.master_value.store(static_cast<float>(master_value), std::memory_order_release);
    setParamNormalized(ui::kParamPreset, 0.0);
    setParamNormalized(ui::kParamMaster, master_value);

    const ui::Rack& rack = restored->patch->rack;
    // The count comes from the restored patch and is used as an index limit, so it is held to the
    // size of the array.
    const std::int32_t modules = std::clamp(rack.count, 0, static_cast<std::int32_t>(rack.modules.size()));
    // Only the first module of a row's type sets the host parameter; later ones of that type are
    // passed over. A type the rack lacks leaves its parameter as it was.
    for (const ui::HostBinding& row : ui::kHostBinding) {
        for (std::int32_t i = 0; i < modules; ++i) {
            const ui::ModuleData& module = rack.modules[i];
            if (module.type != row.module_type) continue;
            // A value of 30 with a maximum of 120 gives 0.25.
            setParamNormalized(
                static_cast<ParamID>(row.host_param_id),
                std::clamp(double(module.params[row.param_index]) / double(row.maximum), 0.0, 1.0));
            break;
        }
    }
    std::uint32_t pitch_shifts = 0;
    for (std::int32_t i = 0; i < modules; ++i)
        if (rack.modules[i].type == ui::ModuleType::PitchShift) ++pitch_shifts;

    // "Preset" has one entry, so every program index plays as 0; keeping another index would make
    // the next "Preset" change count as a program switch and replace the restored patch.
    constexpr std::int32_t kRestoredProgram = 0;
    std::int32_t slot = v.ab_slot;
    std::int32_t restored_other_program = kRestoredProgram;
    std::unique_ptr<ui::Patch> other = std::move(restored->other);
    std::unique_ptr<ui::Patch> other_editor = std::move(restored->other_editor);
    try {
        // Without a usable other slot, both slots start as the restored patch, so switching does
        // not bring back a patch from before the restore.
        if (!other) {
            other = std::make_unique<ui::Patch>(*restored->patch);
            if (restored->editor) other_editor = std::make_unique<ui::Patch>(*restored->editor);
            slot = 0;
        }
    } catch (const std::bad_alloc&) {
        // Too little memory for these copies costs the other slot or its editor copy, not the
        // restore.
        slot = 0;
    }

    // Done before the patches are handed over and with neither mutex held, so nobody waits on a
    // lock for it.
    samples.load(*restored->patch);
    ready_for(*restored->patch);
    if (other) ready_for(*other);
    {
        // Released before patch_mutex is taken. Code that holds both takes patch_mutex first;
        // nesting them the other way round here could deadlock.
        std::lock_guard<std::mutex> hold(live.mutex);
        live.engine_patch = *restored->patch;
        // At 0, live.editor_patch still holds an earlier patch and must not be used.
        live.has_editor_patch = restored->editor ? 1 : 0;
        if (restored->editor) live.editor_patch = *restored->editor;
    }
    {
        std::lock_guard<std::mutex> hold(patch_mutex);
        // The replaced patches are freed when `restored` goes, after the lock is released.
        pending_patch.swap(restored->patch);
        // From the swaps on, `restored` holds the replaced patches, so anything that needs the new
        // ones must come before them.
        editor_patch.swap(restored->editor);
        other_patch.swap(other);
        other_editor_patch.swap(other_editor);
        other_program = restored_other_program;
        ab_slot = slot;
        live.ab_active.store(slot, std::memory_order_release);
        // Set under the same lock as the swap, so whoever holds patch_mutex sees the flag and its
        // patch together.
        pending = 1;
        pending_program = kRestoredProgram;
        program = kRestoredProgram;
    }
    live.program.store(kRestoredProgram, std::memory_order_release);
    {
        std::lock_guard<std::mutex> hold(live.mutex);
        // Raised after live.engine_patch and live.editor_patch are filled, so a reader that sees
        // the new serial finds the new patches.
        live.patch_serial.fetch_add(1, std::memory_order_acq_rel);
    }
    // The exchange returns the previous value, so a patch with as many PitchShift modules as
    // before asks for no restart.
    const std::uint32_t old_mode = latency_mode.exchange(pitch_shifts, std::memory_order_acq_rel);
    // Told once this call has returned, on the host's UI thread: a host may hold a lock around
    // setState that its latency handling takes again.
    if (old_mode != pitch_shifts) host_calls.restart(kLatencyChanged);
    return kResultOk;
}

} // namespace velmorant
