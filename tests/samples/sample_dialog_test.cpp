// The sample picker over a temporary sample tree with a fake editor: its layout at two window
// sizes, the rows (sub-folders first, open folders expanded in place and indented, ids in list
// order), the marked file and folder, the presses it ignores, the sample edits it sends, both
// error lines, ellipsize, and the dialog drawn on the cairo renderer in a dark and a light theme
// (png/sample_dialog.png in the build folder, checked by pixel probes).
#include "samples/sample_dialog.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/edit_kinds.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "render/theme.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"
#include "tests/widgets/test_editor_model.h"
#include "widgets/button.h"
#include "widgets/painter.h"
#include "widgets/tree_walk.h"

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

// Stands in for the editor behind the dialog and records what it is asked to do. send() stores the
// edit without touching patch, and the three callbacks only count, so a test sees each request but
// has to build a new dialog itself to see a rebuild.
class PickerModel : public test::TestEditorModel {
public:
    Patch patch;
    std::vector<Edit> sent;
    int refreshes = 0;
    int changes = 0;
    int closes = 0;
    // A reference missing from this map gets status 2, which the dialog reports as unreadable;
    // status 1 lets the choice go through.
    std::map<std::string, int> loadable; // reference -> status
    // False hands the query to the base class, which models an editor that has no previews.
    bool previews = true;

    Patch const& preset() const override { return patch; }
    void send(Edit const& edit) override { sent.push_back(edit); }
    void refresh_samples() override { ++refreshes; }
    void sample_picker_changed() override { ++changes; }
    void close_sample_picker() override { ++closes; }
    // Every call with previews on overwrites the one preview member, so a returned reference shows
    // the latest query only. The count() check comes first because operator[] would insert a
    // missing reference with status 0.
    SamplePreview const& sample_preview(std::string const& reference) override {
        if (!previews) return EditorModel::sample_preview(reference);
        preview.status = loadable.count(reference) ? loadable[reference] : 2;
        return preview;
    }

private:
    SamplePreview preview;
};

// Gives each test a sample tree on disk and a recording model. Tests act on a dialog from open()
// and call open() again where the editor would rebuild it; open folders survive that because they
// live in model.choices, not in the dialog.
class Picker : public ::testing::Test {
protected:
    // With all folders closed the rows are Drums 0, Pads 1, Bell.wav 2 and Zap.wav 3, the indices
    // the tests press. Only Bell.wav gets status 1, so Zap.wav is the file that fails to load.
    void SetUp() override {
        root = samples_dir();
        test::touch(root / "Drums" / "Kick.wav");
        test::touch(root / "Drums" / "Snare.wav");
        test::touch(root / "Drums" / "Acoustic" / "Tom.wav");
        test::touch(root / "Pads" / "Warm.wav");
        test::touch(root / "Bell.wav");
        test::touch(root / "Zap.wav");
        model.size = {1100, 800};
        // Slot 2 is the one open() edits, and it must be a sampler for its file to be marked.
        model.patch.oscillators[2].kind = OscKind::Sampler;
        model.loadable["Bell.wav"] = 1;
    }

    // Reads the folder and the open-folder choices afresh each time. The message is passed in
    // because a new dialog does not know the error line of the one it replaces.
    std::unique_ptr<SampleDialog> open(std::string message = {}) {
        return std::make_unique<SampleDialog>(model, 2, model.size, std::move(message));
    }
    // Flattens the list into text with one '>' per level of depth, so a file two folders down
    // reads ">>Tom.wav" and one comparison checks order, nesting and names.
    static std::vector<std::string> names(SampleDialog& d) {
        std::vector<std::string> out;
        // The cast is unchecked, so this id must keep belonging to the SampleList.
        auto& list = static_cast<SampleList&>(*d.find("scroll.samples"));
        for (SampleRow* row : list.rows) out.push_back(std::string(row->depth, '>') + row->name);
        return out;
    }
    // Ids follow the visible order, so an index moves when a folder above it opens: Bell.wav is
    // row 2 with everything closed, 5 with Drums open and 6 with Drums/Acoustic open too.
    static SampleRow& row(SampleDialog& d, int i) {
        return static_cast<SampleRow&>(*d.find("sample.row." + std::to_string(i)));
    }

