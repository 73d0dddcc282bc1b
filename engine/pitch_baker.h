// The pitch baker: renders the patch in the background at every key of its bake block and hands
// the finished `dsp::BakeAudio` to the audio thread, so that those keys play recorded audio.
//
// Threads: the audio thread posts requests (`post`, by try-lock in real-time processing), waits for
// them in offline processing (`wait_until_made`) and takes the newest bake without a lock (`take`);
// the worker (`run`, `make`, `publish`) makes a request 150 ms after the last new one, or at once
// when an offline block waits; a request whose bake failed is tried again after a back-off that
// doubles from 300 ms to 5 s while the same request keeps failing (an offline block waiting in the
// back-off hears of the failure at once); `render_slots` spreads the missing keys over a small pool
// of render threads; the editor thread asks for the finished bake (`snapshot`).
//
// Finished bakes travel as serial-numbered publications: the worker frees a publication only when
// its serial is below the one the audio thread last took, so the audio thread never reads a freed
// record and no bake is released on the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/bake_audio.h"
#include "model/patch.h"

namespace velmorant::ui {

// Renders `frames` stereo frames of `patch` playing `note` at `tempo` BPM into `out` (interleaved);
// true when `out` holds them. `cancel` stops it early; `progress` goes from 0 towards 1.
using BakeRenderFunction = std::function<bool(Patch const& patch, int note, double rate, double tempo,
                                              unsigned long frames, std::vector<float>& out,
                                              std::atomic<bool> const& cancel, std::atomic<float>& progress)>;

// Render threads for a machine with `hardware_threads` threads, the calling one included: half of
// them, at most 6, so that the host keeps the other half.
int bake_workers(unsigned hardware_threads);

// Receives one line for the diagnostic log, on the worker thread.
using BakeLogFunction = std::function<void(char const* line)>;

// Frames of one baked key: four beats at `tempo` and 4 spare frames for the interpolation.
unsigned long bake_key_frames(double rate, double tempo);

class PitchBaker {
public:
    struct Request {
        Patch patch{};
        BakeBlock block{};
        double rate = 0.0;
        double tempo = 0.0;      // BPM
        std::uint64_t token = 0; // the engine's bake token when posted
        std::uint8_t valid = 0;  // 0 drops the bake
    };

    struct Publication {
        std::uint64_t serial = 0;
        std::uint64_t token = 0;
        std::shared_ptr<const dsp::BakeAudio> audio; // empty for a dropped or failed bake
        // The bake could not be made: the engine posts its request again.
        std::uint8_t failed = 0;
    };

    PitchBaker() = default;
    ~PitchBaker();
    PitchBaker(PitchBaker const&) = delete;
    PitchBaker& operator=(PitchBaker const&) = delete;

    // Starts the worker with `render_function` unless one runs already; false when the thread cannot
    // be started. `log_line` hears of the first failure of a run of failed bakes.
    bool start(BakeRenderFunction render_function, BakeLogFunction log_line = {});
    // Sets `stop`, wakes the worker and every waiter, joins the worker and clears `busy`.
    void stop_worker();
    bool running() const { return worker_running.load(std::memory_order_acquire); }

    // ---- audio thread ----
    // Copies the request into `slot` and counts it. Real time (`blocking` false) only try-locks and
    // returns false when the lock is busy; nothing is allocated either way.
    bool post(Patch const& patch, BakeBlock block, double rate, double tempo, std::uint64_t token, bool valid,
              bool blocking);
    // Offline processing: returns when the newest request is made (at once without a worker).
    void wait_until_made();
    // The newest publication, marked as taken; null before the first one. Lock-free.
    Publication const* take();

    // ---- editor thread ----
    // The finished bake of exactly this patch and block, or empty.
    std::shared_ptr<const dsp::BakeAudio> snapshot(Patch const& patch, BakeBlock const& block);

    // ---- worker ----
    void run();
    // False when it published a failed bake.
    bool make(Request const& request);
    bool render_slots(Request const& request, std::vector<int> const& slots);
    void publish(std::shared_ptr<const dsp::BakeAudio> audio, std::uint64_t token, bool failed = false);
    // The stored form of the patch without its freeze keys and bake block, then the rate and tempo:
    // equal sources render equal keys. Empty when memory runs out.
    static std::vector<std::uint8_t> source_of(Request const& request);

    BakeRenderFunction render;
    BakeLogFunction log;
    std::thread worker;
    std::mutex mutex; // guards slot, posted, finished, waiters, latest and publications
    std::condition_variable wake;
    std::condition_variable done;
    std::atomic<bool> stop{false};
    std::atomic<bool> worker_running{false};

    Request slot{};
    std::uint64_t posted = 0;
    std::uint64_t finished = 0;
    std::int32_t waiters = 0;
    std::shared_ptr<const dsp::BakeAudio> latest;

    // Worker only: the source the cached keys were rendered from, and the keys.
    std::vector<std::uint8_t> source;
    std::array<std::shared_ptr<const std::vector<float>>, dsp::kBakeSlots> keys{};

    std::vector<std::unique_ptr<Publication>> publications;
    std::uint64_t publish_count = 0;
    // Written by the worker with release order, read by the audio thread with acquire order.
    std::atomic<Publication const*> current{nullptr};
    // Written by the audio thread with release order after it took `current`.
    std::atomic<std::uint64_t> seen{0};

    std::atomic<std::uint8_t> busy{0};
    std::array<std::atomic<float>, dsp::kBakeSlots> progress{};

private:
    void prepare_progress(Request const& request);
    // The back-off after a failed bake (worker only).
    bool retries_failed(Request const& request) const;
    void note_outcome(Request const& request, bool made);

    std::unique_ptr<Request> failed_; // the request whose bake failed last, or none
    std::chrono::steady_clock::duration retry_wait_{};
    std::chrono::steady_clock::time_point retry_at_{};
    bool failing_ = false; // no bake was made since the last failure was logged
};

} // namespace velmorant::ui

namespace velmorant {

// What the engine last posted to its baker (audio thread only).
struct BakePost {
    std::uint8_t posted = 0; // the last posted request was valid
    ui::BakeBlock block{};
    double rate = 0.0;
    double tempo = 0.0;
    std::uint64_t failure_seen = 0; // serial of the last failed publication acted on
};

} // namespace velmorant
