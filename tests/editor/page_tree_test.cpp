// The page tree and what the window host redraws by: the walks' cull and clip rules as the editor
// uses them, rebuilds on resize, the page motion of the classic layout, lookup by id, and the two
// signatures (what changes them, what does not, and that computing them does not allocate).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/patch_hash.h"
#include "tests/engine/whole_patch.h"
#include "tests/support/alloc_guard.h"
#include "widgets/tree_walk.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;

// Counts the static hashes it is asked for.
struct Probe : Component {
    explicit Probe(Rect r, int* visits) : visits_(visits) { rect = r; }
    void hash(Hash&) const override { ++*visits_; }
    bool interactive() const override { return true; }
    int* visits_;
};

struct Scroll : Component {
    explicit Scroll(Rect r, bool clips) : clips_(clips) { rect = r; }
    bool clips_children() const override { return clips_; }
    bool clips_;
};

TEST(EditorWalks, ScrollViewsCullByTheGrownFootprintAndClipHits) {
    struct Case {
        const char* name;
        double outside; // units between the clip's right edge and the footprint
        bool walked;
    };
    for (Case const c : {Case{"20 units outside", 20.0, true}, Case{"30 units outside", 30.0, false}}) {
        SCOPED_TRACE(c.name);
        int visits = 0;
        Scroll view({0, 0, 100, 100}, true);
        auto& near = view.add<Probe>(Rect{100 + c.outside, 10, 40, 40}, &visits);
        near.add<Probe>(Rect{10, 10, 10, 10}, &visits); // inside, but below a culled parent
        Hash hash;
        Rect const window{0, 0, 1000, 1000};
        scene_hash(view, hash, &window);
        EXPECT_EQ(visits, c.walked ? 2 : 0);
    }

    int visits = 0;
    Scroll empty({0, 0, 0, 100}, true); // an empty intersection admits nothing below it
    empty.add<Probe>(Rect{0, 0, 10, 10}, &visits);
    Hash hash;
    scene_hash(empty, hash, nullptr);
    EXPECT_EQ(visits, 0);

    for (bool clips : {true, false}) {
        SCOPED_TRACE(clips ? "clipping parent" : "non-clipping parent");
        Scroll parent({0, 0, 100, 100}, clips);
        auto& outside = parent.add<Probe>(Rect{150, 10, 40, 40}, &visits);
        Component* hit = component_at(parent, 160, 20, false, nullptr);
        EXPECT_EQ(hit, clips ? nullptr : &outside);
    }
}

TEST(EditorPageTree, SetSizeRebuildsOnlyOnARealChange) {
    Editor editor(EditorContext{}, nullptr);
    Component const* const first = editor.root();
    std::uint64_t const before = editor.signature();
    editor.set_size({900, 700}); // clamps to 1100 x 800
    Component const* const second = editor.root();
    EXPECT_NE(second, first);
    EXPECT_EQ(editor.window().width, 1100);
    EXPECT_EQ(editor.window().height, 800);
    EXPECT_NE(editor.signature(), before);
    editor.set_size({1000, 600}); // clamps to the same size: nothing happens
    EXPECT_EQ(editor.root(), second);
    editor.set_size({1100, 800});
    EXPECT_EQ(editor.root(), second);
}

TEST(EditorPageTree, RebuildNumbersLayersPlacesTheDrawerAndFindsById) {
    Editor editor(EditorContext{}, nullptr);
    editor.set_size({1400, 900});
    std::vector<int> layers;
    for (auto const& child : editor.root()->children) layers.push_back(child->layer);
    EXPECT_EQ(editor.root()->layer, 1);
    // Pre-order: the header's ten visible controls; the modulator column's add button and its 11
    // rows of ten (an envelope view with its seven controls, a trash button and a grip); the
    // override bar's three; then the empty rack's column numbering its oscillator block (the block,
    // its rack and the empty strip), connector, plus button and output card before the add row and
    // its button; and the pitch card's six controls before the split handle.
    EXPECT_EQ(layers, (std::vector<int>{2, 13, 14, 15, 16, 17, 18, 130, 134, 141, 143, 150}));

    ASSERT_NE(editor.settings_drawer(), nullptr);
    Rect const drawer = editor.settings_drawer()->rect;
    EXPECT_EQ(drawer.x, 1400 + 12) << "a new drawer starts closed, off the right edge";
    EXPECT_EQ(editor.settings_drawer()->open_rect.x, 1400 - 372);
    EXPECT_EQ(drawer.h, 900 - 16);
    EXPECT_EQ(editor.find("drawer"), editor.settings_drawer());
    EXPECT_EQ(editor.find("piano"), editor.root()->children[2].get());
    EXPECT_EQ(editor.find("menu"), nullptr);

    DrawerLinks const& links = editor.settings_drawer()->links;
    EXPECT_EQ(links.backdrop_key(), editor.backdrop_key());
    std::uint64_t const key = editor.backdrop_key();
    editor.choice("fold.3") = 1;
    EXPECT_NE(editor.backdrop_key(), key);
    EXPECT_EQ(links.window_size().width, 1400);
}