    // Declared first so the temporary home is in place before SetUp asks for samples_dir(), and is
    // destroyed after the other members.
    test::TempHome home;
    fs::path root;
    PickerModel model;
};

// Checks the geometry without opening a real window: the dialog covers the whole window, while the
// panel and list inside it follow from the window size.
TEST_F(Picker, LaysThePanelOutInTheMiddleOfTheWindow) {
    struct Case {
        Size window;
        Rect panel;
        Rect list;
    };
    // The panel is 560 wide and centred: (1100 - 560) / 2 = 270. Its height is 560 too, unless the
    // window is too low: 601 - 80 = 521 leaves 40 above and below. At width 1101 the half pixel of
    // 270.5 is dropped. The list sits 20 in from the sides and 70 down, and is 150 shorter than
    // the panel, so 521 gives 371.
    const Case cases[] = {
        {{1100, 800}, {270, 120, 560, 560}, {290, 190, 520, 410}},
        {{2000, 1300}, {720, 370, 560, 560}, {740, 440, 520, 410}},
        {{1101, 601}, {270, 40, 560, 521}, {290, 110, 520, 371}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.width) + "x" + std::to_string(c.window.height));
        SampleDialog d(model, 2, c.window, "");
        EXPECT_EQ(d.id, "sample.dialog");
        EXPECT_EQ(d.rect.w, c.window.width);
        EXPECT_EQ(d.rect.h, c.window.height);
        for (const auto& [got, want] : {std::pair{d.panel, c.panel}, std::pair{d.list_rect, c.list}}) {
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.w, want.w);
            EXPECT_EQ(got.h, want.h);
        }
        EXPECT_EQ(d.find("scroll.samples")->rect.y, c.list.y);
        // In the first case this is 120 + 560 - 42 = 638. The list ends at 190 + 410 = 600, so the
        // buttons start 38 below it and, being 26 high, end 16 above the panel's edge.
        const double by = c.panel.y + c.panel.h - 42;
        struct Expect {
            const char* id;
            double x;
            double w;
        };
        // Refresh and clear run from the left with a gap of 12 (20 + 96 + 12 = 128); cancel ends
        // 20 short of the right edge (444 + 96 = 540 of 560).
        for (const Expect e : {Expect{"sample.dialog.refresh", c.panel.x + 20, 96},
                               Expect{"sample.dialog.clear", c.panel.x + 128, 108},
                               Expect{"sample.dialog.cancel", c.panel.x + 444, 96}}) {
            const Component* b = d.find(e.id);
            ASSERT_NE(b, nullptr) << e.id;
            EXPECT_EQ(b->rect.x, e.x) << e.id;
            EXPECT_EQ(b->rect.y, by) << e.id;
            EXPECT_EQ(b->rect.w, e.w) << e.id;
            EXPECT_EQ(b->rect.h, 26) << e.id;
        }
    }
}

// A press on a folder row only flips its entry in model.choices and reports a change; the row list
// itself is fixed until the next dialog is built.
TEST_F(Picker, ListsSubFoldersBeforeFilesAndOpensFoldersInPlace) {
    auto d = open();
    EXPECT_FALSE(d->empty);
    EXPECT_EQ(d->folder_text, root.string());
    EXPECT_EQ(names(*d), (std::vector<std::string>{"Drums", "Pads", "Bell.wav", "Zap.wav"}));
    EXPECT_EQ(d->message, "");

    // Opening a folder asks for a rebuild; the new dialog shows its content right below it.
    row(*d, 0).press({});
    EXPECT_EQ(model.changes, 1);
    EXPECT_EQ(model.choices["samples.open:Drums"], 1);
    // The key holds the folder's path from the samples root, so equally named folders in different
    // places open independently.
    model.choices["samples.open:Drums/Acoustic"] = 1;
    d = open();
    EXPECT_EQ(names(*d), (std::vector<std::string>{"Drums", ">Acoustic", ">>Tom.wav", ">Kick.wav",
                                                   ">Snare.wav", "Pads", "Bell.wav", "Zap.wav"}));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const SampleRow& r = row(*d, i);
        // The scroll view keeps a 16-pixel margin above vertical content.
        EXPECT_EQ(r.rect.y, d->list_rect.y + 16 + 28 * i);
        EXPECT_EQ(r.rect.h, 28);
    }
    EXPECT_TRUE(row(*d, 0).marked()) << "an open folder is marked";
    // Row 5 is Pads, a folder that is still closed.
    EXPECT_FALSE(row(*d, 5).marked());
    EXPECT_TRUE(row(*d, 0).folder);
    EXPECT_FALSE(row(*d, 2).folder);

    // Closing it again.
    row(*d, 0).press({});
    EXPECT_EQ(model.choices["samples.open:Drums"], 0);
    // Acoustic is still set to open in the choices, yet it stays hidden because its parent is
    // closed, which leaves the four top-level rows.
    d = open();
    EXPECT_EQ(names(*d).size(), 4u);
}

