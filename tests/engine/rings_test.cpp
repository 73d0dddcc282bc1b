/*
 * Checks the edit ring, the note ring and the shared live state, single-threaded and under
 * contention. The ring tests push items that carry their own sequence number, then drain and
 * compare, so a lost, repeated or swapped item shows as a wrong number. The threaded tests assert
 * results that must hold under whatever interleaving occurs. The others fix the values of a new
 * LiveState and the round trip of a packed choice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/edit_ring.h"
#include "engine/live_state.h"
#include "engine/note_ring.h"

namespace velmorant {
namespace {

ui::Edit edit_with_index(int index) {
    ui::Edit edit;
    edit.kind = ui::kind_of(ui::EditKind::OscMember);
    edit.index = index;
    return edit;
}

std::vector<int> drain_indices(EditRing& ring) {
    std::vector<int> seen;
    ring.drain([&](ui::Edit const& edit) { seen.push_back(edit.index); });
    return seen;
}

TEST(EditRing, HoldsAtMost511AndTheNextWaitsForADrain) {
    auto ring = std::make_unique<EditRing>();
    for (int i = 0; i < 511; ++i) ASSERT_TRUE(ring->push(edit_with_index(i))) << i;
    // The refused edit is not stored: the drain below yields 0 to 510, and 511 appears only after
    // it is pushed again.
    EXPECT_FALSE(ring->push(edit_with_index(511)));

    std::vector<int> seen = drain_indices(*ring);
    ASSERT_EQ(seen.size(), 511u);
    for (int i = 0; i < 511; ++i) EXPECT_EQ(seen[i], i);

    EXPECT_TRUE(ring->push(edit_with_index(511)));
    EXPECT_EQ(drain_indices(*ring), std::vector<int>{511});
    EXPECT_TRUE(ring->empty());
}

TEST(EditRing, KeepsOrderAcrossTheWrap) {
    auto ring = std::make_unique<EditRing>();
    int next = 0;
    // Five rounds push 1500 edits through a ring that holds 511, so the positions must wrap; round
    // two, for example, carries indices 300 to 599.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 300; ++i) ASSERT_TRUE(ring->push(edit_with_index(next + i)));
        std::vector<int> seen = drain_indices(*ring);
        ASSERT_EQ(seen.size(), 300u);
        for (int i = 0; i < 300; ++i) EXPECT_EQ(seen[i], next + i);
        next += 300;
    }
    // The positions are stored wrapped, not as running totals, so they stay below the slot count
    // even after 1500 pushes.
    EXPECT_LT(ring->write.load(), kEditRingSlots);
    EXPECT_LT(ring->read.load(), kEditRingSlots);
}

TEST(NoteRing, SlotsStartAsMiddleCAndThe256thNoteIsDropped) {
    NoteRing ring;
    EXPECT_EQ(ring.slots[17].key, 60);
    EXPECT_EQ(ring.slots[17].on, 1);
    EXPECT_FLOAT_EQ(ring.slots[17].velocity, 0.8f);

    for (int i = 0; i < 255; ++i) ASSERT_TRUE(ring.push({i % 128, 1, 0.5f}));
    // If this note overwrote a queued one, the drain would meet key 1 out of turn or count
    // something other than 255.
    EXPECT_FALSE(ring.push({1, 0, 0.0f}));
    int drained = 0;
    ring.drain([&](NoteEvent const& note) {
        EXPECT_EQ(note.key, drained % 128);
        ++drained;
    });
    EXPECT_EQ(drained, 255);
}

// One editor thread pushes numbered notes as fast as the ring takes them while the reader drains
// in blocks: nothing is lost, duplicated or reordered.
TEST(RingConcurrency, EveryNotePushedArrivesOnceInOrder) {
    NoteRing ring;
    constexpr int kNotes = 200000;
    std::thread writer([&] {
        for (int i = 0; i < kNotes;) {
            // Key and velocity carry the same number, so a half-written note would not match
            // itself. Numbers below 200000 convert to float exactly.
            if (ring.push({i, static_cast<std::uint8_t>(i & 1), static_cast<float>(i)}))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    int expected = 0;
    bool in_order = true;
    while (expected < kNotes) {
        ring.drain([&](NoteEvent const& note) {
            in_order = in_order && note.key == expected && note.velocity == static_cast<float>(expected);
            ++expected;
        });
    }
    // The writer must have ended before the ring is checked for emptiness and goes out of scope.
    writer.join();
    EXPECT_TRUE(in_order);
    EXPECT_TRUE(ring.empty());
}

TEST(LiveStateConcurrency, ExactlyOneOfSimultaneousNoteOnsIsCaptured) {
    for (int round = 0; round < 50; ++round) {
        auto live = std::make_unique<ui::LiveState>();
        // A new LiveState holds -2 here, so the test arms it with -1, the value the exchanges
        // expect.
        live->captured_note.store(-1);
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int key = 40; key < 48; ++key) {
            threads.emplace_back([&, key] {
                // Each thread needs its own copy, because a failed exchange writes the value it
                // found into it.
                std::int32_t armed = -1;
                if (live->captured_note.compare_exchange_strong(armed, key)) ++winners;
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(winners.load(), 1);
        EXPECT_GE(live->captured_note.load(), 40);
    }
}

TEST(LiveState, StartsWithTheDocumentedValues) {
    auto live = std::make_unique<ui::LiveState>();
    EXPECT_EQ(live->captured_note.load(), -2);
    EXPECT_EQ(live->ab_switch_request.load(), -1);
    EXPECT_EQ(live->ab_copy_request.load(), -1);
    EXPECT_EQ(live->preview_tempo.load(), 150);
    EXPECT_EQ(ui::bake_draft_of(*live), (ui::BakeBlock{-1, 5, 5}));
    EXPECT_FLOAT_EQ(live->pitch_settings[0].load(), 40.0f);
    EXPECT_FLOAT_EQ(live->master_value.load(), 0.8f);
    for (auto const& position : live->sample_positions) EXPECT_FLOAT_EQ(position.load(), -1.0f);
    ASSERT_NE(live->scope_taps, nullptr);
    EXPECT_EQ(live->scope_taps[31].id, 0);
}

TEST(LiveState, FreezerChoiceKeepsBeatAndKeyTogether) {
    struct Case {
        float beat;
        std::int32_t key_plus_one;
    };
    // The beats are compared exactly, so packing must not round: 3.999f and a negative beat have
    // to come back unchanged.
    for (Case c : {Case{0.0f, 0}, Case{1.5f, 71}, Case{3.999f, 128}, Case{-0.25f, 1}}) {
        std::uint64_t const packed = ui::pack_freezer_choice(c.beat, c.key_plus_one);
        EXPECT_EQ(ui::freezer_choice_beat(packed), c.beat);
        EXPECT_EQ(ui::freezer_choice_key_plus_one(packed), c.key_plus_one);
    }
}

} // namespace
} // namespace velmorant
