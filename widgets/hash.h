// The redraw accumulator: 64-bit FNV-1a over bytes, started at the project's own seed, with one
// feeder per kind of value a widget describes its picture with. Header-only and cairo-free, so the
// skin key, the asset fingerprint and the caches share one seed with the widgets.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velmorant::ui {

// Not the usual FNV-64 offset basis 0xcbf29ce484222325: keys made here never collide by accident
// with plain FNV values made elsewhere.
inline constexpr std::uint64_t kHashSeed = 0x14650fb0739d0383ull;
inline constexpr std::uint64_t kHashPrime = 0x100000001b3ull;

// Every value goes in as little-endian bytes, so a hash is the same on every machine and run.
// Feeding never allocates.
struct Hash {
    std::uint64_t value = kHashSeed;

    void byte(std::uint8_t b) { value = (value ^ b) * kHashPrime; }

    void bytes(const void* data, std::size_t count) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < count; ++i) byte(p[i]);
    }

    // A bool or a one-byte enumeration: one byte.
    void flag(bool on) { byte(on ? 1 : 0); }

    // An int: its 4 bytes, lowest first.
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }

    // A 64-bit value (a count, a pointer value, a previous hash): 8 bytes, lowest first.
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    // A double fed exactly: the 8 bytes of its IEEE-754 pattern.
    void exact(double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u64(bits);
    }

    // A displayed double: value × scale truncated toward zero, fed as an int. So an animation that
    // moves below the visible resolution does not redraw. The resolutions in use are below.
    // Products beyond the int range feed the nearest end of it and NaN feeds 0, so no input is
    // undefined behaviour.
    void at(double v, double scale) {
        const double scaled = v * scale;
        std::int32_t whole = 0;
        if (scaled >= 2147483647.0)
            whole = INT32_MAX;
        else if (scaled <= -2147483648.0)
            whole = INT32_MIN;
        else if (scaled == scaled)
            whole = static_cast<std::int32_t>(scaled);
        i32(whole);
    }

    // A string: its bytes, then its length as 8 bytes, so "ab" + "c" and "a" + "bc" differ.
    void text(std::string_view s) {
        bytes(s.data(), s.size());
        u64(s.size());
    }

private:
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
};

// Resolutions for Hash::at.
inline constexpr double kHoverResolution = 512;   // hover amounts
inline constexpr double kDrawnResolution = 4096;  // eased values drawn by knobs and sliders
inline constexpr double kLiveResolution = 1000;   // live values from the engine
inline constexpr double kRefusalResolution = 100; // a number field's refusal flash

} // namespace velmorant::ui
