// The skin loader with an injected producer and latches (no sleeps): coalescing requests, the
// same look costing no bake, caching the published look once, a throwing bake keeping the old
// skin, and destruction idle and mid-bake. Then load-or-bake for real in a temporary cache root.
#include "render/skin_loader.h"

#include "render/skin_cache.h"
#include "render/skin_key.h"
#include "tests/host/thread_count.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

// A producer that records each look it is asked for (by width), can hold a bake until released,
// and throws for width 666.
struct Fake {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> widths;
    int finished = 0;
    bool hold = false;
    bool holding = false;

    SkinLoader::Produce produce() {
        return [this](const ThemeSpec& spec, int scale, const fs::path&, bool*, Size size, const Skin*) {
            std::unique_lock lock(mutex);
            widths.push_back(size.width);
            holding = true;
            changed.notify_all();
            changed.wait(lock, [this] { return !hold; });
            holding = false;
            ++finished;
            changed.notify_all();
            if (size.width == 666) throw std::runtime_error("out of memory");
            std::shared_ptr<Skin> skin = flat_skin(spec, scale, size);
            skin->sprites["thumb/n"] = Image{1, 1, {0xFF112233u}};
            return skin;
        };
    }
    void wait_finished(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished >= count; });
    }
    void wait_holding() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    void set_hold(bool on) {
        std::lock_guard lock(mutex);
        hold = on;
        changed.notify_all();
    }
    // The cache folder of the test; each call marks a request with use_cache as taken.
    int taken = 0;
    SkinLoader::CacheFolder folder(fs::path path) {
        return [this, path] {
            std::lock_guard lock(mutex);
            ++taken;
            changed.notify_all();
            return path;
        };
    }
    void wait_taken(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return taken >= count; });
    }
    std::vector<int> seen() {
        std::lock_guard lock(mutex);
        return widths;
    }
};

const ThemeSpec kSpec{};

// The producer has returned before the loader publishes; wait for the publication itself.
std::shared_ptr<Skin const> published_width(const SkinLoader& loader, int width) {
    for (;;) {
        std::shared_ptr<Skin const> skin = loader.current();
        if (skin && skin->size.width == width) return skin;
        std::this_thread::yield();
    }
}

TEST(SkinLoaderConcurrency, NewestRequestWinsAndTheSameLookCostsNothing) {
    Fake fake;
    // An empty cache root: requests with use_cache are served as without it, and the folder call
    // tells the test when the worker took one.
    SkinLoader loader(fake.produce(), fake.folder(fs::path{}));
    EXPECT_EQ(loader.current(), nullptr);
    fake.set_hold(true);
    loader.request(kSpec, 100, false, Size{1000, 700});
    fake.wait_holding();
    // Two requests while the worker bakes: only the second is produced afterwards.
    loader.request(kSpec, 100, false, Size{1100, 700});
    loader.request(kSpec, 100, false, Size{1200, 700});
    fake.set_hold(false);
    fake.wait_finished(2);
    loader.request(kSpec, 100, true, Size{1200, 700}); // the published look: no bake
    fake.wait_taken(1);
    loader.request(kSpec, 100, false, Size{1300, 700});
    fake.wait_finished(3);
    EXPECT_EQ(fake.seen(), (std::vector<int>{1000, 1200, 1300}));
    EXPECT_EQ(published_width(loader, 1300)->size.width, 1300);
}

TEST(SkinLoaderConcurrency, SameLookWithTheCacheIsSavedOnceAndNotRewritten) {
    Fake fake;
    test::TempDir folder;
    SkinLoader loader(fake.produce(), fake.folder(folder.path()));
    loader.request(kSpec, 100, false, Size{1200, 800});
    const std::shared_ptr<Skin const> published = published_width(loader, 1200);
    ASSERT_NE(published, nullptr);
    const std::uint64_t key = skin_key(kSpec, 100, Size{1200, 800});
    const fs::path file = skin_cache_file(folder.path(), key);

    // With the cache, the published look is written without baking; the next request with the
    // cache waits for the worker to come back, so the write has finished.
    loader.request(kSpec, 100, true, Size{1200, 800});
    fake.wait_taken(1);
    loader.request(kSpec, 100, true, Size{1200, 800});
    fake.wait_taken(2);
    ASSERT_TRUE(fs::exists(file));
    std::map<std::string, Image, std::less<>> sprites;
    ASSERT_TRUE(load_skin_cache(file, key, &sprites));
    EXPECT_EQ(sprites.size(), 1u);

    // Once the file exists the same request leaves it as it is.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(file, old);
    loader.request(kSpec, 100, true, Size{1200, 800});
    fake.wait_taken(3);
    loader.request(kSpec, 100, false, Size{900, 800});
    fake.wait_finished(2);
    EXPECT_EQ(fs::last_write_time(file), old);
    EXPECT_EQ(fake.seen(), (std::vector<int>{1200, 900}));
}

