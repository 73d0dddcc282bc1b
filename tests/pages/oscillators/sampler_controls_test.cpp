// A SAMPLER panel as a user meets it: the root-key button and its octave menus, the end marker
// dragged on the sample view (and every other press opening the sample picker), the sample name
// fitted to its field, the status line for each way a sample can load, the stepping mode buttons
// and where every sampler control sits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/apply_edit.h"
#include "pages/oscillators/osc_panel.h"
#include "pages/oscillators/sampler_controls.h"
#include "samples/sample_dialog.h"
#include "samples/sample_folder.h"
#include "tests/pages/editor_page.h"
#include "tests/support/files.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Writes the low byte first, the order WAV files use: 0xC000 becomes 00 C0.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 255));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 255));
}
// The low half goes first, which keeps the whole value little-endian: 288036, or 0x46524, becomes
// 24 65 04 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

// A 16-bit PCM WAV of `frames` frames of a half-scale square wave.
std::vector<std::uint8_t> pcm_wav(int frames, int channels, int rate) {
    // Two bytes a sample: 72000 stereo frames make 288000 bytes.
    std::uint32_t const data = static_cast<std::uint32_t>(frames * channels * 2);
    std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
    // A RIFF size counts what follows the size field itself: 4 bytes of WAVE, 24 for the format
    // chunk with its header, 8 for the data chunk's header, 36 together, and then the samples.
    put_u32(out, 36 + data);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
    put_u32(out, 16);
    // Format 1 is plain PCM. The fields after it have a fixed order: channels, frame rate, bytes
    // per second, bytes per frame, bits per sample.
    put_u16(out, 1);
    put_u16(out, static_cast<std::uint32_t>(channels));
    put_u32(out, static_cast<std::uint32_t>(rate));
    put_u32(out, static_cast<std::uint32_t>(rate * channels * 2));
    put_u16(out, static_cast<std::uint32_t>(channels * 2));
    put_u16(out, 16);
    for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
    put_u32(out, data);
    // i / channels is the frame number, so both channels of a stereo frame get the same value. The
    // sign flips every 50 frames between 0x4000 = 16384 and 0xC000, which is -16384 as a signed
    // sample.
    for (int i = 0; i < frames * channels; ++i) put_u16(out, (i / channels / 50) % 2 ? 0xC000 : 0x4000);
    return out;
}

// An offscreen editor with one SAMPLER panel in slot 0 on top of its page, and a sample folder
// holding a loaded stereo sample, a mono one and a file that is not audio.
struct SamplerPage : testing::Test {
    // Held by pointer so that a test can put a fresh editor in place between its cases.
    std::unique_ptr<test::EditorPage> page = std::make_unique<test::EditorPage>();

    // Runs once before the first test of the suite. The tests share these files and leave them as
    // they are.
    static void SetUpTestSuite() {
        test::write_bytes(samples_dir() / "drums" / "loop.wav", pcm_wav(72000, 2, 48000));
        test::write_bytes(samples_dir() / "tone.wav", pcm_wav(24000, 1, 48000));
        // The name ends like a sample's but the content is text, so it is the loader that has to
        // turn it down and not the extension.
        test::touch(samples_dir() / "notes.wav", "not audio");
    }

    // Looked up again on each call, because tests replace `page`; a reference taken before that
    // would belong to the old editor.
    Patch& patch() { return EditorTestAccess::patch(*page->editor); }
    Oscillator& osc() { return patch().oscillators[0]; }

