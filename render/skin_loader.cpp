/*
 * Produces skins on one background thread and publishes the newest for drawing. request records
 * the wanted look in a shared State and wakes serve, which bakes or loads without holding the lock
 * and then swaps in the result; current hands out whatever is published. The mutex guards the
 * request, its pending flag, the published skin and the stop flag. Only the latest unserved
 * request is kept, so a burst of changes does not queue up bakes.
 */
#include "render/skin_loader.h"

#include "community/thread_reaper.h"
#include "render/skin_bake.h"
#include "render/skin_cache.h"
#include "render/skin_key.h"
#include "user/user_paths.h"

#include <pthread.h>
#include <system_error>

namespace velmorant::ui {
namespace {

// Window size counts here, unlike when sprites are lent, because the background pictures cover the
// whole window.
bool same_look(const Skin& skin, const SkinLoader::Request& request) {
    auto same = [](const Color& a, const Color& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    const ThemeSpec& held = skin.theme.spec;
    return same(held.background, request.spec.background) && same(held.primary, request.spec.primary) &&
           same(held.secondary, request.spec.secondary) && same(held.tertiary, request.spec.tertiary) &&
           held.auto_tertiary == request.spec.auto_tertiary && skin.scale == request.scale &&
           skin.size.width == request.size.width && skin.size.height == request.size.height;
}

} // namespace

std::shared_ptr<Skin> load_or_bake_skin(const ThemeSpec& spec, int scale, const std::filesystem::path& folder,
                                        bool* hit, Size size, const Skin* previous) {
    if (hit) *hit = false;
    // An empty folder means no caching: no key is computed and no file touched.
    if (folder.empty()) return bake_skin(spec, scale, size, previous);
    const std::uint64_t key = skin_key(spec, scale, size);
    const std::filesystem::path file = skin_cache_file(folder, key);
    std::map<std::string, Image, std::less<>> sprites;
    if (load_skin_cache(file, key, &sprites)) {
        if (hit) *hit = true;
        std::error_code ec;
        // Marks the file as just used, since pruning keeps the newest by write time. A failure
        // here is ignored and the loaded skin is still used.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ec);
        std::shared_ptr<Skin> skin = flat_skin(spec, scale, size);
        // The file holds only sprites; theme, scale and size come from the flat skin.
        skin->sprites = std::move(sprites);
        return skin;
    }
    std::shared_ptr<Skin> skin = bake_skin(spec, scale, size, previous);
    // A failed save only costs a new bake next time. Pruning follows a successful save, when the
    // new file is the one that may exceed the limits.
    if (save_skin_cache(file, key, *skin)) prune_skin_cache(folder, kSkinCacheMaxFiles, kSkinCacheMaxBytes);
    return skin;
}

// Owned jointly by the loader and its thread, so it lasts as long as either. The two functions are
// set before the thread exists and are not changed afterwards, so serve calls them without the
// lock.
struct SkinLoader::State {
    Produce produce;
    CacheFolder cache_folder;
    std::mutex mutex;
    std::condition_variable wake;
    Request wanted;
    bool pending = false;
    std::shared_ptr<Skin const> skin;
    bool stopping = false;
};

namespace {

void serve(SkinLoader::State& state) {
    pthread_setname_np(pthread_self(), "velm-skin");
    for (;;) {
        SkinLoader::Request taken;
        std::shared_ptr<Skin const> published;
        {
            std::unique_lock lock(state.mutex);
            // The condition covers a wake-up sent before the wait began. Stopping is tested first,
            // so a request still pending at shutdown is dropped.
            state.wake.wait(lock, [&] { return state.stopping || state.pending; });
            if (state.stopping) return;
            taken = state.wanted;
            // Cleared before the work starts, so a request arriving during a bake sets it again.
            // If B and then C arrive while A is baking, A is finished and C comes next; B is never
            // baked.
            state.pending = false;
            published = state.skin;
        }
        // An exception leaving the thread's function would end the whole program.
        try {
            const std::filesystem::path folder =
                taken.use_cache ? state.cache_folder() : std::filesystem::path{};
            if (published && same_look(*published, taken)) {
                // Already showing: at most make it cached. An existing file already holds this look
                // (the key covers it), and rewriting tens of MB on every settings save is waste.
                if (!folder.empty()) {
                    const std::uint64_t key = skin_key(taken.spec, taken.scale, taken.size);
                    const std::filesystem::path file = skin_cache_file(folder, key);
                    std::error_code ec;
                    if (!std::filesystem::exists(file, ec) && save_skin_cache(file, key, *published))
                        prune_skin_cache(folder, kSkinCacheMaxFiles, kSkinCacheMaxBytes);
                }
            } else {
                std::shared_ptr<Skin const> made =
                    state.produce(taken.spec, taken.scale, folder, nullptr, taken.size, published.get());
                // Lets go of the old skin before the new one is published, so the worker does not
                // keep its memory alive.
                published.reset();
                if (made) {
                    std::lock_guard lock(state.mutex);
                    // The skin it replaces goes with the last frame still drawing with it.
                    if (!state.stopping) state.skin = std::move(made);
                }
            }
        } catch (...) {
            // Memory running out mid-bake, for one: the published skin stays and the next request
            // is served as usual.
        }
    }
}

} // namespace

SkinLoader::SkinLoader() : SkinLoader(load_or_bake_skin, cache_dir) {}

SkinLoader::SkinLoader(Produce produce, CacheFolder cache_folder)
    : state(std::make_shared<State>()), exit(std::make_shared<community::ThreadExit>()) {
    state->produce = std::move(produce);
    state->cache_folder = std::move(cache_folder);
}

SkinLoader::~SkinLoader() {
    {
        std::lock_guard lock(state->mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        state->stopping = true;
        state->skin.reset();
    }
    state->wake.notify_one();
    community::retire_thread(std::move(worker), exit);
}

void SkinLoader::request(const ThemeSpec& spec, int scale, bool use_cache, Size size) {
    {
        std::lock_guard lock(state->mutex);
        state->wanted = Request{spec, scale, use_cache, size};
        state->pending = true;
        // The thread starts with the first request. If that fails, worker stays unjoinable and
        // pending stays set, so a later request tries again.
        if (!worker.joinable()) {
            try {
                // The thread captures shared pointers and not the loader, which may be destroyed
                // while a bake is still running.
                worker = std::thread([shared = state, done = exit] {
                    serve(*shared);
                    done->mark();
                });
            } catch (const std::system_error&) {
                // No thread to be had: the flat skin stays, and the next request tries again.
            }
        }
    }
    // Notified after the lock is released, so the woken thread can take the mutex at once.
    state->wake.notify_one();
}

// The returned pointer keeps its skin alive for the caller even if another is published meanwhile.
// It is null until the first skin has been made.
std::shared_ptr<Skin const> SkinLoader::current() const {
    std::lock_guard lock(state->mutex);
    return state->skin;
}

} // namespace velmorant::ui
