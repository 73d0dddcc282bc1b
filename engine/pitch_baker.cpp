/*
 * Renders a patch at a range of pitches on a worker thread, so that a block of keys has four beats
 * of audio ready to play. post() overwrites a single request slot under the mutex; run() copies
 * it, lets it settle, and make() renders the keys its cache lacks through render_slots().
 * publish() exposes the result through an atomic pointer that take() reads without a lock, while
 * snapshot() lends the audio for a matching patch. The counters posted and finished are equal when
 * no request is outstanding. Without start(), posts are stored but not rendered.
 */
#include "engine/pitch_baker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <pthread.h>
#include <system_error>

#include "dsp/sample_player.h"
#include "io/patch_blob.h"
#include "model/bake_block.h"

namespace velmorant::ui {

namespace {

using Clock = std::chrono::steady_clock;
// Counted from the newest post, so a run of edits leads to one bake once it pauses for 150 ms; a
// caller in wait_until_made() cuts the delay short.
constexpr auto kDebounce = std::chrono::nanoseconds(150'000'000);
// post() does not notify the worker, so this is also how long a new request can go unnoticed.
constexpr auto kIdleWait = std::chrono::milliseconds(20);
// A bake that keeps failing would otherwise be rendered again after every debounce, for good.
constexpr auto kFirstRetry = std::chrono::milliseconds(300);
// The wait doubles up to this cap: 300, 600, 1200, 2400, 4800, then 5000 ms.
constexpr auto kLongestRetry = std::chrono::seconds(5);

// The block's slots 12 - below .. 12 + above.
int first_slot(BakeBlock const& block) {
    return dsp::kBakeRootSlot - block.below;
}
int last_slot(BakeBlock const& block) {
    return dsp::kBakeRootSlot + block.above;
}

// Freeze keys and the block do not alter how a key sounds here, so they are set to fixed values
// before patches are compared or rendered.
void clear_bake_fields(Patch& patch) {
    for (FreezeKey& freeze : patch.freeze_keys) freeze = FreezeKey{-1, 0.0f};
    patch.bake = BakeBlock{-1, 5, 5};
}

// Writes the float's bytes lowest first: 1.0 becomes 00 00 80 3f. Values that round to the same
// float give the same bytes and so share a cache.
void append_float(std::vector<std::uint8_t>& out, double value) {
    float const f = static_cast<float>(value);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The copy of the patch one key renders: every time-based setting stretched by the key's ratio, so
// that after the resampler plays it `ratio` times faster the times come out as designed.
void prepare_key_patch(Patch& patch, int semitones, double ratio) {
    // An octave up has ratio 2: a 10 ms attack is rendered as 20 ms and returns to 10 ms when
    // resampled.
    auto stretch = [ratio](float& ms) { ms = static_cast<float>(double{ms} * ratio); };
    for (Oscillator& osc : patch.oscillators) {
        stretch(osc.attack);
        stretch(osc.hold);
        stretch(osc.decay);
        stretch(osc.release);
        // An "ORIG" sampler does not follow the key, so the resampler's rise must be taken back.
        if (osc.kind == OscKind::Sampler && osc.sample_pitch == 0)
            osc.semitone = static_cast<float>(double{osc.semitone} - semitones);
    }
    stretch(patch.pitch.attack);
    stretch(patch.pitch.decay);
    stretch(patch.pitch.reserved);
    // The clamp keeps the loop inside the module array whatever count the patch carries.
    int const count = std::clamp(patch.rack.count, 0, kRackSlots);
    for (int i = 0; i < count; ++i) {
        ModuleData& module = patch.rack.modules[i];
        if (module.type == ModuleType::TailGate) {
            stretch(module.params[1]); // ATTACK
            stretch(module.params[2]); // HOLD
            stretch(module.params[3]); // RELEASE
        } else if (module.type == ModuleType::Space) {
            stretch(module.params[4]); // PRE-DELAY
        }
    }
    clear_bake_fields(patch);
}

} // namespace

// Half the hardware threads, from 1 to 6: 8 gives 4 and 16 gives 6. A count of 0, which the
// standard library reports when it does not know, gives 1.
int bake_workers(unsigned hardware_threads) {
    if (hardware_threads < 2) return 1;
    return static_cast<int>(std::min(hardware_threads / 2, 6u));
}

// Four beats rounded up, plus 4 spare frames: 48000 Hz at 120 BPM gives 96004. The tempo must not
// be zero; makeable() ensures that before a bake gets here.
unsigned long bake_key_frames(double rate, double tempo) {
    return static_cast<unsigned long>(std::ceil(60.0 * rate / tempo * 4.0)) + 4;
}

namespace {

// The tests run left to right, so the block is checked last. A NaN rate or tempo fails its
// comparison and is refused too.
bool makeable(PitchBaker::Request const& request) {
    return request.valid && request.rate > 0.0 && request.tempo > 1.0 &&
           bake_block_problem(request.patch, request.block) == nullptr;
}

} // namespace

PitchBaker::~PitchBaker() {
    stop_worker();
}

// Both functions are stored before the thread exists, so the worker can use them without a lock.
// When already running, the new functions are ignored and the result is still true.
bool PitchBaker::start(BakeRenderFunction render_function, BakeLogFunction log_line) {
    if (worker.joinable()) return true;
    render = std::move(render_function);
    log = std::move(log_line);
    stop.store(false);
    try {
        worker = std::thread([this] { run(); });
    } catch (std::system_error const&) {
        return false;
    }
    worker_running.store(true, std::memory_order_release);
    return true;
}

void PitchBaker::stop_worker() {
    if (!worker.joinable()) return;
    {
        // Under the mutex, so neither the worker nor a waiter misses it between its test and its wait.
        std::lock_guard<std::mutex> hold(mutex);
        stop.exchange(true);
    }
    // The worker may sleep on either condition, as it waits on done when it could not allocate its
    // request, and callers of wait_until_made() sleep on done as well.
    wake.notify_all();
    done.notify_all();
    // The mutex is free again by now; the worker needs it to leave its loop, so joining under it
    // would deadlock.
    worker.join();
    worker_running.store(false, std::memory_order_release);
    busy.exchange(0);
}

// A newer post replaces one not yet taken. With blocking false a busy mutex gives false and
// nothing is stored, so the caller has to post again.
bool PitchBaker::post(Patch const& patch, BakeBlock block, double rate, double tempo, std::uint64_t token,
                      bool valid, bool blocking) {
    std::unique_lock<std::mutex> hold(mutex, std::defer_lock);
    if (blocking)
        hold.lock();
    else if (!hold.try_lock())
        return false;
    // An invalid request skips the large copy; the old patch stays in the slot but makeable()
    // rejects the request before it is used.
    if (valid) slot.patch = patch;
    slot.block = block;
    slot.rate = rate;
    slot.tempo = tempo;
    slot.token = token;
    slot.valid = valid ? 1 : 0;
    ++posted;
    return true;
}

// Returns when the newest post has been dealt with, even if its bake failed, or at once when no
// worker runs. The waiter count makes the worker skip the debounce.
void PitchBaker::wait_until_made() {
    std::unique_lock<std::mutex> hold(mutex);
    if (!running()) return;
    ++waiters;
    wake.notify_all();
    done.wait(hold, [this] { return stop.load() || finished == posted; });
    --waiters;
}

// Marking the serial as seen allows publish() to free older records, so a pointer from an earlier
// call must not be used after this one. The result is null before the first publication.
PitchBaker::Publication const* PitchBaker::take() {
    Publication const* newest = current.load(std::memory_order_acquire);
    if (newest) seen.store(newest->serial, std::memory_order_release);
    return newest;
}

std::shared_ptr<const dsp::BakeAudio> PitchBaker::snapshot(Patch const& patch, BakeBlock const& block) {
    try {
        auto request = std::make_unique<Request>();
        std::shared_ptr<const dsp::BakeAudio> audio;
        {
            std::lock_guard<std::mutex> hold(mutex);
            // With no request outstanding, the slot still holds the request that latest was made
            // from.
            if (finished != posted || !slot.valid || !(slot.block == block) || !latest) return {};
            request->patch = slot.patch;
            audio = latest;
        }
        auto wanted = std::make_unique<Patch>(patch);
        clear_bake_fields(request->patch);
        clear_bake_fields(*wanted);
        std::vector<std::uint8_t> const made = write_patch(request->patch);
        // Two failed serializations would both be empty and compare equal, so an empty result is
        // refused first.
        if (made.empty() || made != write_patch(*wanted)) return {};
        return audio;
    } catch (std::bad_alloc const&) {
        return {};
    }
}

// Runs on the worker before the debounce, so progress shows the cached keys as done at once. If
// memory runs out, all keys count as missing.
void PitchBaker::prepare_progress(Request const& request) {
    if (!makeable(request)) {
        busy.store(0);
        return;
    }
    int const first = first_slot(request.block);
    int const last = last_slot(request.block);
    bool same_source = false;
    try {
        std::vector<std::uint8_t> const s = source_of(request);
        same_source = !s.empty() && s == source;
    } catch (std::bad_alloc const&) {
    }
    bool missing = false;
    for (int d = first; d <= last; ++d) {
        bool const cached = same_source && keys[d];
        progress[d].store(cached ? 1.0f : 0.0f);
        missing = missing || !cached;
    }
    busy.store(missing ? 1 : 0);
}

void PitchBaker::run() {
    pthread_setname_np(pthread_self(), "velm-baker");
    std::unique_lock<std::mutex> hold(mutex);
    std::uint64_t taken = 0;
    Clock::time_point last_new = Clock::now();
    bool pending = false;
    bool retry = false; // the pending request is the one whose bake failed last
    std::unique_ptr<Request> request;
    try {
        request = std::make_unique<Request>();
    } catch (std::bad_alloc const&) {
        // Without room for a request the worker cannot work; it only waits to be stopped.
        done.wait(hold, [this] { return stop.load(); });
        return;
    }
    for (;;) {
        if (stop.load()) {
            done.notify_all();
            return;
        }
        if (posted != taken) {
            *request = slot;
            std::uint64_t const serial = posted;
            last_new = Clock::now();
            pending = true;
            retry = retries_failed(*request);
            // Serializing the patch takes time, so the mutex is released to let post() through. A
            // post arriving meanwhile makes posted differ from serial, and the next pass takes it.
            hold.unlock();
            prepare_progress(*request);
            hold.lock();
            taken = serial;
            continue;
        }
        Clock::time_point const due =
            retry ? std::max(last_new + kDebounce, retry_at_) : last_new + kDebounce;
        // A waiter overrides both the debounce and the retry delay here; the retry delay is tested
        // again below.
        if (!pending || (waiters == 0 && Clock::now() < due)) {
            wake.wait_for(hold, kIdleWait);
            continue;
        }
        hold.unlock();
        if (retry && Clock::now() < retry_at_) {
            // A waiting offline block: the bake that just failed is not rendered again before its time.
            try {
                publish(nullptr, request->token, true);
            } catch (...) {
            }
        } else {
            bool made = false;
            try {
                made = make(*request);
            } catch (...) {
                // Out of memory mid-way: report the failure so the engine stops playing a stale bake.
                try {
                    publish(nullptr, request->token, true);
                } catch (...) {
                }
            }
            note_outcome(*request, made);
        }
        hold.lock();
        // Uses taken, not posted: a request that arrived during the bake keeps waiters asleep and
        // busy set.
        finished = taken;
        if (posted == taken) busy.store(0);
        done.notify_all();
        // A failed request is not repeated by itself; it is tried again when it is posted again.
        pending = false;
    }
}

// Returns false for failures that should delay the next attempt. A request that cannot be baked
// publishes no audio and counts as handled.
bool PitchBaker::make(Request const& request) {
    {
        std::lock_guard<std::mutex> hold(mutex);
        latest.reset();
    }
    if (!makeable(request)) {
        publish(nullptr, request.token);
        return true;
    }
    std::vector<std::uint8_t> s = source_of(request);
    if (s.empty()) {
        publish(nullptr, request.token, true);
        return false;
    }
    // The cache belongs to one source. A new patch, rate or tempo empties it, while a wider block
    // renders just the added keys. Published bakes share ownership of their keys and stay
    // playable.
    if (s != source) {
        keys.fill(nullptr);
        source = std::move(s);
    }
    std::vector<int> missing;
    for (int d = first_slot(request.block); d <= last_slot(request.block); ++d)
        if (!keys[d]) missing.push_back(d);
    // Keys finished before a failure stay in the cache, so the next attempt with the same source
    // renders the rest.
    if (!missing.empty() && !render_slots(request, missing)) {
        // Stopping is no failure: the next activation posts again anyway.
        if (stop.load()) return true;
        publish(nullptr, request.token, true);
        return false;
    }
    auto audio = std::make_shared<dsp::BakeAudio>();
    audio->rate = request.rate;
    audio->beat_frames = 60.0 * request.rate / request.tempo;
    // Must match the four beats that bake_key_frames() allows for.
    audio->beats = 4;
    audio->keys = keys;
    publish(std::move(audio), request.token);
    return true;
}

bool PitchBaker::retries_failed(Request const& request) const {
    return failed_ && request.token == failed_->token && request.block == failed_->block &&
           request.rate == failed_->rate && request.tempo == failed_->tempo &&
           request.valid == failed_->valid && request.patch == failed_->patch;
}

void PitchBaker::note_outcome(Request const& request, bool made) {
    if (made) {
        failed_.reset();
        retry_wait_ = {};
        failing_ = false;
        return;
    }
    if (retries_failed(request)) {
        retry_wait_ = std::min<Clock::duration>(2 * retry_wait_, kLongestRetry);
    } else {
        // Any change of the patch, block, rate, tempo or patch application starts afresh.
        try {
            if (!failed_) failed_ = std::make_unique<Request>();
            *failed_ = request;
        } catch (std::bad_alloc const&) {
            // Without a stored copy the next attempt counts as new, and its wait starts again at
            // 300 ms.
            failed_.reset();
        }
        retry_wait_ = kFirstRetry;
    }
    retry_at_ = Clock::now() + retry_wait_;
    // Logged once per run of failures; a success arms it again.
    if (!failing_ && log) log("pitch bake failed; trying again less often");
    failing_ = true;
}

// The calling thread and its helpers draw indices from one atomic counter, so each slot is
// rendered by one thread and keys[d] and progress[d] need no lock.
bool PitchBaker::render_slots(Request const& request, std::vector<int> const& slots) {
    unsigned long const frames = bake_key_frames(request.rate, request.tempo);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};