    // Puts a panel for slot 0 on the page. The sampler is added only while the slot is empty, so
    // later calls on the same page reuse the oscillator with the settings it has by then. The
    // reference is written straight into the patch, not sent as an edit, so it does not turn up in
    // sent().
    OscPanel& panel(std::string const& reference = {}, Rect r = {40, 80, 300, 340}) {
        if (osc().kind == OscKind::Empty) {
            Edit add;
            add.kind = kind_of(EditKind::AddOscillator);
            add.index = 0;
            add.sub = static_cast<int32_t>(OscKind::Sampler);
            apply_edit(patch(), add);
        }
        // Clearing the field first removes what is left of a longer reference. The copy stops one
        // byte short of the end, so the text stays zero-terminated whatever its length.
        std::memset(osc().sample, 0, sizeof osc().sample);
        std::memcpy(osc().sample, reference.data(), std::min(reference.size(), sizeof osc().sample - 1));
        auto made = std::make_unique<OscPanel>(page->model(), 0, true);
        // The id is copied out first, since `made` is null once the panel has been moved away.
        std::string const name = made->id;
        return page->place(std::move(made), name, r);
    }

    // Moves the clock one second on, then takes the edits from the ring. Tests that expect exactly
    // one edit first call this to clear away the edits of earlier clicks.
    std::vector<Edit> sent() {
        page->tick(page->clock + 1.0);
        return page->ring_edits();
    }

    void click(std::string const& id) {
        Point const c = page->centre(id);
        page->press(c.x, c.y);
        page->release(c.x, c.y);
    }

    // Null when no dialog is open, and also when the open one is of another kind.
    SampleDialog* picker() { return dynamic_cast<SampleDialog*>(EditorTestAccess::dialog(*page->editor)); }
};

// Index 0 is the slot that panel() fills. The tolerance is there because values such as the sample
// length are held as floats.
void expect_member(Edit const& e, OscMember member, double value) {
    EXPECT_EQ(e.kind, kind_of(EditKind::OscMember));
    EXPECT_EQ(e.index, 0);
    EXPECT_EQ(e.sub, sub_of(member));
    EXPECT_NEAR(e.value, value, 1e-6);
}

// The octave is key / 12 - 1 and the note is key % 12: 44 = 3 * 12 + 8 gives G# in octave 2, and
// 127 = 10 * 12 + 7 gives G in octave 9.
TEST(SamplerTexts, RootKeysReadAsNoteAndOctave) {
    EXPECT_EQ(root_note_text(60), "C4");
    EXPECT_EQ(root_note_text(0), "C-1");
    EXPECT_EQ(root_note_text(44), "G#2");
    EXPECT_EQ(root_note_text(127), "G9");
}

TEST(SamplerTexts, NamesAreFittedToTheFieldWithoutSplittingACharacter) {
    struct Case {
        const char* name;
        double width;
        const char* shown;
    };
    // c in the notes is how many bytes fit, 10 at width 124 and 2 at 60. A longer name keeps c - 3
    // bytes, though at least one, and gets three dots. A cut inside a UTF-8 character moves back
    // to that character's start: the four euro signs take 12 bytes, the cut at 7 falls into the
    // third, which starts at 6, so two remain.
    Case const cases[] = {
        {"abcdefghij", 124, "abcdefghij"},                   // c = 10: ten bytes whole
        {"abcdefghijk", 124, "abcdefg..."},                  // eleven: seven bytes and the dots
        {"kick.wav", 60, "k..."},                            // c = 2: one byte and the dots
        {"kick", 60, "kick"},                                // up to four bytes whole
        {"abcdef\xC3\xA9ghij", 124, "abcdef..."},            // the é at bytes 6..7 is not split
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 60, "..."}, // a cut inside the first character
        {"\xE2\x82\xAC"
         "bcdefghijkl",
         124,
         "\xE2\x82\xAC"
         "bcde..."},
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 124,
         "\xE2\x82\xAC\xE2\x82\xAC..."}, // back to byte 6
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_sample_name(c.name, c.width), c.shown);
    }
}