// marked() looks at the model on each call: changing the oscillator's kind alters the answer of a
// row that already exists, with no rebuild.
TEST_F(Picker, MarksTheFileTheOscillatorPlays) {
    std::strcpy(model.patch.oscillators[2].sample, "Bell.wav");
    auto d = open();
    EXPECT_TRUE(row(*d, 2).marked());
    EXPECT_FALSE(row(*d, 3).marked());
    model.patch.oscillators[2].kind = OscKind::Empty;
    EXPECT_FALSE(row(*d, 2).marked()) << "an empty slot plays nothing";
    // The dialog must cope with an index other than the sampler's slot and simply mark nothing.
    SampleDialog outside(model, 9, model.size, "");
    EXPECT_FALSE(row(outside, 2).marked());
}

// Follows a successful choice from the row press to the model: previews refreshed, status 1 found
// for Bell.wav, one edit sent, dialog closed.
TEST_F(Picker, ChoosingAFileSendsOneSampleEditAndCloses) {
    auto d = open("an older error");
    row(*d, 2).press({});
    ASSERT_EQ(model.sent.size(), 1u);
    // Only kind, index and sample are filled in, so a stray value in a compared field of the sent
    // edit fails the equality below.
    Edit expected;
    expected.kind = kind_of(EditKind::OscSample);
    expected.index = 2;
    std::strcpy(expected.sample, "Bell.wav");
    EXPECT_TRUE(model.sent[0] == expected) << "every other field keeps its default";
    EXPECT_EQ(model.refreshes, 1) << "the cached previews are forgotten before the file is read";
    EXPECT_EQ(model.closes, 1);
    EXPECT_EQ(d->message, "an older error") << "a success leaves the line as it was";
}

// The counters run on through all three presses, so the final totals also show what each button
// left alone: one refresh and one change at the end mean that clear and cancel caused neither.
TEST_F(Picker, NoSampleSendsTheClearingEditAndCancelOnlyCloses) {
    auto d = open();
    d->find("sample.dialog.clear")->press({});
    ASSERT_EQ(model.sent.size(), 1u);
    // The clearing edit is the same kind as a choice, but its sample keeps the default value
    // instead of naming a file.
    Edit expected;
    expected.kind = kind_of(EditKind::OscSample);
    expected.index = 2;
    EXPECT_TRUE(model.sent[0] == expected);
    EXPECT_EQ(model.closes, 1);
    d->find("sample.dialog.cancel")->press({});
    EXPECT_EQ(model.sent.size(), 1u);
    EXPECT_EQ(model.closes, 2);
    d->find("sample.dialog.refresh")->press({});
    EXPECT_EQ(model.refreshes, 1);
    EXPECT_EQ(model.changes, 1);
}

// A row refuses a secondary press by returning false. The dialog returns true for a press at (10,
// 10), outside the panel that starts at x 270, so it consumes the press without closing.
TEST_F(Picker, RightPressesAndTheBackdropDoNothing) {
    auto d = open();
    MouseEvent right;
    right.button = MouseButton::secondary;
    EXPECT_FALSE(row(*d, 2).press(right));
    EXPECT_FALSE(row(*d, 0).press(right));
    EXPECT_TRUE(d->press({10, 10}));
    EXPECT_TRUE(model.sent.empty());
    // The counters only go up from zero, so a sum of zero means that none of the callbacks ran.
    EXPECT_EQ(model.changes + model.closes + model.refreshes, 0);
    EXPECT_EQ(model.choices["samples.open:Drums"], 0);
}