    auto work = [&] {
        try {
            auto copy = std::make_unique<Patch>();
            std::vector<float> rendering;
            for (;;) {
                if (failed.load() || stop.load()) return;
                std::size_t const index = next.fetch_add(1);
                if (index >= slots.size()) return;
                int const d = slots[index];
                int const semitones = d - dsp::kBakeRootSlot;
                double const ratio = std::exp2(semitones / 12.0);
                *copy = request.patch;
                prepare_key_patch(*copy, semitones, ratio);
                rendering.clear();
                // The resampler consumes ratio input frames per output frame, so 96004 frames at
                // ratio 2 need 192008, plus 128 spare.
                unsigned long const rendered =
                    static_cast<unsigned long>(std::ceil(double(frames) * ratio)) + 128;
                // Dividing the tempo stretches the beats like the other times: at ratio 2, 120 BPM
                // renders at 60 and plays back at 120.
                if (!render || !render(*copy, request.patch.ideal_note, request.rate, request.tempo / ratio,
                                       rendered, rendering, stop, progress[d])) {
                    failed.store(true);
                    return;
                }
                keys[d] = std::make_shared<const std::vector<float>>(
                    dsp::resample_stereo(rendering, ratio, frames));
                progress[d].store(1.0f);
            }
        } catch (...) {
            // An exception leaving a helper thread would end the process, so it becomes a flag
            // that stops the others before their next key.
            failed.store(true);
        }
    };