TEST_F(SamplerPage, TheFieldShowsTheFittedLastPartOfTheReference) {
    struct Case {
        const char* reference;
        double panel_width; // the field is 32 narrower
        const char* shown;
    };
    // The last case is a field of 92 - 32 = 60, narrow enough to shorten the name after the folder
    // has been taken off.
    Case const cases[] = {
        {"", 300, "CHOOSE SAMPLE"},
        {"drums/loop.wav", 300, "loop.wav"},
        {"drums/kick.wav", 92, "k..."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.reference);
        OscPanel& p = panel(c.reference, {40, 80, c.panel_width, 340});
        EXPECT_EQ(p.sample->text(), c.shown);
        // Takes the panel just placed off the page again, so the next case does not stack a second
        // one with the same id on it. `p` must not be used after this.
        page->editor->root()->children.pop_back();
    }
}

TEST_F(SamplerPage, TheStatusLineTellsHowTheSampleLoaded) {
    struct Case {
        const char* reference;
        const char* status;
        const char* field;
    };
    // Durations are frames over rate: 72000 / 48000 = 1.50 s and 24000 / 48000 = 0.50 s. The field
    // goes on showing the name when the file is missing or cannot be read.
    Case const cases[] = {
        {"", "NO SAMPLE CHOSEN", "CHOOSE SAMPLE"},
        {"gone.wav", "FILE MISSING FROM SAMPLE FOLDER", "gone.wav"},
        {"notes.wav", "UNSUPPORTED FILE", "notes.wav"},
        {"drums/loop.wav", "1.50 s  STEREO", "loop.wav"},
        {"tone.wav", "0.50 s  MONO", "tone.wav"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.reference);
        OscPanel& p = panel(c.reference);
        EXPECT_EQ(p.sample_status(), c.status);
        EXPECT_EQ(p.sample->text(), c.field);
        page->editor->root()->children.pop_back();
    }
    // The panel's hash follows the status, so the line is redrawn when the sample loads.
    OscPanel& p = panel("gone.wav");
    Hash missing;
    p.hash(missing);
    // Nine bytes are the eight of the name and its closing zero. The panel stays the same object,
    // so the second hash shows that it reads the patch again.
    std::memcpy(osc().sample, "tone.wav", 9);
    Hash loaded;
    p.hash(loaded);
    EXPECT_NE(missing.value, loaded.value);
}

TEST_F(SamplerPage, TheRootMenuMarksTheKeyAndItsOctaveAndSendsTheChosenKey) {
    OscPanel& p = panel();
    EXPECT_EQ(osc().root_key, 60);
    EXPECT_EQ(p.root->label_fn(), "C4");
    click(p.root->id);
    PopupMenu* menu = page->popup();
    ASSERT_NE(menu, nullptr);
    // The 128 keys make ten full octaves and a last one of eight keys, 120 to 127.
    ASSERT_EQ(menu->items.size(), 11u);
    for (int k = 0; k <= 10; ++k) {
        MenuItem const& octave = menu->items[static_cast<std::size_t>(k)];
        EXPECT_EQ(octave.label, "Octave " + std::to_string(k - 1));
        EXPECT_TRUE(octave.submenu);
        // The entry of a key is key / 12, so 60 marks entry 5, labelled Octave 4 because the
        // labels start at -1. Inside it 60 % 12 = 0 marks the first note.
        EXPECT_EQ(octave.current, k == 5) << octave.label;
    }
    std::vector<MenuItem> const& four = menu->items[5].children;
    ASSERT_EQ(four.size(), 12u);
    for (std::size_t i = 0; i < four.size(); ++i) EXPECT_EQ(four[i].current, i == 0) << four[i].label;
    EXPECT_EQ(four[0].label, "C4");

    std::vector<MenuItem> const& nine = menu->items[10].children;
    ASSERT_EQ(nine.size(), 8u);
    EXPECT_EQ(nine.front().label, "C9");
    EXPECT_EQ(nine.back().label, "G9");
    EXPECT_EQ(menu->items[0].children.front().label, "C-1");

    // A copy of the item, which stays valid whatever its action does to the menu. Entry 3 starts
    // at key 36, and child 8 makes it 44.
    MenuItem const g_sharp_2 = menu->items[3].children[8];
    EXPECT_EQ(g_sharp_2.label, "G#2");
    g_sharp_2.action();
    std::vector<Edit> const edits = sent();
    ASSERT_EQ(edits.size(), 1u);
    expect_member(edits[0], OscMember::RootKey, 44);
}

