/*
 * Plays single held notes through a VST3 component offline and reduces each recording to a few
 * figures. audition() runs play_held_note() for the fixed keys and the patch's ideal key; each run
 * creates an instance, restores the patch as its state, renders into the take and lets measure()
 * fill in the numbers. The ideal take, stored last, then decides the preset's class and level,
 * while the worst offset and peak come from all takes. median_level_db() works on many finished
 * auditions. Frame positions count stereo pairs, so a sample index is twice the frame.
 */
#include "tools/presets/audition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "samples/offline_instance.h"
#include "samples/patch_preview.h"
#include "vst3/component.h"

namespace velmorant::ui {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// VST3 velocities run from 0 to 1, so MIDI velocity 100 becomes about 0.787.
constexpr float kVelocity = 100.0f / 127.0f;
// One second at the audition rate. It caps the latency an instance reports, and with it the extra
// length rendered.
constexpr std::int64_t kMaxLatencyFrames = 48000;
// -120 dBFS: below it a step to zero is inaudible and allowed.
constexpr double kRestingLevel = 1e-6;
// A run of exact zeros this long after sound is a cut, not a zero crossing.
constexpr std::size_t kCutFrames = 32;
// -60 dBFS: a held note below it at the end of the hold has died away.
constexpr double kDecayedLevel = 1e-3;

// Takes frames from `from` up to but not including `to`, cut to the length of the take. An empty
// range gives 0 instead of a division by zero.
double mean(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
    to = std::min(to, stereo.size() / 2);
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(stereo[i]);
    return sum / static_cast<double>(2 * (to - from));
}

double rms(const std::vector<float>& stereo, std::size_t from, std::size_t to) {
    to = std::min(to, stereo.size() / 2);
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 2 * from; i < 2 * to; ++i)
        sum += static_cast<double>(stereo[i]) * static_cast<double>(stereo[i]);
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

// The louder of the two channels, so a frame counts as zero only when both are exactly zero.
double frame_peak(const std::vector<float>& stereo, std::size_t frame) {
    return std::max(std::fabs(static_cast<double>(stereo[2 * frame])),
                    std::fabs(static_cast<double>(stereo[2 * frame + 1])));
}

// Looks for a zero frame right after one above the resting level, then counts the zeros from
// there. With sound at frame 99 and zeros from 100 to 131 it returns 100; if sound came back at
// 110, the run of 10 would be passed over.
long find_zero_cut(const std::vector<float>& stereo) {
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t i = 1; i < frames; ++i) {
        if (frame_peak(stereo, i) != 0.0 || frame_peak(stereo, i - 1) <= kRestingLevel) continue;
        std::size_t run = i;
        while (run < frames && run - i < kCutFrames && frame_peak(stereo, run) == 0.0) ++run;
        // A run that reaches the end of the take counts too, even if it is shorter than
        // kCutFrames.
        if (run - i == kCutFrames || run == frames) return static_cast<long>(i);
    }
    return -1;
}

void measure(NoteTake& take) {
    const auto second = static_cast<std::size_t>(kAuditionRateHz);
    const auto hold = static_cast<std::size_t>(kAuditionHoldS * kAuditionRateHz);
    // Frames 0 to 96000, the hold without the release.
    take.dc = mean(take.stereo, 0, hold);
    take.held_rms = rms(take.stereo, 0, second);
    // 50 ms ending 100 ms before the note-off: what the hold has decayed to, whatever the
    // note-off's own ramp and the latency the output is aligned by do around it.
    take.end_rms = rms(take.stereo, hold - second / 20 - second / 10, hold - second / 10);
    take.peak = 0.0;
    // A NaN sample leaves the peak as it is, since std::max keeps its first argument when the
    // comparison is false.
    for (float s : take.stereo) take.peak = std::max(take.peak, std::fabs(static_cast<double>(s)));
    take.zero_cut_frame = find_zero_cut(take.stereo);
}

} // namespace

// The floor of 1e-12 turns silence into -240 dB instead of minus infinity.
double to_db(double amplitude) {
    return 20.0 * std::log10(std::max(amplitude, 1e-12));
}

