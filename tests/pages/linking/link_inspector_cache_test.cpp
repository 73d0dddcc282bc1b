// The inspector keeps its unchanging parts in a renderer layer between frames. After each kind of
// change, the next frame drawn through the same renderer must be the picture a fresh renderer
// draws of the new state, pixel for pixel, and must differ from the frame before the change: so
// no input the layer depends on is left out of its key. Moving the panel by whole pixels keeps
// the layer, and a second inspector never shows the first one's layer.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/band_types.h"
#include "pages/linking/link_inspector.h"
#include "render/cairo_renderer.h"
#include "render/skin.h"
#include "tests/pages/linking/link_patch.h"
#include "tests/pages/page_model.h"
#include "tests/pages/page_picture.h"
#include "tests/support/forwarding_renderer.h"
#include "tests/support/recording_renderer.h"
#include "widgets/painter.h"

namespace {

using namespace velmorant;
using namespace velmorant::ui;
using test::add_route;
using Zone = LinkInspector::Zone;

// The size is shared by the model, both skins and the pictures, and pixels() counts its words from
// it, so a picture passed there must be exactly this large: 1200 * 800 = 960000 pixels.
constexpr Size kWindow{1200, 800};

// Copies the surface instead of pointing into it, because the caching test draws its second frame
// over the first on the same surface and still needs the old pixels. The flush comes first so that
// cairo's pending drawing has reached the memory. The copy reads one unbroken run of 32-bit words,
// which relies on rows without padding.
std::vector<std::uint32_t> pixels(test::Picture const& picture) {
    cairo_surface_flush(picture.surface);
    auto const* data = reinterpret_cast<std::uint32_t const*>(cairo_image_surface_get_data(picture.surface));
    return {data, data + std::size_t(kWindow.width) * std::size_t(kWindow.height)};
}

ThemeSpec light_spec() {
    ThemeSpec spec;
    spec.background = {0.94, 0.94, 0.96, 1.0};
    return spec;
}

// Holds what the panels draw from: the patch, which a test edits in place, and both skins, kept
// alive while the plain pointer skin picks one of them. dark must stay declared before skin, whose
// initialiser reads it. The inspectors are built on model, so a rig has to outlive the ones it
// opens.
struct CacheRig {
    test::PageModel model;
    std::shared_ptr<Skin> dark = flat_skin(ThemeSpec{}, 100, kWindow);
    std::shared_ptr<Skin> light = flat_skin(light_spec(), 100, kWindow);
    Skin const* skin = dark.get();
    int const level = test::level_target();
    int const freq = test::band_target(BandParam::Freq);

