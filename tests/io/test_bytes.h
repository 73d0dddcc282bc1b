// Byte builder for hand-made fixtures. It is written from the stored layouts alone and shares nothing
// with the writers under test, so a fault in a writer cannot hide in its own fixtures.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmorant::test {

struct Bytes {
    std::vector<std::uint8_t> data;

    Bytes& u8(std::uint8_t value) {
        data.push_back(value);
        return *this;
    }
    Bytes& le32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<std::uint8_t>(value >> shift));
        return *this;
    }
    Bytes& i32(std::int32_t value) { return le32(static_cast<std::uint32_t>(value)); }
    Bytes& f32(float value) { return le32(std::bit_cast<std::uint32_t>(value)); }
    Bytes& be32(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            data.push_back(static_cast<std::uint8_t>(value >> shift));
        return *this;
    }
    // Characters in reading order, as the preset file stores its magics.
    Bytes& chars(std::string_view text) {
        data.insert(data.end(), text.begin(), text.end());
        return *this;
    }
    // A blob tag: the four characters as a multi-character constant, stored little-endian, so the
    // characters land reversed ("MOD1" becomes "1DOM").
    Bytes& tag(std::string_view four) {
        for (auto it = four.rbegin(); it != four.rend(); ++it) data.push_back(static_cast<std::uint8_t>(*it));
        return *this;
    }
    Bytes& zeros(std::size_t count) {
        data.insert(data.end(), count, 0);
        return *this;
    }
    Bytes& append(std::vector<std::uint8_t> const& more) {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    Bytes& append(Bytes const& more) { return append(more.data); }
    std::size_t size() const { return data.size(); }
};

} // namespace velmorant::test