bool play_held_note(IPluginFactory* factory, const Patch& patch, int key, NoteTake& take) {
    try {
        // Cleared first, so a failed run leaves only the key and default figures, with nothing
        // from an earlier note.
        take = NoteTake{};
        take.key = key;
        if (!factory) return false;
        PClassInfo info{};
        if (factory->getClassInfo(0, &info) != kResultOk) return false;
        void* object = nullptr;
        if (factory->createInstance(info.cid, IComponent::iid, &object) != kResultOk || !object) return false;
        OfflineInstance instance(static_cast<IComponent*>(object), false);

        // The preview's state, with Key Mapped Pitch switched on as a new instance has it: the
        // flag follows the master pitch at 28 bytes from the end (master pitch, flag, algorithm,
        // "MPGS" and its four settings).
        Stream state;
        write_preview_state(state, patch, 0);
        // Checked before the subtraction below, which would wrap around on a shorter state.
        if (state.bytes.size() < 28) return false;
        state.bytes[state.bytes.size() - 28] = 1;
        if (!instance.set_up(kAuditionRateHz) || !instance.restore(state) || !instance.activate())
            return false;

        const double tempo = preview_tempo_bpm(patch);
        // Frames per quarter note: at 120 bpm 60 * 48000 / 120 = 24000, so frame 48000 is musical
        // position 2.0.
        const double beat = 60.0 * kAuditionRateHz / tempo;
        const std::int64_t latency = std::min<std::int64_t>(instance.latency(), kMaxLatencyFrames);
        const auto off = static_cast<std::int64_t>(kAuditionHoldS * kAuditionRateHz);
        // 240000 frames for hold and release, plus the latency, so that five full seconds remain
        // once it is left out.
        const std::int64_t total =
            static_cast<std::int64_t>((kAuditionHoldS + kAuditionReleaseS) * kAuditionRateHz) + latency;
        const auto prepare = [&](OfflineInstance::Block& block) {
            const auto send = [&](std::int64_t at, bool on) {
                // The half-open range puts each event into exactly one block. With blocks of 512
                // frames, the note-off at 96000 goes into the block starting at 95744, at offset
                // 256.
                if (at < block.position || at >= block.position + block.frames) return;
                Event e{};
                e.sampleOffset = static_cast<int32>(at - block.position);
                if (on) {
                    e.type = Event::kNoteOnEvent;
                    e.noteOn = {0, static_cast<int16>(key), 0.0f, kVelocity, 0, -1};
                } else {
                    e.type = Event::kNoteOffEvent;
                    // The fields are not in the note-on's order: velocity comes before the note
                    // id, and tuning is last.
                    e.noteOff = {0, static_cast<int16>(key), 0.0f, -1, 0.0f};
                }
                block.events.addEvent(e);
            };
            send(0, true);
            send(off, false);
            block.context.projectTimeMusic = static_cast<double>(block.position) / beat;
            block.context.tempo = tempo;
            return true;
        };
        if (!instance.render(total, latency, SIZE_MAX, prepare, take.stereo, &take.non_finite)) return false;
        measure(take);
        return !take.stereo.empty();
    } catch (...) {
        return false;
    }
}

Audition audition(IPluginFactory* factory, const Patch& patch, const std::string& path) {
    Audition a;
    a.path = path;
    for (int key : kAuditionKeys) {
        NoteTake take;
        if (!play_held_note(factory, patch, key, take)) a.failed = true;
        // Stored even after a failure, so the fixed keys keep their places and ideal() finds a
        // last element.
        a.takes.push_back(std::move(take));
    }
    // Offline renders are repeatable: an ideal note among the fixed keys is played once.
    const int ideal = preview_key(patch);
    const auto played = std::find(kAuditionKeys.begin(), kAuditionKeys.end(), ideal);
    if (played != kAuditionKeys.end()) {
        // An ideal key of 60 copies take 2 to the end, which keeps the count at five in both
        // branches.
        NoteTake same = a.takes[static_cast<std::size_t>(played - kAuditionKeys.begin())];
        a.takes.push_back(std::move(same));
    } else {
        NoteTake take;
        if (!play_held_note(factory, patch, ideal, take)) a.failed = true;
        a.takes.push_back(std::move(take));
    }
    a.percussive = a.ideal().end_rms < kDecayedLevel;
    a.level_db = to_db(a.percussive ? a.ideal().peak : a.ideal().held_rms);
    for (const NoteTake& t : a.takes) {
        // Compares sizes but keeps the sign: offsets of 0.002 and -0.005 give -0.005.
        if (std::fabs(t.dc) > std::fabs(a.worst_dc)) a.worst_dc = t.dc;
        a.worst_peak = std::max(a.worst_peak, t.peak);
    }
    return a;
}

double median_level_db(const std::vector<Audition>& all, bool percussive) {
    std::vector<double> levels;
    for (const Audition& a : all)
        if (a.percussive == percussive) levels.push_back(a.level_db);
    if (levels.empty()) return 0.0;
    std::sort(levels.begin(), levels.end());
    const std::size_t n = levels.size();
    // An even count averages the middle two: -20, -18, -14 and -10 give -16.
    return n % 2 ? levels[n / 2] : 0.5 * (levels[n / 2 - 1] + levels[n / 2]);
}

} // namespace velmorant::ui