TEST(EditorPageTree, AClassicPageChangeSlidesTheContentIn) {
    struct Case {
        Page to;
        double offset; // where the content starts, from its place
    };
    Editor editor(EditorContext{}, nullptr);
    editor.set_classic(true);
    editor.tick(0.0);
    double const home = editor.find("piano")->rect.x;
    double start = 1.0;
    for (Case const c : {Case{Page::signal, 42.0}, Case{Page::oscillator, -42.0}}) {
        SCOPED_TRACE(c.offset);
        editor.show_page(c.to);
        editor.tick(start);
        EXPECT_TRUE(editor.page_motion().active);
        EXPECT_DOUBLE_EQ(editor.find("piano")->rect.x, home + c.offset);
        EXPECT_DOUBLE_EQ(editor.find("header")->rect.x, 0.0); // the first two children stay
        editor.tick(start + 0.15);                            // halfway: 1 - 0.5^3 of the way
        EXPECT_NEAR(editor.find("piano")->rect.x, home + c.offset * 0.125, 1e-9);
        editor.tick(start + 0.31);
        EXPECT_DOUBLE_EQ(editor.find("piano")->rect.x, home);
        EXPECT_FALSE(editor.page_motion().active);
        start += 1.0;
    }

    editor.show_page(Page::signal);
    editor.finish_page_motion(); // the skin baker's way: rebuild now, everything in place
    EXPECT_FALSE(editor.rebuild_requested());
    EXPECT_DOUBLE_EQ(editor.find("piano")->rect.x, home);
    EXPECT_FALSE(editor.page_motion().active);
}

std::uint64_t picture(Patch const& patch) {
    Hash hash;
    hash_patch_picture(patch, hash);
    return hash.value;
}

TEST(EditorSignature, EveryRouteBelowTheCountCountsAuthorAndTempoDoNot) {
    Patch patch;
    patch.routes.count = kMaxRoutes;
    std::uint64_t const base = picture(patch);
    for (int index : {0, 34, 35, 300, kMaxRoutes - 1}) {
        SCOPED_TRACE(index);
        for (int field = 0; field < 3; ++field) {
            Patch changed = patch;
            RouteData& route = changed.routes.items[std::size_t(index)];
            if (field == 0) route.offset = 0.5f;
            if (field == 1) route.curve = -0.5f;
            if (field == 2) route.range = 1;
            EXPECT_NE(picture(changed), base) << "field " << field;
        }
    }
    Patch shorter = patch;
    shorter.routes.count = 100;
    Patch beyond = shorter;
    beyond.routes.items[100].offset = 0.5f; // past the count: not shown
    EXPECT_EQ(picture(beyond), picture(shorter));

    Patch credited = patch;
    credited.author = "someone";
    credited.bpm = 128;
    EXPECT_EQ(picture(credited), base);

    Editor editor(EditorContext{}, nullptr);
    std::uint64_t const shown = editor.signature();
    Edit tempo;
    tempo.kind = kind_of(EditKind::Bpm);
    tempo.value = 120.0f;
    editor.send(tempo);
    EXPECT_EQ(editor.preset().bpm, 120);
    EXPECT_EQ(editor.signature(), shown);
    Edit note;
    note.kind = kind_of(EditKind::IdealNote);
    note.value = 64.0f;
    editor.send(note);
    EXPECT_NE(editor.signature(), shown);
}

TEST(EditorSignature, TheHeaviestPatchIsHashedWithoutAllocating) {
    Patch const heavy = test::heaviest_patch();
    Editor editor(EditorContext{}, nullptr);
    editor.choice("split") = 300;
    std::uint64_t live = 0;
    std::uint64_t shown = 0;
    std::uint64_t patch_only = 0;
    {
        test::AllocGuard guard;
        patch_only = picture(heavy);
        shown = editor.signature();
        live = editor.live_signature();
        EXPECT_LE(guard.count(), 1); // at most the key string of the "split" lookup
    }
    EXPECT_NE(patch_only, 0u);
    EXPECT_EQ(editor.signature(), shown);
    EXPECT_EQ(editor.live_signature(), live);
}

} // namespace
