/*
 * Checks the effect of applying one edit to a patch, first with a table of hand-written cases and
 * then with random edits. A case prepares a patch from base_patch(), copies it, writes the wanted
 * change into the copy and compares the two after apply_edit(), so a stray change elsewhere in the
 * patch also fails. The same table is run again under an allocation counter. The random part feeds
 * partly invalid edits to two patches, runs expect_invariants() after each edit and compares the
 * bytes at the end. Edit kinds are plain numbers, and the case labels start with them.
 */
#include "model/apply_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/bake_block.h"
#include "model/default_patch.h"
#include "model/make_module.h"
#include "model/routes.h"
#include "tests/model/builders.h"
#include "tests/support/alloc_guard.h"

namespace velmorant::ui {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using test::route;

// Rack indexes of the default rack's modules, by id.
constexpr int kMainEqAt = 0;  // id 1
constexpr int kShaperAt = 1;  // id 3
constexpr int kFlangerAt = 2; // id 4
// Edits name modules by id, but the expectations index rack.modules, hence these positions. Index
// 11 is the last of the twelve default modules.
constexpr int kGateAt = 11;   // id 2

// A patch with one oscillator of each kind, the default rack, an explicit modulator list with a
// macro (11), a freeze key and a few routes.
Patch base_patch() {
    Patch p = legacy::effects_init_patch();
    p.rack = init_rack();
    const OscKind kinds[] = {OscKind::Sub, OscKind::Blend, OscKind::Wavetable, OscKind::Sampler};
    // Slot numbers follow the kinds array: 0 SUB, 1 BLEND, 2 WAVETABLE, 3 SAMPLER. Slots 4 to 7
    // stay empty for the add and refusal cases.
    for (int slot = 0; slot < 4; ++slot) {
        Oscillator& osc = p.oscillators[slot];
        osc.kind = kinds[slot];
        osc.on = 1;
        osc.level = 0.5f;
        osc.high_cut = 20000.0f;
        p.osc_order.items[slot] = slot;
    }
    p.osc_order.count = 4;
    // Wave 4 is one of the two BLEND waves, 4 and 5, that may carry a blend, so 0.7 is a legal
    // start.
    p.oscillators[1].wave = 4;
    p.oscillators[1].blend = 0.7f;
    std::strcpy(p.oscillators[3].sample, "kicks/one.wav");
    p.oscillators[3].sample_length = 0.4f;
    // Listing 0 to 11 leaves 12 as the lowest free modulator, and 14 and 15 as unlisted ones for
    // the refusal cases.
    p.mod_order.count = 12;
    for (int i = 0; i < 12; ++i) p.mod_order.items[i] = i;
    p.mod_is_macro[11] = 1;
    p.mod_mode[11] = 1;
    p.ideal_note = 60;
    p.freeze_keys[0] = {70, 1.0f};
    // The cases refer to these rows by number. Row 0 leaves from modulator 0, rows 1 and 3 from
    // macro 11, and row 2 from modulator 3; a route put in between would shift what they expect.
    test::add_route(p, route(0, osc_target(0, 0)));
    test::add_route(p, route(11, module_target(4, 0)));
    test::add_route(p, route(3, module_target(1, 0)));
    test::add_route(p, route(11, osc_target(2, 7)));
    return p;
}

// Payload members that a case needs beyond these four are set on the result; the rest keep the
// defaults of Edit.
Edit edit_of(uint8_t kind, int32_t index = 0, int32_t sub = 0, float value = 0.0f) {
    Edit e;
    e.kind = kind;
    e.index = index;
    e.sub = sub;
    e.value = value;
    return e;
}

// at must be a used row. The freed last row is reset because the comparison covers the whole
// patch, unused rows included. To remove two rows, take the higher one first, or the lower removal
// shifts it.
void remove_route_at(Patch& p, int at) {
    for (int i = at; i + 1 < p.routes.count; ++i) p.routes.items[i] = p.routes.items[i + 1];
    p.routes.items[--p.routes.count] = RouteData{};
}

// What edit 20 leaves in the empty `slot`: a switched-on oscillator of `kind` with the new
// oscillator's filter and envelope, listed last in the order. The caller adds what differs by kind.
Oscillator& added_oscillator(Patch& p, int slot, OscKind kind, float level) {
    // Members not set here keep what the slot held, so the slot must be empty beforehand. The
    // order list must also have room for one more entry.
    Oscillator& osc = p.oscillators[slot];
    osc.kind = kind;
    osc.on = 1;
    osc.level = level;
    osc.high_cut = 20000.0f;
    osc.attack = 10.0f;
    osc.decay = 350.0f;
    osc.sustain = 0.7f;
    osc.release = 450.0f;
    p.osc_order.items[p.osc_order.count++] = slot;
    return osc;
}

// setup changes the starting patch and may be left empty. expect is applied to a copy made after
// setup, so it states just what the edit itself changes.
struct EditCase {
    std::string what;
    std::function<Edit()> make;
    std::function<void(Patch&)> expect; // the change the edit must make to the starting patch
    std::function<void(Patch&)> setup = {};
};

const auto kNothing = [](Patch&) {};

// Builds the table used by two tests. A kind below kEditKinds without an entry here makes the
// check at the end of EachKindMakesExactlyItsChange fail, so a new kind needs a case.
std::vector<EditCase> edit_cases() {
    std::vector<EditCase> c;
    // 0: module parameters
    c.push_back({"0 stores an unclamped value", [] { return edit_of(0, 4, 0, 1e6f); },
                 [](Patch& p) { p.rack.modules[kFlangerAt].params[0] = 1e6f; }});
    c.push_back({"0 unknown module", [] { return edit_of(0, 99, 0, 1.0f); }, kNothing});
    c.push_back({"0 parameter past the count", [] { return edit_of(0, 4, 3, 1.0f); }, kNothing});
    c.push_back({"0 non-finite value", [] { return edit_of(0, 4, 0, kNaN); }, kNothing});
    // 1: EQ band
    c.push_back({"1 stores the sanitised band whole",
                 [] {
                     // NaN in freq becomes 1000 and gain 200 is limited to 120, while type 5 and q
                     // 2 pass through. One bad member does not refuse the band.
                     Edit e = edit_of(1, 1, 3);
                     e.band.on = 1;
                     e.band.type = 5;
                     e.band.freq = kNaN;
                     e.band.gain = 200.0f;
                     e.band.q = 2.0f;
                     return e;
                 },
                 [](Patch& p) {
                     // Starts from a default band and not from the old one, since the edit
                     // overwrites the whole band.
                     BandData b;
                     b.on = 1;
                     b.type = 5;
                     b.freq = 1000.0f;
                     b.gain = 120.0f;
                     b.q = 2.0f;
                     p.rack.modules[kMainEqAt].bands[3] = b;
                 }});
    c.push_back({"1 not an EQ", [] { return edit_of(1, 4, 0); }, kNothing});
    c.push_back({"1 band 16", [] { return edit_of(1, 1, 16); }, kNothing});
    // 2: enable
    c.push_back({"2 switches a module on", [] { return edit_of(2, 2, 0, 0.8f); },
                 [](Patch& p) { p.rack.modules[kGateAt].enabled = 1; }});
    // NaN is not refused here as it is for a parameter: it counts as off.
    c.push_back({"2 NaN switches off", [] { return edit_of(2, 1, 0, kNaN); },
                 [](Patch& p) { p.rack.modules[kMainEqAt].enabled = 0; }});
    // 3: shaper curve
    c.push_back({"3 stores the sanitised curve",
                 [] {
                     // x must not fall from point to point, so 0.4 after 0.6 is raised to 0.6. y
                     // is limited to 1, which turns 2 into 1.
                     Edit e = edit_of(3, 3);
                     e.shaper.count = 3;
                     e.shaper.x = {0.0f, 0.6f, 0.4f};
                     e.shaper.y = {0.0f, 2.0f, 0.5f};
                     return e;
                 },
                 [](Patch& p) {
                     ShaperData s;
                     s.count = 3;
                     s.x = {0.0f, 0.6f, 0.6f};
                     s.y = {0.0f, 1.0f, 0.5f};
                     p.rack.modules[kShaperAt].shaper = s;
                 }});
    c.push_back({"3 not a waveshaper", [] { return edit_of(3, 1); }, kNothing});
    // 4: shape
    c.push_back({"4 stores a sanitised shape",
                 [] {
                     // The second value, NaN, becomes 0.5. In the next point 0.1 is raised to the
                     // 0.3 before it, 5 is limited to 1 and the out-of-range 7 becomes 0.
                     Edit e = edit_of(4, 5);
                     e.shape.on = 1;
                     e.shape.count = 2;
                     e.shape.points[0] = {0.3f, kNaN, 0.0f, 2};
                     e.shape.points[1] = {0.1f, 0.8f, 5.0f, 7};
                     return e;
                 },
                 [](Patch& p) {
                     // Changes the envelope in place because loop and length stay as they were.
                     // Points past the count get 1.0 and the last used point's second value, 0.8.
                     EnvData& env = p.envelopes[5];
                     env.on = 1;
                     env.count = 2;
                     env.points[0] = {0.3f, 0.5f, 0.0f, 2};
                     env.points[1] = {0.3f, 0.8f, 1.0f, 0};
                     for (int i = 2; i < kEnvPoints; ++i) env.points[i] = {1.0f, 0.8f, 0.0f, 0};
                 }});
    c.push_back({"4 modulator 19", [] { return edit_of(4, 19); }, kNothing});
    // 5: length
    c.push_back({"5 clamps the length", [] { return edit_of(5, 2, 0, 9.0f); },
                 [](Patch& p) { p.envelopes[2].length = 4.0f; }});
    c.push_back({"5 non-finite", [] { return edit_of(5, 2, 0, kInf); }, kNothing});
    // 6: link set
    c.push_back({"6 replaces a modulator's links",
                 [] {
                     // The source 3 in the payload is ignored: the link is stored with the edit's
                     // index, 11. It takes over row 1, the modulator's first old row, and row 3
                     // goes.
                     Edit e = edit_of(6, 11);
                     e.links.count = 1;
                     e.links.routes[0] = route(3, module_target(8, 0), 0.25f);
                     return e;
                 },
                 [](Patch& p) {
                     p.routes.items[1] = route(11, module_target(8, 0), 0.25f);
                     remove_route_at(p, 3);
                 }});
    c.push_back({"6 unlisted modulator is refused",
                 [] {
                     // The base list holds 0 to 11, so 14 is a valid index but not a listed
                     // modulator.
                     Edit e = edit_of(6, 14);
                     e.links.count = 1;
                     e.links.routes[0] = route(0, osc_target(0, 1), 0.25f);
                     return e;
                 },
                 kNothing});
    // 7: oscillator members
    c.push_back({"7 wave of a SUB stops at 7", [] { return edit_of(7, 0, 1, 9.7f); },
                 [](Patch& p) { p.oscillators[0].wave = 7; }});
    // The same 9.7 gives 9 here and 7 for a SUB, because a WAVETABLE has more waves.
    c.push_back({"7 wave of a WAVETABLE truncates", [] { return edit_of(7, 2, 1, 9.7f); },
                 [](Patch& p) { p.oscillators[2].wave = 9; }});
    c.push_back({"7 negative wave", [] { return edit_of(7, 2, 1, -3.0f); }, kNothing});
    // Converting a float that does not fit an int is undefined in C++, so the limit has to be
    // applied while the value is still a float.
    c.push_back({"7 huge wave is limited before truncation", [] { return edit_of(7, 0, 1, 1e30f); },
                 [](Patch& p) { p.oscillators[0].wave = 7; }});
    c.push_back({"7 blend on a blending wave", [] { return edit_of(7, 1, 3, 0.3f); },
                 [](Patch& p) { p.oscillators[1].blend = 0.3f; }});
    // Slot 1 starts at wave 4 with blend 0.7. Wave 2 does not blend, so a leftover 0.7 would break
    // the rule that such oscillators hold 0.
    c.push_back({"7 non-blending wave drops the blend", [] { return edit_of(7, 1, 1, 2.0f); },
                 [](Patch& p) {
                     p.oscillators[1].wave = 2;
                     p.oscillators[1].blend = 0.0f;
                 }});
    c.push_back({"7 blend of a SUB stays 0", [] { return edit_of(7, 0, 3, 0.6f); }, kNothing});
    c.push_back({"7 level clamps", [] { return edit_of(7, 2, 9, 1e30f); },
                 [](Patch& p) { p.oscillators[2].level = 1.0f; }});
    c.push_back({"7 root key of a SAMPLER", [] { return edit_of(7, 3, 12, 200.0f); },
                 [](Patch& p) { p.oscillators[3].root_key = 127; }});
    c.push_back({"7 sampler member of a SUB", [] { return edit_of(7, 0, 12, 20.0f); }, kNothing});
    c.push_back({"7 sub past 14", [] { return edit_of(7, 1, 15, 1.0f); }, kNothing});
    c.push_back({"7 EMPTY slot", [] { return edit_of(7, 5, 9, 1.0f); }, kNothing});
    c.push_back({"7 NaN", [] { return edit_of(7, 0, 9, kNaN); }, kNothing});
    // 8: sample reference
    c.push_back({"8 new sample restarts the length",
                 [] {
                     Edit e = edit_of(8, 3);
                     std::strcpy(e.sample, "snares/two.wav");
                     return e;
                 },
                 [](Patch& p) {
                     // The buffer is cleared first so that bytes behind the new terminator are
                     // zero as well. The length goes from 0.4 back to 1.
                     std::memset(p.oscillators[3].sample, 0, kSampleRefBytes);
                     std::strcpy(p.oscillators[3].sample, "snares/two.wav");
                     p.oscillators[3].sample_length = 1.0f;
                 }});
    c.push_back({"8 same sample keeps the length",
                 [] {
                     Edit e = edit_of(8, 3);
                     std::strcpy(e.sample, "kicks/one.wav");
                     return e;
                 },
                 kNothing});
    c.push_back({"8 unterminated text",
                 [] {
                     Edit e = edit_of(8, 3);
                     // Fills the buffer to its last byte, leaving no terminator, so reading it as
                     // a C string would run past its end.
                     std::memset(e.sample, 'x', kSampleRefBytes);
                     return e;
                 },
                 kNothing});
    c.push_back({"8 not a SAMPLER",
                 [] {
                     Edit e = edit_of(8, 0);
                     std::strcpy(e.sample, "a.wav");
                     return e;
                 },
                 kNothing});
    // 9: older patch-wide timing
    c.push_back(
        {"9 phase sync", [] { return edit_of(9, 0, 0, 1.0f); }, [](Patch& p) { p.legacy_phase_sync = 1; }});
    c.push_back({"9 retrigger truncates", [] { return edit_of(9, 0, 1, 2.9f); },
                 [](Patch& p) { p.legacy_retrigger = 2; }});
    // 1e10 does not fit a 32-bit integer. The setup pins the field to 0, so the expected outcome
    // does not hang on the default patch.
    c.push_back({"9 retrigger beyond 32 bits", [] { return edit_of(9, 0, 1, 1e10f); }, kNothing,
                 [](Patch& p) { p.legacy_retrigger = 0; }});
    c.push_back({"9 NaN", [] { return edit_of(9, 0, 0, kNaN); }, kNothing});
    // 10: ideal note
    c.push_back({"10 sets the ideal note", [] { return edit_of(10, 0, 0, 64.7f); },
                 [](Patch& p) { p.ideal_note = 64; }});
    c.push_back(
        {"10 above 127", [] { return edit_of(10, 0, 0, 300.0f); }, [](Patch& p) { p.ideal_note = 127; }});
    // 70 is a freeze key, so it cannot become the ideal note, and 60 stays.
    c.push_back({"10 freeze key keeps a set note", [] { return edit_of(10, 0, 0, 70.0f); }, kNothing});
    // With no ideal note set, the refused 70 still has an effect: the bake key is cleared. The
    // block's two extents stay at 2.
    c.push_back({"10 freeze key without a note clears the block", [] { return edit_of(10, 0, 0, 70.0f); },
                 [](Patch& p) { p.bake.key = -1; },
                 [](Patch& p) {
                     p.ideal_note = -1;
                     p.bake = {40, 2, 2};
                 }});
    // The block {40, 2, 2} covers 38 to 42, so 41 is refused.
    c.push_back({"10 inside the bake block", [] { return edit_of(10, 0, 0, 41.0f); }, kNothing,
                 [](Patch& p) {
                     p.bake = {40, 2, 2};
                 }});
    // -5 counts as -1, no note. Clearing the note also clears the bake key, but not the extents.
    c.push_back({"10 below -1 clears note and block", [] { return edit_of(10, 0, 0, -5.0f); },
                 [](Patch& p) {
                     p.ideal_note = -1;
                     p.bake.key = -1;
                 },
                 [](Patch& p) {
                     p.bake = {40, 2, 2};
                 }});
    // 11: tempo
    c.push_back({"11 rounds", [] { return edit_of(11, 0, 0, 120.5f); }, [](Patch& p) { p.bpm = 121; }});
    // 0.9 would round to 1 and then be raised to 20, so the test for no tempo has to come before
    // rounding.
    c.push_back({"11 below 1 is none", [] { return edit_of(11, 0, 0, 0.9f); }, kNothing,
                 [](Patch& p) { p.bpm = 0; }});
    c.push_back({"11 clamps up", [] { return edit_of(11, 0, 0, 10.0f); }, [](Patch& p) { p.bpm = 20; }});
    c.push_back({"11 1e30 is limited before rounding", [] { return edit_of(11, 0, 0, 1e30f); },
                 [](Patch& p) { p.bpm = 400; }});
    c.push_back({"11 -1e30 is none", [] { return edit_of(11, 0, 0, -1e30f); }, [](Patch& p) { p.bpm = 0; },
                 [](Patch& p) { p.bpm = 90; }});
    c.push_back({"11 NaN", [] { return edit_of(11, 0, 0, kNaN); }, kNothing});
    // 12: freeze keys
    c.push_back({"12 adds into the first free slot", [] { return edit_of(12, 50, 0, 2.0f); },
                 [](Patch& p) {
                     // Row 0 holds key 70, so row 1 is the first free one.
                     p.freeze_keys[1] = {50, 2.0f};
                 }});
    c.push_back({"12 moves an existing key", [] { return edit_of(12, 70, 0, 3.0f); },
                 [](Patch& p) { p.freeze_keys[0].position = 3.0f; }});
    c.push_back({"12 pitch keys refused", [] { return edit_of(12, 90, 0, 1.0f); }, kNothing});
    c.push_back({"12 ideal note refused", [] { return edit_of(12, 60, 0, 1.0f); }, kNothing});
    c.push_back({"12 bake block refused", [] { return edit_of(12, 39, 0, 1.0f); }, kNothing,
                 [](Patch& p) {
                     p.bake = {40, 2, 2};
                 }});
    c.push_back({"12 negative position refused", [] { return edit_of(12, 50, 0, -1.0f); }, kNothing});
    // The setup fills the eight rows with keys 70 to 77, so key 30, otherwise usable, finds no
    // room.
    c.push_back({"12 ninth key refused", [] { return edit_of(12, 30, 0, 1.0f); }, kNothing,
                 [](Patch& p) {
                     for (int i = 0; i < kFreezeKeys; ++i) p.freeze_keys[i] = {70 + i, 0.0f};
                 }});
    // Sub 1 asks for removal. The row goes back to the free form, key -1 and position 0.
    c.push_back({"12 removes a key", [] { return edit_of(12, 70, 1, 0.0f); },
                 [](Patch& p) {
                     p.freeze_keys[0] = {-1, 0.0f};
                 }});
    c.push_back({"12 removing an absent key", [] { return edit_of(12, 33, 1, 0.0f); }, kNothing});
    // 13: bake block
    c.push_back({"13 sets a usable block", [] { return edit_of(13, 40, 2, 2.4f); },
                 [](Patch& p) {
                     p.bake = {40, 2, 2};
                 }});
    c.push_back(
        {"13 huge above is refused without conversion", [] { return edit_of(13, 40, 2, 1e30f); }, kNothing});
    c.push_back({"13 huge negative above is refused", [] { return edit_of(13, 40, 2, -1e30f); }, kNothing});
    c.push_back({"13 pitch keys refused", [] { return edit_of(13, 100, 0, 0.0f); }, kNothing});
    // Index -1 clears the block whatever the value is, so NaN does not get the edit refused. The
    // extents 3 and 1 stay.
    c.push_back({"13 -1 clears only the key", [] { return edit_of(13, -1, 0, kNaN); },
                 [](Patch& p) { p.bake.key = -1; },
                 [](Patch& p) {
                     p.bake = {40, 3, 1};
                 }});
    // 14: one route
    c.push_back({"14 updates a route",
                 [] {
                     // Index and sub pick the row by source and target; the source and target in
                     // the payload are ignored. NaN as the value does not ask for deletion, so the
                     // new depth is stored, with 40 limited to 16.
                     Edit e = edit_of(14, 11, module_target(4, 0), kNaN);
                     e.links.routes[0] = route(0, 0, 40.0f);
                     e.links.routes[0].curve = 0.5f;
                     return e;
                 },
                 [](Patch& p) {
                     p.routes.items[1] = route(11, module_target(4, 0), 16.0f);
                     p.routes.items[1].curve = 0.5f;
                 }});
    c.push_back({"14 deletes a route", [] { return edit_of(14, 11, module_target(4, 0), 1.0f); },
                 [](Patch& p) { remove_route_at(p, 1); }});
    c.push_back({"14 non-finite depth",
                 [] {
                     Edit e = edit_of(14, 11, module_target(4, 0), 0.0f);
                     e.links.routes[0] = route(0, 0, kInf);
                     return e;
                 },
                 kNothing});
    c.push_back({"14 no such route", [] { return edit_of(14, 11, module_target(4, 1), 1.0f); }, kNothing});
    // 15: macro
    c.push_back({"15 depth clamps", [] { return edit_of(15, 11, 0, 5.0f); },
                 [](Patch& p) { p.macros[11].depth = 2.0f; }});
    c.push_back({"15 value clamps", [] { return edit_of(15, 11, 1, -1.0f); },
                 [](Patch& p) { p.macros[11].value = 0.0f; }});
    c.push_back(
        {"15 manual", [] { return edit_of(15, 11, 2, 1.0f); }, [](Patch& p) { p.macros[11].manual = 1; }});
    c.push_back({"15 not a macro", [] { return edit_of(15, 3, 0, 0.5f); }, kNothing});
    // 16: insert module
    c.push_back({"16 inserts a sanitised module and cleans the routes",
                 [] {
                     // Sub 1 is the rack position. The NaN parameter must come out as the value
                     // that make_module() gives it.
                     Edit e = edit_of(16, 0, 1);
                     e.module = make_module(ModuleType::Delay, 40, 0);
                     e.module.params[1] = kNaN;
                     return e;
                 },
                 [](Patch& p) {
                     // Shifts from the top down so that no module is overwritten before it has
                     // been copied.
                     for (int i = kRackSlots - 1; i > 1; --i) p.rack.modules[i] = p.rack.modules[i - 1];
                     p.rack.modules[1] = make_module(ModuleType::Delay, 40, 0);
                     p.rack.count = 13;
                     // The setup routes are rows 4 and 5, behind the four of base_patch(); row 5
                     // is the one to id 50.
                     remove_route_at(p, 5);
                 },
                 [](Patch& p) {
                     test::add_route(p, route(1, module_target(40, 0))); // valid once id 40 exists
                     test::add_route(p, route(1, module_target(50, 0))); // still invalid: dropped
                 }});
    c.push_back({"16 type 14",
                 [] {
                     Edit e = edit_of(16);
                     e.module = make_module(ModuleType::Delay, 40, 0);
                     e.module.type = static_cast<ModuleType>(14);
                     return e;
                 },
                 kNothing});
    c.push_back({"16 id past 65535",
                 [] {
                     Edit e = edit_of(16);
                     e.module = make_module(ModuleType::Delay, 65536, 0);
                     return e;
                 },
                 kNothing});
    c.push_back({"16 ninth EQ",
                 [] {
                     Edit e = edit_of(16);
                     e.module = make_module(ModuleType::Eq, 40, 0);
                     return e;
                 },
                 kNothing,
                 [](Patch& p) {
                     for (int id = 30; id < 33; ++id) test::add_module(p, ModuleType::Eq, id);
                 }});
    // 17: remove module
    c.push_back({"17 removes a module and its routes", [] { return edit_of(17, 4); },
                 [](Patch& p) {
                     // The modules behind the flanger close the gap and the last used row is reset
                     // to a default module. Route row 1 is the one that led to module 4.
                     for (int i = kFlangerAt; i < 11; ++i) p.rack.modules[i] = p.rack.modules[i + 1];
                     p.rack.modules[11] = ModuleData{};
                     p.rack.count = 11;
                     remove_route_at(p, 1);
                 }});
    c.push_back({"17 unknown id", [] { return edit_of(17, 77); }, kNothing});
    // 18: move module
    c.push_back({"18 moves by id", [] { return edit_of(18, 2, 0); },
                 [](Patch& p) {
                     // Routes need no change because targets hold module ids, not rack positions.
                     const ModuleData gate = p.rack.modules[kGateAt];
                     for (int i = kGateAt; i > 0; --i) p.rack.modules[i] = p.rack.modules[i - 1];
                     p.rack.modules[0] = gate;
                 }});
    // 19: reset rack
    c.push_back({"19 resets the rack keeping only level links", [] { return edit_of(19); },
                 [](Patch& p) {
                     p.rack = init_rack();
                     // Row 0 is the one base route that goes to a level, parameter 0 of an
                     // oscillator. Row 3 goes to parameter 7, so it is dropped along with the
                     // module routes.
                     p.routes = RouteTable{};
                     p.routes.count = 1;
                     p.routes.items[0] = route(0, osc_target(0, 0));
                 },
                 [](Patch& p) {
                     p.rack.modules[kFlangerAt].params[0] = 77.0f;
                     test::add_module(p, ModuleType::Delay, 40);
                 }});
    // 20: add oscillator
    c.push_back({"20 adds a BLEND", [] { return edit_of(20, 5, 2); },
                 [](Patch& p) { added_oscillator(p, 5, OscKind::Blend, 0.5f).wave = 2; }});
    // Index is the slot and sub the kind, 4 for a SAMPLER. It starts at level 1, where a SUB or
    // BLEND starts at 0.5, and with pitch_follow off.
    c.push_back({"20 adds a SAMPLER that does not follow pitch", [] { return edit_of(20, 4, 4); },
                 [](Patch& p) { added_oscillator(p, 4, OscKind::Sampler, 1.0f).pitch_follow = 0; }});
    c.push_back({"20 a set follow mask leaves pitch alone", [] { return edit_of(20, 4, 1); },
                 [](Patch& p) { added_oscillator(p, 4, OscKind::Sub, 0.5f).pitch_follow = 0; },
                 [](Patch& p) { p.pitch.follow_mask = 2; }});
    c.push_back({"20 taken slot", [] { return edit_of(20, 0, 1); }, kNothing});
    c.push_back({"20 kind 5", [] { return edit_of(20, 5, 5); }, kNothing});
    // Slot 7 itself is empty, so the full order list alone must cause the refusal.
    c.push_back({"20 ninth oscillator", [] { return edit_of(20, 7, 1); }, kNothing,
                 [](Patch& p) {
                     p.osc_order.count = 8; // a full list, as a stored patch could hold it
                 }});
    // 21: remove oscillator
    c.push_back({"21 removes a slot and its routes", [] { return edit_of(21, 0); },
                 [](Patch& p) {
                     p.oscillators[0] = Oscillator{};
                     p.osc_order.count = 3;
                     p.osc_order.items = {1, 2, 3};
                     remove_route_at(p, 0);
                 }});
    c.push_back({"21 EMPTY slot", [] { return edit_of(21, 6); }, kNothing});
    // 22: add modulator
    c.push_back({"22 adds the lowest free modulator as a macro", [] { return edit_of(22, 12, 1); },
                 [](Patch& p) {
                     p.mod_order.items[p.mod_order.count++] = 12;
                     p.mod_is_macro[12] = 1;
                     p.mod_mode[12] = 1;
                     p.envelopes[12].on = 1;
                 }});
    c.push_back({"22 only the lowest free index", [] { return edit_of(22, 13, 0); }, kNothing});
    // An implied list, count -1, stands for modulators 0 to 10, so 11 is the lowest free one.
    // Adding it turns the list into an explicit one of twelve.
    c.push_back({"22 implied list accepts only 11", [] { return edit_of(22, 11, 0); },
                 [](Patch& p) {
                     p.mod_order.count = 12;
                     for (int i = 0; i < 12; ++i) p.mod_order.items[i] = i;
                     p.envelopes[11].on = 1;
                 },
                 [](Patch& p) {
                     p.mod_order = ModOrder{-1, {}};
                     p.mod_is_macro[11] = 0;
                     p.mod_mode[11] = 0;
                     p.routes.count = 1; // keep only routes of implied modulators
                     for (int i = 1; i < kMaxRoutes; ++i) p.routes.items[i] = RouteData{};
                 }});
    // 23: remove modulator
    c.push_back({"23 removes a macro and its routes", [] { return edit_of(23, 11); },
                 [](Patch& p) {
                     // The mode is left alone, while the macro flag, macro values and envelope
                     // switch are cleared. Rows 3 and 1 are the macro's routes, removed from the
                     // higher one down.
                     p.mod_order.count = 11;
                     p.mod_order.items[11] = 0;
                     p.mod_is_macro[11] = 0;
                     p.macros[11] = MacroData{};
                     p.envelopes[11].on = 0;
                     remove_route_at(p, 3);
                     remove_route_at(p, 1);
                 },
                 [](Patch& p) {
                     p.macros[11] = {2.0f, 0.5f, 1};
                     p.envelopes[11].on = 1;
                 }});
    c.push_back({"23 materialises an implied list first", [] { return edit_of(23, 5); },
                 [](Patch& p) {
                     // Removing 5 from the implied 0 to 10 needs an explicit list, here of ten
                     // entries; the implied form cannot express a gap.
                     p.mod_order.count = 10;
                     p.mod_order.items = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
                 },
                 [](Patch& p) {
                     p.mod_order = ModOrder{-1, {}};
                     p.mod_is_macro[11] = 0;
                     p.routes.count = 1;
                     for (int i = 1; i < kMaxRoutes; ++i) p.routes.items[i] = RouteData{};
                 }});
    c.push_back({"23 unlisted", [] { return edit_of(23, 15); }, kNothing});
    // 24: move modulator
    c.push_back({"24 to the front", [] { return edit_of(24, 11, -5); },
                 [](Patch& p) { p.mod_order.items = {11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }});
    // Sub is the wanted position. 100 is limited to the last place, as -5 is to the first.
    c.push_back({"24 to the end", [] { return edit_of(24, 2, 100); },
                 [](Patch& p) { p.mod_order.items = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2}; }});
    // 25: modulator mode
    c.push_back({"25 LOOP sets the loop flag", [] { return edit_of(25, 4, 3); },
                 [](Patch& p) {
                     p.mod_mode[4] = 3;
                     p.envelopes[4].loop = 1;
                 }});
    c.push_back({"25 clamps the mode", [] { return edit_of(25, 4, -2); },
                 [](Patch& p) {
                     p.mod_mode[4] = 1;
                     p.envelopes[4].loop = 0;
                 },
                 [](Patch& p) { p.envelopes[4].loop = 1; }});
    // Mode 9 is limited to 3, yet the loop flag stays as it was, because for a macro it does not
    // follow the mode.
    c.push_back({"25 macro keeps its loop flag", [] { return edit_of(25, 11, 9); },
                 [](Patch& p) { p.mod_mode[11] = 3; }});
    // 26: replace macro routes
    c.push_back({"26 replaces a macro's routes",
                 [] {
                     // The macro's rows 1 and 3 go and the payload is appended behind the
                     // remaining routes. The route to module 5 is dropped, and the one from
                     // modulator 4 is added although it does not belong to the macro.
                     Edit e = edit_of(26, 11);
                     e.route_count = 3;
                     e.routes[0] = route(11, module_target(8, 0), 0.5f);
                     e.routes[1] = route(11, module_target(5, 0), 0.5f); // SPACE: dropped
                     e.routes[2] = route(4, osc_target(1, 6), 0.5f);     // another source, kept
                     return e;
                 },
                 [](Patch& p) {
                     remove_route_at(p, 3);
                     remove_route_at(p, 1);
                     test::add_route(p, route(11, module_target(8, 0), 0.5f));
                     test::add_route(p, route(4, osc_target(1, 6), 0.5f));
                 }});
    c.push_back({"26 not a macro",
                 [] {
                     Edit e = edit_of(26, 3);
                     e.route_count = 1;
                     e.routes[0] = route(3, osc_target(0, 1));
                     return e;
                 },
                 kNothing});
    // 27: oscillator timing
    c.push_back({"27 phase sync", [] { return edit_of(27, 1, 0, 1.0f); },
                 [](Patch& p) { p.oscillators[1].phase_sync = 1; }});
    c.push_back({"27 retrigger clamps", [] { return edit_of(27, 1, 1, 5.0f); },
                 [](Patch& p) { p.oscillators[1].retrigger = 2; }});
    // -1e20 is below the int range and has to be limited before conversion; the setup value 1
    // makes the change to 0 visible.
    c.push_back({"27 retrigger beyond 32 bits", [] { return edit_of(27, 1, 1, -1e20f); },
                 [](Patch& p) { p.oscillators[1].retrigger = 0; },
                 [](Patch& p) { p.oscillators[1].retrigger = 1; }});
    c.push_back({"27 EMPTY slot", [] { return edit_of(27, 6, 0, 1.0f); }, kNothing});
    // 28: pitch block
    c.push_back({"28 pitch on", [] { return edit_of(28, 0, 0, 1.0f); }, [](Patch& p) { p.pitch.on = 1; }});
    c.push_back({"28 NaN is off", [] { return edit_of(28, 0, 0, kNaN); }, kNothing});
    // unknown kinds
    c.push_back({"29 unknown kind", [] { return edit_of(29, 4, 0, 1.0f); }, kNothing});
    c.push_back({"255 unknown kind", [] { return edit_of(255, 4, 0, 1.0f); }, kNothing});
    return c;
}

TEST(ApplyEdit, EachKindMakesExactlyItsChange) {
    std::set<int> kinds;
    for (const EditCase& c : edit_cases()) {
        SCOPED_TRACE(c.what);
        Patch patch = base_patch();
        if (c.setup) c.setup(patch);
        // Copied after setup and before the edit; copied any later, the expectation would contain
        // the edit's own result.
        Patch expected = patch;
        c.expect(expected);
        const Edit edit = c.make();
        kinds.insert(edit.kind);
        apply_edit(patch, edit);
        EXPECT_TRUE(patch == expected);
        // The comparison above says just yes or no, so a failure is broken down by rack slot and
        // route count.
        if (!(patch == expected)) {
            for (int i = 0; i < kRackSlots; ++i) {
                EXPECT_EQ(patch.rack.modules[i], expected.rack.modules[i]) << "rack slot " << i;
            }
            EXPECT_EQ(patch.routes.count, expected.routes.count);
        }
    }
    for (int kind = 0; kind < kEditKinds; ++kind) EXPECT_TRUE(kinds.count(kind)) << "kind " << kind;
}

TEST(ApplyEdit, AllocatesNothingForAnyKind) {
    for (const EditCase& c : edit_cases()) {
        Patch patch = base_patch();
        if (c.setup) c.setup(patch);
        const Edit edit = c.make();
        long allocations = 0;
        {
            // The edit is built before the guard starts, so preparing it is not counted. The count
            // is read while the guard lives, and the block ends it before EXPECT_EQ, which may
            // allocate itself.
            velmorant::test::AllocGuard guard;
            apply_edit(patch, edit);
            allocations = guard.count();
        }
        EXPECT_EQ(allocations, 0) << c.what;
    }
}

TEST(ApplyEdit, MacroRoutesStopAtTheTableSize) {
    Patch patch = base_patch();
    patch.routes = RouteTable{};
    // Sources 0 to 10 leave macro 11 without routes, so nothing is freed before the 64 new ones
    // are appended. 500 + 64 would be 564, more than the table holds.
    for (int i = 0; i < 500; ++i) test::add_route(patch, route(i % 11, osc_target(i % 4, 0)));
    Edit edit = edit_of(26, 11);
    edit.route_count = 64;
    for (int i = 0; i < kEditRoutes; ++i) edit.routes[i] = route(11, osc_target(0, 1 + i % 4));
    apply_edit(patch, edit);
    EXPECT_EQ(patch.routes.count, kMaxRoutes);
    // Row 546 is the forty-seventh macro route, counted from row 500: the table is filled as far
    // as it goes and the rest is left out.
    EXPECT_EQ(patch.routes.items[546].source, 11);
}

// Routes past the first 35 are stored only with an explicit modulator list; a macro edit that
// grows an implied list's table past 35 makes the list explicit so a save keeps them.
TEST(ApplyEdit, MacroRoutesPastThirtyFiveMaterialiseAnImpliedList) {
    Patch patch = base_patch();
    patch.mod_order = ModOrder{-1, {}};
    patch.mod_is_macro[11] = 0;
    patch.mod_is_macro[4] = 1;
    patch.routes = RouteTable{};
    for (int i = 0; i < 30; ++i) test::add_route(patch, route(0, osc_target(0, 0)));
    Edit edit = edit_of(26, 4);
    edit.route_count = 5;
    for (int i = 0; i < 5; ++i) edit.routes[i] = route(4, osc_target(0, i));
    apply_edit(patch, edit);
    EXPECT_EQ(patch.routes.count, 35);
    EXPECT_EQ(patch.mod_order.count, -1);
    // The macro's five routes are replaced, not added to, so 30 + 6 makes 36. That is one too many
    // for the implied form, and the list becomes the explicit 0 to 10.
    edit.route_count = 6;
    edit.routes[5] = route(4, osc_target(1, 0));
    apply_edit(patch, edit);
    EXPECT_EQ(patch.routes.count, 36);
    EXPECT_EQ(patch.mod_order.count, 11);
}

// Random edits with wild values: two copies stay equal byte for byte, and every edit leaves the
// patch inside the model's invariants.
class RandomEdits {
public:
    explicit RandomEdits(unsigned seed) : engine_(seed) {}

