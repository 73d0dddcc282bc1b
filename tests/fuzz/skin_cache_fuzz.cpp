// Feeds arbitrary bytes to the skin cache reader: the cache files live in the user's folders, so
// anything may be there. The reader goes through a file, as it does in use; the checksum is
// resealed so that the fuzzer reaches the record walk rather than stopping at the first check.
// Seed: corpus/skin_cache/small.vmsk, a cache file of two sprites as the writer makes it.
#include "render/skin_cache.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant::ui;
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("velmorant-skin-cache-fuzz-" + std::to_string(::getpid()) + ".vmsk");
    std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() >= 16) {
        const std::uint64_t sum = block_hash(bytes.data(), bytes.size() - 8);
        for (int i = 0; i < 8; ++i) bytes[bytes.size() - 8 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    }
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The key the file claims, so the key check passes too.
    std::uint64_t key = 0;
    for (int i = 0; i < 8 && 8 + i < static_cast<int>(bytes.size()); ++i)
        key |= static_cast<std::uint64_t>(bytes[8 + i]) << (8 * i);
    std::map<std::string, Image, std::less<>> sprites;
    if (load_skin_cache(file, key, &sprites)) {
        if (sprites.size() > kSkinCacheMaxRecords) std::abort();
        for (const auto& [name, image] : sprites) {
            if (name.empty() || name.size() > kSkinCacheMaxName) std::abort();
            if (image.width < 1 || image.width > kSkinCacheMaxSide || image.height < 1 ||
                image.height > kSkinCacheMaxSide)
                std::abort();
            if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) std::abort();
        }
    } else if (!sprites.empty()) {
        std::abort();
    }
    return 0;
}
