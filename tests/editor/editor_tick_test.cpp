// The tick and the keys: the spectra from the engine's taps (the block, the bands, the smoothing, a
// sine's peak, slots following their tap ids, the oscillator page leaving them alone), the
// structural hash, Escape through every overlay in order, the routing of other keys, deferred
// actions (one tick later; an empty one skipped), the master-pitch dialog following the host, and
// the host-value pulls sparing the dragged parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/spectrum_analysis.h"
#include "model/make_module.h"
#include "pages/keyboard/master_pitch_dialog.h"
#include "tests/editor/editor_test_access.h"
#include "user/user_paths.h"
#include "widgets/popup_menu.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using Access = EditorTestAccess;

// The engine's side without a host: two rings and a live block that the tests write to directly.
// The context holds bare pointers into it, so a Rig must be declared before the editor that uses
// it.
struct Rig {
    std::unique_ptr<EditRing> edits = std::make_unique<EditRing>();
    std::unique_ptr<NoteRing> notes = std::make_unique<NoteRing>();
    std::unique_ptr<LiveState> live = std::make_unique<LiveState>();

    EditorContext context() {
        EditorContext context;
        context.edits = edits.get();
        context.notes = notes.get();
        context.live = live.get();
        return context;
    }
};

// Fills both channels from sample 0 at 48 kHz, wrapping round the ring. The written counts are
// totals, not positions, and are set rather than increased: a second call with the same number of
// samples leaves them unmoved, and to a follower of the counts that looks like no new sound.
void write_sine(rack::ScopeTap& tap, int id, double freq_hz, double amplitude, int samples) {
    tap.id = id;
    for (int n = 0; n < samples; ++n) {
        float const v =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * n / 48000.0));
        tap.left[n % rack::kScopeTapLength] = v;
        tap.right[n % rack::kScopeTapLength] = v;
    }
    tap.left_written = static_cast<std::uint64_t>(samples);
    tap.right_written = static_cast<std::uint64_t>(samples);
}

// ---- spectra ----

TEST(EditorSpectra, AShortTapIsRightAlignedAfterZeros) {
    auto tap = std::make_unique<rack::ScopeTap>();
    // Values start at 1, so a real sample cannot be mistaken for the zeros put in front.
    for (int n = 0; n < 100; ++n) tap->left[n] = float(n + 1);
    std::vector<double> block;
    // With 100 samples written, the block holds 4096 - 100 = 3996 zeros and then the samples in
    // order, so the newest is last.
    gather_tap_block(tap->left, 100, block);
    ASSERT_EQ(block.size(), 4096u);
    EXPECT_TRUE(std::all_of(block.begin(), block.begin() + 3996, [](double v) { return v == 0.0; }));
    for (int k = 0; k < 100; ++k) EXPECT_EQ(block[3996 + k], k + 1.0);

    // A ring that wrapped: the newest 4096 of 10000 samples, oldest first.
    for (int n = 0; n < 10000; ++n) tap->left[n % rack::kScopeTapLength] = float(n);
    // Samples 5904 to 9999 are wanted, and they may straddle the ring's end. Whole numbers of this
    // size are exact in float, so equality is a fair test.
    gather_tap_block(tap->left, 10000, block);
    EXPECT_EQ(block.front(), 10000.0 - 4096.0);
    EXPECT_EQ(block.back(), 9999.0);
}

TEST(EditorSpectra, BandsCoverTheirBinsAndSmoothFalls) {
    // The lowest band starts at bin 1, leaving out bin 0, the constant part of the signal. A bin
    // is 48000 / 4096 = 11.72 Hz wide, so bin 1707, the end of the top band, lies at about 20 kHz.
    BandBins const first = spectrum_band_bins(0);
    EXPECT_EQ(first.lo, 1);
    EXPECT_EQ(first.hi, 2);
    EXPECT_EQ(spectrum_band_bins(kSpectrumBands - 1).hi, 1707);
    // Low bands can be narrower than a bin; each must still cover at least one, or it would have
    // nothing to show.
    for (int band = 0; band < kSpectrumBands; ++band)
        EXPECT_LE(spectrum_band_bins(band).lo, spectrum_band_bins(band).hi);

    struct Case {
        double shown, level, after;
    };
    // A fall covers a quarter of the distance per step: from -20 towards -40 gives -20 - 20 / 4 =
    // -25. A rise is taken at once, so -10 replaces -20 directly, and an equal level stays put.
    for (Case const c : {Case{-20, -40, -25}, Case{-20, -10, -10}, Case{-120, -120, -120}}) {
        SCOPED_TRACE(c.level);
        EXPECT_DOUBLE_EQ(smoothed_level(c.shown, c.level), c.after);
    }
}