// Each failing choice must leave the dialog open, send nothing and set the matching line. The
// message is cleared between the choices that expect the same text or a new one, so an old line
// cannot pass for a new result.
TEST_F(Picker, AFileThatDoesNotLoadOrIsTooDeepLeavesAnErrorLine) {
    auto d = open();
    row(*d, 3).press({}); // Zap.wav does not load
    EXPECT_EQ(d->message, kSampleUnreadable);
    EXPECT_TRUE(model.sent.empty());
    EXPECT_EQ(model.closes, 0);

    // The reference is 200 + 1 + 64 = 265 characters long. The file is never created, since the
    // length alone must stop the choice.
    const fs::path deep = root / std::string(200, 'd') / (std::string(60, 'f') + ".wav");
    d->message.clear();
    // Taken here because the Zap.wav press may already have counted one.
    const int refreshes = model.refreshes;
    d->choose(deep);
    EXPECT_EQ(d->message, kSamplePathTooLong);
    EXPECT_EQ(model.refreshes, refreshes) << "nothing is read";
    d->choose("/elsewhere/x.wav");
    EXPECT_EQ(d->message, kSamplePathTooLong) << "a file outside the folder has no reference";

    // A model without previews never loads anything.
    model.previews = false;
    d->message.clear();
    // Bell.wav still has status 1 in loadable, so the failure can only come from the base class's
    // preview.
    d->choose(root / "Bell.wav");
    EXPECT_EQ(d->message, kSampleUnreadable);
    EXPECT_TRUE(model.sent.empty());

    // Both hashes come from the same dialog with only the message changed between them. If the
    // message were left out, a new error line could go unnoticed by code that compares hashes.
    Hash a, b;
    d->hash(a);
    d->message = "other";
    d->hash(b);
    EXPECT_NE(a.value, b.value) << "the error line is part of the picture";
}

// Removes the samples folder itself, not just its content; touch() later creates it again along
// with the file. The refresh button only reports the change, so the new row appears in the next
// dialog.
TEST_F(Picker, AnEmptyFolderHasNoRowsUntilFilesAreCopiedIn) {
    fs::remove_all(root);
    auto d = open();
    EXPECT_TRUE(d->empty);
    EXPECT_TRUE(names(*d).empty());
    test::touch(root / "New.wav");
    d->find("sample.dialog.refresh")->press({});
    EXPECT_EQ(model.changes, 1);
    d = open(d->message); // the editor's rebuild on its next tick rescans the folder
    EXPECT_FALSE(d->empty);
    EXPECT_EQ(names(*d), (std::vector<std::string>{"New.wav"}));
}

TEST_F(Picker, WithoutASettingsFolderTheFolderLineSaysSo) {
    // Both variables have to go, as either can supply the configuration root, and this must happen
    // before open() because the dialog looks up the folder when it is built.
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    auto d = open();
    EXPECT_EQ(d->folder_text, kNoSettingsFolderText);
    EXPECT_TRUE(d->empty);
}

