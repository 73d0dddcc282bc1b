// The editor's source of baked skins. The editor thread says which look it wants and takes, every
// frame, whatever skin was published last; one worker thread per loader, started by the first
// request, loads the look from the skin cache or bakes it (then saves and prunes the cache). Newest
// request wins: requests that pile up during a bake coalesce into one more.
#pragma once

#include "render/skin.h"
#include "render/theme_spec.h"
#include "widgets/geometry.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velmorant::community {
class ThreadExit;
}

namespace velmorant::ui {

// From the cache file of the look in `folder` when one is valid (its mtime is touched so pruning
// counts it as new), else baked and saved. An empty folder bakes without the cache. `hit`, when
// given, says whether the cache served it. Exceptions from the bake leave through here.
std::shared_ptr<Skin> load_or_bake_skin(const ThemeSpec& spec, int scale, const std::filesystem::path& folder,
                                        bool* hit, Size size, const Skin* previous);

class SkinLoader {
public:
    struct Request {
        ThemeSpec spec;
        int scale = 100;
        bool use_cache = false;
        Size size;
    };
    // What the worker produces a skin with (load_or_bake_skin's arguments), and where the cache
    // lives (cache_dir; an empty path means no cache). Tests inject both. A bake may outlive the
    // loader, so both must own whatever they touch.
    using Produce = std::function<std::shared_ptr<Skin>(const ThemeSpec&, int, const std::filesystem::path&,
                                                        bool*, Size, const Skin*)>;
    using CacheFolder = std::function<std::filesystem::path()>;

    SkinLoader();
    SkinLoader(Produce produce, CacheFolder cache_folder);
    // Never waits for a bake in progress: the worker finishes it on its own thread, publishes
    // nothing and ends (joined by the process-wide reaper). A request not yet taken is dropped.
    ~SkinLoader();
    SkinLoader(const SkinLoader&) = delete;
    SkinLoader& operator=(const SkinLoader&) = delete;

    // Editor thread (or the host's before the editor thread starts); holds the mutex only for a
    // copy, and starts the worker the first time.
    void request(const ThemeSpec& spec, int scale, bool use_cache, Size size);
    // The newest published skin; null until the first.
    std::shared_ptr<Skin const> current() const;

    // What the worker shares with the loader; it may outlive the loader.
    struct State;

private:
    std::shared_ptr<State> state;
    std::shared_ptr<community::ThreadExit> exit;
    std::thread worker;
};

} // namespace velmorant::ui