TEST_F(SamplerPage, TheModeButtonsStepThroughTheirSettings) {
    OscPanel& p = panel();
    EXPECT_EQ(p.trigger->label_fn(), "NOTE");
    // Three clicks lead through the other two settings and back to the first.
    for (const char* next : {"NOTE+", "BEAT", "NOTE"}) {
        click(p.trigger->id);
        // Empties the ring as well, so that the single-edit checks below do not count these
        // clicks.
        sent();
        EXPECT_EQ(p.trigger->label_fn(), next);
    }
    struct Case {
        Button* button;
        OscMember member;
        const char* first;
        const char* second;
    };
    for (Case const& c : {Case{p.route, OscMember::SampleRoute, "CHAIN", "MASTER"},
                          Case{p.pitch, OscMember::SamplePitch, "ORIG", "KEY"}}) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.button->label_fn(), c.first);
        click(c.button->id);
        std::vector<Edit> const edits = sent();
        ASSERT_EQ(edits.size(), 1u);
        // The edit carries the number of the new setting, here 1 for the second of two.
        expect_member(edits[0], c.member, 1);
        EXPECT_EQ(c.button->label_fn(), c.second);
        click(c.button->id);
        sent();
        EXPECT_EQ(c.button->label_fn(), c.first) << "wraps around";
    }
}

// Where a press on the sample view lands: on the end marker it drags, anywhere else the picker.
TEST_F(SamplerPage, APressNearTheMarkerDragsItAndElsewhereOpensThePicker) {
    struct Case {
        const char* name;
        const char* reference;
        // Distance from the marker along x. Ten units either side still catch it, eleven do not.
        double from_marker;
        MouseButton button;
        bool drags;
        // When both this and `drags` are false, the view must leave the press alone.
        bool picker;
    };
    Case const cases[] = {
        {"10 beside the marker", "drums/loop.wav", 10, MouseButton::primary, true, false},
        {"10 the other side", "drums/loop.wav", -10, MouseButton::primary, true, false},
        {"11 beside it", "drums/loop.wav", 11, MouseButton::primary, false, true},
        {"no sample", "", 0, MouseButton::primary, false, true},
        {"a missing sample", "gone.wav", 0, MouseButton::primary, false, true},
        {"a right press", "drums/loop.wav", 0, MouseButton::secondary, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case, so a picker opened by the one before is gone.
        page = std::make_unique<test::EditorPage>();
        OscPanel& p = panel(c.reference);
        // Set after panel(), which is what adds the oscillator to the fresh patch.
        osc().sample_length = 0.5f;
        Rect const v = p.preview->rect;
        // The marker runs on a track that starts 8 inside the view and is 16 narrower than it.
        // This view is 268 wide, so the track is 252 and the middle lies 134 from the left edge.
        double const marker = v.x + 8 + (v.w - 16) * 0.5;
        Component* holder = page->press(marker + c.from_marker, v.y + v.h / 2, c.button);
        EXPECT_EQ(p.preview->dragging(), c.drags);
        EXPECT_EQ(picker() != nullptr, c.picker);
        if (c.drags) {
            EXPECT_EQ(holder, p.preview);
            std::vector<Edit> const edits = sent();
            ASSERT_EQ(edits.size(), 1u);
            // The press alone already moves the end to the pointer, with no drag needed: 10 to the
            // right of the middle gives 0.5 + 10 / 252, about 0.54.
            expect_member(edits[0], OscMember::SampleLength, 0.5 + c.from_marker / (v.w - 16));
        } else if (!c.picker) {
            EXPECT_NE(holder, p.preview) << "not taken";
        }
        page->release(marker, v.y + v.h / 2, c.button);
        EXPECT_FALSE(p.preview->dragging());
    }
}

TEST_F(SamplerPage, DraggingTheMarkerPastTheEndsSendsOneAndZero) {
    struct Case {
        double panel_width;
        double to; // from the view's left edge
        double sent;
    };
    // Targets are clamped to the track: 400 lies past its end and -50 before its start, while 8 +
    // 63 is a quarter of the way.
    Case const cases[] = {
        {300, 400, 1.0},
        {300, -50, 0.0},
        {300, 8 + 0.25 * 252, 0.25},
        // A view 8 wide keeps a track of 1: the marker at end 1 sits 9 in, and 8.5 is half way.
        {40, 8.5, 0.5},
        {40, 30, 1.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.panel_width) + " to " + std::to_string(c.to));
        page = std::make_unique<test::EditorPage>();
        OscPanel& p = panel("drums/loop.wav", {40, 80, c.panel_width, 340});
        Rect const v = p.preview->rect;
        // The marker at end 1; in the narrow view it lies 1 beyond the view's right edge.
        double const marker = v.x + 8 + std::max(v.w - 16, 1.0) * 1.0;
        double const y = v.y + v.h / 2;
        // The press has to land inside the view. In the narrow one the marker sits at 9 and the
        // press at 7, still within the 10 units that catch it.
        ASSERT_EQ(page->press(std::min(marker, v.x + v.w - 1), y), p.preview);
        page->drag(v.x + c.to, y);
        page->release(v.x + c.to, y);
        std::vector<Edit> const edits = sent();
        ASSERT_FALSE(edits.empty());
        // A gesture may send several edits, so the last one is compared, and after it the value
        // that arrived in the patch.
        expect_member(edits.back(), OscMember::SampleLength, c.sent);
        EXPECT_NEAR(osc().sample_length, c.sent, 1e-6);
    }
}

