// The time-ordered list of one audio block's key and pitch-bend events (at most 256), gathered
// from the host, the note ring, the sound preview and the bend points. Audio thread only: it
// allocates, locks and calls the system nowhere.
#pragma once

#include <array>
#include <cstdint>

namespace velmorant {

inline constexpr int kMaxBlockEvents = 256;

struct BlockEvent {
    enum Kind : std::uint8_t { kNote = 0, kBend = 1 };
    std::uint8_t kind = kNote;
    std::int32_t offset = 0; // sample offset within the block
    std::uint8_t on = 0;     // note-on 1, note-off 0
    std::int32_t key = 0;
    float velocity = 0.0f; // 0..1
    float tuning = 0.0f;   // cents
    float bend = 0.0f;     // 0..1, bend points only
};

struct BendPoint {
    std::int32_t offset = 0;
    double value = 0.5;
};

class BlockEvents {
public:
    void clear() { count_ = 0; }
    bool full() const { return count_ >= kMaxBlockEvents; }
    int size() const { return count_; }
    BlockEvent const& operator[](int i) const { return items_[i]; }

    // False (and nothing stored) when the list is full.
    bool add(BlockEvent const& event);

    // Orders by sample offset; events at one offset keep the order they were added in.
    void sort_by_offset();

private:
    std::array<BlockEvent, kMaxBlockEvents> items_{};
    std::array<BlockEvent, kMaxBlockEvents> scratch_{};
    int count_ = 0;
};

} // namespace velmorant