TEST(SkinLoaderConcurrency, AThrowingBakeKeepsTheOldSkin) {
    Fake fake;
    SkinLoader loader(fake.produce(), [] { return fs::path{}; });
    loader.request(kSpec, 100, false, Size{1000, 700});
    const std::shared_ptr<Skin const> first = published_width(loader, 1000);
    fake.set_hold(true);
    loader.request(kSpec, 100, false, Size{666, 700});
    fake.wait_holding();
    EXPECT_EQ(loader.current(), first);
    fake.set_hold(false);
    fake.wait_finished(2);
    // Nothing is published for the throwing request; the next one is served as usual.
    EXPECT_EQ(loader.current(), first);
    loader.request(kSpec, 125, false, Size{1000, 700});
    while (loader.current()->scale != 125) std::this_thread::yield();
    EXPECT_EQ(fake.seen(), (std::vector<int>{1000, 666, 1000}));
}

TEST(SkinLoaderConcurrency, StartsNoThreadUntilAskedAndDestroysMidBakeWithoutWaiting) {
    test::start_and_reap_one_thread();
    const int before = test::thread_count();
    { SkinLoader idle; }
    EXPECT_EQ(test::thread_count(), before) << "a loader never asked starts no thread";
    Fake fake;
    {
        SkinLoader unused(fake.produce(), [] { return fs::path{}; });
        EXPECT_EQ(test::thread_count(), before);
    }
    auto loader = std::make_unique<SkinLoader>(fake.produce(), [] { return fs::path{}; });
    fake.set_hold(true);
    loader->request(kSpec, 100, false, Size{1000, 700});
    EXPECT_EQ(test::thread_count(), before + 1);
    fake.wait_holding();
    // The bake is held: a destructor that waited for it would never return.
    loader.reset();
    {
        std::lock_guard lock(fake.mutex);
        EXPECT_EQ(fake.finished, 0);
    }
    fake.set_hold(false);
    fake.wait_finished(1);
    // The worker ran its bake to the end on its own, then ended.
    EXPECT_EQ(test::thread_count_settling_at(before), before);
    EXPECT_EQ(fake.seen(), std::vector<int>{1000});
}

TEST(LoadOrBakeSkin, ASecondLoadOfTheSameLookComesFromTheCache) {
    test::TempDir folder;
    const Size size{1200, 800};
    bool hit = true;
    const std::shared_ptr<Skin> baked = load_or_bake_skin(kSpec, 100, folder.path(), &hit, size, nullptr);
    EXPECT_FALSE(hit);
    const fs::path file = skin_cache_file(folder.path(), skin_key(kSpec, 100, size));
    ASSERT_TRUE(fs::exists(file));
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(file, old);

    const std::shared_ptr<Skin> loaded = load_or_bake_skin(kSpec, 100, folder.path(), &hit, size, nullptr);
    EXPECT_TRUE(hit);
    EXPECT_GT(fs::last_write_time(file), old);
    EXPECT_NE(loaded->serial, baked->serial);
    EXPECT_EQ(loaded->scale, 100);
    ASSERT_EQ(loaded->sprites.size(), baked->sprites.size());
    for (const auto& [name, image] : baked->sprites) {
        const auto it = loaded->sprites.find(name);
        ASSERT_NE(it, loaded->sprites.end()) << name;
        EXPECT_EQ(it->second.pixels, image.pixels) << name;
    }
    // No cache folder: baked, nothing written.
    const std::shared_ptr<Skin> uncached =
        load_or_bake_skin(kSpec, 100, fs::path{}, &hit, Size{1300, 800}, nullptr);
    EXPECT_FALSE(hit);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace velmorant::ui