TEST(EditorSpectra, ASinePeaksInItsBand) {
    auto tap = std::make_unique<rack::ScopeTap>();
    write_sine(*tap, 7, 1000.0, 0.5, 8192);
    SpectrumBuffer buffer;
    SpectrumScratch scratch;
    // One analysis is enough for the peak, because the new buffer starts at silence and rising
    // levels are not smoothed.
    analyse_tap(*tap, buffer, scratch);
    int const peak = static_cast<int>(std::max_element(buffer.levels_db.begin(), buffer.levels_db.end()) -
                                      buffer.levels_db.begin());
    // This is 85.33, between bins 85 and 86, so the tone's energy is shared by both and the
    // loudest band has to contain the two.
    double const bin = 1000.0 * 4096.0 / 48000.0;
    BandBins const bins = spectrum_band_bins(peak);
    EXPECT_LE(bins.lo, std::floor(bin));
    EXPECT_GE(bins.hi, std::ceil(bin));
    EXPECT_GT(buffer.levels_db[peak], -30.0);
    EXPECT_LT(buffer.levels_db[20], buffer.levels_db[peak] - 40.0) << "far below, 40 Hz";
}

TEST(EditorSpectra, SlotsFollowTheirTapsOnlyWhileTheSignalPageShows) {
    Rig rig;
    Editor editor(rig.context(), nullptr);
    rack::ScopeTap& tap = rig.live->scope_taps[0];
    write_sine(tap, 7, 1000.0, 0.5, 8192);
    // The slots are assigned in the tick, by reading the tap ids from the live block; before it,
    // no id has a spectrum.
    editor.tick(1.0);
    SpectrumBuffer const& seven = editor.spectrum(7);
    // The buffer for id 0 is the shared silent one, so a different address proves that 7 has its
    // own slot.
    ASSERT_NE(&seven, &editor.spectrum(0));
    double const loud = *std::max_element(seven.levels_db.begin(), seven.levels_db.end());
    EXPECT_GT(loud, -30.0);

    // A new module on the tap starts from silence, not from the old module's levels.
    write_sine(tap, 9, 1000.0, 0.0, 8192);
    editor.tick(2.0);
    EXPECT_EQ(&editor.spectrum(7), &editor.spectrum(0)) << "7 is no longer registered";
    // Levels kept from module 7 would have covered only a quarter of the way down: a band at -30
    // would stand at -67.5 now. Exactly -135 in all bands shows a start from -120.
    for (double level : editor.spectrum(9).levels_db)
        EXPECT_DOUBLE_EQ(level, -135.0); // -120 + (-180 + 120) / 4

    // The classic oscillator page stops the analysis; the levels stay. The engine's counts move
    // with every sample it writes.
    editor.set_classic(true);
    editor.show_page(Page::oscillator);
    // The count goes from 8192 to 16384, so there is new sound to analyse and the page alone is
    // what holds the levels still.
    write_sine(tap, 9, 1000.0, 0.5, 16384);
    editor.tick(3.0);
    for (double level : editor.spectrum(9).levels_db) EXPECT_DOUBLE_EQ(level, -135.0);
    editor.show_page(Page::signal);
    // Back on the signal page a single tick suffices, since rises are taken at once.
    editor.tick(4.0);
    EXPECT_GT(*std::max_element(editor.spectrum(9).levels_db.begin(), editor.spectrum(9).levels_db.end()),
              -30.0);
}

// Appends samples to a tap as the engine does, moving its counts; the left and the right channel
// each follow their own signal.
struct TapStream {
    rack::ScopeTap& tap;
    // Total samples so far, and also the index handed to the signals, so a sine runs on without a
    // jump from one append to the next.
    std::uint64_t count = 0;

