// The plug-in's one class: a single object that is both the audio processor and the edit
// controller, with the MIDI mapping of pitch bend. It owns the patches, the rings and the live
// block the editor and the engine share, the sample bank and the latency delay lines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/edit_ring.h"
#include "engine/live_state.h"
#include "engine/note_ring.h"
#include "model/patch.h"
#include "samples/sample_bank.h"
#include "vst3/controller.h"
#include "vst3/single_component_effect.h"

namespace velmorant {

// 5A41A6E1-2C4B4D10-9E7F3B21-0A5C6D88.
inline const Steinberg::FUID kVelmorantClassId{0x5A41A6E1, 0x2C4B4D10, 0x9E7F3B21, 0x0A5C6D88};

inline constexpr Steinberg::Vst::ParamID kPitchBendParam = 27;
inline constexpr std::uint32_t kInitialLatencySamples = 4096;

class VelmorantSynth : public Steinberg::Vst::SingleComponentEffect, public Steinberg::Vst::IMidiMapping {
public:
    VelmorantSynth();
    ~VelmorantSynth() override;
    VelmorantSynth(const VelmorantSynth&) = delete;
    VelmorantSynth& operator=(const VelmorantSynth&) = delete;

    // The factory's creation function: a fresh object, handed out as its audio processor face.
    // No file access, no thread, no log.
    static Steinberg::FUnknown* create(void* context);

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) SMTG_OVERRIDE;
    REFCOUNT_METHODS(SingleComponentEffect)

    // Succeeds without a host context too (the private offline instances pass none).
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
    // Audio thread: no allocation, no lock, no system call.
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

    // Resizes and clears the four latency delay lines for the stored sample rate.
    void size_rate_buffers();

    // Key tracking.
    std::array<std::uint8_t, 128> key_held{};
    std::array<std::uint64_t, 128> key_stamp{};
    std::array<float, 128> key_velocity{};
    std::array<float, 128> key_tuning{};
    std::uint64_t stamp_counter = 0;

    std::uint8_t note_valid = 0;
    std::int32_t last_published_key = -1;

    std::int32_t program = 0;
    std::int32_t loaded_program = -1;
    std::unique_ptr<ui::Patch> live_patch = std::make_unique<ui::Patch>();
    // Guards the programs, patches and pending flags against the editor-side hooks, the state
    // operations and createView; the audio thread only try-locks it.
    std::mutex patch_mutex;
    std::unique_ptr<ui::Patch> pending_patch = std::make_unique<ui::Patch>();
    std::unique_ptr<ui::Patch> editor_patch;
    std::unique_ptr<ui::Patch> other_patch;
    std::unique_ptr<ui::Patch> other_editor_patch;
    std::int32_t other_program = 0;
    std::int32_t ab_slot = 0;

    // Sound preview.
    double preview_position_samples = -1.0;
    double preview_tempo_bpm = 150.0;
    std::int32_t preview_key = -1;
    std::int32_t preview_previous_key = -1;
    std::int32_t preview_serial_seen = 0;

    std::int32_t pending_program = 0;
    std::uint8_t pending = 0;
    std::uint8_t host_echo = 0;

    EditRing edits;
    NoteRing notes;
    ui::LiveState live;

    // The host's handler as last given to setComponentHandler; the base holds the reference.
    Steinberg::Vst::IComponentHandler* handler = nullptr;

    // Values derived from host parameters.
    float master_gain_db = 0.0f;
    double tempo_param_bpm = 120.0;
    double effective_tempo_bpm = 120.0;
    double sample_rate = 48000.0;
    double smoothing_1ms = 0.02061781866875989;  // 1 - exp(-1 / (0.001 x rate)) at 48 kHz

    float master_pitch_semitones = 0.0f;
    std::uint8_t key_mapped_pitch = 1;
    std::uint8_t key_legato = 0;
    std::int32_t pitch_algorithm = 0;
    std::array<float, 4> master_pitch_settings{40.0f, 1.0f, 0.0f, 0.0f};  // grain, phase lock, tonality, formants

    // Read by getLatencySamples from host threads without a lock: three plain 32-bit values.
    std::uint32_t latency_mode = 0;  // PITCH SHIFT modules in the live rack
    std::uint32_t base_latency = kInitialLatencySamples;
    std::uint32_t latency_block = kInitialLatencySamples;

    float key_glide_ms = 0.0f;

    ui::SampleBank samples;

    std::array<std::vector<double>, 4> latency_lines;
    std::uint64_t latency_write = 0;

    // Set only for the pitch baker's private instances, before initialize.
    std::uint8_t is_offline = 0;
};

// The smallest power of two of at least 4096 that holds `ms` milliseconds at `rate_hz`, plus 2.
std::uint32_t latency_block_for(double rate_hz, double ms);

} // namespace velmorant