TEST_F(SamplerPage, TheFieldOpensThePicker) {
    OscPanel& p = panel("drums/loop.wav");
    click(p.sample->id);
    ASSERT_NE(picker(), nullptr);
}

TEST_F(SamplerPage, ALevelChangeChangesTheStaticSignature) {
    panel("drums/loop.wav");
    page->tick(1.0);
    std::uint64_t const before = page->editor->signature();
    // Written straight into the patch without an edit or a tick, so the signature itself has to
    // read the level.
    osc().level = 0.5f;
    EXPECT_NE(page->editor->signature(), before);
}

TEST_F(SamplerPage, EveryControlHasItsPlace) {
    double const X = 40, Y = 80, W = 300;
    OscPanel& p = panel("drums/loop.wav", {X, Y, W, 340});
    // The 44 are two margins of 16 and two gaps of 6 between three equal buttons, which leaves
    // 85.33 for each.
    double const b = (W - 44) / 3;
    struct Case {
        Component const* control;
        Rect want;
    };
    // The root button lies on top of the sample view, its right edge 8 inside the view's and its
    // bottom 6 above the view's.
    Case const cases[] = {
        {p.preview, {X + 16, Y + 56, W - 32, 84}},
        {p.sample, {X + 16, Y + 150, W - 32, 28}},
        {p.route, {X + 16, Y + 214, b, 24}},
        {p.trigger, {X + 16 + b + 6, Y + 214, b, 24}},
        {p.pitch, {X + 16 + 2 * (b + 6), Y + 214, b, 24}},
        {p.root, {X + W - 64, Y + 114, 40, 20}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.control->id);
        EXPECT_DOUBLE_EQ(c.control->rect.x, c.want.x);
        EXPECT_DOUBLE_EQ(c.control->rect.y, c.want.y);
        EXPECT_DOUBLE_EQ(c.control->rect.w, c.want.w);
        EXPECT_DOUBLE_EQ(c.control->rect.h, c.want.h);
    }
    EXPECT_EQ(p.preview->id, "osc0.sample.view");
    EXPECT_EQ(p.route->id, "osc0.route");
    // Four columns of whole units: floor(268 / 4) = 67. A knob's middle, 14 in from its corner,
    // sits in the middle of its column, so the first is at 56 + 33.5 = 89.5.
    double const q = std::floor((W - 32) / 4);
    int column = 0;
    for (Knob const* knob : p.knobs) {
        // The panel's list may hold null entries. They take no column, so `column` counts the
        // knobs that exist.
        if (!knob) continue;
        EXPECT_DOUBLE_EQ(knob->rect.x + 14, X + 16 + (column + 0.5) * q);
        EXPECT_DOUBLE_EQ(knob->rect.y + 14, Y + 260);
        EXPECT_DOUBLE_EQ(knob->readout_width, q - 2);
        ++column;
    }
    EXPECT_EQ(column, 4) << "OCTAVE, SEMI, FINE, LEVEL";
}

