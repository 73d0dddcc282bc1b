// Content compiled into the module: the factory preset library and the wavetable pack. Constant
// data, generated at build time from the readable sources under assets/.
#pragma once

#include <cstddef>

namespace velmorant {

namespace ui {

// A run of one embedded file's bytes; every chunk but the last of a file holds kAssetChunkBytes.
struct AssetChunk {
    const unsigned char* data;
    std::size_t size;
};

// One embedded file: its path relative to the factory preset folder ('/'-separated) and its bytes.
struct FactoryAsset {
    const char* path;
    const AssetChunk* chunks;
    std::size_t count;
};

inline constexpr std::size_t kAssetChunkBytes = 8192;

// The factory library's files and their number.
const FactoryAsset* factory_assets(std::size_t& count);

} // namespace ui

// The wavetable pack "wavetables-v1.bin" as built into the module.
const void* embedded_wavetables(std::size_t& size);

} // namespace velmorant