    CacheRig() {
        model.size = kWindow;
        model.patch = test::link_patch();
        model.patch.mod_order.count = -1;
        model.patch.mod_is_macro[6] = 1;
        // The three routes onto the level differ in mode, one bipolar, one plain and one in range
        // mode, so one panel shows all three. The route from source 6 gives the macro panel
        // something to list and the frequency panel its single lane.
        add_route(model.patch, 1, level, 0.5f).bipolar = 1;
        add_route(model.patch, 2, level, 0.3f);
        add_route(model.patch, 3, level, 0.8f).range = 1;
        add_route(model.patch, 6, freq, 0.4f).curve = 0.4f;
    }
    // A negative source opens a panel for the given targets, otherwise the panel belongs to that
    // source and the targets are left empty. The two ticks move the panel on from its opening time
    // of 0.0. The tests here tick no further, so two frames cannot differ merely because time has
    // passed.
    std::unique_ptr<LinkInspector> open(std::vector<int> targets, int source, double x) {
        auto in = std::make_unique<LinkInspector>(model, source < 0 ? "P" : "", std::move(targets), source, x,
                                                  60, model.size, 0.0);
        in->tick(0.1);
        in->tick(0.2);
        return in;
    }
    // Clears first, since the same picture is drawn on twice, and builds the painter anew for the
    // frame, so that a swapped skin pointer takes effect with the next call.
    void draw(Renderer& out, std::vector<LinkInspector*> const& inspectors) const {
        out.clear(skin->theme.background);
        Painter const painter(out, *skin, skin->theme, true);
        for (LinkInspector* in : inspectors) in->paint(painter);
    }
};

struct Change {
    char const* name;
    std::function<void(CacheRig&, LinkInspector&, LinkInspector&)> apply; // the parameter, the entry
};

TEST(LinkInspectorCache, EveryChangeShowsInTheNextFrame) {
    // Finds a route by its source, so a change need not know the order in which the rig added
    // them. It returns a reference because the edit has to land in the model. An unknown source
    // falls back to the first route.
    auto const route = [](CacheRig& rig, int source) -> RouteData& {
        for (int i = 0; i < rig.model.patch.routes.count; ++i)
            if (rig.model.patch.routes.items[i].source == source) return rig.model.patch.routes.items[i];
        return rig.model.patch.routes.items[0];
    };
    Change const changes[] = {
        {"route depth", [&](CacheRig& rig, LinkInspector&, LinkInspector&) { route(rig, 2).depth = 0.6f; }},
        {"route offset",
         [&](CacheRig& rig, LinkInspector&, LinkInspector&) { route(rig, 3).offset = 0.25f; }},
        {"route polarity", [&](CacheRig& rig, LinkInspector&, LinkInspector&) { route(rig, 2).bipolar = 1; }},
        {"hover on a track",
         [](CacheRig&, LinkInspector& in, LinkInspector&) {
             Rect const t = in.zone_rect(1, Zone::TRACK);
             in.hover(t.x + 40, t.y + 15);
         }},
        {"hover on close",
         [](CacheRig&, LinkInspector& in, LinkInspector&) {
             Rect const c = in.zone_rect(0, Zone::CLOSE);
             in.hover(c.x + 5, c.y + 5);
         }},
        {"scroll",
         [](CacheRig& rig, LinkInspector& in, LinkInspector&) {
             // The level starts with three lanes, so a fourth is added and laid out before
             // scrolling by one. The second refresh is needed because setting scroll directly does
             // not by itself choose the visible lanes again.
             add_route(rig.model.patch, 5, rig.level, 0.2f);
             in.refresh();
             in.layout();
             in.scroll = 1;
             in.refresh();
         }},
        {"theme", [](CacheRig& rig, LinkInspector&, LinkInspector&) { rig.skin = rig.light.get(); }},
        {"size: one more lane",
         [](CacheRig& rig, LinkInspector& in, LinkInspector&) {
             add_route(rig.model.patch, 4, rig.level, -0.3f);
             in.refresh();
             in.layout();
         }},
        {"entry text", [](CacheRig&, LinkInspector&, LinkInspector& entry) { entry.edit_text += "2"; }},
        {"entry closed", [](CacheRig&, LinkInspector&, LinkInspector& entry) { entry.cancel_edit(); }},
        {"entry opened", [](CacheRig&, LinkInspector& in, LinkInspector&) { in.begin_edit(0, 1); }},
        {"pinned", [](CacheRig&, LinkInspector& in, LinkInspector&) { in.pinned = true; }},
        {"moved by a fraction", [](CacheRig&, LinkInspector& in, LinkInspector&) { in.rect.x += 0.5; }},
        {"moved by whole pixels", [](CacheRig&, LinkInspector& in, LinkInspector&) { in.rect.y += 7.0; }},
        {"lane history sample",
         [](CacheRig&, LinkInspector& in, LinkInspector&) {
             // Samples belong to a lane through its key, so slot 1 is first marked as the second
             // visible lane's, just as live sampling would mark it.
             in.history_keys[1] = in.visible[1].key();
             // Two samples in a row give the graph neighbouring points. The position advances
             // after a write and wraps at kHistory, so it names the slot to be written next.
             for (float sample : {0.7f, 0.9f}) {
                 in.histories[1][std::size_t(in.history_pos)] = sample;
                 in.history_pos = (in.history_pos + 1) % LinkInspector::kHistory;
             }
         }},
        {"combined history sample",
         [](CacheRig&, LinkInspector& in, LinkInspector&) {
             for (float sample : {0.4f, 0.6f}) {
                 in.result_history[std::size_t(in.history_pos)] = sample;
                 in.history_pos = (in.history_pos + 1) % LinkInspector::kHistory;
             }
         }},
        {"macro depth",
         [](CacheRig& rig, LinkInspector&, LinkInspector&) { rig.model.patch.macros[6].depth = -0.5f; }},
        {"macro mode",
         [](CacheRig& rig, LinkInspector&, LinkInspector&) { rig.model.patch.macros[6].manual = 1; }},
    };
    // A new rig for each change keeps the changes from adding up, so a failure points at the one
    // named in the trace.
    for (Change const& change : changes) {
        SCOPED_TRACE(change.name);
        CacheRig rig;
        auto parameter = rig.open({rig.level}, -1, 0);
        auto entry = rig.open({rig.freq}, -1, 380);
        auto macro = rig.open({}, 6, 760);
        std::vector<LinkInspector*> const all{parameter.get(), entry.get(), macro.get()};
        // The entry is open with "1" before the first frame, so that typing into it or closing it
        // later changes something already drawn and kept.
        entry->begin_edit(0, 0);
        entry->edit_text = "1";

        test::Picture kept{kWindow};
        // This renderer lives through both frames. What it kept from the first is therefore on
        // hand in the second, which is where an outdated layer would show.
        CairoRenderer kept_out(kept.surface, 1.0);
        rig.draw(kept_out, all);
        std::vector<std::uint32_t> const before = pixels(kept);

        change.apply(rig, *parameter, *entry);
        rig.draw(kept_out, all);
        std::vector<std::uint32_t> const after = pixels(kept);

        test::Picture fresh{kWindow};
        {
            // The same inspectors in the same state are drawn again through a renderer that has
            // kept nothing. Only the kept layers can make this picture differ from the one before.
            CairoRenderer fresh_out(fresh.surface, 1.0);
            rig.draw(fresh_out, all);
        }
        // Both checks are needed. Without this one, a change that never reached the screen would
        // pass, since an outdated picture and a fresh one would then be equal.
        EXPECT_TRUE(after != before);
        EXPECT_TRUE(after == pixels(fresh));
    }
}

// Through the layers, a panel's inside is the very picture drawn directly; only the translucent
// shadow around it and its outer edge, blended once from the layer rather than ring by ring over
// the background, may differ, and by a few levels at most.
TEST(LinkInspectorCache, LayersDrawWhatDirectDrawingDraws) {
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        CacheRig rig;
        if (light) rig.skin = rig.light.get();
        auto parameter = rig.open({rig.level}, -1, 0);
        auto entry = rig.open({rig.freq}, -1, 380);
        auto macro = rig.open({}, 6, 760);
        entry->begin_edit(0, 1);
        entry->edit_text = "-0.25";
        // Fills the first forty slots with slow ramps, 0.3 to 0.69 for the combined graph and 0.2
        // to 0.395 for the lane, so that the graphs have real curves to compare.
        for (int k = 0; k < 40; ++k) {
            parameter->result_history[std::size_t(k)] = 0.3f + 0.01f * float(k);
            parameter->histories[0][std::size_t(k)] = 0.2f + 0.005f * float(k);
        }
        parameter->history_keys[0] = parameter->visible[0].key();
        std::vector<LinkInspector*> const all{parameter.get(), entry.get(), macro.get()};

        test::Picture layered{kWindow};
        test::Picture direct{kWindow};
        {
            CairoRenderer out(layered.surface, 1.0);
            rig.draw(out, all);
        }
        {
            CairoRenderer out(direct.surface, 1.0);
            // Both pictures come from the same kind of cairo renderer and the same inspectors.
            // Only this wrapper differs, so a difference in the pixels comes from the layers.
            test::UncachedRenderer through(out); // as the inspector drew before it cached
            rig.draw(through, all);
        }
        cairo_surface_flush(layered.surface);
        cairo_surface_flush(direct.surface);
        int inside_differs = 0;
        double worst = 0.0;
        for (int y = 0; y < int(kWindow.height); ++y)
            for (int x = 0; x < int(kWindow.width); ++x) {
                double const d = test::distance(layered.at(x, y), direct.at(x, y));
                // A pixel is inside when its centre lies in either rectangle of some panel. For a
                // panel of 300 by 200 at the origin, (5, 20) is in the wide one, while (5, 5) is
                // in neither and counts as corner.
                bool inside = false;
                for (LinkInspector const* in : all) {
                    Rect const r = in->rect;
                    // Two px in from the edge, the rounded corners left out.
                    Rect const wide{r.x + 2.0, r.y + 14.0, r.w - 4.0, r.h - 28.0};
                    Rect const tall{r.x + 14.0, r.y + 2.0, r.w - 28.0, r.h - 4.0};
                    inside = inside || wide.contains(x + 0.5, y + 0.5) || tall.contains(x + 0.5, y + 0.5);
                }
                if (inside && d > 0.0) ++inside_differs;
                if (!inside) worst = std::max(worst, d);
            }
        // Inside, a single differing pixel fails the test. Outside, only the largest distance
        // matters, and it may reach about 0.047.
        EXPECT_EQ(inside_differs, 0);
        EXPECT_LE(worst, 12.0 / 255.0); // four levels a channel
    }
}