    // Each function gets the absolute sample number. With 0 samples neither the ring nor the
    // counts change, which is how a stopped engine looks to the analysis.
    void append(int samples, std::function<float(std::uint64_t)> const& left,
                std::function<float(std::uint64_t)> const& right) {
        for (int k = 0; k < samples; ++k, ++count) {
            tap.left[count % rack::kScopeTapLength] = left(count);
            tap.right[count % rack::kScopeTapLength] = right(count);
        }
        tap.left_written = count;
        tap.right_written = count;
    }
};

// Two buffers follow the same tap. The reference is analysed in full on every tick, while
// follow_tap may leave the transform out when the window is unchanged or silent. The shortcut must
// not show: the levels have to agree on each tick, and the number of transforms tells whether work
// was really saved.
TEST(EditorSpectra, SkippedAnalysesLeaveTheLevelsOfAFullAnalysis) {
    auto sine = [](std::uint64_t n) {
        return float(0.4 * std::sin(2.0 * std::numbers::pi * 700.0 * n / 48000.0));
    };
    auto zero = [](std::uint64_t) { return 0.0f; };
    struct Step {
        // How many ticks the step lasts; each one appends and then analyses once.
        int ticks;
        int samples; // appended before each tick: 0 leaves the counts where they are
        bool left_sounds;
        bool right_sounds;
    };
    struct Case {
        char const* name;
        std::vector<Step> steps;
        std::uint64_t transforms; // windows the followed buffer transformed, all ticks together
        bool settles;             // the last ticks change no level
    };
    // The long steps give the levels time to settle. The remaining gap shrinks to three quarters
    // per tick, and 0.75 to the power of 200 is about 1e-25, far below what a double can resolve
    // at these levels. In the row with sound that keeps coming, a tick moves the 700 Hz sine by
    // 11.67 cycles, so the window differs each time and nothing settles.
    std::vector<Case> const cases = {
        {"silence from the start", {{200, 800, false, false}}, 0, true},
        {"a sound whose counts stop", {{3, 800, true, true}, {200, 0, true, true}}, 3, true},
        // The window holds sound for five more ticks after the sound stops (4096 / 800).
        {"a sound then streamed silence", {{6, 800, true, true}, {300, 800, false, false}}, 6 + 5, true},
        {"a short tap, then the counts stop", {{1, 100, true, true}, {300, 0, true, true}}, 1, true},
        {"one channel sounds", {{4, 800, false, true}, {300, 800, false, false}}, 4 + 5, true},
        {"sound that keeps coming", {{40, 800, true, true}}, 40, false},
        {"silence, then sound", {{100, 800, false, false}, {2, 800, true, true}}, 2, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto tap = std::make_unique<rack::ScopeTap>();
        tap->id = 3;
        TapStream stream{*tap};
        auto followed = std::make_unique<SpectrumBuffer>();
        auto reference = std::make_unique<SpectrumBuffer>();
        // The two analyses keep separate work space. The followed one starts as null and is
        // created by follow_tap when it first needs a transform.
        SpectrumScratch full;
        std::unique_ptr<SpectrumScratch> scratch;
        bool changed = true;
        int tick = 0;
        for (Step const& step : c.steps) {
            for (int t = 0; t < step.ticks; ++t, ++tick) {
                // Appending comes before both analyses, so they see the same window. If either
                // channel sounds, the window is not silent: the row with one channel checks that
                // the right one is not overlooked.
                stream.append(step.samples,
                              step.left_sounds ? std::function<float(std::uint64_t)>(sine) : zero,
                              step.right_sounds ? std::function<float(std::uint64_t)>(sine) : zero);
                analyse_tap(*tap, *reference, full);
                // Keeps the answer of the latest tick; after the loops it tells whether the last
                // tick still moved a level.
                changed = follow_tap(*tap, *followed, scratch);
                // Compares bits, not rounded values, so a shortcut that differs in the last digit
                // fails too. The assertion stops at the first tick that differs, as later ones
                // would inherit the error.
                ASSERT_EQ(std::memcmp(followed->levels_db.data(), reference->levels_db.data(),
                                      sizeof followed->levels_db),
                          0)
                    << "tick " << tick;
            }
        }
        // Five silent appends bring 4000 zeros and leave 96 samples of sound in the window; the
        // sixth makes 4800 and clears it. Hence the 5 extra transforms in the rows where a sound
        // stops.
        EXPECT_EQ(followed->transforms, c.transforms);
        EXPECT_EQ(!changed, c.settles);
        if (c.transforms == 0) {
            EXPECT_EQ(scratch, nullptr) << "no scratch without a transform";
        }
    }
}

TEST(EditorSpectra, ATapTakenByAnotherModuleIsAnalysedAfresh) {
    Rig rig;
    Editor editor(rig.context(), nullptr);
    rack::ScopeTap& tap = rig.live->scope_taps[0];
    write_sine(tap, 7, 1000.0, 0.5, 8192);
    // Several ticks on unchanged counts, so the slot has already settled into reusing its last
    // window when the tap changes hands.
    for (int t = 0; t < 3; ++t) editor.tick(1.0 + t);
    // The engine hands the tap to another module without writing: its window is not the one the
    // old module's levels came from, so the new display starts from silence and analyses it.
    tap.id = 9;
    editor.tick(5.0);
    SpectrumBuffer const& nine = editor.spectrum(9);
    // The counts are the same as before, so a follower looking at them alone would skip the work.
    // One transform also shows that the counter belongs to the new display and started at 0.
    EXPECT_EQ(nine.transforms, 1u);
    EXPECT_GT(*std::max_element(nine.levels_db.begin(), nine.levels_db.end()), -30.0);
}

// ---- the structural hash ----

Patch shaped_patch() {
    Patch patch;
    patch.rack.count = 2;
    patch.rack.modules[0] = make_module(ModuleType::Eq, 1, 0);
    patch.rack.modules[1] = make_module(ModuleType::Delay, 2, 0);
    patch.osc_order.count = 1;
    patch.osc_order.items[0] = 0;
    patch.oscillators[0].kind = OscKind::Sub;
    patch.oscillators[0].on = 1;
    patch.mod_order.count = 2;
    patch.mod_order.items[0] = 0;
    patch.mod_order.items[1] = 1;
    patch.pitch.count = 2;
    for (ShapePt& p : patch.pitch.points) p.y = 0.5f;
    return patch;
}

// The hash must react to what the signal path is made of and in what order, but not to plain
// values, or turning a knob would look like a new structure.
TEST(EditorPathShape, ChangesWithTheStructureOnly) {
    struct Case {
        const char* name;
        std::function<void(Patch&)> change;
        bool changes;
    };
    std::vector<Case> const cases = {
        {"a knob turn", [](Patch& p) { p.rack.modules[1].params[0] += 0.25f; }, false},
        {"an oscillator level", [](Patch& p) { p.oscillators[0].level = 0.3f; }, false},
        {"adding a module",
         [](Patch& p) { p.rack.modules[p.rack.count++] = make_module(ModuleType::Space, 3, 0); }, true},
        {"adding an oscillator",
         [](Patch& p) {
             // The slot index comes from the old count, so the new entry lands right behind the
             // last one and the count then includes it.
             p.osc_order.items[p.osc_order.count++] = 4;
             p.oscillators[4].kind = OscKind::Blend;
         },
         true},
        {"adding a modulator", [](Patch& p) { p.mod_order.items[p.mod_order.count++] = 5; }, true},
        {"changing an oscillator's kind", [](Patch& p) { p.oscillators[0].kind = OscKind::Wavetable; }, true},
        {"reordering modules", [](Patch& p) { std::swap(p.rack.modules[0], p.rack.modules[1]); }, true},
        {"a macro flag", [](Patch& p) { p.mod_is_macro[1] = 1; }, true},
        {"the pitch block in use with a SUB on",
         [](Patch& p) {
             // An amount together with an envelope puts the block into use. The amount alone does
             // not, as a later row shows.
             p.pitch.amount = 12.0f;
             p.pitch.envelope = 1;
         },
         true},
        {"a moved pitch point with a SUB on",
         [](Patch& p) {
             // One point off the common height also puts the block into use, with no envelope
             // needed.
             p.pitch.amount = 12.0f;
             p.pitch.points[1].y = 0.7f;
         },
         true},
        {"a pitch amount alone (the block stays unused)", [](Patch& p) { p.pitch.amount = 12.0f; }, false},
        {"the pitch block in use with the SUB off",
         [](Patch& p) {
             // Compared with the hash of the untouched patch, where the SUB is on. No difference
             // means that the pitch block is left out without a sounding SUB, and also that
             // switching the oscillator off is no structural change.
             p.oscillators[0].on = 0;
             p.pitch.amount = 12.0f;
             p.pitch.envelope = 1;
         },
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(EditorContext{}, nullptr);
        Access::patch(editor) = shaped_patch();
        // Taken after the base patch is in place, so the comparison sees the effect of the case
        // alone.
        std::uint64_t const before = editor.path_shape();
        c.change(Access::patch(editor));
        EXPECT_EQ(editor.path_shape() != before, c.changes);
    }
}

// ---- Escape and keys ----

struct Dragger : Component {
    bool dragging() const override { return true; }
    void cancel() override { cancelled = true; }
    bool cancelled = false;
};

std::unique_ptr<PopupMenu> menu(Editor& editor) {
    return std::make_unique<PopupMenu>(std::vector<MenuItem>{}, "MENU", 10, 10, editor.window(),
                                       editor.now());
}

// Puts a browser straight into the editor's slots. The model has to exist first, because the
// browser is built on a reference to it, and an existing model is kept.
void open_browser(Editor& editor) {
    auto& model = Access::browser_model(editor);
    if (!model) model = std::make_unique<BrowserModel>(editor, nullptr, std::string(), config_dir());
    Access::browser(editor) = std::make_unique<PresetBrowser>(editor, *model, editor.window());
}

// Modulator 2 gets its place in the order and its macro flag before recording starts, since
// record_macro refuses a source that is no macro.
void record_macro_two(Editor& editor) {
    Access::patch(editor).mod_order.count = 3;
    Access::patch(editor).mod_order.items[2] = 2;
    Access::patch(editor).mod_is_macro[2] = 1;
    editor.record_macro(2);
}

// Each row opens one state, or two on top of each other, and one Escape must undo just the top
// step. The return value says whether the key was used; false leaves it to others.
TEST(EditorEscape, ClosesTheTopmostOverlayOrModeFirst) {
    struct Case {
        const char* name;
        std::function<void(Editor&, Dragger&)> open;
        bool taken;
        std::function<bool(Editor&, Dragger&)> after; // true when Escape did its step
    };
    std::vector<Case> const cases = {
        {"tools dialog", [](Editor& e, Dragger&) { e.open_velm_tools(); }, true,
         [](Editor& e, Dragger&) { return e.dialog() && Access::dialog(e)->closing_at == e.now(); }},
        {"tools dialog above a popup",
         [](Editor& e, Dragger&) {
             // The popup opens first and the dialog over it. Escape must start the dialog's fade
             // and leave the popup untouched.
             Access::popup(e) = menu(e);
             e.open_velm_tools();
         },
         true,
         [](Editor& e, Dragger&) {
             return e.dialog() && Access::dialog(e)->closing_at == e.now() &&
                    !static_cast<PopupMenu*>(Access::popup(e).get())->closing;
         }},
        {"popup", [](Editor& e, Dragger&) { Access::popup(e) = menu(e); }, true,
         [](Editor& e, Dragger&) { return static_cast<PopupMenu*>(Access::popup(e).get())->closing; }},
        {"special-assignment popup",
         [](Editor& e, Dragger&) { Access::special_popup(e) = std::make_unique<Component>(); }, true,
         [](Editor& e, Dragger&) { return Access::special_popup(e) == nullptr; }},
        {"a drag", [](Editor& e, Dragger& d) { Access::captured(e) = &d; }, true,
         [](Editor& e, Dragger& d) { return d.cancelled && Access::captured(e) == nullptr; }},
        {"preset browser", [](Editor& e, Dragger&) { open_browser(e); }, true,
         [](Editor& e, Dragger&) { return Access::browser_closing(e); }},
        {"inspector typing",
         [](Editor& e, Dragger&) {
             Access::open_inspector(e, "A");
             // Inspector A is pinned so that it stays when B opens. Escape then ends the typing in
             // B, setting its lane to -1, and both inspectors remain.
             Access::inspectors(e).back()->pinned = true;
             Access::open_inspector(e, "B");
             Access::inspectors(e).back()->edit_lane = 1;
         },
         true,
         [](Editor& e, Dragger&) {
             return Access::inspectors(e).size() == 2 && Access::inspectors(e).back()->edit_lane == -1;
         }},
        {"inspector", [](Editor& e, Dragger&) { Access::open_inspector(e, "A"); }, true,
         [](Editor& e, Dragger&) { return Access::inspectors(e).empty(); }},
        {"link popover",
         [](Editor& e, Dragger&) {
             // Two steps deep: this Escape closes the popover and keeps link mode on source 3. The
             // next row shows that another one leaves link mode.
             e.toggle_linking(3);
             e.open_popover(LinkChoice{}, 5, 100, 100);
         },
         true, [](Editor& e, Dragger&) { return Access::popover(e) == nullptr && e.linking() == 3; }},
        {"link mode", [](Editor& e, Dragger&) { e.toggle_linking(3); }, true,
         [](Editor& e, Dragger&) { return e.linking() == -1; }},
        {"macro recording", [](Editor& e, Dragger&) { record_macro_two(e); }, true,
         [](Editor& e, Dragger&) { return e.recording_macro() == -1; }},
        {"the settings drawer", [](Editor& e, Dragger&) { e.open_settings(); }, false,
         [](Editor& e, Dragger&) {
             // The drawer is not closed by Escape, and the extra tick makes sure that no closing
             // was merely put off.
             e.tick(1.5);
             return e.settings_drawer()->open; // still open after a tick
         }},
        {"nothing", [](Editor&, Dragger&) {}, false, [](Editor&, Dragger&) { return true; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Editor editor(rig.context(), nullptr);
        // The first tick takes over the engine's patch and closes what was open, so it must come
        // before the case opens anything.
        editor.tick(1.0);
        Dragger dragger;
        c.open(editor, dragger);
        EXPECT_EQ(editor.escape(), c.taken);
        EXPECT_TRUE(c.after(editor, dragger));
        // The dragger is declared after the editor and destroyed before it, so the capture must
        // not point to it any longer when the editor goes.
        Access::captured(editor) = nullptr;
    }
}

// Escape at 1.0 marks the start of the fade and keeps the dialog alive. It is still there 0.1 s
// later and gone after 0.2 s, removed by the tick and not by the key.
TEST(EditorEscape, AFadingDialogGoesAfterItsFade) {
    Rig rig;
    Editor editor(rig.context(), nullptr);
    editor.tick(1.0);
    editor.open_pitch_settings();
    ASSERT_TRUE(editor.escape());
    EXPECT_TRUE(editor.escape()) << "a second Escape keeps the fade going";
    EXPECT_EQ(Access::dialog(editor)->closing_at, 1.0);
    editor.tick(1.1);
    EXPECT_NE(editor.dialog(), nullptr);
    editor.tick(1.2);
    EXPECT_EQ(editor.dialog(), nullptr);
}

TEST(EditorKeys, RouteToEscapeTheInspectorOrTheBrowser) {
    KeyEvent letter;
    letter.character = 'a';
    KeyEvent escape_key;
    escape_key.code = KeyKind::escape;
    struct Case {
        const char* name;
        std::function<void(Editor&)> open;
        // Points to one of the two events above, which outlive the table.
        KeyEvent const* key;
        bool taken;
    };
    // The rows fix who is asked first. A dialog keeps a letter from the browser without taking it,
    // so the answer is false even with a closing browser beneath. A popup takes a letter when the
    // browser is open and lets it pass otherwise.
    std::vector<Case> const cases = {
        {"Escape with nothing open", [](Editor&) {}, &escape_key, false},
        {"Escape closes a popup", [](Editor& e) { Access::popup(e) = menu(e); }, &escape_key, true},
        {"a letter with nothing open", [](Editor&) {}, &letter, false},
        {"a popup swallows the key only over the browser", [](Editor& e) { Access::popup(e) = menu(e); },
         &letter, false},
        {"a popup over the browser",
         [](Editor& e) {
             open_browser(e);
             Access::popup(e) = menu(e);
         },
         &letter, true},
        {"a closing browser takes and ignores",
         [](Editor& e) {
             open_browser(e);
             // While the browser fades it still takes keys, so a letter typed too late does not
             // fall through to the host.
             Access::browser_closing(e) = true;
         },
         &letter, true},
        {"a typing inspector takes the key",
         [](Editor& e) {
             Access::open_inspector(e, "A");
             Access::inspectors(e).back()->edit_lane = 0;
         },
         &letter, true},
        {"a dialog over the browser",
         [](Editor& e) {
             open_browser(e);
             Access::browser_closing(e) = true;
             e.open_pitch_settings();
         },
         &letter, false},
        {"a closing browser form",
         [](Editor& e) {
             open_browser(e);
             Access::browser_model(e)->form = Form::rename;
             // Starts closing the form from the model's side; a letter arriving during that time
             // is still taken.
             Access::browser_model(e)->escape();
         },
         &letter, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Editor editor(rig.context(), nullptr);
        c.open(editor);
        EXPECT_EQ(editor.key(*c.key), c.taken);
    }

    Rig rig;
    Editor editor(rig.context(), nullptr);
    EXPECT_FALSE(editor.wants_text());
    open_browser(editor);
    EXPECT_TRUE(editor.wants_text());
    // Taking keys and wanting text differ here: a closing browser swallows a letter but no longer
    // asks for text input.
    Access::browser_closing(editor) = true;
    EXPECT_FALSE(editor.wants_text());

    Rig typing_rig; // the browser refuses new inspectors, so the typing one lives in its own editor
    Editor typing(typing_rig.context(), nullptr);
    Access::open_inspector(typing, "A");
    Access::inspectors(typing).back()->edit_lane = 0;
    EXPECT_TRUE(typing.editing_link());
    EXPECT_TRUE(typing.wants_text());
}

// The zone is made of three parts: the popup, the key and a bridge across the gap between them, so
// the pointer can travel from one to the other without leaving it.
TEST(EditorKeys, TheSpecialAssignmentZoneBridgesPopupAndKey) {
    Editor editor(EditorContext{}, nullptr);
    EXPECT_FALSE(editor.over_special_assignment_zone(100, 100)) << "no popup";
    auto popup = std::make_unique<Component>();
    popup->rect = {100, 500, 200, 100}; // bottom edge 600
    Access::special_popup(editor) = std::move(popup);
    // The key begins at y 640, which leaves a gap of 40 below the popup's bottom edge.
    Access::special_key_rect(editor) = {180, 640, 20, 80};
    struct Case {
        double x, y;
        bool inside;
    };
    // In the gap, y from 600 up to 640, the bridge is 12 wider than the popup on both sides: 88 is
    // inside and 87.9 outside, 311.9 inside and 312 outside. At y 640 only the key counts, so x
    // 150 is out. Beside the popup there is no margin, and its right edge at 300 is already
    // outside.
    for (Case const c :
         {Case{150, 550, true}, Case{190, 700, true}, Case{88, 620, true}, Case{87.9, 620, false},
          Case{311.9, 639, true}, Case{312, 620, false}, Case{150, 640, false}, Case{300, 550, false}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(editor.over_special_assignment_zone(c.x, c.y), c.inside);
    }
}

// ---- the tick ----

TEST(EditorTick, DeferredActionsRunNextTickAndEmptyOnesAreSkipped) {
    Editor editor(EditorContext{}, nullptr);
    std::vector<int> ran;
    // The action defers another one while the queue is being run. That one has to wait for the
    // following tick; running it in the same pass could keep a self-renewing action going without
    // end.
    editor.defer([&] {
        ran.push_back(1);
        editor.defer([&] { ran.push_back(2); });
    });
    editor.tick(1.0);
    EXPECT_EQ(ran, std::vector<int>{1});
    editor.tick(2.0);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    // An empty action would end the host through std::bad_function_call.
    EXPECT_DEBUG_DEATH(
        {
            editor.defer(std::function<void()>{});
            editor.defer([&] { ran.push_back(3); });
            editor.tick(3.0);
        },
        "empty deferred action");
#ifdef NDEBUG
    // In a release build the block above runs in this process, so the action behind the empty one
    // must have run. In a debug build it runs in a child process that dies, and this list stays as
    // it was.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
#endif
}

TEST(EditorTick, AHostMovedAlgorithmRebuildsTheSettingsDialog) {
    Rig rig;
    Editor editor(rig.context(), nullptr);
    editor.tick(0.5); // the first tick adopts the engine's patch and closes what came before
    editor.open_pitch_settings();
    // Kept for comparing addresses only; after a rebuild the old dialog may be gone, so it must
    // not be read through.
    Component const* const first = editor.dialog();
    editor.tick(1.0);
    EXPECT_EQ(editor.dialog(), first) << "nothing moved";
    // Stands for the host moving the parameter and the engine echoing it. The open dialog shows
    // controls for the old algorithm, so the next tick has to replace it.
    rig.live->pitch_algorithm = 2;
    editor.tick(2.0);
    auto const* rebuilt = dynamic_cast<MasterPitchDialog const*>(editor.dialog());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(rebuilt->algorithm, 2);
    EXPECT_EQ(rebuilt->layer, 10001);

    // An algorithm out of range is built once, as it stands, and then left alone.
    rig.live->pitch_algorithm = 7;
    editor.tick(2.01);
    rebuilt = dynamic_cast<MasterPitchDialog const*>(editor.dialog());
    ASSERT_NE(rebuilt, nullptr);
    // The dialog keeps 7 as it is. If it were built with a clamped value, it would differ from the
    // live block on every tick and be rebuilt each time, which the next tick rules out.
    EXPECT_EQ(rebuilt->algorithm, 7);
    editor.tick(2.02);
    EXPECT_EQ(editor.dialog(), rebuilt);

    // A fading dialog is left to fade.
    rig.live->pitch_algorithm = 1;
    // The fade starts at 2.02, the time of the last tick, and at 2.05 it is still running. A
    // rebuild now would bring back a dialog the user has just closed.
    editor.escape();
    editor.tick(2.05);
    EXPECT_EQ(editor.dialog(), rebuilt);
}

// A component that claims to be turning one parameter, named by its held key, as a knob does
// during a drag.
struct HeldKnob : Component {
    explicit HeldKnob(int key) : key_(key) {}
    int held_key() const override { return key_; }
    int key_;
};

TEST(EditorTick, HostValuesReachThePatchExceptTheDraggedOne) {
    Rig rig;
    Editor editor(rig.context(), nullptr);
    editor.tick(0.5); // the first tick adopts the engine's patch and drops what came before
    // A reference to the editor's own member, so it stays good across ticks. The modules go in
    // after the first tick, which would otherwise overwrite them with the engine's patch.
    Patch& patch = Access::patch(editor);
    patch.rack.count = 2;
    patch.rack.modules[0] = make_module(ModuleType::Space, 5, 0);
    patch.rack.modules[1] = make_module(ModuleType::Waveshaper, 6, 0);
    LiveState& live = *rig.live;
    // Each slot pairs a module id with a value. Slots 0 and 1 both belong to module 5 and feed its
    // parameters 0 and 5.
    live.bound_ids[0] = 5;
    live.bound_values[0] = 42.0f;
    live.bound_ids[1] = 5;
    live.bound_values[1] = 120.0f;
    live.bound_ids[2] = 99; // the engine's module is not the editor's: left alone
    live.bound_values[2] = 0.25f;
    // The third slot names module 99, which the editor does not have. Its value must not land in
    // module 6 instead, so that module's parameter is remembered here.
    float const dry_wet = patch.rack.modules[1].params[0];
    editor.tick(1.0);
    EXPECT_EQ(patch.rack.modules[0].params[0], 42.0f);
    EXPECT_EQ(patch.rack.modules[0].params[5], 120.0f);
    EXPECT_EQ(patch.rack.modules[1].params[0], dry_wet);

    // The key is the module id times 64 plus the parameter: 5 * 64 + 0 = 320, the one fed by slot
    // 0.
    HeldKnob knob(5 * 64 + 0);
    Access::captured(editor) = &knob;
    // Both bound values move, but only one is held, so the pull has to spare a single parameter
    // and not the whole module.
    live.bound_values[0] = 60.0f;
    live.bound_values[1] = 200.0f;
    editor.tick(2.0);
    EXPECT_EQ(patch.rack.modules[0].params[0], 42.0f) << "the dragged knob keeps the user's value";
    EXPECT_EQ(patch.rack.modules[0].params[5], 200.0f);
    // Ends the drag. The live block still holds 60, so the next tick brings in the value that was
    // held back.
    Access::captured(editor) = nullptr;

    live.envelope_override_on = 1;
    live.envelope_override_beats = 3.0f;
    editor.tick(3.0);
    EXPECT_TRUE(editor.envelope_override());
    EXPECT_EQ(patch.rack.modules[0].params[0], 60.0f);
}

} // namespace