    // Fills in payloads for several kinds whatever kind was drawn, so apply_edit() has to look at
    // the right one. Kinds go up to 31, three past the last known one.
    Edit next() {
        Edit e;
        e.kind = static_cast<uint8_t>(pick(32));
        // Mixes small ids and slots with edges: 18 and 19 around the last modulator, 65536 just
        // past the largest module id, 60 and 70 for the ideal note and freeze key of base_patch().
        const int32_t indexes[] = {-1, 0,  1,  2,  3,  4,  5,  7,  8,   10,   11,
                                   12, 13, 18, 19, 40, 60, 70, 90, 127, 65536};
        e.index = indexes[pick(std::size(indexes))];
        const int32_t subs[] = {-5,
                                0,
                                1,
                                2,
                                3,
                                4,
                                5,
                                6,
                                9,
                                12,
                                14,
                                15,
                                16,
                                100,
                                module_target(4, 0),
                                osc_target(0, 0),
                                osc_target(2, 7)};
        e.sub = subs[pick(std::size(subs))];
        e.value = value();
        e.band.freq = value();
        e.band.peaks = pick(12);
        // From -2 to 17, so counts below 0 and above 16 both occur. shaper.count and route_count
        // overshoot their ranges in the same way.
        e.shape.count = pick(20) - 2;
        for (ShapePt& p : e.shape.points) p = {value(), value(), value(), pick(7) - 1};
        e.shaper.count = pick(12) - 2;
        e.shaper.x[0] = value();
        e.links.count = pick(7) - 1;
        for (RouteData& r : e.links.routes) r = random_route();
        e.route_count = pick(70) - 3;
        for (RouteData& r : e.routes) r = random_route();
        e.module =
            make_module(static_cast<ModuleType>(pick(16)), pick(3) == 0 ? 70000 : pick(45), pick(3) - 1);
        e.module.params[0] = value();
        e.module.band_count = pick(30) - 5;
        std::snprintf(e.sample, sizeof e.sample, "s%d.wav", pick(3));
        return e;
    }

private:
    // Returns 0 to n - 1, so n must be at least 1. The array lookups rely on n itself being left
    // out.
    int pick(size_t n) { return std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(engine_); }
    float value() {
        // 3e9 is finite but too large for a 32-bit int, and 1e30 is far beyond it; both exercise
        // limits that must be applied before a conversion.
        const float specials[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3e9f, -1.0f, 0.0f, 0.5f, 1.0f};
        if (pick(3) == 0) return specials[pick(std::size(specials))];
        return static_cast<float>(std::uniform_real_distribution<double>(-200.0, 200.0)(engine_));
    }
    RouteData random_route() {
        const int32_t targets[] = {0,
                                   -3,
                                   osc_target(0, 0),
                                   osc_target(1, 6),
                                   osc_target(3, 5),
                                   module_target(1, 4),
                                   module_target(4, 2),
                                   module_target(5, 0),
                                   module_target(9, 20),
                                   module_target(40, 0)};
        // Sources run from -1 to 19, one past the modulator range at both ends.
        RouteData r = route(pick(21) - 1, targets[pick(std::size(targets))], value());
        r.offset = value();
        r.range = static_cast<uint8_t>(pick(2));
        return r;
    }
    std::mt19937 engine_;
};

// A failed ASSERT returns from this function alone, so it must return void and the caller needs
// ASSERT_NO_FATAL_FAILURE to stop as well.
void expect_invariants(const Patch& p) {
    ASSERT_GE(p.routes.count, 0);
    ASSERT_LE(p.routes.count, kMaxRoutes);
    for (int i = 0; i < p.routes.count; ++i) {
        const RouteData& r = p.routes.items[i];
        ASSERT_TRUE(modulator_listed(p, r.source)) << "route " << i << " source " << r.source;
        ASSERT_TRUE(route_target_valid(p, r.target)) << "route " << i << " target " << r.target;
        ASSERT_TRUE(r.depth >= -16.0f && r.depth <= 16.0f);
    }
    // Unused rows must be cleared, or patches with the same routes could compare as different.
    for (int i = p.routes.count; i < kMaxRoutes; ++i) ASSERT_EQ(p.routes.items[i], RouteData{}) << i;

    ASSERT_GE(p.rack.count, 0);
    ASSERT_LE(p.rack.count, kRackSlots);
    std::set<int32_t> ids;
    int per_kind[kModuleTypes] = {};
    for (int i = 0; i < p.rack.count; ++i) {
        const ModuleData& m = p.rack.modules[i];
        ASSERT_TRUE(valid_module_type(m.type));
        ASSERT_TRUE(m.id >= 1 && m.id <= kMaxModuleId);
        // insert() gives false in second when the id was seen before. Routes name modules by id,
        // so a repeated id would make their targets ambiguous.
        ASSERT_TRUE(ids.insert(m.id).second) << "duplicate id " << m.id;
        ASSERT_LE(++per_kind[static_cast<int>(m.type)], module_info(m.type).limit);
    }
    for (int i = p.rack.count; i < kRackSlots; ++i) ASSERT_EQ(p.rack.modules[i], ModuleData{});

    ASSERT_TRUE(p.osc_order.count >= 0 && p.osc_order.count <= kOscillatorSlots);
    std::set<int32_t> slots;
    for (int i = 0; i < p.osc_order.count; ++i) {
        const int32_t slot = p.osc_order.items[i];
        ASSERT_TRUE(slot >= 0 && slot < kOscillatorSlots);
        ASSERT_TRUE(slots.insert(slot).second);
        ASSERT_NE(p.oscillators[slot].kind, OscKind::Empty);
    }
    for (int slot = 0; slot < kOscillatorSlots; ++slot) {
        const Oscillator& osc = p.oscillators[slot];
        // The loop above checks that listed slots are filled; this checks the reverse, that a
        // filled slot is listed.
        if (osc.kind != OscKind::Empty) {
            ASSERT_TRUE(slots.count(slot)) << slot;
        }
        if (!(osc.kind == OscKind::Blend && (osc.wave == 4 || osc.wave == 5))) {
            ASSERT_EQ(osc.blend, 0.0f) << slot;
        }
    }

    ASSERT_TRUE(p.mod_order.count >= -1 && p.mod_order.count <= kModulators);
    std::set<int32_t> listed;
    for (int i = 0; i < p.mod_order.count; ++i) ASSERT_TRUE(listed.insert(p.mod_order.items[i]).second);

    ASSERT_TRUE(p.bpm == 0 || (p.bpm >= kMinRecommendedBpm && p.bpm <= kMaxRecommendedBpm)) << p.bpm;
    ASSERT_TRUE(p.ideal_note >= -1 && p.ideal_note <= 127);
    // A key of -1 means no block; the extents may then hold leftovers, which are not checked.
    if (p.bake.key >= 0) {
        ASSERT_EQ(bake_block_problem(p, p.bake), nullptr);
    }
    std::set<int32_t> keys;
    for (const FreezeKey& key : p.freeze_keys) {
        if (key.key < 0) continue;
        ASSERT_TRUE(keys.insert(key.key).second);
        ASSERT_FALSE(key.key >= 84 && key.key <= 108);
        ASSERT_NE(key.key, p.ideal_note);
    }
    ASSERT_TRUE(p.legacy_retrigger >= 0 && p.legacy_retrigger <= 2);
}

TEST(ApplyEdit, RandomEditsAreDeterministicAndKeepTheInvariants) {
    for (unsigned seed : {1u, 2u, 3u}) {
        RandomEdits random(seed);
        Patch a = base_patch();
        Patch b = base_patch();
        for (int i = 0; i < 4000; ++i) {
            const Edit edit = random.next();
            apply_edit(a, edit);
            apply_edit(b, edit);
            ASSERT_NO_FATAL_FAILURE(expect_invariants(a))
                << "seed " << seed << " edit " << i << " kind " << int(edit.kind);
        }
        // Compares raw bytes, so 0.0 against -0.0 or differing padding also counts as a
        // difference.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "seed " << seed;
    }
}

} // namespace
} // namespace velmorant::ui