// The width is turned into a budget of bytes at 0.66 times the font size each, and the three dots
// are paid from that budget. The tests cover both ends of the text, tiny and NaN widths, and cuts
// that fall inside a multi-byte character.
TEST(Ellipsize, CutsWholeCharactersToTheWidth) {
    struct Case {
        std::string text;
        bool keep_end;
        double width;
        double size;
        std::string expected;
    };
    // Room for n bytes at size 10, and a little more that the truncation drops.
    const auto room = [](int n) { return (n + 0.5) * 0.66 * 10; };
    // room(5) is 36.3, or 5 bytes at 6.6 each: 2 of text plus the dots give "ab...". A width of 1
    // or NaN still allows 4 bytes, so "abcd" stays whole and "abcdef" becomes "a...". In the last
    // case 2 bytes would split the first three-byte character, so only the dots remain. The "xyz"
    // literal is in two pieces because a hex escape would otherwise swallow the letters "abcd" as
    // further digits.
    const Case cases[] = {
        {"abcdefghij", false, room(5), 10, "ab..."},
        {"abcdefghij", true, room(5), 10, "...ij"},
        {"abcde", false, room(5), 10, "abcde"},
        {"abcd", false, 1, 10, "abcd"},
        {"abcdef", false, 1, 10, "a..."},
        {"abcdef", true, std::nan(""), 10, "...f"},
        // "\xc3\xa9" is one character of two bytes: a cut inside it moves back (start) or on (end).
        {"ab\xc3\xa9xyz", false, room(6), 10, "ab..."},
        {"abcd\xc3\xa9xyz", false, room(7), 10, "abcd..."},
        {"xyz\xc3\xa9"
         "abcd",
         true, room(8), 10, "...abcd"},
        {"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", false, room(5), 10, "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ellipsize(c.text, c.keep_end, c.width, c.size), c.expected);
    }
}

// Drawing: one dialog per theme over a plain page, with a marked file, an open folder and an error
// line.
ThemeSpec light_spec() {
    for (int i = 0; i < kBuiltinThemeCount; ++i)
        if (derive_theme(builtin_themes()[i].spec).light) return builtin_themes()[i].spec;
    return {};
}

// Expects a 32-bit image surface and a point inside it, as nothing checks the bounds. The flush
// completes pending drawing before the bytes are read, and rows are stepped by the stride because
// cairo may pad them.
std::uint32_t pixel(cairo_surface_t* s, double x, double y) {
    cairo_surface_flush(s);
    const auto* data = cairo_image_surface_get_data(s);
    return *reinterpret_cast<const std::uint32_t*>(
        data + static_cast<int>(y) * cairo_image_surface_get_stride(s) + static_cast<int>(x) * 4);
}
// Plain sum of red, green and blue, from 0 to 765, with alpha ignored; enough to compare two
// pixels, not a perceived lightness.
int brightness(std::uint32_t p) {
    return static_cast<int>((p >> 16) & 0xFF) + static_cast<int>((p >> 8) & 0xFF) +
           static_cast<int>(p & 0xFF);
}

// Each theme is drawn on its own frame, probed there, and then copied to its half of a shared
// sheet. The probes compare pixels within one frame instead of fixed colours, so they hold for
// both themes.
TEST_F(Picker, DrawsTheTreeInBothThemes) {
    std::strcpy(model.patch.oscillators[2].sample, "Bell.wav");
    model.choices["samples.open:Drums"] = 1;
    const int w = 1100, h = 800;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * w, h);
    const ThemeSpec specs[2] = {ThemeSpec{}, light_spec()};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "dark" : "light");
        cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        {
            // The inner block ends the renderer, dialog and painter before the frame is probed and
            // destroyed. The skin comes first because the theme reference and the painter use it
            // until the block closes.
            auto skin = flat_skin(specs[i], 100, {w, h});
            CairoRenderer r(frame, 1.0);
            const Theme& t = skin->theme;
            r.fill({0, 0, double(w), double(h)}, 0, t.background);
            r.fill({40, 40, 400, 300}, 16, t.panel);
            auto d = open(kSampleUnreadable);
            tick_subtree(*d, 0.5);
            // Row 4 is Pads here, so the hover look is drawn without touching the rows that are
            // compared below.
            d->find("sample.row.4")->hover(400, 300);
            const Painter p(r, *skin);
            paint_subtree(*d, p);
        }
        // The backdrop darkens the page; the panel is lighter than the backdrop in both themes.
        const int backdrop = brightness(pixel(frame, 100, 60));
        EXPECT_LT(backdrop, brightness(pixel(frame, 282, 130)));
        // The marked file's row (Bell.wav, row 5 with Drums open: Drums, Acoustic, Kick, Snare,
        // Pads, Bell, Zap) is tinted towards the primary colour, unlike a plain row.
        const double bell_y = 206 + 28 * 5 + 14;
        const double zap_y = 206 + 28 * 6 + 14;
        EXPECT_NE(pixel(frame, 700, bell_y), pixel(frame, 700, zap_y));
        EXPECT_NE(pixel(frame, 700, 206 + 14), pixel(frame, 700, zap_y)) << "the open folder is marked";
        cairo_t* cr = cairo_create(sheet);
        // The x offset puts the first frame at 0 and the second at 1100.
        cairo_set_source_surface(cr, frame, i * w, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(frame);
    }
    const fs::path dir = fs::path(VELMORANT_BUILD_DIR) / "png";
    fs::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(sheet, (dir / "sample_dialog.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(sheet);
}

} // namespace
} // namespace velmorant::ui
