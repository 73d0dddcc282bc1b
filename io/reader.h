// Bounded little-endian read cursor over bytes that the caller owns and keeps alive.
// A read past the end marks the cursor failed and leaves both the value and the position alone; the
// flag is sticky, yet later reads still run, so a whole run of reads can be judged once at its end.
#pragma once

#include <bit>
#include <cstdint>

#include "io/byte_order.h"

namespace velmorant::ui::io {

struct Reader {
    std::uint8_t const* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    bool failed = false;

    Reader() = default;
    Reader(std::uint8_t const* bytes, std::uint64_t count) : data(bytes), size(count) {}

    std::uint64_t remaining() const { return pos < size ? size - pos : 0; }
    bool at_end() const { return pos >= size; }

    bool get(std::int32_t& value) {
        std::uint32_t bits = 0;
        if (!get_bits(bits)) return false;
        value = static_cast<std::int32_t>(bits);
        return true;
    }

    bool get(float& value) {
        std::uint32_t bits = 0;
        if (!get_bits(bits)) return false;
        value = std::bit_cast<float>(bits);
        return true;
    }

    // A flag byte: any non-zero byte reads as 1, so a stored flag is always 0 or 1.
    bool get(std::uint8_t& value) {
        if (remaining() < 1) {
            failed = true;
            return false;
        }
        value = data[pos] != 0 ? 1 : 0;
        pos += 1;
        return true;
    }

    // Moves past bytes without reading them; fails like a read when fewer remain.
    bool skip(std::uint64_t count) {
        if (remaining() < count) {
            failed = true;
            return false;
        }
        pos += count;
        return true;
    }

    // The next 32-bit value without moving or touching the failed flag; 0 when fewer than 4 bytes remain.
    std::int32_t peek() const {
        Reader copy = *this;
        std::int32_t value = 0;
        copy.get(value);
        return value;
    }

private:
    bool get_bits(std::uint32_t& bits) {
        if (remaining() < 4) {
            failed = true;
            return false;
        }
        bits = load_le32(data + pos);
        pos += 4;
        return true;
    }
};

} // namespace velmorant::ui::io