    std::size_t const wanted =
        std::min<std::size_t>(bake_workers(std::thread::hardware_concurrency()), slots.size());
    std::vector<std::thread> helpers;
    try {
        // Reserving first means that adding a thread cannot fail by reallocating while threads are
        // running. The test keeps wanted - 1 from wrapping at zero.
        helpers.reserve(wanted > 0 ? wanted - 1 : 0);
        while (helpers.size() + 1 < wanted) helpers.emplace_back(work);
    } catch (...) {
        // Fewer helpers only make the bake slower; the calling thread renders whatever is left.
    }
    work();
    // The helpers use this function's locals by reference, so they must finish before it returns.
    for (std::thread& helper : helpers) helper.join();
    return !failed.load() && !stop.load();
}

void PitchBaker::publish(std::shared_ptr<const dsp::BakeAudio> audio, std::uint64_t token, bool failed) {
    auto record = std::make_unique<Publication>();
    record->token = token;
    record->audio = audio;
    record->failed = failed ? 1 : 0;
    std::vector<std::unique_ptr<Publication>> passed;
    {
        std::lock_guard<std::mutex> hold(mutex);
        latest = std::move(audio);
        record->serial = ++publish_count;
        publications.reserve(publications.size() + 1);
        Publication const* newest = record.get();
        publications.push_back(std::move(record));
        // The release store pairs with the acquire in take(), so a reader that gets the pointer
        // sees a complete record.
        current.store(newest, std::memory_order_release);
        // With serials 3, 4 and 5 and 4 last seen, 3 is released; 4 stays because the reader may
        // still be using it.
        std::uint64_t const taken = seen.load(std::memory_order_acquire);
        auto keep = std::stable_partition(publications.begin(), publications.end(),
                                          [taken](auto const& p) { return p->serial >= taken; });
        std::move(keep, publications.end(), std::back_inserter(passed));
        publications.erase(keep, publications.end());
    }
    // `passed` goes out of scope here, releasing the old bakes on this thread and outside the lock.
}

// The identity of a cache: the patch without its bake fields, then rate and tempo. The block and
// token are left out, so changing them alone keeps the rendered keys.
std::vector<std::uint8_t> PitchBaker::source_of(Request const& request) {
    auto copy = std::make_unique<Patch>(request.patch);
    clear_bake_fields(*copy);
    std::vector<std::uint8_t> bytes = write_patch(*copy);
    if (bytes.empty()) return bytes;
    append_float(bytes, request.rate);
    append_float(bytes, request.tempo);
    return bytes;
}

} // namespace velmorant::ui