// The play head follows the engine's playback position, within the played region only.
TEST(SamplerPlayHead, FollowsThePositionUpToTheEnd) {
    // Declared before the editor, which is given a plain pointer to it, so that it is destroyed
    // after the editor.
    auto live = std::make_unique<LiveState>();
    EditorContext context;
    context.live = live.get();
    Editor editor(std::move(context), nullptr);
    Patch& patch = EditorTestAccess::patch(editor);
    Edit add;
    add.kind = kind_of(EditKind::AddOscillator);
    // A slot other than 0 shows that the panel reads the position of its own slot.
    add.index = 2;
    add.sub = static_cast<int32_t>(OscKind::Sampler);
    apply_edit(patch, add);
    test::write_bytes(samples_dir() / "head.wav", pcm_wav(4800, 1, 48000));
    std::memcpy(patch.oscillators[2].sample, "head.wav", 9);
    patch.oscillators[2].sample_length = 0.75f;
    OscPanel panel(editor, 2, true);
    panel.rect = {100, 100, 216, 340};
    // The panel is not placed on a page here, so the test lays it out itself; the view's rect is
    // read only after that.
    panel.on_layout();
    Component& view = *panel.preview;
    Rect const v = view.rect;
    struct Case {
        float position;
        bool drawn;
    };
    Hash previous;
    // With the end at 0.75, the end itself still shows the head, while 0.8 past it and the
    // negative position draw nothing.
    for (Case const c :
         {Case{0.5f, true}, Case{0.0f, true}, Case{0.75f, true}, Case{0.8f, false}, Case{-1.0f, false}}) {
        SCOPED_TRACE(c.position);
        live->sample_positions[2].store(c.position);
        test::RecordingRenderer out;
        Skin skin;
        Painter painter(out, skin, false);
        view.paint(painter);
        // The head is known by its shape: a fill 1 wide and 10 shorter than the view. Its x is
        // half a unit left of the position, which centres it: in this view of 184 the track is
        // 168, so 0.5 gives 8 + 84 - 0.5 = 91.5 from the left edge.
        bool found = false;
        for (auto const& call : out.calls)
            if (call.op == "fill" && call.rect.w == 1.0 && call.rect.h == v.h - 10) {
                found = true;
                EXPECT_DOUBLE_EQ(call.rect.x, v.x + 8 + double(c.position) * (v.w - 16) - 0.5);
                EXPECT_DOUBLE_EQ(call.rect.y, v.y + 5);
            }
        EXPECT_EQ(found, c.drawn);
        Hash h;
        view.live_hash(h);
        // Compared with the case just before, so the hash must change even from 0.8 to -1, where
        // neither frame has a head.
        EXPECT_NE(h.value, previous.value) << "the live frame follows the position";
        previous = h;
    }
}

} // namespace