// Each inspector has layers of its own, and one opened after another closed takes over its layer
// rather than leaving more behind.
TEST(LinkInspectorCache, LayersAreOwnAndReused) {
    CacheRig rig;
    auto a = rig.open({rig.level}, -1, 20);
    auto b = rig.open({rig.freq}, -1, 370);
    EXPECT_NE(a->cache_layer, b->cache_layer);
    EXPECT_LT(a->cache_layer, 0);
    // The number is saved before the reset, which destroys the inspector and gives its layer back.
    // b stays open meanwhile, so its layer is not free for c to take.
    int const freed = a->cache_layer;
    a.reset();
    auto c = rig.open({}, 6, 560);
    EXPECT_EQ(c->cache_layer, freed);

    test::RecordingRenderer out;
    Painter const painter(out, *rig.skin, rig.skin->theme, true);
    c->paint(painter);
    // The panel's layer first, then those of its history graphs, all in its own set.
    std::vector<int> ids;
    for (auto const& call : out.calls)
        if (call.op == "cached") ids.push_back(call.id);
    // Stops the test here when nothing was cached, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), freed);
    for (int id : ids) {
        // Layer numbers run downwards, five to a set. If freed were -1, the numbers -1 to -5 would
        // pass, and b's layer would have to lie below all those c used.
        EXPECT_LE(id, freed);
        EXPECT_GT(id, freed - 5);
        EXPECT_GT(id, b->cache_layer);
    }
}

} // namespace
